#!/usr/bin/env python3
"""The native program at a pseudo-terminal, typed to as a person types.

native_at_terminal.py PROGRAM < request.json > result.json

The request is {"keys": [text, ...], "printer": true|false}: each text is typed, a
key at a time, once the program waits for a line of the terminal (all its output
read), Enter as
"\\r", Ctrl-C as "\\u0003", Ctrl-D as "\\u0004". The terminal is 80 by 25 in the C.UTF-8
locale with the line discipline's defaults (echo, line editing, CR to LF, LF to
CR LF on output) and UTF-8 characters erased whole. With "printer", descriptor 4 is a file. The result holds what the
terminal showed before each text was typed and after the last ("screens", base64,
one more than the keys), the program's end ("status", or "signal"), and the bytes of
descriptor 4 ("printer", base64; "printerText", the same in UTF-8, base64).
"""
import base64
import fcntl
import json
import os
import platform
import pty
import select
import struct
import subprocess
import sys
import tempfile
import termios
import time

WAIT_LIMIT = 20.0  # seconds for the program to come to its next read


def waits_for_terminal(pid):
    """Whether the process sleeps in a read of descriptor 0."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            if stat.read().rsplit(")", 1)[1].split()[0] != "S":
                return False
        if platform.machine() == "x86_64":
            with open(f"/proc/{pid}/syscall") as syscall:
                return syscall.read().startswith("0 0x0 ")  # read(0, ...)
        with open(f"/proc/{pid}/wchan") as wchan:
            return wchan.read().strip() == "wait_woken"
    except OSError:
        return False


def drain(master, timeout):
    """What the terminal has for us within timeout seconds of quiet."""
    got = b""
    while select.select([master], [], [], timeout)[0]:
        try:
            piece = os.read(master, 65536)
        except OSError:  # the program's side is closed
            break
        if not piece:
            break
        got += piece
    return got


def main():
    program = sys.argv[1]
    request = json.load(sys.stdin)
    printer = tempfile.TemporaryFile() if request.get("printer") else None
    pid, master = pty.fork()
    if pid == 0:
        if printer is not None:
            os.dup2(printer.fileno(), 4)
        os.environ.pop("LC_ALL", None)
        os.environ.pop("LC_CTYPE", None)
        os.environ["LANG"] = "C.UTF-8"
        os.environ["TERM"] = "xterm-256color"
        # A terminal in a UTF-8 locale erases whole UTF-8 characters (stty iutf8).
        subprocess.run(["stty", "iutf8"], check=True)
        os.execv(program, [program])
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    screens = []
    ended = None
    echoed = b""
    for key in request["keys"] + [None]:
        seen = echoed
        deadline = time.monotonic() + WAIT_LIMIT
        while True:
            seen += drain(master, 0.02)
            done, status = os.waitpid(pid, os.WNOHANG)
            if done:
                ended = status
                seen += drain(master, 0.05)
                break
            if waits_for_terminal(pid) and not select.select([master], [], [], 0.05)[0]:
                break
            if time.monotonic() > deadline:
                os.kill(pid, 9)
                sys.exit(f"native_at_terminal.py: the program did not come to a read within {WAIT_LIMIT} s")
        screens.append(base64.b64encode(seen).decode())
        if key is None or ended is not None:
            break
        # One key at a time, its echo read before the next, as a person types: so
        # Ctrl-C's flush of the terminal's output finds no echo still waiting.
        echoed = b""
        for index, character in enumerate(key):
            os.write(master, character.encode("utf-8"))
            echoed += drain(master, 0.01)
            # A key that hands the program a read (Enter, Ctrl-D) is followed by the
            # next only once the program has answered it and waits again, as the
            # page's program does before the page takes the next key: otherwise,
            # on a loaded machine, the next key's echo could come before the
            # program's answer.
            if character in "\r\n\x04" and index + 1 < len(key):
                settle = time.monotonic() + WAIT_LIMIT
                while time.monotonic() < settle:
                    echoed += drain(master, 0.02)
                    # Ended: left to the wait above to reap and tell.
                    if os.waitid(os.P_PID, pid, os.WEXITED | os.WNOHANG | os.WNOWAIT):
                        break
                    if waits_for_terminal(pid) and not select.select([master], [], [], 0.05)[0]:
                        break
    if ended is None:
        os.kill(pid, 9)
        _, ended = os.waitpid(pid, 0)
        result = {"screens": screens, "running": True}
    elif os.WIFSIGNALED(ended):
        result = {"screens": screens, "signal": os.WTERMSIG(ended)}
    else:
        result = {"screens": screens, "status": os.WEXITSTATUS(ended)}
    if printer is not None:
        printer.seek(0)
        printed = printer.read()
        result["printer"] = base64.b64encode(printed).decode()
        result["printerText"] = base64.b64encode(printed.decode("cp932", "replace").encode()).decode()
    json.dump(result, sys.stdout)


if __name__ == "__main__":
    main()
