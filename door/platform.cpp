#include "door/platform.h"

#include <cerrno>
#include <cstdlib>

namespace textio {

void endProcessOn(Platform& os, int status) {
  os.endProcess(status);
  // cppcheck-suppress unreachableCode ; kept (and compiled in) against an endProcess that returns after all
  std::abort();
}

TransferResult writeWhole(Platform& os, int handle, const unsigned char* bytes, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const TransferResult result = os.write(handle, bytes + done, count - done);
    if (result.error == 0 && result.count > 0) {
      done += static_cast<std::size_t>(result.count);
      continue;
    }
    if (result.error == EINTR) continue;
    return {static_cast<long>(done), result.error};
  }
  return {static_cast<long>(done), 0};
}

}  // namespace textio
