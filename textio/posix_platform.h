// The platform on Linux: file descriptors 0, 1, 2 and 4, the print spooler, and
// programs started for a command typed at a pause.
#pragma once

#include "textio/platform.h"

namespace textio {

// The one POSIX platform of the process. Its first call notes whether file
// descriptor 4 (the printer stream) is open: make it before anything opens files.
Platform& posixPlatform();

}  // namespace textio
