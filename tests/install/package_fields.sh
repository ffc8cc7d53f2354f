# Sourced by the package tests: check_package_fields PACKAGE.deb CONTENTS_FILE checks
# the control fields that follow from what the package holds (CONTENTS_FILE is its
# dpkg-deb --contents), with the caller's fail. With the PDF filter, a Japanese
# monospaced face is recommended, without which -f pdf fails and every printed
# report goes to lp as text (fontconfig itself brings DejaVu alone); lp always, and
# the scheduler suggested. The description names what the package does.
check_package_fields() {
  if grep -q ' ./usr/bin/thermexp-pdf$' "$2"; then
    expected_recommends='fonts-ipafont-gothic | fonts-noto-cjk, cups-client'
    described='CSV|JSON|SVG charts|PDF pages|file descriptor 4|the print spooler'"'"'s lp|thermexp-pdf'
  else
    expected_recommends='cups-client'
    described='CSV|JSON|SVG charts|file descriptor 4|the print spooler'"'"'s lp|no PDF filter'
  fi
  recommends=$(dpkg-deb -f "$1" Recommends)
  [ "$recommends" = "$expected_recommends" ] ||
    fail "the package recommends '$recommends', not '$expected_recommends'"
  suggests=$(dpkg-deb -f "$1" Suggests)
  [ "$suggests" = cups ] || fail "the package suggests '$suggests', not 'cups'"
  # The description's lines as one, so that a phrase may run over a line's end.
  description=$(dpkg-deb -f "$1" Description | tr -s '\n ' '  ')
  old_ifs=$IFS
  IFS='|'
  for phrase in 'asks for a reference temperature' $described; do
    case $description in
      *"$phrase"*) ;;
      *) IFS=$old_ifs; fail "the package's description does not name '$phrase': $description" ;;
    esac
  done
  IFS=$old_ifs
  if [ "$expected_recommends" = cups-client ]; then
    case $description in
      *'PDF pages'*) fail "the package holds no filter, but its description offers PDF pages: $description" ;;
    esac
  fi
}
