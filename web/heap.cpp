// The heap's break, kept in the module's own memory. The page runs the program many
// times in one instance, putting the memory back as it was before the first run; a
// break kept here is put back with it, so each run reuses the pages that earlier
// runs grew instead of growing the memory again. Pages handed out are cleared, as
// fresh pages are.
#include <cerrno>
#include <cstdint>
#include <cstring>

extern "C" unsigned char __heap_base;

namespace {

constexpr std::uintptr_t pageSize = 65536;
std::uintptr_t heapBreak = 0;

}  // namespace

extern "C" void* sbrk(std::intptr_t increment) {
  if (heapBreak == 0) heapBreak = reinterpret_cast<std::uintptr_t>(&__heap_base);
  const std::uintptr_t old = heapBreak;
  if (increment == 0) return reinterpret_cast<void*>(old);
  const std::uintptr_t size = static_cast<std::uintptr_t>(__builtin_wasm_memory_size(0)) * pageSize;
  if (increment < 0 || static_cast<std::uintptr_t>(increment) > UINTPTR_MAX - old) {
    errno = ENOMEM;
    return reinterpret_cast<void*>(-1);
  }
  const std::uintptr_t end = old + static_cast<std::uintptr_t>(increment);
  if (end > size) {
    const std::uintptr_t pages = (end - size + pageSize - 1) / pageSize;
    if (__builtin_wasm_memory_grow(0, pages) == static_cast<std::size_t>(-1)) {
      errno = ENOMEM;
      return reinterpret_cast<void*>(-1);
    }
  }
  std::memset(reinterpret_cast<void*>(old), 0, static_cast<std::size_t>(increment));
  heapBreak = end;
  return reinterpret_cast<void*>(old);
}
