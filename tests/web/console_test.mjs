// The web page's console in headless Chromium against the native program at a
// pseudo-terminal (native_at_terminal.py): the same keys typed into each give the
// same bytes at the terminal and the same screens, screen by screen, the same end,
// and the same printer stream, which the page offers as downloads in Shift-JIS and
// UTF-8. A line that a pause would run is not run, and the page says so. The
// keyboard alone leaves the terminal and comes back; axe-core finds no violation in
// any state the page reaches. Needs THERMEXP_SITE (the built site) and
// THERMEXP_PROGRAM.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

const require = createRequire(import.meta.url);
const site = process.env.THERMEXP_SITE;
const nativeProgram = process.env.THERMEXP_PROGRAM;
const here = path.dirname(new URL(import.meta.url).pathname);
const repository = path.resolve(here, "../..");

let server, origin, profile, context, page;
const foreignRequests = [];

function findOnPath(name) {
  for (const directory of (process.env.PATH ?? "").split(":")) {
    const candidate = path.join(directory || ".", name);
    if (spawnSync("test", ["-x", candidate]).status === 0) return candidate;
  }
  return null;
}

// The bytes the native program's terminal shows before each group of keys and after
// the last, its end, and its printer stream.
function nativeAtTerminal(keys, printer) {
  const run = spawnSync("python3", [path.join(here, "native_at_terminal.py"), nativeProgram], {
    input: JSON.stringify({ keys, printer }),
    maxBuffer: 1 << 26,
  });
  assert.equal(run.status, 0, run.stderr.toString());
  const result = JSON.parse(run.stdout);
  const bytes = (text) => Buffer.from(text ?? "", "base64");
  return { ...result, screens: result.screens.map(bytes), printer: bytes(result.printer),
           printerText: bytes(result.printerText) };
}

const escaped = (bytes) => JSON.stringify(Buffer.from(bytes).toString("latin1"));

function assertSameBytes(actual, expected, what) {
  const a = Buffer.from(actual);
  const b = Buffer.from(expected);
  if (a.equals(b)) return;
  let at = 0;
  while (at < a.length && at < b.length && a[at] === b[at]) ++at;
  assert.fail(`${what} differs at byte ${at} (${a.length} and ${b.length} bytes):\n` +
              `  page:   ${escaped(a.subarray(Math.max(0, at - 20), at + 40))}\n` +
              `  native: ${escaped(b.subarray(Math.max(0, at - 20), at + 40))}`);
}

before(async () => {
  const executablePath = findOnPath("chromium");
  assert.ok(executablePath, "chromium is on PATH");
  server = spawn("python3", ["-u", "-m", "http.server", "--bind", "127.0.0.1", "-d", site, "0"],
                 { stdio: ["ignore", "pipe", "ignore"] });
  origin = await new Promise((resolve, reject) => {
    let seen = "";
    server.stdout.on("data", (chunk) => {
      seen += chunk;
      const port = /port (\d+)/.exec(seen);
      if (port) resolve(`http://127.0.0.1:${port[1]}`);
    });
    server.on("exit", () => reject(new Error("the static server ended")));
  });
  profile = mkdtempSync(path.join(tmpdir(), "thermexp-chromium-"));
  context = await chromium.launchPersistentContext(profile, {
    executablePath,
    headless: true,
    chromiumSandbox: process.getuid() !== 0,
    acceptDownloads: true,
    viewport: { width: 1000, height: 900 },
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });
  await context.route("**/*", (route) => {
    const url = route.request().url();
    if (url.startsWith(origin + "/")) return route.continue();
    foreignRequests.push(url);
    return route.abort();
  });
  page = await context.newPage();
});

after(async () => {
  await context?.close();
  server?.kill();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

async function openConsole() {
  await page.goto(origin + "/console.html");
  await page.waitForSelector("html[data-waits='1']");
}

// What axe-core finds wrong with the page as it stands, one line for each rule.
let axeSource = null;
async function axeViolations() {
  axeSource ??= readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");
  if (!(await page.evaluate(() => "axe" in window))) await page.evaluate(axeSource);
  return page.evaluate(async () =>
    (await window.axe.run(document)).violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(" ")}`));
}

const waits = () => page.evaluate(() => window.thermexpConsole.waits);
const transcriptLength = () => page.evaluate(() => window.thermexpConsole.transcript.reduce((n, p) => n + p.length, 0));

// Types one group of keys as a person does: Enter, Backspace, Ctrl-C and Ctrl-D as
// keys, the rest as text. Waits until the program reads again or has ended.
async function typeKeys(keys) {
  const before = await waits();
  let text = "";
  const flush = async () => {
    if (text !== "") await page.keyboard.type(text);
    text = "";
  };
  const named = { "\r": "Enter", "\x7f": "Backspace", "\x03": "Control+c", "\x04": "Control+d",
                  "\x15": "Control+u" };
  const answered = (count) => page.waitForFunction((c) => window.thermexpConsole.waits > c ||
                                                          window.thermexpConsole.state === "ended", count);
  // The waits before the group's last key that hands the program a read (or ends
  // it): the group is answered once the program waits again after that key, or has
  // ended; a wait that answered an earlier key of the group would let the screen be
  // taken before the program has answered the last.
  let lastRead = before;
  for (const [index, key] of [...keys].entries()) {
    if (named[key]) {
      await flush();
      // An Enter or a Ctrl-D inside a group hands the program a read: the next key
      // waits until the program has answered it, as the native run's keys do.
      const count = await waits();
      await page.keyboard.press(named[key]);
      if (key === "\r" || key === "\x04" || key === "\x03") lastRead = count;
      if ((key === "\r" || key === "\x04") && index + 1 < [...keys].length) await answered(count);
    } else text += key;
  }
  await flush();
  await answered(lastRead);
}

// Types the keys into the page's console; gives what the terminal showed before each
// group and after the last, each screen's rows, and the end.
async function pageDialogue(keys) {
  await openConsole();
  const ends = [await transcriptLength()];
  const screens = [await page.evaluate(() => window.thermexpConsole.screen())];
  for (const group of keys) {
    if (await page.evaluate(() => window.thermexpConsole.state === "ended")) break;
    await typeKeys(group);
    if (await page.evaluate(() => window.thermexpConsole.state === "ended"))
      await page.waitForSelector("html[data-state='ended']");
    ends.push(await transcriptLength());
    screens.push(await page.evaluate(() => window.thermexpConsole.screen()));
  }
  const transcript = Buffer.from(await page.evaluate(() => window.thermexpConsole.transcriptBytes()));
  const pieces = ends.map((end, i) => transcript.subarray(i === 0 ? 0 : ends[i - 1], end));
  const { state, status } = await page.evaluate(() => window.thermexpConsole);
  return { pieces, screens, state, status, ended: await page.textContent("#end-status") };
}

// Each dialogue is typed into the page and at the native program's terminal.
const dialogues = [
  { name: "a printed report, a key erased, the end chosen from the menu", printer: true,
    keys: ["1\r", "2x\x7f0\r", "10000\r", "3\r", "80\r", "\r", "3\r"] },
  { name: "the next calculation, half-width katakana erased, the line killed with Ctrl-U",
    keys: ["2\r", "-5\r", "ｱ\x7f2500.5\r", "7\r", "150\r", "\r", "2\r", "2\r", "15\r",
           "99\x151000\r", "11\r", "0\r", "\r", "3\r"] },
  { name: "Ctrl-C at a prompt, after some keys", keys: ["2\r", "20\r", "12\x03"] },
  { name: "Ctrl-D at the print question asks again; on an empty line at a field, the end of input",
    keys: ["\x04", "2\r", "\x04"] },
  { name: "Ctrl-D after some keys gives them without a line end", keys: ["2\r", "25\x04", "\r", "10\x04\r", "\r", "3\r"] },
  { name: "a line of 130 bytes is read, one of 131 asked again",
    keys: ["2\r", "20" + " ".repeat(128) + "\r", "10" + " ".repeat(129) + "\r", "10000\r", "\x04"] },
  { name: "full-width characters count as their two bytes each: 65 are read and asked again",
    keys: ["2\r", "１".repeat(65) + "\r", "\x04"] },
  { name: "66 full-width characters are more than 130 bytes", keys: ["2\r", "１".repeat(66) + "\r", "\x04"] },
  { name: "answers that hold more than their number are asked again",
    keys: ["2\r", "20 5\r", "２０\r", "20\r", "10,000\r", "10000mm\r", "10000\r", "12\r", "1\r",
           "80\r", "x" + "y".repeat(150) + "\r", "\r", "3\r"] },
];

for (const dialogue of dialogues) {
  test(`the console as the native program at a terminal: ${dialogue.name}`, async () => {
    const native = nativeAtTerminal(dialogue.keys, dialogue.printer ?? false);
    assert.ok(!native.running, "the native program ended");
    const shown = await pageDialogue(dialogue.keys);
    assert.equal(shown.pieces.length, native.screens.length, "as many waits as the native program's");
    let sofar = Buffer.alloc(0);
    for (let i = 0; i < native.screens.length; ++i) {
      assertSameBytes(shown.pieces[i], native.screens[i], `the terminal's bytes before key group ${i}`);
      sofar = Buffer.concat([sofar, native.screens[i]]);
      const expected = await page.evaluate((bytes) => window.thermexpConsole.screenFor(bytes), Array.from(sofar));
      assert.deepEqual(shown.screens[i], expected, `the screen before key group ${i}`);
    }
    assert.equal(shown.state, "ended");
    if (native.signal !== undefined) {
      assert.equal(native.signal, 2, "SIGINT ended the native program");
      assert.equal(shown.status, 128 + native.signal);
      assert.match(shown.ended, /Ctrl-C.*130/);
    } else {
      assert.equal(shown.status, native.status);
      assert.match(shown.ended, new RegExp(`exit status ${native.status}$`));
    }
    if (dialogue.printer) {
      for (const [button, expected, what] of [["#download-printer-sjis", native.printer, "Shift-JIS"],
                                              ["#download-printer-utf8", native.printerText, "UTF-8"]]) {
        const [download] = await Promise.all([page.waitForEvent("download"), page.click(button)]);
        assertSameBytes(readFileSync(await download.path()), expected, `the printer's ${what} download`);
      }
      const panel = await page.textContent("#printer");
      assert.equal(panel, native.printerText.toString("utf8").replaceAll("\r\n", "\n"), "the printer panel");
      assert.deepEqual(await axeViolations(), [], "axe at the end, after a printed report");
    }
  });
}

// A Linux terminal echoes one "\b \b" for any character erased, which leaves half
// of a full-width character on the screen; the page takes back both its cells.
test("a full-width character erased takes back its two cells", async () => {
  await openConsole();
  const before = await transcriptLength();
  await page.keyboard.type("１２");
  await page.keyboard.press("Backspace");
  await page.keyboard.press("Backspace");
  await typeKeys("2\r");
  const transcript = Buffer.from(await page.evaluate(() => window.thermexpConsole.transcriptBytes()));
  const echo = Buffer.from("１２\b \b\b \b\b \b\b \b2\r\n");
  assertSameBytes(transcript.subarray(before, before + echo.length), echo, "the echo");
  const screen = await page.evaluate(() => window.thermexpConsole.screen());
  assert.equal(screen[11].trimEnd(), " 1･･･印字する  2･･･印字しない: 2", "the line as read");
});

test("a line that a pause would run is not run, and the page says so in one line", async () => {
  const keys = ["2\r", "20\r", "10000\r", "1\r", "100\r"];
  const native = nativeAtTerminal([...keys, "\r"], false);
  await openConsole();
  for (const group of keys) await typeKeys(group);
  const before = await transcriptLength();
  await typeKeys("echo  ran   \r");
  const transcript = Buffer.from(await page.evaluate(() => window.thermexpConsole.transcriptBytes()));
  const notice = "[ページではコマンドを実行しません / the page runs no commands: echo  ran]\r\n";
  // The menu after the pause as the native program shows it after an empty line.
  assertSameBytes(transcript.subarray(before),
                  Buffer.concat([Buffer.from("echo  ran   \r\n" + notice), native.screens[6].subarray(2)]),
                  "the terminal after the line");
  assert.equal(await page.textContent("#console-status"),
               "次の行は実行しません（このページにはコマンドインタプリタがありません）: echo  ran");
  // One byte left after the trailing blanks is no command: nothing is said.
  await openConsole();
  for (const group of keys) await typeKeys(group);
  await typeKeys("a   \r");
  assert.equal(await page.textContent("#console-status"), "");
});

test("the end is shown with a way to start again, and the new run starts afresh", async () => {
  const native = nativeAtTerminal(["2\r", "20\r", "12\x03"], false);
  await pageDialogue(["2\r", "20\r", "12\x03"]);
  assert.ok(await page.isVisible("#restart"));
  await page.click("#terminal");
  await page.keyboard.type("2\r"); // typed after the end: nothing reads it
  assert.ok(await page.isVisible("#restart"));
  await page.click("#restart");
  await page.waitForSelector("html[data-waits='1']");
  const transcript = Buffer.from(await page.evaluate(() => window.thermexpConsole.transcriptBytes()));
  assertSameBytes(transcript, native.screens[0], "the banner of the new run");
  assert.equal(await page.isVisible("#restart"), false);
});

// Where the keyboard's focus is: "terminal" anywhere in the terminal, else the
// element's id.
const focused = () => page.evaluate(() =>
  document.activeElement.closest("#terminal") ? "terminal" : document.activeElement.id);

// Tab is the terminal's, as at a terminal, until Escape releases it: the next Tab or
// Shift+Tab then moves the focus out, any other key keeps typing, and the terminal
// holds the keys again once it has the focus again. Keys alone, after a printed
// report, so that the printer panel's buttons can be reached.
test("Escape releases the terminal: Tab and Shift+Tab then move the focus, keys alone", async () => {
  await openConsole();
  assert.deepEqual(await axeViolations(), [], "axe on load");
  for (const group of ["1\r", "20\r", "10000\r", "3\r", "80\r", "\r"]) await typeKeys(group);
  assert.notEqual(await page.textContent("#printer"), "", "the report is in the printer panel");
  assert.equal(await focused(), "terminal");
  const tabTyped = async (what) => {
    const before = await transcriptLength();
    await page.keyboard.press("Tab");
    assert.equal(await focused(), "terminal", `${what}: Tab stays in the terminal`);
    assert.ok(await transcriptLength() > before, `${what}: Tab is echoed as a typed character`);
    await page.keyboard.press("Backspace");
  };
  await tabTyped("before Escape");
  const beforeEscape = await transcriptLength();
  await page.keyboard.press("Escape");
  assert.equal(await transcriptLength(), beforeEscape, "Escape shows nothing at the terminal");
  assert.deepEqual(await axeViolations(), [], "axe after a printed report and Escape");
  for (const [key, where] of [["Tab", "download-printer-sjis"], ["Tab", "download-printer-utf8"],
                              ["Shift+Tab", "download-printer-sjis"], ["Shift+Tab", "terminal"]]) {
    await page.keyboard.press(key);
    assert.equal(await focused(), where, `${key} after Escape`);
  }
  assert.equal(await transcriptLength(), beforeEscape, "the keys that moved the focus typed nothing");
  await tabTyped("back in the terminal");
  // A key other than Tab after Escape is typed, and the terminal holds Tab again.
  await page.keyboard.press("Escape");
  await page.keyboard.type("3");
  await tabTyped("after Escape and a typed key");
  await typeKeys("\r");
  await page.waitForSelector("html[data-state='ended']");
  const screen = await page.evaluate(() => window.thermexpConsole.screen());
  assert.ok(screen.some((row) => row.trimEnd() === " 番号を選択：3"), `the menu read 3:\n${screen.join("\n")}`);
  assert.equal(await page.evaluate(() => window.thermexpConsole.status), 0);
  const menu = await page.evaluate(() => window.thermexpConsole.transcriptBytes());
  assert.equal(menu.slice(beforeEscape).includes(0x1b), false, "no Escape reached the terminal");
});

// Starting again clears the printer panel: the page asks first, in a dialog that
// the keyboard answers (Escape or the first button keeps the panel).
test("Start again asks before it clears the printer panel, and the keyboard answers", async () => {
  await openConsole();
  for (const group of ["1\r", "20\r", "10000\r", "3\r", "80\r", "\r", "3\r"]) await typeKeys(group);
  await page.waitForSelector("html[data-state='ended']");
  const printed = await page.textContent("#printer");
  assert.notEqual(printed, "");
  assert.equal(await focused(), "restart");
  const asking = () => page.evaluate(() => document.querySelector("dialog")?.open ?? false);
  await page.keyboard.press("Enter");
  assert.equal(await asking(), true, "Start again asks");
  assert.match(await page.textContent("dialog"), /プリンタ出力.*消え.*printer output/s);
  assert.deepEqual(await axeViolations(), [], "axe while the page asks");
  for (const keys of [["Escape"], ["Enter"]]) {
    if (!(await asking())) await page.keyboard.press("Enter");
    for (const key of keys) await page.keyboard.press(key);
    assert.equal(await asking(), false, `${keys}: the question is answered`);
    assert.equal(await page.textContent("#printer"), printed, `${keys}: the panel is kept`);
    assert.equal(await page.evaluate(() => window.thermexpConsole.state), "ended", `${keys}: no new run`);
    assert.equal(await focused(), "restart", `${keys}: the focus is back on Start again`);
  }
  await page.keyboard.press("Enter");
  await page.keyboard.press("Tab");
  await page.keyboard.press("Enter");
  await page.waitForSelector("html[data-waits='1']");
  assert.equal(await page.textContent("#printer"), "", "the new run's panel is empty");
  assert.equal(await page.isDisabled("#download-printer-sjis"), true);
  assert.equal(await focused(), "terminal");
});

test("the console's page makes no request to another origin, and the form links to it", async () => {
  await page.goto(origin + "/");
  await page.click("a[href='console.html']");
  await page.waitForSelector("html[data-waits='1']");
  assert.deepEqual(foreignRequests, []);
});

test("a picture of the console for the README", async () => {
  // The whole page in the window: a capture taller than the window would lay the
  // terminal out anew while it is taken.
  await page.setViewportSize({ width: 1000, height: 1300 });
  await openConsole();
  for (const group of ["1\r", "20\r", "10000\r", "3\r", "80\r", "\r"]) await typeKeys(group);
  // The terminal draws its rows at the next frames.
  await page.evaluate(() => new Promise((resolve) => setTimeout(() => requestAnimationFrame(() =>
    requestAnimationFrame(resolve)), 300)));
  const picture = await page.screenshot({ fullPage: false });
  writeFileSync(path.join(repository, "docs/web-console.png"), picture);
});
