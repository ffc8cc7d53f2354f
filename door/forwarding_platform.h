// A platform that passes every call to another one: the base of a wrapper, which
// overrides only the calls it changes.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "door/platform.h"

namespace textio {

// Hands each call with its arguments to the wrapped platform and returns that one's result,
// holding no state but the reference. Calls that the wrapped platform makes on itself do not come
// back through the wrapper, so an override changes only what callers of the wrapper see.
class ForwardingPlatform : public Platform {
 public:
  explicit ForwardingPlatform(Platform& inner) : inner_(inner) {}

  TransferResult read(int handle, unsigned char* buffer, std::size_t size) override {
    return inner_.read(handle, buffer, size);
  }
  // The base has a default that says no; without this override a wrapper would hide bytes that the
  // inner platform has read ahead.
  bool readIsServed(int handle, std::size_t size) override { return inner_.readIsServed(handle, size); }
  std::string typedInput(const unsigned char* given, std::size_t count) override {
    return inner_.typedInput(given, count);
  }
  TransferResult write(int handle, const unsigned char* bytes, std::size_t count) override {
    return inner_.write(handle, bytes, count);
  }
  bool isCharacterDevice(int handle) override { return inner_.isCharacterDevice(handle); }
  std::optional<std::string> environment(const char* name) override { return inner_.environment(name); }
  StartOutcome startAndWait(const std::string& program,
                            const std::vector<std::string>& arguments) override {
    return inner_.startAndWait(program, arguments);
  }
  PrintJobOutcome endPrintJob(std::string_view printerStream, NoticeWriter& notices) override {
    return inner_.endPrintJob(printerStream, notices);
  }
  // The base's default does nothing, so without this an ended print job would stay unreaped.
  void reapLeftPrintJobs() override { inner_.reapLeftPrintJobs(); }
  bool printerIsSpooler() override { return inner_.printerIsSpooler(); }
  const char* defaultSearchPath() override { return inner_.defaultSearchPath(); }
  FilterStart startLayoutFilter() override { return inner_.startLayoutFilter(); }
  unsigned hardwareThreads() override { return inner_.hardwareThreads(); }
  std::unique_ptr<Workers> makeWorkers(std::size_t conditions) override {
    return inner_.makeWorkers(conditions);
  }
  // Goes through endProcessOn, which aborts should the inner call return, so that noreturn holds.
  [[noreturn]] void endProcess(int status) override { endProcessOn(inner_, status); }

 protected:
  Platform& inner() const { return inner_; }

 private:
  // Not owned: the wrapped platform must outlive this object.
  Platform& inner_;
};

}  // namespace textio
