// The console: the interactive calculator, built for WebAssembly, at a terminal in
// the page. The page is the program's operating system: a terminal with the line
// discipline of a Linux terminal (echo, erase, Enter, Ctrl-C, Ctrl-D), a printer
// panel for handle 4, and no command interpreter.
// The terminal emulator (xterm.js) is the page's script before this one.
const { Terminal } = globalThis;

const ERRNO_SUCCESS = 0;
const ERRNO_BADF = 8;
const ERRNO_SPIPE = 70;
const STANDARD_INPUT = 0;
const PRINTER = 4;
const PRINTER_TEXT = 5;
const NOT_RUN = 6;
// The longest line a Linux terminal takes, its line end included (bytes).
const LINE_ROOM = 4096;
// The status a shell tells for a program that SIGINT ended (128 + 2).
const INTERRUPTED_STATUS = 130;

const $ = (id) => document.getElementById(id);
const utf8 = new TextEncoder();
const fromUtf8 = new TextDecoder("utf-8");

class ProgramExit {
  constructor(status) {
    this.status = status;
  }
}

class ProgramInterrupted {}

function joined(pieces) {
  const all = new Uint8Array(pieces.reduce((sum, piece) => sum + piece.length, 0));
  let at = 0;
  for (const piece of pieces) {
    all.set(piece, at);
    at += piece.length;
  }
  return all;
}

// The characters that take two cells: those that CP932 gives as double-byte
// characters, as the program lays out its screens. Found once, by decoding every
// double-byte code.
function doubleByteCharacters() {
  const decoder = new TextDecoder("shift_jis");
  const code = new Uint8Array(2);
  const wide = new Set();
  for (let lead = 0x81; lead <= 0xfc; ++lead) {
    if (lead >= 0xa0 && lead <= 0xdf) continue;
    code[0] = lead;
    for (let trail = 0x40; trail <= 0xfc; ++trail) {
      if (trail === 0x7f) continue;
      code[1] = trail;
      // An unassigned code decodes to U+FFFD and its trail byte on its own.
      const character = decoder.decode(code);
      if (character.length <= 2 && [...character].length === 1 && character !== "\ufffd")
        wide.add(character.codePointAt(0));
    }
  }
  return wide;
}

const wide = doubleByteCharacters();
const cellsOf = (codePoint) => (codePoint < 0x20 || codePoint === 0x7f ? 0 : wide.has(codePoint) ? 2 : 1);
// The widths as the terminal emulator counts them (value: width << 1; nothing joins).
const cp932Widths = {
  version: "cp932",
  wcwidth: cellsOf,
  charProperties: (codePoint) => cellsOf(codePoint) << 1,
};

// What a Linux terminal does with the keys before a program reads them: echo, the
// line being typed erased a character (Backspace) or whole (Ctrl-U), Enter ends a line,
// Ctrl-D gives what is typed without a line end (on an empty line, the end of input),
// Ctrl-C interrupts. Completed lines wait in order; a read gives at most one of them.
class LineDiscipline {
  constructor(echo) {
    this.echo = echo;
    this.editing = []; // the characters of the line being typed
    this.startColumn = 0; // the cursor's column where the line began
    this.lines = []; // completed input, each a Uint8Array; an empty one is an end of input
    this.waiter = null;
    this.interrupted = false;
  }

  // A promise that settles once a read can be served or Ctrl-C was typed.
  ready() {
    if (this.lines.length > 0 || this.interrupted) return Promise.resolve();
    return new Promise((resolve) => (this.waiter = resolve));
  }

  // One read of at most size bytes: part of the first completed line, or null when
  // none is waiting.
  take(size) {
    if (this.lines.length === 0) return null;
    const line = this.lines[0];
    if (line.length <= size) {
      this.lines.shift();
      return line;
    }
    this.lines[0] = line.subarray(size);
    return line.subarray(0, size);
  }

  #complete(bytes) {
    this.lines.push(bytes);
    this.editing = [];
    this.#wake();
  }

  #wake() {
    const waiter = this.waiter;
    this.waiter = null;
    waiter?.();
  }

  #typedBytes() {
    return utf8.encode(this.editing.join("")).length;
  }

  // The cells the last typed character takes: a tab reaches the next multiple of 8.
  #erase() {
    const last = this.editing.pop();
    let column = this.startColumn;
    for (const character of this.editing)
      column = character === "\t" ? (Math.floor(column / 8) + 1) * 8 : column + cellsOf(character.codePointAt(0));
    const after = last === "\t" ? (Math.floor(column / 8) + 1) * 8 : column + cellsOf(last.codePointAt(0));
    this.echo("\b \b".repeat(after - column));
  }

  type(data) {
    // Keys that send escape sequences (arrows, function keys) edit nothing here.
    const keys = data.replace(/\x1b(\[[0-?]*[ -/]*[@-~]|O.)?/g, "");
    for (const key of keys) {
      if (this.interrupted) return;
      if (key === "\r" || key === "\n") {
        this.echo("\r\n");
        this.#complete(utf8.encode(this.editing.join("") + "\n"));
      } else if (key === "\x7f" || key === "\b") {
        if (this.editing.length > 0) this.#erase();
      } else if (key === "\x15") {
        while (this.editing.length > 0) this.#erase();
      } else if (key === "\x03") {
        this.echo("^C");
        this.editing = [];
        this.lines = [];
        this.interrupted = true;
        this.#wake();
      } else if (key === "\x04") {
        this.#complete(utf8.encode(this.editing.join("")));
      } else if (key === "\t" || key.codePointAt(0) >= 0x20) {
        if (this.#typedBytes() + utf8.encode(key).length >= LINE_ROOM) {
          this.echo("\x07"); // the line is full, as a terminal's is
        } else {
          this.editing.push(key);
          this.echo(key);
        }
      }
    }
  }
}

// One run of the console's module. Its reads of standard input suspend the module
// (binaryen's asyncify) until the line discipline has a line; the module then
// resumes where it was.
class ConsoleRun {
  constructor(module, io) {
    this.io = io;
    this.suspended = false;
    this.rewinding = false;
    this.instance = new WebAssembly.Instance(module, { wasi_snapshot_preview1: this.#calls() });
    this.exports = this.instance.exports;
    // The module's area for a suspended call stack: where the saved stack goes on and
    // where its room ends, then the room.
    this.area = this.exports.thermexp_suspend_area.value;
    this.areaEnd = new DataView(this.exports.memory.buffer).getUint32(this.area + 4, true);
  }

  // Gives { status, interrupted } once the program has ended.
  async run() {
    try {
      this.exports._start();
      while (this.suspended) {
        this.exports.asyncify_stop_unwind();
        this.suspended = false;
        this.io.waiting();
        await this.io.input.ready();
        this.io.running();
        this.rewinding = true;
        this.exports.asyncify_start_rewind(this.area);
        this.exports._start();
      }
      return { status: 0, interrupted: false };
    } catch (end) {
      if (end instanceof ProgramExit) return { status: end.status, interrupted: false };
      if (end instanceof ProgramInterrupted) return { status: INTERRUPTED_STATUS, interrupted: true };
      throw end;
    }
  }

  #read(vectorsAt, vectorCount, readAt) {
    const view = new DataView(this.exports.memory.buffer);
    let room = 0;
    for (let i = 0; i < vectorCount; ++i) room += view.getUint32(vectorsAt + 8 * i + 4, true);
    const got = this.io.input.take(room);
    const memory = new Uint8Array(this.exports.memory.buffer);
    let at = 0;
    for (let i = 0; i < vectorCount && at < got.length; ++i) {
      const base = view.getUint32(vectorsAt + 8 * i, true);
      const length = Math.min(view.getUint32(vectorsAt + 8 * i + 4, true), got.length - at);
      memory.set(got.subarray(at, at + length), base);
      at += length;
    }
    view.setUint32(readAt, got.length, true);
    return ERRNO_SUCCESS;
  }

  #calls() {
    const view = () => new DataView(this.exports.memory.buffer);
    const bytes = () => new Uint8Array(this.exports.memory.buffer);
    const noArguments = (countAt, sizeAt) => {
      view().setUint32(countAt, 0, true);
      view().setUint32(sizeAt, 0, true);
      return ERRNO_SUCCESS;
    };
    return {
      args_sizes_get: noArguments,
      args_get: () => ERRNO_SUCCESS,
      environ_sizes_get: noArguments,
      environ_get: () => ERRNO_SUCCESS,
      fd_read: (descriptor, vectorsAt, vectorCount, readAt) => {
        if (this.rewinding) {
          // Back at the read that waited: it is served now, or Ctrl-C ends the run.
          this.exports.asyncify_stop_rewind();
          this.rewinding = false;
          if (this.io.input.interrupted) throw new ProgramInterrupted();
          return this.#read(vectorsAt, vectorCount, readAt);
        }
        if (descriptor !== STANDARD_INPUT) return ERRNO_BADF;
        if (this.io.input.interrupted) throw new ProgramInterrupted();
        if (this.io.input.lines.length > 0) return this.#read(vectorsAt, vectorCount, readAt);
        const area = view();
        area.setUint32(this.area, this.area + 8, true);
        area.setUint32(this.area + 4, this.areaEnd, true);
        this.suspended = true;
        this.exports.asyncify_start_unwind(this.area);
        return ERRNO_SUCCESS;
      },
      fd_write: (descriptor, vectorsAt, vectorCount, writtenAt) => {
        const memoryView = view();
        const pieces = [];
        for (let i = 0; i < vectorCount; ++i) {
          const base = memoryView.getUint32(vectorsAt + 8 * i, true);
          const length = memoryView.getUint32(vectorsAt + 8 * i + 4, true);
          pieces.push(bytes().slice(base, base + length));
        }
        const written = joined(pieces);
        if (!this.io.write(descriptor, written)) return ERRNO_BADF;
        memoryView.setUint32(writtenAt, written.length, true);
        return ERRNO_SUCCESS;
      },
      fd_seek: () => ERRNO_SPIPE,
      fd_close: () => ERRNO_BADF,
      proc_exit: (status) => {
        throw new ProgramExit(status);
      },
    };
  }
}

// The terminal's output side as a Linux terminal's line discipline has it: each LF
// goes out as CR LF.
const withCrBeforeLf = (bytes) => {
  let count = 0;
  for (const byte of bytes) if (byte === 0x0a) ++count;
  if (count === 0) return bytes;
  const out = new Uint8Array(bytes.length + count);
  let at = 0;
  for (const byte of bytes) {
    if (byte === 0x0a) out[at++] = 0x0d;
    out[at++] = byte;
  }
  return out;
};

// A terminal of 80 columns and 25 rows, each character in the cells the program
// gives it.
function makeTerminal(where) {
  const made = new Terminal({
    cols: 80,
    rows: 25,
    scrollback: 1000,
    allowProposedApi: true,
    fontFamily: "monospace",
    fontSize: 15,
    cursorBlink: false,
    theme: { background: "#000000", foreground: "#e8e8e8" },
  });
  made.unicode.register(cp932Widths);
  made.unicode.activeVersion = "cp932";
  made.open(where);
  return made;
}

// The rows of a terminal's screen as text.
function screenOf(shownTerminal) {
  const buffer = shownTerminal.buffer.active;
  const rows = [];
  for (let row = 0; row < shownTerminal.rows; ++row)
    rows.push(buffer.getLine(buffer.viewportY + row)?.translateToString(true) ?? "");
  return rows;
}

const terminal = makeTerminal($("terminal"));

// What the page shows, for anyone who wants to look (the browser tests do): the
// bytes the terminal was given, the printer's bytes, and where the run is.
const shown = {
  transcript: [],
  printer: [],
  printerText: [],
  waits: 0,
  state: "starting",
  status: null,
  screen: () => screenOf(terminal),
  // The screen that another terminal like this one shows for these bytes.
  async screenFor(bytes) {
    const where = document.createElement("div");
    document.body.append(where);
    const other = makeTerminal(where);
    await new Promise((resolve) => other.write(new Uint8Array(bytes), resolve));
    const rows = screenOf(other);
    other.dispose();
    where.remove();
    return rows;
  },
  transcriptBytes: () => Array.from(joined(shown.transcript)),
  printerBytes: () => Array.from(joined(shown.printer)),
};
window.thermexpConsole = shown;

let pending = Promise.resolve();
// Writes to the terminal; the promise settles once the terminal has shown them.
function show(bytes) {
  shown.transcript.push(bytes);
  pending = new Promise((resolve) => terminal.write(bytes, resolve));
  return pending;
}

let input = null;

function setState(state) {
  shown.state = state;
  document.documentElement.dataset.state = state;
}

function showPrinter() {
  const text = fromUtf8.decode(joined(shown.printerText));
  const pages = text.replaceAll("\r\n", "\n").split("\f");
  const panel = $("printer");
  panel.replaceChildren();
  pages.forEach((pageText, i) => {
    if (i > 0) panel.append(document.createElement("hr"));
    panel.append(document.createTextNode(pageText));
  });
  const some = shown.printer.length > 0;
  $("download-printer-sjis").disabled = !some;
  $("download-printer-utf8").disabled = !some;
}

function download(name, type, bytes) {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([bytes], { type }));
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 0);
}

const io = {
  get input() {
    return input;
  },
  write(descriptor, bytes) {
    if (descriptor === 1 || descriptor === 2) show(withCrBeforeLf(bytes));
    else if (descriptor === PRINTER) shown.printer.push(bytes);
    else if (descriptor === PRINTER_TEXT) {
      shown.printerText.push(bytes);
      showPrinter();
    } else if (descriptor === NOT_RUN) {
      const line = fromUtf8.decode(bytes);
      $("console-status").textContent = `次の行は実行しません（このページにはコマンドインタプリタがありません）: ${line}`;
      show(utf8.encode(`[ページではコマンドを実行しません / the page runs no commands: ${line}]\r\n`));
    } else return false;
    return true;
  },
  waiting() {
    // The line being typed begins where the program's output left the cursor.
    const wait = ++waitsBegun;
    pending.then(() => {
      if (wait !== waitsBegun) return;
      input.startColumn = terminal.buffer.active.cursorX;
      shown.waits += 1;
      document.documentElement.dataset.waits = String(shown.waits);
      setState("waiting");
    });
  },
  running() {
    ++waitsBegun; // a wait that has not been shown yet is over
    setState("running");
  },
};
let waitsBegun = 0;

terminal.onData((data) => input?.type(data));

// The terminal takes every key, Tab too, as a terminal does. Escape, which the
// dialogue never reads, releases it: the next Tab or Shift+Tab then leaves it as
// anywhere else in the page, any other key is typed and holds it again, and it holds
// the keys again whenever it has the focus again. Keys that an input method is
// composing stay the input method's.
let released = false;
function release(on) {
  released = on;
  $("terminal").classList.toggle("released", on);
}
const modifierKeys = new Set(["Shift", "Control", "Alt", "Meta", "AltGraph", "CapsLock"]);
terminal.attachCustomKeyEventHandler((event) => {
  if (event.isComposing || event.keyCode === 229) return true;
  if (event.key === "Escape") {
    if (event.type === "keydown") release(true);
    return false;
  }
  if (released && event.key === "Tab") return false;
  if (released && event.type === "keydown" && !modifierKeys.has(event.key)) release(false);
  return true;
});
terminal.textarea.setAttribute("aria-describedby", "terminal-keys");
terminal.textarea.addEventListener("focus", () => release(false));
terminal.textarea.addEventListener("blur", () => release(false));

let compiled = null;

async function start() {
  terminal.reset();
  shown.transcript = [];
  shown.printer = [];
  shown.printerText = [];
  shown.waits = 0;
  shown.status = null;
  document.documentElement.dataset.waits = "0";
  showPrinter();
  $("end").hidden = true;
  $("console-status").textContent = "";
  input = new LineDiscipline((text) => show(utf8.encode(text)));
  setState("running");
  terminal.focus();
  const { status, interrupted } = await new ConsoleRun(compiled, io).run();
  await pending;
  shown.status = status;
  $("end-status").textContent = interrupted
    ? `Ctrl-C で終了しました。終了状態 ${status}（SIGINT） / Ended by Ctrl-C: exit status ${status} (SIGINT, as a shell tells it)`
    : `プログラムは終了しました。終了状態 ${status} / The program ended: exit status ${status}`;
  $("end").hidden = false;
  setState("ended");
  $("restart").focus();
}

// Starting again clears the printer panel: when it holds anything, the page asks
// first. Escape or "Keep it" answers no, and the focus goes back to Start again.
$("restart").addEventListener("click", () => {
  if (shown.printer.length === 0 && shown.printerText.length === 0) start();
  else $("restart-ask").showModal();
});
$("restart-keep").addEventListener("click", () => $("restart-ask").close());
$("restart-clear").addEventListener("click", () => $("restart-ask").close("clear"));
$("restart-ask").addEventListener("close", () => {
  const ask = $("restart-ask");
  if (ask.returnValue === "clear") start();
  else $("restart").focus();
  ask.returnValue = "";
});
$("download-printer-sjis").addEventListener("click", () =>
  download("thermexp-printer.prn", "application/octet-stream", joined(shown.printer)));
$("download-printer-utf8").addEventListener("click", () =>
  download("thermexp-printer.txt", "text/plain;charset=utf-8", joined(shown.printerText)));

const response = await fetch("thermexp.wasm");
compiled = await WebAssembly.compile(await response.arrayBuffer());
start();
