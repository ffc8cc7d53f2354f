// The platform on Linux: file descriptors 0, 1, 2 and 4, the print spooler, and
// programs started for a command typed at a pause.
#pragma once

#include "textio/platform.h"

namespace textio {

// The one POSIX platform of the process. Its first call notes whether file
// descriptor 4 (the printer stream) is open: make it before anything opens files.
Platform& posixPlatform();

// Reads the locale once (setlocale(LC_CTYPE, "")) and tells whether terminals are
// presented as UTF-8: its character set is UTF-8, or it is the C or POSIX locale (no
// locale set at all included). A locale that is named but not installed is judged by
// its name: the first of LC_ALL, LC_CTYPE and LANG that is set and not empty.
bool localeIsUtf8();

}  // namespace textio
