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
exit $status
