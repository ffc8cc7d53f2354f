#!/bin/sh
# The folders of the program go one way down: each may include only the folders
# below it (and itself), never one above.
#   calc, cli     over records, number, door, codec (cli over calc too)
#   records       over number, door, codec
#   door          over codec
#   number, codec over nothing of the program
# Usage: layers_test.sh SOURCE_DIR
set -u
cd "$1" || exit 1
status=0
allowed() {
  case $1 in
    number) echo "number" ;;
    codec) echo "codec" ;;
    door) echo "door codec" ;;
    records) echo "records number door codec" ;;
    calc) echo "calc records number door codec" ;;
    cli) echo "cli calc records number door codec" ;;
  esac
}
for folder in number codec door records calc cli; do
  ok=$(allowed "$folder")
  for file in "$folder"/*.h "$folder"/*.cpp; do
    [ -e "$file" ] || continue
    for included in $(sed -n 's|^#include "\([a-z]*\)/.*|\1|p' "$file"); do
      case " $ok " in
        *" $included "*) ;;
        *) echo "layers: $file includes from $included/, which is not below $folder/" >&2; status=1 ;;
      esac
    done
  done
done
# The operating system is reached through the door alone: no file of calc/ or cli/
# includes a header of POSIX or of Linux, and cli/ is one program for every
# platform, with no part of its own for the web page's.
for file in calc/*.h calc/*.cpp cli/*.h cli/*.cpp; do
  [ -e "$file" ] || continue
  for header in $(sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*<\([^>]*\)>.*|\1|p' "$file"); do
    case $header in
      unistd.h | fcntl.h | poll.h | signal.h | spawn.h | sched.h | pthread.h | termios.h | \
      dirent.h | dlfcn.h | grp.h | langinfo.h | netdb.h | pwd.h | semaphore.h | syslog.h | \
      wordexp.h | glob.h | fnmatch.h | utmp.h | pty.h | mqueue.h | aio.h | \
      sys/* | linux/* | asm/* | arpa/* | netinet/* | wasi/*)
        echo "layers: $file includes <$header>, which is the platform's: reach it through door/" >&2
        status=1 ;;
    esac
  done
done
if grep -n '__wasi__' cli/*.h cli/*.cpp >&2; then
  echo "layers: cli/ tells the web page's build apart: give it what it needs through door/" >&2
  status=1
fi
exit $status
