// Runs the built program as a user or a script would: with its standard input from a
// file, a pipe, /dev/null or closed and its output captured, or at a pseudo-terminal
// that is typed at. Every run has a hard time limit; a run that exceeds it is killed
// and fails the test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <termios.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

// The program under test: the one built with the tests, or another build of it
// named by the environment variable THERMEXP_PROGRAM.
const char* programPath();

enum class InputKind {
  File,       // the bytes, written to a temporary file
  Pipe,       // the bytes, written into a pipe that is then closed
  DevNull,    // /dev/null
  Closed,     // no descriptor 0 at all
  Directory,  // a directory opened for reading: every read fails (EISDIR)
  // A stream socket that gives the bytes, then fails: once they are all written and
  // the output holds RunOptions::inputFailsAfter, the test's end is closed with a
  // byte of its own unread, so that the program's next read fails (ECONNRESET).
  FailingSocket,
};

// Where the program's standard error goes.
enum class ErrorTarget {
  Pipe,      // a pipe, whose bytes come back as errorOutput
  Closed,    // no descriptor 2 at all
  DevFull,   // /dev/full: every write fails (ENOSPC)
  ReadOnly,  // /dev/null opened for reading only: every write fails (EBADF)
};

// A point at which the input, fed through a pipe or a socket, is held back: the
// bytes from `offset` on are written only once the output holds `afterOutput` (any
// output will do when it is empty) and `delayMilliseconds` more have passed since
// both that text came and the bytes before the offset were written.
struct InputHold {
  std::size_t offset = 0;
  std::string afterOutput;
  int delayMilliseconds = 0;
};

struct RunOptions {
  explicit RunOptions(std::string inputBytes, InputKind kind = InputKind::File)
      : input(std::move(inputBytes)), inputKind(kind) {}

  std::string input;
  InputKind inputKind = InputKind::File;
  // Descriptor 4 open on a temporary file, whose bytes come back as `printed`.
  bool printerFile = false;
  // Environment of the program, NAME and value. Nothing else is passed on; PATH,
  // when not given, names an empty directory so that no real spooler is found.
  std::vector<std::pair<std::string, std::string>> environment;
  // No PATH at all in the environment (then `environment` must not name one).
  bool withoutPath = false;
  // Working directory of the program; empty keeps the test's own.
  std::string workingDirectory;
  // The program to run; empty: programPath().
  std::string program;
  // Standard output to a temporary file rather than a pipe.
  bool outputFile = false;

  // For InputKind::Pipe: the pipe's read end left non-blocking (O_NONBLOCK on the
  // open file, which the program shares), as a careless parent may leave it.
  bool inputNonBlocking = false;
  // For InputKind::Pipe and InputKind::FailingSocket, in ascending offsets.
  std::vector<InputHold> inputHolds;
  // For InputKind::FailingSocket: the text after which the input fails.
  std::string inputFailsAfter;
  ErrorTarget errorTarget = ErrorTarget::Pipe;
  // Descriptor 4 the write end of a pipe that the test reads, whose bytes come back
  // as `printed` (instead of printerFile).
  bool printerPipe = false;
  // The write ends of the output pipe and of the printer pipe left non-blocking.
  bool outputsNonBlocking = false;
  // The output pipe and the printer pipe read slowly: at most 4 KiB from each every
  // 10 ms, so that a program writing fast fills them.
  bool readSlowly = false;
  // Descriptor 4 the write end of a pipe whose read end is closed before the program
  // starts, as a printer that has gone away.
  bool printerReaderGone = false;
  // Signals the program starts with ignored, as a shell's `trap '' INT` leaves them.
  std::vector<int> ignoredSignals;
  // When set, the child runs this in place of the built program, with the same
  // descriptors, signals and environment: the program's parts put together by the
  // test itself. It must end the process.
  std::function<void()> inProcess;
};

struct RunResult {
  std::string output;       // standard output
  std::string errorOutput;  // standard error
  std::string printed;      // descriptor 4, when RunOptions::printerFile
  int exitStatus = -1;      // when the program exited
  bool signaled = false;    // the program died by a signal (then exitStatus is -1)
  int signal = 0;
  bool timedOut = false;  // killed at the time limit; the test has already failed
  double cpuSeconds = 0;  // user and system time of the program and what it waited for
};

RunResult runProgram(const RunOptions& options);

// A directory under the system's temporary directory, removed with all it holds
// when the object goes.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::string& path() const { return path_; }
  // Writes a file in the directory and gives its path.
  std::string writeFile(const std::string& name, const std::string& bytes,
                        bool executable = false) const;
  // The bytes of a file in the directory; empty when it does not exist.
  std::string readFile(const std::string& name) const;
  // Makes a directory in the directory and gives its path.
  std::string makeDirectory(const std::string& name) const;

 private:
  std::string path_;
};

// One step of a run at the terminal: once the output since the previous step's text
// holds `expect`, `send` is typed.
struct TerminalStep {
  std::string expect;
  std::string send;
};

struct TerminalResult {
  std::string output;  // every byte read from the terminal: the program's and the echo
  // The terminal's settings once the program has ended.
  std::optional<termios> settingsAtEnd;
  std::string errorOutput;
  int exitStatus = -1;
  bool signaled = false;
  int signal = 0;
  bool timedOut = false;  // a step's text did not come, or the program did not end
  double cpuSeconds = 0;  // user and system time of the program and what it waited for
};

struct TerminalOptions {
  // As for RunOptions: nothing else is passed on, and PATH, when not given (and
  // withoutPath not set), names an empty directory.
  std::vector<std::pair<std::string, std::string>> environment;
  // Unless environment names LC_ALL, LC_CTYPE or LANG, LC_ALL is set to this (empty:
  // no locale variable at all). The default names a character set other than UTF-8,
  // so that the terminal gets and gives the program's own CP932 bytes.
  std::string locale = "ja_JP.SJIS";
  bool withoutPath = false;
  std::string workingDirectory;
  // Standard error on the terminal as well, so that its bytes come in `output`
  // among the rest; errorOutput then stays empty.
  bool errorsAtTerminal = false;
  // Standard input from a temporary file of these bytes instead of the terminal,
  // as `thermexp < answers` typed at a shell.
  std::optional<std::string> inputFile;
  // The program starts with SIGHUP ignored, as under nohup.
  bool hangupIgnored = false;
  // Once the steps are done, the terminal hangs up (its master side is closed)
  // instead of being read to the program's end.
  bool hangUpAfterSteps = false;
  // The line discipline the program finds, as another program may leave it: every
  // keystroke a read of its own (stty -icanon), or no line editing, echo, signals or
  // CR to LF at all either (stty raw).
  enum class LineDiscipline { Canonical, NonCanonical, Raw };
  LineDiscipline lineDiscipline = LineDiscipline::Canonical;
  // Each step's text typed one character at a time, a few milliseconds apart, as a
  // person types, rather than in one write.
  bool keyByKey = false;
};

// Runs the program with standard input and standard output on the slave side of a
// pseudo-terminal (output post-processing off, so the bytes read are exactly what the
// program wrote plus the echo of the typing) and standard error on a pipe; descriptor
// 4 is closed. The terminal is 80 columns by 25 lines and has the program's session
// as its foreground, so that typed Ctrl-C and Ctrl-\ signal the program and what it
// started. Core dumps are off. Goes through the steps, then waits for the program to
// end.
TerminalResult runAtTerminal(const std::vector<TerminalStep>& steps,
                             const TerminalOptions& options = {});

// The screen that a sequence of bytes leaves on a terminal that knows only CR (to
// column 0), LF (one line down, same column), ESC [ 2 J (clear, cursor home) and
// ESC [ H (cursor home); every other byte is placed at the cursor, which moves one
// column right. No wrapping.
class Screen {
 public:
  void apply(const std::string& bytes);
  // The lines, joined with "\n", empty lines at the bottom left out.
  std::string text() const;

 private:
  std::vector<std::string> lines_;
  std::size_t row_ = 0;
  std::size_t column_ = 0;
};

// The screen that the bytes leave: Screen::text of a fresh screen.
std::string screenOf(const std::string& bytes);

// The monotonic clock in milliseconds, for the tests' own deadlines.
std::int64_t nowMilliseconds();

// For the child between fork and exec (async-signal-safe calls only): every standard
// signal at its default and none blocked, as a shell starts a program, whatever the
// test's own parent left ignored (a Python parent ignores SIGPIPE and SIGXFSZ).
void resetSignalsInChild();
// For the child at a pseudo-terminal, between fork and exec: the bytes it writes
// reach the master unchanged (no LF to CR LF), and a quit typed at the terminal
// leaves no core file behind.
void keepTerminalOutputRaw();

}  // namespace e2e

namespace e2e {

// The bytes converted from CP932 to UTF-8 by the system's iconv program, an oracle
// independent of the program's own table; fails the test where iconv is missing.
std::string cp932ToUtf8(const std::string& bytes);

// The PDF filter thermexp-pdf in the directory of the program under test, where the
// program looks for it.
std::string layoutFilterPath();

// What the filter wrote on its standard output for a stream on its standard input,
// and its exit status (-1 when it could not be run or did not exit). It runs with
// no locale, as the program under test does.
struct FilterRun {
  std::string output;
  int status = -1;
};
FilterRun runLayoutFilter(const std::string& stream);

// Whether the filter beside the program lays out a line of Japanese as a PDF: it is
// not built where cairo is missing, and fails where no Japanese face is installed.
// Without it the program's print jobs go to lp as text.
bool layoutFilterWorks();

// The PDF with its creation date blanked, so that two layouts of one stream compare
// byte for byte.
std::string withoutCreationDate(std::string pdf);

// The notices on standard error before a job that goes to lp as text: the filter
// failed, or it is not there.
extern const std::string laidOutAsTextNotice;
extern const std::string notInstalledNotice;
// What standard error holds for each job that lp can be started for, before anything
// else about it: nothing where the filter lays jobs out, else the notice that says
// why not. Where lp cannot be started, its notice stands alone.
std::string layoutNotice();
// The job that lp gets for a report's printer stream: the filter's pages (creation
// date blanked), or, where the filter does not work, the records in UTF-8.
std::string expectedPrintJob(const std::string& printerStream);
// A job as lp got it, in the form that expectedPrintJob gives.
std::string comparablePrintJob(const std::string& job);

}  // namespace e2e
