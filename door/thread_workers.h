// Workers on the C++ library's threads, for the platforms that have them (the POSIX
// one, and the tests' fake, whose workers are real threads too).
#pragma once

#include <cstddef>
#include <memory>

#include "door/platform.h"

namespace textio {

// Workers with conditions 0 to conditions - 1, none started yet; nothing where there
// is no memory for them.
std::unique_ptr<Workers> makeThreadWorkers(std::size_t conditions);

}  // namespace textio
