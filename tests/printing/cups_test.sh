#!/bin/sh
# Prints two reports through a private CUPS scheduler: cupsd with its own
# configuration, socket, spool and logs in a temporary directory, a raw queue on a
# file device, and job files kept, so that each job's bytes can be read back. The
# program runs with descriptor 4 closed, so its reports go to lp, laid out by the
# thermexp-pdf beside it; each job must be a PDF, the pages of its own report: the
# pages the filter makes of that report's printer stream, whose words are the
# report's records. Nothing of the machine's own CUPS is used or changed, and the
# scheduler is stopped at the end.
# Usage: cups_test.sh PROGRAM. Exit status 77: skipped (the reason is printed).
set -eu
program=$1
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "cups test: $*" >&2; exit 1; }
for tool in cupsd lpadmin lpstat lp iconv; do
  command -v "$tool" >/dev/null 2>&1 || skip "no $tool (apt-get install cups cups-client)"
done
[ -d /usr/lib/cups/backend ] || skip "no CUPS backends"
command -v pdftotext >/dev/null 2>&1 || skip "no pdftotext (apt-get install poppler-utils)"
filter=$(dirname "$program")/thermexp-pdf
[ -x "$filter" ] || skip "no thermexp-pdf beside $program (cairo or fontconfig missing at the build)"
# "Calculation" in Shift-JIS: the filter needs a Japanese face to lay it out.
printf '\214\166\216\132\r\n' | "$filter" >/dev/null 2>&1 ||
  skip "thermexp-pdf lays out no Japanese here (fonts-ipafont-gothic or fonts-noto-cjk)"

scratch=$(mktemp -d)
chmod 755 "$scratch"
cupsd_pid=
cleanup() {
  if [ -n "$cupsd_pid" ]; then
    kill "$cupsd_pid" 2>/dev/null || true
    for _ in 1 2 3 4 5 6 7 8 9 10; do kill -0 "$cupsd_pid" 2>/dev/null || break; sleep 0.2; done
    kill -9 "$cupsd_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$scratch/spool/tmp" "$scratch/cache" "$scratch/state" "$scratch/log" "$scratch/conf/ppd"
socket="$scratch/cups.sock"
# cupsd refuses to run its filters as root: as root, they run as lp.
if [ "$(id -u)" -eq 0 ]; then
  id lp >/dev/null 2>&1 || skip "no user lp for the scheduler's filters"
  run_user=lp
  run_group=lp
else
  run_user=$(id -un)
  run_group=$(id -gn)
fi
cat >"$scratch/conf/cupsd.conf" <<CONF
Listen $socket
LogLevel warn
PreserveJobFiles Yes
PreserveJobHistory Yes
MaxJobs 0
WebInterface No
Browsing No
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
cat >"$scratch/conf/cups-files.conf" <<CONF
FileDevice Yes
ServerRoot $scratch/conf
RequestRoot $scratch/spool
TempDir $scratch/spool/tmp
CacheDir $scratch/cache
StateDir $scratch/state
AccessLog $scratch/log/access_log
ErrorLog $scratch/log/error_log
PageLog $scratch/log/page_log
User $run_user
Group $run_group
SystemGroup $(id -gn)
CONF
cupsd -f -c "$scratch/conf/cupsd.conf" -s "$scratch/conf/cups-files.conf" \
  >"$scratch/log/cupsd.out" 2>&1 &
cupsd_pid=$!
export CUPS_SERVER="$socket"
deadline=$(($(date +%s) + 20))
until lpstat -r 2>/dev/null | grep -q 'is running'; do
  kill -0 "$cupsd_pid" 2>/dev/null ||
    { cat "$scratch/log/cupsd.out" "$scratch/log/error_log" 2>/dev/null >&2; skip "cupsd does not start here"; }
  [ "$(date +%s)" -lt "$deadline" ] || fail "cupsd did not answer within 20 s"
  sleep 0.1
done
lpadmin -p thermexp-test -E -v "file:///dev/null" -m raw >"$scratch/lpadmin.out" 2>&1 ||
  { cat "$scratch/lpadmin.out" >&2; fail "lpadmin could not make the raw queue"; }

# Two printed reports: the worked example, then a change of the maximum temperature.
answers='1\n20\n10000\n1\n80\n\n1\n4\n100\n\n3\n'
first_answers='1\n20\n10000\n1\n80\n\n3\n'
printf "$answers" | LC_ALL=C LPDEST=thermexp-test PATH=/usr/bin:/bin "$program" \
  >"$scratch/console.out" 2>"$scratch/errors.out" 4>&- || fail "the program ended with status $?"
# lp's own "request id" lines come on standard error, and nothing else.
if grep -v '^request id is thermexp-test-[0-9]* ' "$scratch/errors.out" >/dev/null; then
  fail "the program wrote on standard error: $(cat "$scratch/errors.out")"
fi

deadline=$(($(date +%s) + 30))
while [ "$(lpstat -W completed -o thermexp-test 2>/dev/null | wc -l)" -lt 2 ]; do
  [ "$(date +%s)" -lt "$deadline" ] ||
    { lpstat -W all -o >&2 || true; fail "two completed jobs did not come within 30 s"; }
  sleep 0.2
done
jobs=$(lpstat -W completed -o thermexp-test | wc -l)
[ "$jobs" -eq 2 ] || fail "$jobs jobs arrived, not 2"

# What the printer stream gets for the same answers, split into its two reports at
# the length of the first report's stream alone.
printf "$answers" | LC_ALL=C "$program" >/dev/null 4>"$scratch/printed.prn"
printf "$first_answers" | LC_ALL=C "$program" >/dev/null 4>"$scratch/report1.prn"
first_size=$(wc -c <"$scratch/report1.prn")
[ "$first_size" -gt 0 ] || fail "the first report printed nothing on descriptor 4"
head -c "$first_size" "$scratch/printed.prn" | cmp -s - "$scratch/report1.prn" ||
  fail "the two reports' stream does not begin with the first report's"
tail -c +"$((first_size + 1))" "$scratch/printed.prn" >"$scratch/report2.prn"
[ -s "$scratch/report2.prn" ] || fail "the second report printed nothing on descriptor 4"

# Blanks run together and the ends trimmed: pdftotext does not keep every blank.
words() { tr -s '[:space:]' ' ' | sed 's/^ //; s/ $//'; }
set -- $(ls "$scratch/spool"/d*-001 | sort)
[ "$#" -eq 2 ] || fail "$# job files kept, not 2"
n=0
for job in "$@"; do
  n=$((n + 1))
  [ "$(head -c 5 "$job")" = "%PDF-" ] || fail "job $n is not a PDF"
  # The filter as the program ran it: the same environment, so the same paper.
  LC_ALL=C PATH=/usr/bin:/bin "$filter" <"$scratch/report$n.prn" >"$scratch/expected$n.pdf" ||
    fail "thermexp-pdf could not lay out report $n"
  pdftotext -layout "$job" "$scratch/job$n.txt" || fail "pdftotext cannot read job $n"
  pdftotext -layout "$scratch/expected$n.pdf" "$scratch/expected$n.txt"
  # Page for page, line for line, the layout of that report.
  cmp -s "$scratch/job$n.txt" "$scratch/expected$n.txt" ||
    fail "job $n is not the pages of report $n"
  words <"$scratch/job$n.txt" >"$scratch/job$n.words"
  iconv -f CP932 -t UTF-8 "$scratch/report$n.prn" | words >"$scratch/report$n.words"
  cmp -s "$scratch/job$n.words" "$scratch/report$n.words" ||
    fail "job $n does not read as report $n: $(cat "$scratch/job$n.words")"
done
cmp -s "$scratch/job1.words" "$scratch/job2.words" && fail "the two jobs are the same report"
echo "cups test: two jobs through a private cupsd, each a PDF of its own report's pages"
