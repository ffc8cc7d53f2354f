// The door: the operating-system services that the text layer reaches, behind one
// small interface. The real one talks POSIX, the page's talk to the page, the tests'
// fake scripts reads and records writes. Handles are those of the console and the
// printer stream. Nothing here knows the records above it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace textio {

inline constexpr int standardInput = 0;
inline constexpr int standardOutput = 1;
inline constexpr int standardError = 2;
inline constexpr int standardPrinter = 4;

// count: bytes transferred (0 at the end of input for a read); error: 0, or the
// errno value of a failed call (then count is -1).
struct TransferResult {
  long count;
  int error;
};

// NotFound also stands for a file that cannot be run at all (a directory, no
// interpreter line): either way the next candidate is tried.
enum class StartOutcome { Finished, NotFound, AccessDenied, Failed };

// How the print spooler or the printer stream took a completed job.
struct PrintJobOutcome {
  enum class Kind {
    Printed,       // taken, or nothing was written
    NoPrinter,     // no printer stream, and the spooler could not be started
    ExitStatus,    // the spooler ended with a non-zero status (value)
    Signal,        // a signal (value) ended the spooler
    TimedOut,      // the spooler had not ended within the wait (value, in seconds)
    StreamClosed,  // the printer stream did not take the job (its reader gone, say)
  };
  Kind kind = Kind::Printed;
  int value = 0;
  // The layout filter could not make the job's pages, so it went as text after the
  // platform's own notice, which waits at a terminal as the others do.
  bool laidOutAsText = false;
};

// Where the door's own notices about a print job go (the text layer writes them on
// standard error, in their place among its output).
class NoticeWriter {
 public:
  virtual void write(std::string_view notice) = 0;

 protected:
  ~NoticeWriter() = default;
};

// Where the bytes that a started filter writes go, as they come.
class ByteSink {
 public:
  virtual void take(std::string_view bytes) = 0;

 protected:
  ~ByteSink() = default;
};

// How a run of the layout filter ended.
struct FilterEnd {
  enum class Kind {
    Exited,    // with this status (value; 0: done)
    Signal,    // a signal (value) ended it
    NotEnded,  // it could not be waited for, or had not ended within its time (then it was killed)
  };
  Kind kind = Kind::Exited;
  int value = 0;
};

// The layout filter at work: the printer stream goes in, its PDF comes out. Its own
// messages go to standard error as they are.
class FilterRun {
 public:
  virtual ~FilterRun() = default;
  // Gives the filter these bytes, handing whatever it writes meanwhile to pages, so
  // that neither side waits on the other. A filter that has stopped reading takes no
  // more (its end will tell), nor does one whose time has run out.
  virtual void feed(std::string_view bytes, ByteSink& pages) = 0;
  // Ends its input, hands the rest of what it writes to pages and waits for its end.
  virtual FilterEnd finish(ByteSink& pages) = 0;
};

// What became of starting the layout filter. program: where the platform looks for
// it (empty where it has nowhere to look).
struct FilterStart {
  enum class Kind {
    Started,        // run holds it
    NotInstalled,   // nothing of that name there
    NotExecutable,  // there, but not a file that may be run
    Failed,         // there, but it could not be started (error: the errno value)
  };
  Kind kind = Kind::NotInstalled;
  std::string program;
  int error = 0;
  std::unique_ptr<FilterRun> run;
};

// Threads that work beside the calling thread on what it shares out, with the one
// lock that they and it share and the conditions that they wait for under it,
// numbered from 0. Its end waits for every worker started.
class Workers {
 public:
  virtual ~Workers() = default;
  // Starts one more worker running work; false where none could be started (no
  // thread, or no memory).
  virtual bool start(std::function<void()> work) = 0;
  // Waits until every worker started has returned.
  virtual void join() = 0;
  virtual void lock() = 0;
  virtual void unlock() = 0;
  // With the lock held: gives it up until the condition is told (or for no reason at
  // all, so the caller asks again), and takes it back.
  virtual void wait(std::size_t condition) = 0;
  virtual void tellOne(std::size_t condition) = 0;
  virtual void tellAll(std::size_t condition) = 0;
};

// The lock of workers, held for a scope.
class WorkersLock {
 public:
  explicit WorkersLock(Workers& workers) : workers_(workers) { workers_.lock(); }
  ~WorkersLock() { workers_.unlock(); }
  WorkersLock(const WorkersLock&) = delete;
  WorkersLock& operator=(const WorkersLock&) = delete;

 private:
  Workers& workers_;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // One read of at most size bytes.
  virtual TransferResult read(int handle, unsigned char* buffer, std::size_t size) = 0;
  // Whether a read of size bytes would be given whole without waiting on the system
  // (by bytes read ahead). A platform that cannot tell says no.
  virtual bool readIsServed(int handle, std::size_t size) {
    static_cast<void>(handle);
    static_cast<void>(size);
    return false;
  }
  // The bytes that were typed for the first count of the bytes that the last read of
  // standard input gave (at given): the bytes themselves, unless the platform
  // converted what was typed.
  virtual std::string typedInput(const unsigned char* given, std::size_t count) {
    return {reinterpret_cast<const char*>(given), count};
  }
  // One write call; it may transfer fewer bytes than asked.
  virtual TransferResult write(int handle, const unsigned char* bytes, std::size_t count) = 0;
  // Whether the handle is the console (a terminal) rather than a file or pipe.
  virtual bool isCharacterDevice(int handle) = 0;
  virtual std::optional<std::string> environment(const char* name) = 0;
  // Starts program on the console with these arguments after its own name (the
  // platform passes the program itself as argv[0]), waits for its end, and ignores
  // its exit status.
  virtual StartOutcome startAndWait(const std::string& program,
                                    const std::vector<std::string>& arguments) = 0;
  // A printer connection has been released: the job written since the last call
  // is complete. printerStream: its bytes as descriptor 4 would have had them, which
  // the platform may lay out; notices: where it tells of what it did with them.
  // Tells how the job was taken.
  virtual PrintJobOutcome endPrintJob(std::string_view printerStream, NoticeWriter& notices) = 0;
  // Reaps, without waiting, what an earlier print job left running.
  virtual void reapLeftPrintJobs() {}
  // True when handle 4 is not an open stream and print jobs go to the spooler.
  virtual bool printerIsSpooler() = 0;
  // The directories searched for a program when PATH is not set, colon-separated.
  virtual const char* defaultSearchPath() = 0;
  // Starts thermexp-pdf, the filter that lays a printer stream out as PDF pages,
  // from where the platform keeps it (never along PATH), with no time limit.
  virtual FilterStart startLayoutFilter() = 0;
  // The hardware threads that the program may run on, the calling one included: 1
  // where it has no other.
  virtual unsigned hardwareThreads() = 0;
  // Workers, none started yet, with conditions 0 to conditions - 1; nothing where the
  // platform runs no thread beside the calling one (or has no memory for them).
  virtual std::unique_ptr<Workers> makeWorkers(std::size_t conditions) = 0;
  [[noreturn]] virtual void endProcess(int status) = 0;
};

// Ends the process through os. Should its endProcess return after all, the process
// aborts: nothing runs after an end.
[[noreturn]] void endProcessOn(Platform& os, int status);

// Writes count bytes with the write calls of os, completing short writes and
// retrying interrupted ones, until all are written or a call fails or transfers
// nothing. Gives the bytes written (count when all were) and the failed call's
// error (0 when a call transferred nothing, or when none failed).
TransferResult writeWhole(Platform& os, int handle, const unsigned char* bytes, std::size_t count);

// Offers "directory/name" for each directory of a colon-separated search path, in
// order (an empty entry is the current directory), until try gives true; tells
// whether it did.
template <typename Try>
bool searchAlong(std::string_view searchPath, std::string_view name, Try tryCandidate) {
  for (;;) {
    const std::size_t colon = searchPath.find(':');
    const std::string_view directory = searchPath.substr(0, colon);
    std::string candidate = directory.empty() ? std::string(".") : std::string(directory);
    candidate += '/';
    candidate += name;
    if (tryCandidate(candidate)) return true;
    if (colon == std::string_view::npos) return false;
    searchPath.remove_prefix(colon + 1);
  }
}

}  // namespace textio
