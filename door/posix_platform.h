// The platform on Linux: file descriptors 0, 1, 2 and 4, the print spooler, and
// programs started for a command typed at a pause.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "door/platform.h"

namespace textio {

// How long a released print job waits for lp to end, in seconds.
inline constexpr int spoolerWaitSeconds = 30;

// Makes the POSIX platform, once a process, before anything opens files or starts
// a program. It notes whether file descriptor 4 (the printer stream) is open and
// whether the parent left SIGINT and SIGQUIT ignored (a started program gets them
// back so), and sets SIGCHLD to its default, so that what it starts can be waited
// for. A released print job for the spooler is laid out as PDF by layoutFilter
// (empty: thermexp-pdf in the directory of the program's own executable), which
// gets at most spoolerWait seconds, and lp is waited for at most as long.
std::unique_ptr<Platform> makePosixPlatform(int spoolerWait = spoolerWaitSeconds,
                                            std::string layoutFilter = {});
// The program's own POSIX platform, made as makePosixPlatform() would at its first
// call and kept in static storage: the start-up allocates nothing.
Platform& programPosixPlatform();

// The file of that name in the directory of the program's own executable, by its
// absolute path (never along PATH); empty where the executable cannot be found.
std::string besideProgram(std::string_view name);

// Reads the locale once (setlocale(LC_CTYPE, "")) and tells whether terminals are
// presented as UTF-8: its character set is UTF-8, or it is the C or POSIX locale (no
// locale set at all included). A locale that is named but not installed is judged by
// its name: the first of LC_ALL, LC_CTYPE and LANG that is set and not empty.
bool localeIsUtf8();

// Whether a locale name (the value of LC_ALL, LC_CTYPE or LANG) is presented as
// UTF-8: its codeset, after the dot and before any '@', is "UTF-8" or "utf8" in any
// case, or it is the C or POSIX locale, which names no character set of its own.
bool localeNameIsUtf8(std::string_view name);

}  // namespace textio
