// An in-memory platform for tests: scripted reads of standard input, recorded writes
// per handle, writes that fail on demand, a scripted environment and command
// starts, and a process end that throws instead of exiting.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/output.h"

namespace testing_support {

// Thrown by FakePlatform::endProcess: the program ended with this status.
struct ProgramEnded {
  int status;
};

struct StartCall {
  std::string program;
  std::vector<std::string> arguments;
};

// What starting the layout filter gives on the fake: not installed at program by
// default. One that is started takes every byte fed to it and writes pages at its
// finish, then ends as end says.
struct FakeLayoutFilter {
  textio::FilterStart::Kind start = textio::FilterStart::Kind::NotInstalled;
  std::string program = "/usr/bin/thermexp-pdf";
  int error = 0;  // for a start that failed
  std::string pages;
  textio::FilterEnd end;
};

class FakePlatform : public textio::Platform {
 public:
  FakePlatform() = default;
  FakePlatform(const FakePlatform&) = default;
  FakePlatform(FakePlatform&&) = default;
  FakePlatform& operator=(const FakePlatform&) = default;
  FakePlatform& operator=(FakePlatform&&) = default;
  // Output the text layer collected for a fake that goes away goes with it.
  ~FakePlatform() override { textio::discardCollectedOutput(); }

  // Whether a handle is a character device (a terminal); false until set.
  void setTerminal(int handle, bool terminal);

  // Reads of handle 0 take steps from a queue. A read gives at most its size from
  // the front step and leaves the rest of that step in front.
  void addInput(std::string bytes);
  void addReadFailure(int error);  // one read that fails with this errno
  void addEndOfInput();            // one read that gives 0 bytes
  // Number of read calls so far, on any handle.
  std::size_t readCount() const { return reads; }

  // The bytes that the write calls on a handle transferred, all together and call
  // by call (failed calls transfer nothing and are not listed). Asking for them, or
  // for the events, first writes what the text layer has collected, as a wait
  // would: a test sees everything written so far.
  std::string written(int handle) const;
  std::vector<std::string> writeCalls(int handle) const;
  // One ordered log across handles: "read 0 SIZE",
  // "write H: BYTES", "write H failed ERRNO", "start PROGRAM", "endPrintJob",
  // "exit STATUS".
  const std::vector<std::string>& events() const;
  // The write calls and events as they are now, without writing what is collected.
  std::vector<std::string> writeCallsSoFar(int handle) const;
  const std::vector<std::string>& eventsSoFar() const { return log; }

  // From now on, every write call on the handle after afterCalls more successful
  // calls fails with this errno.
  void failWrites(int handle, int error, std::size_t afterCalls = 0);
  // One write call on the handle, after afterCalls more successful calls, fails
  // with this errno; the calls after it go on normally.
  void failOneWrite(int handle, int error, std::size_t afterCalls = 0);
  // Each write call on the handle transfers at most this many bytes (0: none).
  void shortWrites(int handle, std::size_t maxBytesPerCall);
  // The next write call on the handle fails with EINTR; later ones go on normally.
  void interruptNextWrite(int handle);

  void setEnvironment(const std::string& name, const std::string& value);

  // What starting program gives; NotFound unless set.
  void setStartOutcome(const std::string& program, textio::StartOutcome outcome);
  const std::vector<StartCall>& starts() const { return startCalls; }

  // The layout filter that startLayoutFilter starts from now on, and the bytes that
  // those started were fed, together.
  void setLayoutFilter(FakeLayoutFilter filter) { layoutFilter_ = std::move(filter); }
  const std::string& layoutFilterInput() const { return *layoutFilterInput_; }

  // Whether handle 4 goes to the spooler (false: an open printer stream).
  void setPrinterIsSpooler(bool spooler) { spooler_ = spooler; }
  // What the next endPrintJob calls tell, in order; Printed once these are used up.
  void addPrintJobOutcome(textio::PrintJobOutcome outcome) { jobOutcomes.push_back(outcome); }
  // Every endPrintJob call from now on finds no memory (std::bad_alloc).
  void setPrintJobsFindNoMemory(bool none) { jobsFindNoMemory_ = none; }

  // The bytes written on handle 4 between successive endPrintJob calls, one
  // string per completed job.
  const std::vector<std::string>& printJobs() const { return jobs; }
  std::size_t endPrintJobCount() const { return jobs.size(); }

  textio::TransferResult read(int handle, unsigned char* buffer, std::size_t size) override;
  textio::TransferResult write(int handle, const unsigned char* bytes,
                               std::size_t count) override;
  bool isCharacterDevice(int handle) override;
  std::optional<std::string> environment(const char* name) override;
  textio::StartOutcome startAndWait(const std::string& program,
                                    const std::vector<std::string>& arguments) override;
  textio::PrintJobOutcome endPrintJob(std::string_view printerStream,
                                      textio::NoticeWriter& notices) override;
  bool printerIsSpooler() override { return spooler_; }
  const char* defaultSearchPath() override { return "/bin:/usr/bin"; }
  textio::FilterStart startLayoutFilter() override;
  // One hardware thread, as the tests' runs should not depend on the machine's; its
  // workers are real threads, for the tests that ask for them.
  unsigned hardwareThreads() override { return 1; }
  std::unique_ptr<textio::Workers> makeWorkers(std::size_t conditions) override;
  [[noreturn]] void endProcess(int status) override;

 private:
  struct ReadStep {
    std::string bytes;
    int error = 0;            // a failing read
    bool endOfInput = false;  // a read of 0 bytes
  };
  struct WriteRule {
    std::optional<int> failError;
    std::size_t successesBeforeFailing = 0;
    bool failOnce = false;
    std::optional<std::size_t> maxBytesPerCall;
    bool interruptNext = false;
  };

  std::map<int, bool> terminals;
  std::deque<ReadStep> input;
  std::size_t reads = 0;
  std::map<int, std::vector<std::string>> calls;
  std::map<int, WriteRule> writeRules;
  std::vector<std::string> log;
  std::map<std::string, std::string> variables;
  std::map<std::string, textio::StartOutcome> startOutcomes;
  std::vector<StartCall> startCalls;
  std::vector<std::string> jobs;
  std::deque<textio::PrintJobOutcome> jobOutcomes;
  bool spooler_ = false;
  bool jobsFindNoMemory_ = false;
  std::size_t printerBytesInJobs = 0;
  FakeLayoutFilter layoutFilter_;
  // Shared with the filter runs, which may outlive a copy of the fake.
  std::shared_ptr<std::string> layoutFilterInput_ = std::make_shared<std::string>();
};

}  // namespace testing_support
