#!/usr/bin/env python3
"""Benchmark of thermexp: prints one table of figures, each beside its target.

Usage: python3 tests/bench/bench.py [PROGRAM]      (default: build/thermexp)

It asserts nothing: a missed target shows as "missed" in the last column and the
script still exits 0. It needs only Python 3's standard library, plus valgrind
(callgrind) and readelf; a row whose tool is missing shows "n/a".

Every row is a function in ROWS below that takes the Bench context and returns a
Row; adding a figure is adding one such function to that list.
"""

import argparse
import os
import platform
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass

# ---------------------------------------------------------------------------
# The scripted session


def session_text(recalculations):
    """The answers of one session with `recalculations` trips through the change
    menu: print to screen, 20 degC, 10000 mm, material 1, 80 degC, the pause; then
    per trip: recalculate, change the maximum temperature, the new temperature, the
    pause; then stop. One answer per line, LF."""
    answers = ["2", "20", "10000", "1", "80", ""]
    for i in range(recalculations):
        answers += ["1", "4", str(81 + i % 50), ""]
    answers.append("3")
    return "\n".join(answers) + "\n"


@dataclass
class Row:
    figure: str
    measured: str
    target: str
    status: str  # "met", "missed", "unclear", "n/a" or "error"


class Bench:
    """What the rows share: the program, a scratch folder, the environment."""

    def __init__(self, program, workdir):
        self.program = program
        self.workdir = workdir
        self.env = {"LC_ALL": "C", "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        self._sessions = {}
        self._status = {}

    def session(self, n):
        """Path of the file holding the session with n recalculations."""
        if n not in self._sessions:
            path = os.path.join(self.workdir, f"session-{n}.txt")
            with open(path, "w", encoding="ascii", newline="\n") as f:
                f.write(session_text(n))
            self._sessions[n] = path
        return self._sessions[n]

    def session_error(self, n):
        """None when the session with n recalculations ends with status 0 when run
        natively once; otherwise a short description of what went wrong."""
        if n not in self._status:
            try:
                with open(self.session(n), "rb") as stdin:
                    done = subprocess.run([self.program], stdin=stdin,
                                          stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL,
                                          env=self.env, timeout=60)
                rc = done.returncode
                self._status[n] = None if rc == 0 else f"session N={n} exit status {rc}"
            except subprocess.TimeoutExpired:
                self._status[n] = f"session N={n} did not end within 60 s"
            except OSError as e:
                self._status[n] = f"session N={n} could not start: {e.strerror}"
        return self._status[n]

    def first_error(self, *ns):
        for n in ns:
            err = self.session_error(n)
            if err:
                return err
        return None


def error_row(figure, target, message):
    return Row(figure, "error: " + message, target, "error")


def na_row(figure, target, why):
    return Row(figure, "n/a (" + why + ")", target, "n/a")


def fmt_int(v):
    return f"{v:,}"


def progress(text):
    print("bench: " + text, file=sys.stderr, flush=True)


# ---------------------------------------------------------------------------
# Start time against /bin/true

RATIO_PAIRS = 200
RATIO_SAMPLES = 7
RATIO_TARGET = 0.95


def _fresh_copy(b, path, name):
    """A copy of the executable at path, written into the work directory now.

    How long an executable takes to start depends on how its pages stand in the
    page cache: the same bytes start some 50-80 us faster just after they were
    written than after they have sat there for a while (here a program built an
    hour before read 1.17x the empty program, and its fresh copy 1.03x). The empty
    program is compiled afresh by its row; so every executable that a start row
    times is a copy made just before, and the rows compare like with like."""
    copy = os.path.join(b.workdir, name)
    shutil.copyfile(path, copy)
    os.chmod(copy, 0o755)
    return copy


def row_start_ratio(b):
    figure = "whole scripted calculation / /bin/true (median)"
    target = f"<= {RATIO_TARGET:.2f}x"
    err = b.first_error(0)
    if err:
        return error_row(figure, target, err)
    if not os.access("/bin/true", os.X_OK):
        return na_row(figure, target, "no /bin/true")
    progress(f"start ratio: {RATIO_SAMPLES} samples of {RATIO_PAIRS} pairs")
    program = _fresh_copy(b, b.program, "thermexp-started")
    true_path = _fresh_copy(b, "/bin/true", "true")

    stdin_path = b.session(0)
    actions = [
        (os.POSIX_SPAWN_OPEN, 0, stdin_path, os.O_RDONLY, 0),
        (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
        (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0),
    ]
    env = b.env
    prog_argv = [program]
    true_argv = [true_path]
    spawn = os.posix_spawn
    waitpid = os.waitpid
    clock = time.perf_counter_ns

    def start(path, argv):
        t0 = clock()
        pid = spawn(path, argv, env, file_actions=actions)
        _, status = waitpid(pid, 0)
        t1 = clock()
        return t1 - t0, status

    for _ in range(20):  # warm the page cache and the spawn path
        start(program, prog_argv)
        start(true_path, true_argv)

    ratios = []
    failures = 0
    for _ in range(RATIO_SAMPLES):
        prog_ns = 0
        true_ns = 0
        for _ in range(RATIO_PAIRS):
            dt, status = start(program, prog_argv)
            prog_ns += dt
            failures += status != 0
            dt, _ = start(true_path, true_argv)
            true_ns += dt
        ratios.append(prog_ns / true_ns)
    if failures:
        return error_row(figure, target, f"{failures} timed starts ended with non-zero status")
    med = statistics.median(ratios)
    measured = f"{med:.2f}x ({min(ratios):.2f}-{max(ratios):.2f})"
    return Row(figure, measured, target, "met" if med <= RATIO_TARGET else "missed")


# ---------------------------------------------------------------------------
# Callgrind: instructions and allocation calls


def callgrind(b, n):
    """Run the session with n recalculations under callgrind; return the path of
    its output file. Raises RuntimeError when the run fails."""
    out = os.path.join(b.workdir, f"callgrind-{n}.out")
    log = os.path.join(b.workdir, f"callgrind-{n}.log")
    cmd = ["valgrind", "--tool=callgrind", "-q",
           f"--callgrind-out-file={out}", f"--log-file={log}",
           "--compress-strings=no", "--compress-pos=no",
           b.program]
    with open(b.session(n), "rb") as stdin:
        try:
            done = subprocess.run(cmd, stdin=stdin, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, env=b.env, timeout=240)
        except subprocess.TimeoutExpired:
            raise RuntimeError(f"callgrind N={n} did not end within 240 s")
    if done.returncode != 0 or not os.path.exists(out):
        raise RuntimeError(f"callgrind N={n} exit status {done.returncode}")
    return out


_NAME = re.compile(r"^(?:\((\d+)\))?\s*(.*)$")


class CallgrindFile:
    """The parts of a callgrind output file needed here: the total Ir and, per
    (caller, callee) function name pair, the number of calls."""

    def __init__(self, path):
        self.total = None
        self.summary = None
        self.calls = {}  # (caller, callee) -> count
        names = {}  # compressed-name ids, should the file use them

        def name(text):
            m = _NAME.match(text.strip())
            ident, rest = m.group(1), m.group(2)
            if ident is None:
                return rest
            if rest:
                names[ident] = rest
                return rest
            return names.get(ident, "(" + ident + ")")

        fn = None
        cfn = None
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                if line.startswith("fn="):
                    fn = name(line[3:])
                elif line.startswith("cfn="):
                    cfn = name(line[4:])
                elif line.startswith("calls="):
                    # calls=COUNT TARGET; the callee is the last cfn= seen.
                    count = int(line[6:].split()[0])
                    key = (fn, cfn if cfn is not None else fn)
                    self.calls[key] = self.calls.get(key, 0) + count
                elif line.startswith("totals:"):
                    self.total = int(line.split()[1])
                elif line.startswith("summary:"):
                    self.summary = int(line.split()[1])

    def ir(self):
        v = self.total if self.total is not None else self.summary
        if v is None:
            raise RuntimeError("no totals:/summary: line in the callgrind output")
        return v


def _base_name(fn):
    """Function name without callgrind's recursion mark ("malloc'2")."""
    return re.sub(r"'\d+$", "", fn or "")


_ALLOC_BASES = {"malloc", "calloc", "realloc", "reallocarray", "aligned_alloc",
                "memalign", "posix_memalign", "valloc", "pvalloc"}


def is_allocation_entry(fn):
    """A public allocation function: the malloc family under its glibc names
    (malloc, __libc_malloc, __GI___libc_malloc, __malloc, ...) or any variant of
    operator new / operator new[] (mangled _Znw*/_Zna*, or demangled)."""
    name = _base_name(fn)
    if name.startswith("operator new") or name.startswith("_Znw") or name.startswith("_Zna"):
        return " [clone" not in name
    stripped = name
    for prefix in ("__GI_", "__libc_", "__"):
        if stripped.startswith(prefix):
            stripped = stripped[len(prefix):]
    if stripped.startswith("libc_"):  # __GI___libc_malloc after "__GI_" and "__"
        stripped = stripped[len("libc_"):]
    return stripped in _ALLOC_BASES


def is_allocator_internal(fn):
    """A function inside the allocator, whose own calls to the entry points above
    (operator new -> malloc, realloc -> malloc, ...) are not counted again."""
    name = _base_name(fn)
    if is_allocation_entry(name.split(" [clone")[0]):
        return True
    return name.startswith(("_int_", "_mid_memalign", "tcache_", "ptmalloc_",
                            "sysmalloc", "malloc_", "__malloc_", "_dl_early_allocate"))


def allocation_calls(cg):
    return sum(count for (caller, callee), count in cg.calls.items()
               if is_allocation_entry(callee) and not is_allocator_internal(caller))


INSTR_TARGET = 6_000
INSTR_LOW, INSTR_HIGH = 10, 110


def row_instructions(b):
    figure = "user-space instructions per recalculation (change menu)"
    target = f"<= {fmt_int(INSTR_TARGET)}"
    if not shutil.which("valgrind"):
        return na_row(figure, target, "no valgrind")
    err = b.first_error(3)
    if err:
        return error_row(figure, target, err)
    progress(f"callgrind N={INSTR_HIGH} and N={INSTR_LOW}")
    try:
        high = CallgrindFile(callgrind(b, INSTR_HIGH)).ir()
        low = CallgrindFile(callgrind(b, INSTR_LOW)).ir()
    except RuntimeError as e:
        return error_row(figure, target, str(e))
    per = (high - low) / (INSTR_HIGH - INSTR_LOW)
    measured = f"{per:,.0f} Ir" if per == int(per) else f"{per:,.1f} Ir"
    return Row(figure, measured, target, "met" if per <= INSTR_TARGET else "missed")


ALLOC_MANY, ALLOC_ONE = 1000, 1


def row_allocations(b):
    figure = f"heap allocations (malloc-family calls), N={ALLOC_MANY} vs N={ALLOC_ONE}"
    target = "equal"
    if not shutil.which("valgrind"):
        return na_row(figure, target, "no valgrind")
    err = b.first_error(3)
    if err:
        return error_row(figure, target, err)
    progress(f"callgrind N={ALLOC_MANY} and N={ALLOC_ONE}")
    try:
        many = allocation_calls(CallgrindFile(callgrind(b, ALLOC_MANY)))
        one = allocation_calls(CallgrindFile(callgrind(b, ALLOC_ONE)))
    except RuntimeError as e:
        return error_row(figure, target, str(e))
    measured = f"{fmt_int(many)} vs {fmt_int(one)}"
    return Row(figure, measured, target, "met" if many == one else "missed")


def callgrind_at_terminal(b, n):
    """The same session as callgrind(), typed at a pseudo-terminal under a UTF-8
    locale, so that the terminal presentation converts every screen and answer."""
    import pty
    import select
    out = os.path.join(b.workdir, f"callgrind-tty-{n}.out")
    log = os.path.join(b.workdir, f"callgrind-tty-{n}.log")
    cmd = ["valgrind", "--tool=callgrind", "-q", f"--callgrind-out-file={out}",
           f"--log-file={log}", "--compress-strings=no", "--compress-pos=no", b.program]
    env = dict(b.env, LC_ALL="C.UTF-8")
    with open(b.session(n), "rb") as f:
        typed = f.read()
    pid, master = pty.fork()
    if pid == 0:
        os.execvpe(cmd[0], cmd, env)
    os.set_blocking(master, False)
    deadline = time.monotonic() + 240
    while time.monotonic() < deadline:
        want_write = [master] if typed else []
        readable, writable, _ = select.select([master], want_write, [], 1.0)
        if writable:
            try:
                typed = typed[os.write(master, typed[:512]):]
            except BlockingIOError:
                pass
        if readable:
            try:
                if not os.read(master, 65536):
                    break
            except OSError:
                break  # the program has ended: the terminal is gone
    else:
        os.kill(pid, 9)
    _, status = os.waitpid(pid, 0)
    os.close(master)
    if os.waitstatus_to_exitcode(status) != 0 or not os.path.exists(out):
        raise RuntimeError(f"callgrind at a terminal N={n} exit status {status}")
    return out


def row_terminal_allocations(b):
    figure = f"heap allocations at a UTF-8 terminal, N={ALLOC_MANY} vs N={ALLOC_ONE}"
    target = "equal"
    if not shutil.which("valgrind"):
        return na_row(figure, target, "no valgrind")
    progress(f"callgrind at a terminal N={ALLOC_MANY} and N={ALLOC_ONE}")
    try:
        many = allocation_calls(CallgrindFile(callgrind_at_terminal(b, ALLOC_MANY)))
        one = allocation_calls(CallgrindFile(callgrind_at_terminal(b, ALLOC_ONE)))
    except RuntimeError as e:
        return error_row(figure, target, str(e))
    measured = f"{fmt_int(many)} vs {fmt_int(one)}"
    return Row(figure, measured, target, "met" if many == one else "missed")


# ---------------------------------------------------------------------------
# Peak resident memory
#
# ru_maxrss of a process counts the memory it held before its exec too, so a
# program started straight from this (large) Python process would show Python's
# own peak. Each run is therefore started by a launcher of a few hundred bytes of
# machine code, which forks, executes the program and reports the child's rusage.

RSS_RUNS = 21
RSS_SLACK_KIB = 64


def _tiny_elf(code):
    """A minimal static x86-64 executable whose whole text is `code`."""
    base = 0x400000
    ehsize, phsize = 64, 56
    entry = base + ehsize + phsize
    size = ehsize + phsize + len(code)
    ident = b"\x7fELF" + bytes([2, 1, 1, 0]) + bytes(8)
    header = ident + struct.pack("<HHIQQQIHHHHHH", 2, 0x3E, 1, entry, ehsize, 0, 0,
                                 ehsize, phsize, 1, 0, 0, 0)
    phdr = struct.pack("<IIQQQQQQ", 1, 5, 0, base, base, size, size, 0x1000)
    return header + phdr + code


def _launcher_elf():
    """`launcher PROGRAM`: forks; the child executes PROGRAM with the launcher's
    arguments after it, environment and descriptors; the launcher waits for it
    with wait4 and writes 152 bytes on descriptor 3: the status (int at offset 0)
    and the struct rusage (from offset 8, so ru_maxrss at 40)."""
    child = bytes([
        0x49, 0x8B, 0x7C, 0x24, 0x10,        # mov rdi, [r12+16]       argv[1]
        0x49, 0x8D, 0x74, 0x24, 0x10,        # lea rsi, [r12+16]       &argv[1]
        0x49, 0x8B, 0x04, 0x24,              # mov rax, [r12]          argc
        0x49, 0x8D, 0x54, 0xC4, 0x10,        # lea rdx, [r12+rax*8+16] envp
        0xB8, 0x3B, 0, 0, 0, 0x0F, 0x05,     # execve
        0xBF, 0x7F, 0, 0, 0,                 # mov edi, 127
        0xB8, 0x3C, 0, 0, 0, 0x0F, 0x05,     # exit
    ])
    code = bytes([
        0x49, 0x89, 0xE4,                    # mov r12, rsp
        0xB8, 0x39, 0, 0, 0, 0x0F, 0x05,     # fork
        0x85, 0xC0,                          # test eax, eax
        0x75, len(child),                    # jnz parent
    ]) + child + bytes([
        0x48, 0x81, 0xEC, 0xA0, 0, 0, 0,     # sub rsp, 160
        0x89, 0xC7,                          # mov edi, eax            pid
        0x48, 0x8D, 0x34, 0x24,              # lea rsi, [rsp]          &status
        0x31, 0xD2,                          # xor edx, edx            options
        0x4C, 0x8D, 0x54, 0x24, 0x08,        # lea r10, [rsp+8]        &rusage
        0xB8, 0x3D, 0, 0, 0, 0x0F, 0x05,     # wait4
        0xBF, 0x03, 0, 0, 0,                 # mov edi, 3
        0x48, 0x89, 0xE6,                    # mov rsi, rsp
        0xBA, 0x98, 0, 0, 0,                 # mov edx, 152
        0xB8, 0x01, 0, 0, 0, 0x0F, 0x05,     # write
        0x31, 0xFF,                          # xor edi, edi
        0xB8, 0x3C, 0, 0, 0, 0x0F, 0x05,     # exit
    ])
    return _tiny_elf(code)


def _peak_rss(b, program, stdin_path, arguments=()):
    """(exit status, ru_maxrss in KiB) of one native run of `program`."""
    launcher = os.path.join(b.workdir, "launcher")
    if not os.path.exists(launcher):
        with open(launcher, "wb") as f:
            f.write(_launcher_elf())
        os.chmod(launcher, 0o755)
    read_end, write_end = os.pipe()
    actions = [
        (os.POSIX_SPAWN_OPEN, 0, stdin_path, os.O_RDONLY, 0),
        (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
        (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0),
        (os.POSIX_SPAWN_DUP2, write_end, 3),
    ]
    try:
        pid = os.posix_spawn(launcher, [launcher, program, *arguments], b.env,
                             file_actions=actions)
    finally:
        os.close(write_end)
    with os.fdopen(read_end, "rb") as pipe:
        report = pipe.read()
    _, launcher_status = os.waitpid(pid, 0)
    if launcher_status != 0 or len(report) != 152:
        raise RuntimeError("the launcher did not report the run")
    status = struct.unpack_from("<i", report, 0)[0]
    maxrss = struct.unpack_from("<q", report, 40)[0]
    return os.waitstatus_to_exitcode(status), maxrss


# ru_maxrss is the kernel's high-water mark of its resident-page counters, which
# are kept per CPU and folded into the process's count in batches: the mark can be
# off by a batch (here 128 KiB) either way, more than the slack allowed. The figure
# is therefore the resident memory counted page by page (/proc/PID/smaps_rollup)
# at the moment the program exits, stopped there by ptrace: the program unmaps
# nothing on its way, so that is its peak. ru_maxrss is shown beside it.

_PTRACE_TRACEME, _PTRACE_CONT, _PTRACE_SETOPTIONS = 0, 7, 0x4200
_PTRACE_O_TRACEEXIT, _PTRACE_EVENT_EXIT = 0x40, 6


def _resident_at_exit(b, program, stdin_path):
    """(exit status, Rss in KiB at the exit stop) of one run of `program`."""
    import ctypes
    libc = ctypes.CDLL(None, use_errno=True)
    libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p]
    libc.ptrace.restype = ctypes.c_long
    pid = os.fork()
    if pid == 0:
        try:
            fd = os.open(stdin_path, os.O_RDONLY)
            os.dup2(fd, 0)
            null = os.open(os.devnull, os.O_WRONLY)
            os.dup2(null, 1)
            os.dup2(null, 2)
            os.closerange(3, 256)
            if libc.ptrace(_PTRACE_TRACEME, 0, None, None) == 0:
                os.execve(program, [program], b.env)
        finally:
            os._exit(127)
    resident = None
    _, status = os.waitpid(pid, 0)  # the stop at the exec
    if os.WIFSTOPPED(status):
        libc.ptrace(_PTRACE_SETOPTIONS, pid, None, _PTRACE_O_TRACEEXIT)
        libc.ptrace(_PTRACE_CONT, pid, None, None)
        while True:
            _, status = os.waitpid(pid, 0)
            if not os.WIFSTOPPED(status):
                break
            signal = os.WSTOPSIG(status)
            if status >> 16 == _PTRACE_EVENT_EXIT:
                with open(f"/proc/{pid}/smaps_rollup", encoding="ascii") as f:
                    for line in f:
                        if line.startswith("Rss:"):
                            resident = int(line.split()[1])
                signal = 0
            elif signal == 5:  # a trap of our own
                signal = 0
            libc.ptrace(_PTRACE_CONT, pid, None, ctypes.c_void_p(signal) if signal else None)
    if resident is None:
        raise RuntimeError("the run could not be stopped at its exit")
    return os.waitstatus_to_exitcode(status), resident


def row_peak_rss(b):
    figure = f"peak resident memory (page by page at exit), N={ALLOC_MANY} vs N={ALLOC_ONE}"
    target = f"equal within {RSS_SLACK_KIB} KiB"
    err = b.first_error(3)
    if err:
        return error_row(figure, target, err)
    progress(f"peak RSS: {RSS_RUNS} native runs of each")
    if platform.machine() != "x86_64":
        return na_row(figure, target, "the launcher is x86-64 code")
    try:
        many_in, one_in = b.session(ALLOC_MANY), b.session(ALLOC_ONE)
        many, one, many_max, one_max = [], [], [], []
        for _ in range(RSS_RUNS):  # interleaved
            for path, into, into_max in ((many_in, many, many_max), (one_in, one, one_max)):
                status, kib = _resident_at_exit(b, b.program, path)
                if status != 0:
                    return error_row(figure, target, f"a run ended with status {status}")
                into.append(kib)
                into_max.append(_peak_rss(b, b.program, path)[1])
    except (OSError, RuntimeError, ValueError) as e:
        return error_row(figure, target, str(e))
    m, o = statistics.median(many), statistics.median(one)
    diff = m - o
    max_diff = statistics.median(many_max) - statistics.median(one_max)
    measured = f"{fmt_int(m)} vs {fmt_int(o)} KiB ({diff:+,} KiB; ru_maxrss {max_diff:+,})"
    return Row(figure, measured, target, "met" if abs(diff) <= RSS_SLACK_KIB else "missed")


# ---------------------------------------------------------------------------
# The command line: a million csv rows

MILLION = ["-m", "all", "-b", "20", "-l", "10000", "-t", "0:90908:1", "-f", "csv"]
TEN_ROWS = ["-m", "1", "-b", "20", "-l", "10000", "-t", "0:9:1", "-f", "csv"]

# The same columns computed and printed by awk, from the same inputs.
AWK_PROGRAM = r"""BEGIN {
  split("1.22e-05 1.73e-05 1.6e-05 9.9e-06 1.04e-05 1.22e-05 2.38e-05 1.68e-05 8.4e-06 2.4e-05 1.8e-05", c, " ")
  print "material,name,coefficient,base_temperature_c,base_length_mm,max_temperature_c,length_mm,elongation_mm"
  for (m = 1; m <= 11; m++)
    for (t = 0; t <= 90908; t++) {
      h = ((t - 20) * c[m] + 1) * 10000
      printf "%d,%s,%g,%g,%g,%g,%.8g,%.8g\n", m, "name", c[m], 20, 10000, t, h, h - 10000
    }
}"""


def _timed(command, env):
    start = time.perf_counter()
    done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, env=env)
    return time.perf_counter() - start, done.returncode


def row_million_csv(b):
    figure = "a million csv rows (-m all -t 0:90908:1) / awk, median of 3"
    target = "<= 0.5x"
    if not shutil.which("awk"):
        return na_row(figure, target, "no awk")
    progress("a million csv rows against awk")
    ours, theirs = [], []
    for _ in range(3):
        seconds, status = _timed([b.program, *MILLION], b.env)
        if status != 0:
            return error_row(figure, target, f"the program ended with status {status}")
        ours.append(seconds)
        theirs.append(_timed(["awk", AWK_PROGRAM], b.env)[0])
    ratio = statistics.median(ours) / statistics.median(theirs)
    measured = f"{ratio:.2f}x ({statistics.median(ours):.2f} s / {statistics.median(theirs):.2f} s)"
    return Row(figure, measured, target, "met" if ratio <= 0.5 else "missed")


def row_million_rss(b):
    figure = "peak resident memory, a million csv rows vs ten"
    target = "within 2 MiB"
    if platform.machine() != "x86_64":
        return na_row(figure, target, "the launcher is x86-64 code")
    progress("peak RSS of a million csv rows and of ten")
    try:
        many = statistics.median(_peak_rss(b, b.program, os.devnull, MILLION)[1] for _ in range(3))
        few = statistics.median(_peak_rss(b, b.program, os.devnull, TEN_ROWS)[1] for _ in range(3))
    except (OSError, RuntimeError) as e:
        return error_row(figure, target, str(e))
    diff = many - few
    measured = f"{fmt_int(many)} vs {fmt_int(few)} KiB ({diff:+,} KiB)"
    return Row(figure, measured, target, "met" if abs(diff) <= 2048 else "missed")


# ---------------------------------------------------------------------------
# Static, position-independent executable


def row_static_pie(b):
    figure = "static executable (no PT_INTERP), position-independent (DYN)"
    target = "yes"
    if not shutil.which("readelf"):
        return na_row(figure, target, "no readelf")
    try:
        header = subprocess.run(["readelf", "-hW", b.program], capture_output=True,
                                text=True, check=True).stdout
        segments = subprocess.run(["readelf", "-lW", b.program], capture_output=True,
                                  text=True, check=True).stdout
    except subprocess.CalledProcessError as e:
        return error_row(figure, target, f"readelf exit status {e.returncode}")
    m = re.search(r"^\s*Type:\s+(\S+)", header, re.MULTILINE)
    elf_type = m.group(1) if m else "?"
    interp = re.search(r"^\s*INTERP\s", segments, re.MULTILINE) is not None
    ok = not interp and elf_type == "DYN"
    why = ("PT_INTERP present" if interp else "no PT_INTERP") + f", ELF {elf_type}"
    return Row(figure, f"static-pie: {'yes' if ok else 'no'} ({why})", target,
               "met" if ok else "missed")


# ---------------------------------------------------------------------------
# Output at the cost of its bytes: the program against cat copying what it wrote
#
# Each figure runs the program's work with its output in a file, then times cat
# copying that very file to another one, in the same loop (median of five runs each:
# a run takes a fraction of a second, so one slow moment of the machine would move a
# median of three).

AGAINST_CAT_RUNS = 5


def _time_to_file(command, stdin_path, out_path, env, preexec_fn=None):
    """Seconds and exit status of one run of command, standard input from
    stdin_path (or /dev/null), standard output into out_path; preexec_fn, where
    given, runs in the child before the command."""
    with open(stdin_path or os.devnull, "rb") as stdin, open(out_path, "wb") as out:
        start = time.perf_counter()
        done = subprocess.run(command, stdin=stdin, stdout=out, stderr=subprocess.DEVNULL,
                              env=env, preexec_fn=preexec_fn)
        return time.perf_counter() - start, done.returncode


def _against_cat(b, figure, target_ratio, command, stdin_path, runs, label, preexec_fn=None):
    target = f"<= {target_ratio:g}x cat"
    if not shutil.which("cat"):
        return na_row(figure, target, "no cat")
    progress(f"{label}: {runs} runs against cat")
    out = os.path.join(b.workdir, "against-cat.out")
    copy = os.path.join(b.workdir, "against-cat.copy")
    ours, cats = [], []
    for _ in range(runs):
        seconds, status = _time_to_file(command, stdin_path, out, b.env, preexec_fn)
        if status != 0:
            return error_row(figure, target, f"the program ended with status {status}")
        ours.append(seconds)
        cats.append(_time_to_file(["cat", out], None, copy, b.env)[0])
    size = os.path.getsize(out)
    for path in (out, copy):
        os.unlink(path)
    ratio = statistics.median(ours) / statistics.median(cats)
    measured = (f"{ratio:.1f}x ({statistics.median(ours):.2f} s / "
                f"{statistics.median(cats):.3f} s, {size / 1e6:.1f} MB)")
    return Row(figure, measured, target, "met" if ratio <= target_ratio else "missed")


RECALCULATIONS = 100_000


def row_recalculations_vs_cat(b):
    figure = f"{RECALCULATIONS:,} recalculations to a file / cat of that output"
    err = b.first_error(3)
    if err:
        return error_row(figure, "<= 3x cat", err)
    return _against_cat(b, figure, 3, [b.program], b.session(RECALCULATIONS), AGAINST_CAT_RUNS,
                        f"{RECALCULATIONS:,} recalculations")


def row_million_csv_vs_cat(b):
    # The rows are formed on worker threads where there are idle ones, so the figure
    # says how many hardware threads the program could use, and one thread alone has
    # a target of its own.
    threads = len(os.sched_getaffinity(0))
    row = _against_cat(b, "a million csv rows (-m all -t 0:90908:1) / cat of that output",
                       3 if threads >= 2 else 6,
                       [b.program, *MILLION], None, AGAINST_CAT_RUNS, "a million csv rows")
    if row.status in ("met", "missed"):
        row.measured = row.measured[:-1] + f", {threads} threads)"
    return row


def row_million_csv_one_thread_vs_cat(b):
    # The same rows with the program held to one CPU (the first that this script may
    # use), so that they are all formed on the thread that writes them.
    cpu = min(os.sched_getaffinity(0))
    row = _against_cat(b, "a million csv rows on one hardware thread / cat of that output", 6,
                       [b.program, *MILLION], None, AGAINST_CAT_RUNS,
                       "a million csv rows on one thread",
                       preexec_fn=lambda: os.sched_setaffinity(0, {cpu}))
    if row.status in ("met", "missed"):
        row.measured = row.measured[:-1] + f", CPU {cpu})"
    return row


REPORTS = ["-m", "1", "-b", "20", "-l", "10000", "-t", "0:99999:1", "-f", "report"]


def row_reports_vs_cat(b):
    return _against_cat(b, "100,000 reports (-f report) / cat of that output", 3,
                        [b.program, *REPORTS], None, AGAINST_CAT_RUNS, "100,000 reports")


STRACE_RECALCULATIONS = 10_000


def _strace_counts(b, command, stdin_path, out_path, env):
    """{syscall: calls} over the whole run (strace -c -f), or None when it failed."""
    summary = os.path.join(b.workdir, "strace-summary.txt")
    with open(stdin_path or os.devnull, "rb") as stdin, open(out_path, "wb") as out:
        done = subprocess.run(["strace", "-c", "-f", "-o", summary, *command], stdin=stdin,
                              stdout=out, stderr=subprocess.DEVNULL, env=env, timeout=600)
    if done.returncode != 0:
        return None
    counts = {}
    with open(summary, encoding="utf-8", errors="replace") as f:
        for line in f:
            fields = line.split()
            # % time, seconds, usecs/call, calls, [errors,] syscall
            if len(fields) >= 5 and fields[3].isdigit() and not fields[-1].startswith("-"):
                if fields[-1] != "total":
                    counts[fields[-1]] = int(fields[3])
    return counts


def row_system_calls(b):
    figure = (f"system calls per recalculation, input and output in files "
              f"(strace -c -f, N={STRACE_RECALCULATIONS:,})")
    target = "<= 1"
    if not shutil.which("strace"):
        return na_row(figure, target, "no strace")
    err = b.first_error(3)
    if err:
        return error_row(figure, target, err)
    progress(f"strace -c -f of {STRACE_RECALCULATIONS:,} recalculations")
    out = os.path.join(b.workdir, "strace.out")
    try:
        counts = _strace_counts(b, [b.program], b.session(STRACE_RECALCULATIONS), out, b.env)
    except subprocess.TimeoutExpired:
        return error_row(figure, target, "strace did not end within 600 s")
    if counts is None:
        return error_row(figure, target, "the run under strace failed")
    per = sum(counts.values()) / STRACE_RECALCULATIONS
    busiest = sorted(counts.items(), key=lambda kv: -kv[1])[:3]
    detail = ", ".join(f"{name} {count / STRACE_RECALCULATIONS:.2f}" for name, count in busiest)
    return Row(figure, f"{per:.2f} ({detail})", target, "met" if per <= 1 else "missed")


TERMINAL_RECALCULATIONS = 50


def row_writes_per_screen(b):
    figure = (f"writes of standard output per screen at a pseudo-terminal "
              f"(UTF-8, N={TERMINAL_RECALCULATIONS})")
    target = "<= 1"
    if not shutil.which("strace"):
        return na_row(figure, target, "no strace")
    import pty
    import select
    trace = os.path.join(b.workdir, "pty-trace.txt")
    cmd = ["strace", "-f", "-e", "trace=read,write", "-o", trace, b.program]
    env = dict(b.env, LC_ALL="C.UTF-8")
    with open(b.session(TERMINAL_RECALCULATIONS), "rb") as f:
        lines = f.read().splitlines(keepends=True)
    progress(f"writes per screen at a pseudo-terminal, N={TERMINAL_RECALCULATIONS}")
    pid, master = pty.fork()
    if pid == 0:
        os.execvpe(cmd[0], cmd, env)
    # Each answer is typed once the screen before it has come: one line per wait.
    deadline = time.monotonic() + 120
    pending = b""
    while time.monotonic() < deadline:
        readable, _, _ = select.select([master], [], [], 0.05)
        if readable:
            try:
                if not os.read(master, 65536):
                    break
            except OSError:
                break
            continue
        if lines:
            os.write(master, lines.pop(0))
    else:
        os.kill(pid, 9)
    _, status = os.waitpid(pid, 0)
    os.close(master)
    if os.waitstatus_to_exitcode(status) != 0:
        return error_row(figure, target, f"exit status {status}")
    writes = reads = 0
    with open(trace, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = re.match(r"^\d+\s+(read|write)\((\d+),", line)
            if not m:
                continue
            if m.group(1) == "write" and m.group(2) == "1":
                writes += 1
            elif m.group(1) == "read" and m.group(2) == "0":
                reads += 1
    if reads == 0:
        return error_row(figure, target, "no read of standard input seen")
    # A screen comes before each read, and the last one at the end.
    screens = reads + 1
    per = writes / screens
    return Row(figure, f"{per:.2f} ({writes} writes, {screens} screens)", target,
               "met" if per <= 1 else "missed")


# ---------------------------------------------------------------------------
# The start against an empty program built the same way


def _empty_program(b):
    """An empty main() compiled and linked with the program's own flags (from its
    CMake build directory), or None with the reason."""
    build = os.path.dirname(b.program)
    flags_path = os.path.join(build, "CMakeFiles", "thermexp.dir", "flags.make")
    link_path = os.path.join(build, "CMakeFiles", "thermexp.dir", "link.txt")
    if not (os.path.exists(flags_path) and os.path.exists(link_path)):
        return None, "no CMake build directory beside the program"
    compile_flags = []
    with open(flags_path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("CXX_FLAGS"):
                compile_flags = line.split("=", 1)[1].split()
    with open(link_path, encoding="utf-8") as f:
        link = f.read().split()
    compiler = link[0]
    link_flags = [w for w in link[1:] if w.startswith("-") and w != "-o"]
    source = os.path.join(b.workdir, "empty.cpp")
    with open(source, "w", encoding="ascii") as f:
        f.write("int main() { return 0; }\n")
    empty = os.path.join(b.workdir, "empty")
    done = subprocess.run([compiler, *compile_flags, *link_flags, source, "-o", empty],
                          capture_output=True)
    if done.returncode != 0:
        return None, "the empty program did not build"
    return empty, None


EMPTY_TARGET = 1.10


def row_start_against_empty(b):
    figure = "whole scripted calculation / empty static-PIE program, same flags (median)"
    target = f"<= {EMPTY_TARGET:.2f}x"
    err = b.first_error(0)
    if err:
        return error_row(figure, target, err)
    empty, why = _empty_program(b)
    if empty is None:
        return na_row(figure, target, why)
    progress(f"start against an empty program: {RATIO_SAMPLES} samples of {RATIO_PAIRS} pairs")
    program = _fresh_copy(b, b.program, "thermexp-started")
    empty = _fresh_copy(b, empty, "empty-started")
    actions = [
        (os.POSIX_SPAWN_OPEN, 0, b.session(0), os.O_RDONLY, 0),
        (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
        (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0),
    ]
    clock = time.perf_counter_ns

    def start(path):
        t0 = clock()
        pid = os.posix_spawn(path, [path], b.env, file_actions=actions)
        _, status = os.waitpid(pid, 0)
        return clock() - t0, status

    for _ in range(20):
        start(program)
        start(empty)
    ratios = []
    failures = 0
    for _ in range(RATIO_SAMPLES):
        ours = theirs = 0
        for _ in range(RATIO_PAIRS):
            dt, status = start(program)
            ours += dt
            failures += status != 0
            theirs += start(empty)[0]
        ratios.append(ours / theirs)
    if failures:
        return error_row(figure, target, f"{failures} timed starts ended with non-zero status")
    med = statistics.median(ratios)
    return Row(figure, f"{med:.2f}x ({min(ratios):.2f}-{max(ratios):.2f})", target,
               "met" if med <= EMPTY_TARGET else "missed")


# ---------------------------------------------------------------------------
# The PDF filter: peak memory against its bound, and time against the stream's size
#
# thermexp-pdf beside the program lays out its standard input a page at a time and
# holds the PDF in a temporary file: its peak resident memory stays within the
# stream's size plus 32 MiB plus 1 KiB a page, whatever the stream.

FILTER_REPORTS = ["-m", "1", "-b", "20", "-l", "10000", "-t", "0:233644:1", "-f", "report"]
FILTER_PAGE_MARK = re.compile(rb"/Type\s*/Page(?!s)")


def _filter(b):
    """The filter beside the program, brought up to date where the program's CMake
    build directory is beside it too (make bench builds the program alone); None
    with the reason where there is none."""
    build = os.path.dirname(b.program)
    filter_path = os.path.join(build, "thermexp-pdf")
    if os.path.exists(os.path.join(build, "CMakeCache.txt")) and shutil.which("cmake"):
        subprocess.run(["cmake", "--build", build, "--target", "thermexp-pdf"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not os.access(filter_path, os.X_OK):
        return None, "no thermexp-pdf beside the program (cairo missing at configure time)"
    return filter_path, None


def _filter_stream(b, name):
    """The path of one of the streams the filter rows lay out, made once."""
    path = os.path.join(b.workdir, f"filter-{name}.prn")
    if not os.path.exists(path):
        if name == "reports":
            with open(path, "wb") as out:
                subprocess.run([b.program, *FILTER_REPORTS], stdout=out, env=b.env, check=True)
        elif name == "reports-tenth":
            with open(_filter_stream(b, "reports"), "rb") as whole, open(path, "wb") as out:
                # Whole reports only: the stream is cut after a line end.
                part = whole.read(10_000_000)
                out.write(part[:part.rindex(b"\r\n") + 2])
        elif name == "overprint":
            with open(path, "wb") as out:
                out.write(b"A\r" * 5_000_000)
        else:
            with open(path, "wb") as out:
                out.write(b"x\r\n" + b"\f" * 50_000)
    return path


def _filter_rss_row(b, figure, name):
    target = "<= stream + 32 MiB + 1 KiB a page"
    if platform.machine() != "x86_64":
        return na_row(figure, target, "the launcher is x86-64 code")
    filter_path, why = _filter(b)
    if filter_path is None:
        return na_row(figure, target, why)
    progress(f"thermexp-pdf: {figure}")
    try:
        stream = _filter_stream(b, name)
        out = os.path.join(b.workdir, "filter.pdf")
        with open(stream, "rb") as stdin, open(out, "wb") as pdf:
            done = subprocess.run([filter_path], stdin=stdin, stdout=pdf,
                                  stderr=subprocess.DEVNULL, env=b.env)
        if done.returncode != 0:
            return error_row(figure, target, f"thermexp-pdf ended with status {done.returncode}")
        with open(out, "rb") as pdf:
            pages = len(FILTER_PAGE_MARK.findall(pdf.read()))
        os.unlink(out)
        status, kib = _peak_rss(b, filter_path, stream)
    except (OSError, RuntimeError, subprocess.CalledProcessError) as e:
        return error_row(figure, target, str(e))
    if status != 0:
        return error_row(figure, target, f"thermexp-pdf ended with status {status}")
    size_kib = os.path.getsize(stream) / 1024
    bound = size_kib + 32 * 1024 + pages
    measured = (f"{fmt_int(kib)} KiB of {fmt_int(round(bound))} KiB "
                f"({size_kib / 1024:,.1f} MiB stream, {fmt_int(pages)} pages)")
    return Row(figure, measured, target, "met" if kib <= bound else "missed")


def row_filter_reports_rss(b):
    return _filter_rss_row(b, "thermexp-pdf peak RSS, a 100 MB stream of reports", "reports")


def row_filter_overprint_rss(b):
    return _filter_rss_row(b, "thermexp-pdf peak RSS, 10 MB of A CR (one cell)", "overprint")


def row_filter_form_feeds_rss(b):
    return _filter_rss_row(b, "thermexp-pdf peak RSS, x CR LF and 50,000 form feeds",
                           "form-feeds")


def row_filter_time(b):
    figure = "thermexp-pdf time, 100 MB of reports / its first 10 MB (median of 3)"
    target = "<= 11x (linear: 10x)"
    filter_path, why = _filter(b)
    if filter_path is None:
        return na_row(figure, target, why)
    progress("thermexp-pdf: time of 100 MB of reports and of 10 MB")
    whole, tenth = _filter_stream(b, "reports"), _filter_stream(b, "reports-tenth")
    times = {}
    for path in (tenth, whole):
        runs = []
        for _ in range(3):
            seconds, status = _time_to_file([filter_path], path, os.devnull, b.env)
            if status != 0:
                return error_row(figure, target, f"thermexp-pdf ended with status {status}")
            runs.append(seconds)
        times[path] = statistics.median(runs)
    # Scaled to ten times the tenth's bytes exactly (it is cut at a line end).
    ratio = times[whole] / times[tenth] * 10 * os.path.getsize(tenth) / os.path.getsize(whole)
    measured = f"{ratio:.1f}x ({times[whole]:.2f} s / {times[tenth]:.2f} s)"
    return Row(figure, measured, target, "met" if ratio <= 11 else "missed")


# ---------------------------------------------------------------------------
# The table

ROWS = [
    row_start_ratio,
    row_instructions,
    row_allocations,
    row_terminal_allocations,
    row_peak_rss,
    row_static_pie,
    row_million_csv,
    row_million_rss,
    row_start_against_empty,
    row_recalculations_vs_cat,
    row_system_calls,
    row_writes_per_screen,
    row_million_csv_vs_cat,
    row_million_csv_one_thread_vs_cat,
    row_reports_vs_cat,
    row_filter_reports_rss,
    row_filter_overprint_rss,
    row_filter_form_feeds_rss,
    row_filter_time,
]


def print_table(rows):
    head = Row("figure", "measured", "target", "status")
    widths = [max(len(getattr(r, k)) for r in [head] + rows)
              for k in ("figure", "measured", "target")]
    for r in [head] + rows:
        print(f"{r.figure:<{widths[0]}}  {r.measured:<{widths[1]}}  "
              f"{r.target:<{widths[2]}}  {r.status}".rstrip())


def main():
    parser = argparse.ArgumentParser(description="Print the benchmark table of thermexp.")
    parser.add_argument("program", nargs="?", default="build/thermexp",
                        help="the program to measure (default: build/thermexp)")
    parser.add_argument("--only", default="",
                        help="comma-separated row functions to run (default: all)")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    if not (os.path.isfile(program) and os.access(program, os.X_OK)):
        print(f"bench: no executable program at {program}", file=sys.stderr)
        return 2
    started = time.monotonic()
    rows = []
    with tempfile.TemporaryDirectory(prefix="thermexp-bench-") as workdir:
        b = Bench(program, workdir)
        chosen = set(filter(None, args.only.split(",")))
        for measure in ROWS:
            if chosen and measure.__name__ not in chosen:
                continue
            try:
                rows.append(measure(b))
            except Exception as e:  # one broken figure must not hide the others
                rows.append(error_row(measure.__name__, "", f"{type(e).__name__}: {e}"))
    progress(f"done in {time.monotonic() - started:.0f} s")
    print(f"hardware threads: {len(os.sched_getaffinity(0))}")
    print_table(rows)
    return 0


if __name__ == "__main__":
    sys.exit(main())
