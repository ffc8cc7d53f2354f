/*
 * Plays the operating system from scripts and records what was asked of it. Tests queue input
 * steps and set write rules and outcomes; the platform calls then consume or consult them, logging
 * reads, writes, starts, job ends and the exit in one sequence. Bytes a write transfers also go to
 * a list per handle, from which written joins its text and endPrintJob cuts its jobs. Calling
 * written, writeCalls or events flushes the text layer first, so looking at the record can extend
 * it.
 */
#include "tests/support/fake_platform.h"

#include <new>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "door/thread_workers.h"
#include "records/records.h"

namespace testing_support {

void FakePlatform::setTerminal(int handle, bool terminal) { terminals[handle] = terminal; }

void FakePlatform::addInput(std::string bytes) {
  input.push_back(ReadStep{std::move(bytes)});
}

void FakePlatform::addReadFailure(int error) {
  ReadStep step;
  step.error = error;
  input.push_back(step);
}

void FakePlatform::addEndOfInput() {
  ReadStep step;
  step.endOfInput = true;
  input.push_back(step);
}

namespace {

// What the text layer has collected, written now, when this fake is the platform
// in use (directly or under a presentation).
void writeCollected() { textio::writeCollectedOutput(); }

}  // namespace

std::string FakePlatform::written(int handle) const {
  // Must come before the lookup: the flush can add calls, even the handle's first entry.
  writeCollected();
  std::string all;
  auto found = calls.find(handle);
  if (found == calls.end()) return all;
  for (const std::string& call : found->second) all += call;
  return all;
}

std::vector<std::string> FakePlatform::writeCalls(int handle) const {
  writeCollected();
  return writeCallsSoFar(handle);
}

const std::vector<std::string>& FakePlatform::events() const {
  writeCollected();
  return log;
}

std::vector<std::string> FakePlatform::writeCallsSoFar(int handle) const {
  auto found = calls.find(handle);
  return found == calls.end() ? std::vector<std::string>{} : found->second;
}

void FakePlatform::failWrites(int handle, int error, std::size_t afterCalls) {
  writeRules[handle].failError = error;
  writeRules[handle].successesBeforeFailing = afterCalls;
}

void FakePlatform::failOneWrite(int handle, int error, std::size_t afterCalls) {
  failWrites(handle, error, afterCalls);
  writeRules[handle].failOnce = true;
}

void FakePlatform::shortWrites(int handle, std::size_t maxBytesPerCall) {
  writeRules[handle].maxBytesPerCall = maxBytesPerCall;
}

void FakePlatform::interruptNextWrite(int handle) { writeRules[handle].interruptNext = true; }

void FakePlatform::setEnvironment(const std::string& name, const std::string& value) {
  variables[name] = value;
}

void FakePlatform::setStartOutcome(const std::string& program, textio::StartOutcome outcome) {
  startOutcomes[program] = outcome;
}

textio::TransferResult FakePlatform::read(int handle, unsigned char* buffer, std::size_t size) {
  ++reads;
  log.push_back("read " + std::to_string(handle) + " " + std::to_string(size));
  // An exhausted script reads as end of input, again and again. A read of size 0 or on another
  // handle uses up no step.
  if (handle != textio::standardInput || size == 0 || input.empty()) return {0, 0};
  ReadStep& step = input.front();
  if (step.error != 0 || step.endOfInput) {
    // Copied out first, because step refers to the queue element that pop_front destroys.
    int error = step.error;
    input.pop_front();
    return error != 0 ? textio::TransferResult{-1, error} : textio::TransferResult{0, 0};
  }
  std::size_t count = std::min(size, step.bytes.size());
  // NOLINTNEXTLINE(bugprone-not-null-terminated-result): the bytes of a read, not a string
  std::memcpy(buffer, step.bytes.data(), count);
  // With "abcdef" queued and a size of 4, this read gives "abcd" and "ef" stays in front for the
  // next one. One read never joins two steps.
  step.bytes.erase(0, count);
  if (step.bytes.empty()) input.pop_front();
  return {static_cast<long>(count), 0};
}

textio::TransferResult FakePlatform::write(int handle, const unsigned char* bytes,
                                           std::size_t count) {
  std::string prefix = "write " + std::to_string(handle);
  WriteRule& rule = writeRules[handle];
  // Checked ahead of the failure rule, so an interrupted call does not count among the successes
  // before failing.
  if (rule.interruptNext) {
    rule.interruptNext = false;
    log.push_back(prefix + " failed " + std::to_string(EINTR));
    return {-1, EINTR};
  }
  if (rule.failError) {
    // With afterCalls 2, two calls pass and bring the counter to 0, and the third fails. The
    // counter then stays at 0, so later calls fail too unless failOnce clears the error.
    if (rule.successesBeforeFailing == 0) {
      const int error = *rule.failError;
      if (rule.failOnce) rule.failError.reset();
      log.push_back(prefix + " failed " + std::to_string(error));
      return {-1, error};
    }
    --rule.successesBeforeFailing;
  }
  std::size_t taken = rule.maxBytesPerCall ? std::min(count, *rule.maxBytesPerCall) : count;
  std::string bytesTaken(reinterpret_cast<const char*>(bytes), taken);
  // A call that transfers nothing is still logged as a write, but gets no entry in the handle's
  // calls.
  if (taken > 0) calls[handle].push_back(bytesTaken);
  log.push_back(prefix + ": " + bytesTaken);
  return {static_cast<long>(taken), 0};
}

bool FakePlatform::isCharacterDevice(int handle) {
  auto found = terminals.find(handle);
  return found != terminals.end() && found->second;
}

std::optional<std::string> FakePlatform::environment(const char* name) {
  auto found = variables.find(name);
  // A variable set to an empty value is found and returned as an empty string, distinct from one
  // that is unset.
  if (found == variables.end()) return std::nullopt;
  return found->second;
}

textio::StartOutcome FakePlatform::startAndWait(const std::string& program,
                                                const std::vector<std::string>& arguments) {
  startCalls.push_back(StartCall{program, arguments});
  log.push_back("start " + program);
  auto found = startOutcomes.find(program);
  return found == startOutcomes.end() ? textio::StartOutcome::NotFound : found->second;
}

textio::PrintJobOutcome FakePlatform::endPrintJob(std::string_view, textio::NoticeWriter&) {
  // Flushes what is still collected, so those bytes fall into this job and their writes are logged
  // ahead of its end.
  std::string printed = written(textio::standardPrinter);
  // The printer's bytes are never cleared; the job is what follows the last mark. If job one had
  // 10 bytes and the total is now 25, job two is the last 15.
  jobs.push_back(printed.substr(printerBytesInJobs));
  printerBytesInJobs = printed.size();
  log.push_back("endPrintJob");
  // Thrown after the job is recorded, so it still counts in printJobs, and no scripted outcome is
  // used up.
  if (jobsFindNoMemory_) throw std::bad_alloc();
  if (jobOutcomes.empty()) return {};
  textio::PrintJobOutcome outcome = jobOutcomes.front();
  jobOutcomes.pop_front();
  return outcome;
}

namespace {

class FakeFilterRun final : public textio::FilterRun {
 public:
  // The run keeps its own copy of the filter, so a later setLayoutFilter does not change it, while
  // the input string is shared with the fake.
  FakeFilterRun(FakeLayoutFilter filter, std::shared_ptr<std::string> input)
      : filter_(std::move(filter)), input_(std::move(input)) {}
  void feed(std::string_view bytes, textio::ByteSink&) override { input_->append(bytes); }
  textio::FilterEnd finish(textio::ByteSink& pages) override {
    if (!filter_.pages.empty()) pages.take(filter_.pages);
    return filter_.end;
  }

 private:
  FakeLayoutFilter filter_;
  std::shared_ptr<std::string> input_;
};

}  // namespace

textio::FilterStart FakePlatform::startLayoutFilter() {
  textio::FilterStart started;
  started.kind = layoutFilter_.start;
  started.program = layoutFilter_.program;
  started.error = layoutFilter_.error;
  // For any other kind, run stays null and only the kind, program and error tell what happened.
  if (started.kind == textio::FilterStart::Kind::Started)
    started.run = std::make_unique<FakeFilterRun>(layoutFilter_, layoutFilterInput_);
  return started;
}

std::unique_ptr<textio::Workers> FakePlatform::makeWorkers(std::size_t conditions) {
  return textio::makeThreadWorkers(conditions);
}

void FakePlatform::endProcess(int status) {
  log.push_back("exit " + std::to_string(status));
  throw ProgramEnded{status};
}

}  // namespace testing_support
