// The page's own WASI: just what the calculator's module asks for. A Program runs
// the module like a process, started with an argument vector: what it writes to each
// descriptor is kept and its exit status told. One instance serves every run: before
// each, its memory and stack pointer are put back as they were before the first,
// so each run starts as a fresh process would.

const ERRNO_SUCCESS = 0;
const ERRNO_BADF = 8;
const ERRNO_SPIPE = 70;

class ProgramExit {
  constructor(status) {
    this.status = status;
  }
}

export class Program {
  constructor(module) {
    this.args = [];
    this.written = new Map();
    this.instance = new WebAssembly.Instance(module, { wasi_snapshot_preview1: this.#calls() });
    this.memory = this.instance.exports.memory;
    this.stackPointer = this.instance.exports.__stack_pointer;
    this.pristine = new Uint8Array(this.memory.buffer).slice();
    this.pristineStack = this.stackPointer.value;
  }

  // Runs the program with args (args[0] is its name). Gives
  // { status, output: Map(descriptor -> Uint8Array) }.
  run(args) {
    const encoder = new TextEncoder();
    this.args = args.map((arg) => encoder.encode(arg + "\0"));
    this.written = new Map();
    const memory = new Uint8Array(this.memory.buffer);
    memory.set(this.pristine);
    this.stackPointer.value = this.pristineStack;
    let status = 0;
    try {
      this.instance.exports._start();
    } catch (end) {
      if (!(end instanceof ProgramExit)) throw end;
      status = end.status;
    }
    const output = new Map();
    for (const [descriptor, pieces] of this.written) {
      const joined = new Uint8Array(pieces.reduce((sum, piece) => sum + piece.length, 0));
      let at = 0;
      for (const piece of pieces) {
        joined.set(piece, at);
        at += piece.length;
      }
      output.set(descriptor, joined);
    }
    this.written = new Map();
    return { status, output };
  }

  #calls() {
    const view = () => new DataView(this.memory.buffer);
    const bytes = () => new Uint8Array(this.memory.buffer);
    return {
      args_sizes_get: (countAt, sizeAt) => {
        view().setUint32(countAt, this.args.length, true);
        view().setUint32(sizeAt, this.args.reduce((sum, arg) => sum + arg.length, 0), true);
        return ERRNO_SUCCESS;
      },
      args_get: (pointersAt, textAt) => {
        const memoryView = view();
        let at = textAt;
        this.args.forEach((arg, i) => {
          memoryView.setUint32(pointersAt + 4 * i, at, true);
          bytes().set(arg, at);
          at += arg.length;
        });
        return ERRNO_SUCCESS;
      },
      fd_write: (descriptor, vectorsAt, vectorCount, writtenAt) => {
        const memoryView = view();
        let pieces = this.written.get(descriptor);
        if (!pieces) this.written.set(descriptor, (pieces = []));
        let total = 0;
        for (let i = 0; i < vectorCount; ++i) {
          const base = memoryView.getUint32(vectorsAt + 8 * i, true);
          const length = memoryView.getUint32(vectorsAt + 8 * i + 4, true);
          pieces.push(bytes().slice(base, base + length));
          total += length;
        }
        memoryView.setUint32(writtenAt, total, true);
        return ERRNO_SUCCESS;
      },
      // Standard input is an ended file: the form's runs read nothing.
      fd_read: (descriptor, vectorsAt, vectorCount, readAt) => {
        view().setUint32(readAt, 0, true);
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
