// The operating-system services that the text layer reaches, behind one small
// interface: the real one talks POSIX, the tests' fake scripts reads and records
// writes. Handles are those of the console and the printer stream.
#pragma once

#include <cstddef>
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
  // is complete. Tells how it was taken.
  virtual PrintJobOutcome endPrintJob() = 0;
  // Reaps, without waiting, what an earlier print job left running.
  virtual void reapLeftPrintJobs() {}
  // True when handle 4 is not an open stream and print jobs go to the spooler.
  virtual bool printerIsSpooler() = 0;
  // The directories searched for a program when PATH is not set, colon-separated.
  virtual const char* defaultSearchPath() = 0;
  [[noreturn]] virtual void endProcess(int status) = 0;
};

// The platform in use; set once at start (or by a test) before any other call.
Platform& platform();
void usePlatform(Platform& chosen);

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

// Whether standard input is a terminal, as the platform knows it now (a hung-up
// terminal no longer counts once a read has met its end).
bool standardInputIsTerminal();

enum class WriteOutcome { Done, DeviceFull, AccessDenied };

// Writes all bytes now, after what was collected: completing short writes and
// retrying interrupted ones. A full device (no space, or nothing transferred) or a
// refused access stops the write and is told; any other error drops the rest of
// these bytes silently.
WriteOutcome writeAll(int handle, const unsigned char* bytes, std::size_t count);
WriteOutcome writeAll(int handle, std::string_view bytes);


// Output collected for one handle at a time and written in one go (completed as
// writeAll completes it) at the next wait: before a read that must wait on the
// system, before output on another handle, before a program is started or a print
// job ended, at every end of the program, and when the collection is full. Each
// collected piece keeps what a failed write of it means:
// - the bytes of a record piece of channel: a full device or a refused access ends
//   the program with its failure report (6422, 6421), as if the piece had just been
//   written, and the channel's line state as it was then; what was collected after
//   the piece is not written.
// - other bytes (line ends, the pause's and the stop's texts, notices): a failed
//   write drops the rest of that piece, and output goes on.
// Any other error drops the rest of the piece it falls in.
// Who a record piece belongs to: its channel's line flag (put back, on a failed
// write, to what it was when the piece was collected), the channel's name, and the
// report that ends the program for it.
struct RecordOwner {
  bool* lineOpen;
  const char* name;
  void (*reportFailure)(int failure, const char* name);  // does not return
};
// A record piece: lineEnds line ends (CR LF), then count bytes, as one piece. It is
// never more than the collection holds.
void collectRecordBytes(int handle, const RecordOwner& owner, std::size_t lineEnds,
                        const unsigned char* bytes, std::size_t count);
void collect(int handle, const unsigned char* bytes, std::size_t count);
void collect(int handle, std::string_view bytes);
// Writes what is collected now.
void writeCollectedOutput();
// Forgets what is collected, unwritten: for a console set up afresh.
void discardCollectedOutput();
// One read: of standard input, the bytes moved back come first, and a read through
// the platform fills the room they leave, as a read from the moved-back position of
// a file would (where that read ends or fails, they are given alone); what is
// collected is written first unless the read is served without waiting.
TransferResult readInput(int handle, unsigned char* buffer, std::size_t size);
// Gives bytes of standard input back: the next readInput of it gives them first,
// before bytes moved back earlier. At most one block's worth is kept.
void moveBackInput(const unsigned char* bytes, std::size_t count);
// The bytes moved back and not yet read again.
std::string_view movedBackInput();
// Forgets them: for a console set up afresh.
void discardMovedBackInput();

// The bytes given to writeAll for the printer since the last call: the text of the
// print job, as the records made it, whether it was taken or not.
std::string takePrintJobText();
// The same bytes, left in place: what the platform lays out for the spooler when the
// job is released.
std::string_view printJobTextSoFar();

}  // namespace textio
