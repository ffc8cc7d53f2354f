/*
 * Holds the platform in use and builds complete writes from its single write calls. Printer bytes
 * are also copied into a job text, which gathers across calls until takePrintJobText empties it.
 * usePlatform must come first, because platform() dereferences the stored pointer.
 */
#include "textio/platform.h"

#include <cerrno>

#include <string>
#include <string_view>
#include <utility>

namespace textio {

namespace {
Platform* current = nullptr;
std::string printJobText;
}

Platform& platform() { return *current; }

void usePlatform(Platform& chosen) { current = &chosen; }

bool standardInputIsTerminal() { return current->isCharacterDevice(standardInput); }

WriteOutcome writeAll(int handle, const unsigned char* bytes, std::size_t count) {
  // Copied once, before the loop, so short or retried writes do not duplicate text.
  if (handle == standardPrinter) printJobText.append(reinterpret_cast<const char*>(bytes), count);
  while (count > 0) {
    TransferResult result = current->write(handle, bytes, count);
    if (result.error == 0 && result.count > 0) {
      bytes += result.count;
      count -= static_cast<std::size_t>(result.count);
      continue;
    }
    if (result.error == EINTR) continue;
    if (result.error == ENOSPC || result.error == EDQUOT) return WriteOutcome::DeviceFull;
    if (result.error == EACCES || result.error == EPERM || result.error == EBADF)
      return WriteOutcome::AccessDenied;
    if (result.error != 0) return WriteOutcome::Done;
    // No error and no progress counts as a full device; retrying could loop forever.
    if (result.count <= 0) return WriteOutcome::DeviceFull;
    bytes += result.count;
    count -= static_cast<std::size_t>(result.count);
  }
  return WriteOutcome::Done;
}

WriteOutcome writeAll(int handle, std::string_view bytes) {
  return writeAll(handle, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::string takePrintJobText() { return std::exchange(printJobText, std::string()); }

// The view is valid only until the job text is next appended to or taken.
std::string_view printJobTextSoFar() { return printJobText; }

}  // namespace textio
