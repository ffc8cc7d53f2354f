// WebAssembly here has no exception handling, and its C++ library is built without
// it. The library's inline code still names the two calls of a throw (a string
// longer than it can be, say); such a throw ends the run, as an uncaught exception
// ends the native program.
#include <cstddef>
#include <cstdlib>

extern "C" {

void* __cxa_allocate_exception(std::size_t) { std::abort(); }

void __cxa_throw(void*, void*, void (*)(void*)) { std::abort(); }

}
