#include "textio/platform.h"

#include <string_view>

namespace textio {

namespace {
Platform* current = nullptr;
}

Platform& platform() { return *current; }

void usePlatform(Platform& chosen) { current = &chosen; }

WriteOutcome writeAll(int handle, const unsigned char* bytes, std::size_t count) {
  return completeWrite(
      [handle](const unsigned char* from, std::size_t size) {
        return current->write(handle, from, size);
      },
      bytes, count);
}

WriteOutcome writeAll(int handle, std::string_view bytes) {
  return writeAll(handle, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

}  // namespace textio
