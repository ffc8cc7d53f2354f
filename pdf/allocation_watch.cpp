#include "pdf/allocation_watch.h"

#include <cstddef>
#include <cstdlib>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define THERMEXP_PDF_NO_ALLOCATION_WATCH
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
#define THERMEXP_PDF_NO_ALLOCATION_WATCH
#endif

namespace {

bool failed = false;

}  // namespace

#if !defined(THERMEXP_PDF_NO_ALLOCATION_WATCH)
// The C library's allocator under its own names; the functions below, defined in the
// program, take the place of its malloc, calloc and realloc for every library.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp,readability-inconsistent-declaration-parameter-name)
extern "C" {
void* __libc_malloc(std::size_t size) noexcept;
void* __libc_calloc(std::size_t count, std::size_t size) noexcept;
void* __libc_realloc(void* block, std::size_t size) noexcept;

void* malloc(std::size_t size) noexcept {
  void* block = __libc_malloc(size);
  if (block == nullptr && size != 0) failed = true;
  return block;
}

void* calloc(std::size_t count, std::size_t size) noexcept {
  void* block = __libc_calloc(count, size);
  if (block == nullptr && count != 0 && size != 0) failed = true;
  return block;
}

void* realloc(void* block, std::size_t size) noexcept {
  void* moved = __libc_realloc(block, size);
  if (moved == nullptr && size != 0) failed = true;
  return moved;
}
}
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp,readability-inconsistent-declaration-parameter-name)
#endif

namespace pdf {

bool anAllocationFailed() { return failed; }

}  // namespace pdf
