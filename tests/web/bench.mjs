// The web page's figures for `make bench`: node tests/web/bench.mjs SITE. Prints
// rows of figure, measured, target and status as tests/bench/bench.py does; asserts
// nothing. A row whose browser is missing shows "n/a".
import { spawn, spawnSync } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import path from "node:path";
import { gzipSync } from "node:zlib";

const site = process.argv[2];
const rows = [];
const row = (figure, measured, target, met) =>
  rows.push([figure, measured, target, met === null ? "n/a" : met ? "met" : "missed"]);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const TRANSFER_TARGET = 300 * 1000;
let transfer = 0;
const sizes = [];
for (const name of readdirSync(site).sort()) {
  const gzipped = gzipSync(readFileSync(path.join(site, name)), { level: 9 }).length;
  transfer += gzipped;
  sizes.push(`${name} ${(gzipped / 1000).toFixed(1)}`);
}
row("web: site transfer size, gzip -9", `${(transfer / 1000).toFixed(1)} KB (${sizes.join(", ")})`,
    "<= 300 KB", transfer <= TRANSFER_TARGET);

function findOnPath(name) {
  for (const directory of (process.env.PATH ?? "").split(":")) {
    const candidate = path.join(directory || ".", name);
    if (spawnSync("test", ["-x", candidate]).status === 0) return candidate;
  }
  return null;
}

// Runs in the page. One recalculation: the reference length's field takes a new
// value and its input event is dispatched; the handler has updated the page's nodes
// by the time dispatchEvent returns. The layout and the paint come later, once for a
// frame, and are not in the figure; they are timed apart (a layout forced after each
// recalculation). The field takes 10000 and 1000 by turns, as if a digit were typed
// and deleted, so every recalculation changes the results and none is left out as
// unchanged. The page's clock is coarse (0.1 ms without cross-origin isolation), so
// the recalculations are timed in batches; the figure is the median of the batches'
// means.
function recalculations() {
  const batches = 41;
  const perBatch = 20;
  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const field = document.getElementById("base-length");
  const typed = ["1000", "10000"];
  const timed = (each) => {
    const means = [];
    for (let b = 0; b < batches; ++b) {
      const started = performance.now();
      for (let i = 0; i < perBatch; ++i) each(i);
      means.push((performance.now() - started) / perBatch);
    }
    return median(means);
  };
  const recalculation = (i) => {
    field.value = typed[i % 2];
    field.dispatchEvent(new Event("input", { bubbles: true }));
  };
  const whole = timed(recalculation);
  const withLayout = timed((i) => {
    recalculation(i);
    void document.body.offsetHeight;
  });
  const program = timed((i) => window.thermexpPage.run(
    ["--form-results", "-m", "1", "-b", "20", "-l", typed[i % 2], "-t", "0:100:10"]));
  return { whole, program, layout: Math.max(0, withLayout - whole), batches, perBatch };
}

// Runs in the page. A change of one field as a visitor meets it: from the input
// event to the frame that shows it, the layout and the paint included (the time
// of a message posted from the frame's animation callback, which comes after the
// frame). Gives the milliseconds.
async function changeToFrame([id, value]) {
  const field = document.getElementById(id);
  const started = performance.now();
  field.value = value;
  field.dispatchEvent(new Event("input", { bubbles: true }));
  await new Promise((resolve) => requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = resolve;
    channel.port2.postMessage(null);
  }));
  return performance.now() - started;
}

// The proportional set size of the browser's largest renderer, from /proc: the
// page's own renderer, its shared pages counted in part.
function rendererMemory(browserProcess) {
  const parents = new Map();
  for (const name of readdirSync("/proc").filter((entry) => /^\d+$/.test(entry))) {
    try {
      const parent = /^PPid:\s+(\d+)/m.exec(readFileSync(`/proc/${name}/status`, "utf8"));
      if (parent) parents.set(Number(name), Number(parent[1]));
    } catch {
      // gone since it was listed
    }
  }
  const descends = (pid) => {
    for (let at = pid; at > 1; at = parents.get(at) ?? 0) if (at === browserProcess) return true;
    return false;
  };
  let largest = 0;
  for (const pid of parents.keys()) {
    try {
      if (!descends(pid) || !readFileSync(`/proc/${pid}/cmdline`, "latin1").includes("--type=renderer")) continue;
      const pss = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
      if (pss) largest = Math.max(largest, Number(pss[1]) * 1024);
    } catch {
      // gone since it was listed
    }
  }
  return largest;
}

// Long tables: the first result of a request (from the worked example), then
// changes of the reference length, each to the frame that shows it; the renderer's
// memory after them, and after scrolling the table and the report to their ends.
async function longTableRows(browser, browserProcess, origin) {
  const MEMORY_TARGET = 300 * 1024 * 1024;
  for (const { what, materials, temperatures, firstTarget, changeTarget, memory } of [
    { what: "1,000 rows (-m 1 -t 0:999:1)", materials: [1], temperatures: "0:999:1", changeTarget: 20 },
    { what: "20,000 rows (-m 1 -t 0:19999:1)", materials: [1], temperatures: "0:19999:1", firstTarget: 1000,
      changeTarget: 100, memory: true },
    { what: "eleven materials (-m 1..11 -t 0:1817:1)", materials: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11],
      temperatures: "0:1817:1", firstTarget: 1000, changeTarget: 100, memory: true },
  ]) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(origin + "/");
    await page.waitForSelector("html[data-ready='true']");
    await page.evaluate((chosen) => {
      for (const box of document.querySelectorAll("#material-choices input"))
        box.checked = chosen.includes(Number(box.value));
    }, materials);
    const first = await page.evaluate(changeToFrame, ["max-temperature", temperatures]);
    const changes = [];
    for (let i = 0; i < 21; ++i)
      changes.push(await page.evaluate(changeToFrame, ["base-length", i % 2 === 0 ? "1000" : "10000"]));
    const change = median(changes);
    if (firstTarget !== undefined) {
      row(`web: ${what}, first result`, `${first.toFixed(0)} ms (input event to the frame that shows it)`,
          `<= ${firstTarget} ms`, first <= firstTarget);
    }
    row(`web: ${what}, one change`,
        `${change.toFixed(1)} ms (the length retyped, input event to the next frame, median of ${changes.length}, ` +
        `${Math.min(...changes).toFixed(1)}-${Math.max(...changes).toFixed(1)})`,
        `<= ${changeTarget} ms`, change <= changeTarget);
    if (memory) {
      await page.evaluate(async () => {
        for (const id of ["table", "report"]) {
          const box = document.getElementById(id);
          for (const at of [0.25, 0.5, 0.75, 1]) {
            box.scrollTop = box.scrollHeight * at;
            await new Promise((resolve) => requestAnimationFrame(resolve));
          }
        }
      });
      await page.waitForTimeout(500);
      const bytes = browserProcess === null ? 0 : rendererMemory(browserProcess);
      row(`web: ${what}, renderer memory`,
          bytes === 0 ? "no renderer found in /proc"
            : `${(bytes / 1048576).toFixed(0)} MiB (the renderer's Pss in /proc/PID/smaps_rollup, after the changes ` +
              "and scrolling both boxes to their ends)",
          "<= 300 MiB", bytes === 0 ? null : bytes <= MEMORY_TARGET);
    }
    await context.close();
  }
}

async function browserRows() {
  const executablePath = findOnPath("chromium");
  let playwright = null;
  try {
    playwright = await import("playwright-core");
  } catch {
    playwright = null;
  }
  if (!executablePath || !playwright) {
    const why = executablePath ? "no playwright-core (npm ci in tests/web)" : "no chromium";
    row("web: navigation to first result, headless Chromium", why, "<= 500 ms", null);
    row("web: one recalculation in the page", why, "<= 1 ms", null);
    return;
  }
  const server = spawn("python3", ["-u", "-m", "http.server", "--bind", "127.0.0.1", "-d", site, "0"],
                       { stdio: ["ignore", "pipe", "ignore"] });
  try {
    const origin = await new Promise((resolve) => {
      let seen = "";
      server.stdout.on("data", (chunk) => {
        seen += chunk;
        const port = /port (\d+)/.exec(seen);
        if (port) resolve(`http://127.0.0.1:${port[1]}`);
      });
    });
    const browserServer = await playwright.chromium.launchServer({
      executablePath,
      headless: true,
      chromiumSandbox: process.getuid() !== 0,
      args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync"],
    });
    const browserProcess = browserServer.process()?.pid ?? null;
    const browser = await playwright.chromium.connect(browserServer.wsEndpoint());
    const firsts = [];
    for (let i = 0; i < 7; ++i) {
      const context = await browser.newContext();  // its own empty cache
      const page = await context.newPage();
      await page.goto(origin + "/");
      await page.waitForSelector("html[data-ready='true']");
      firsts.push(await page.evaluate(() => performance.getEntriesByName("first-result")[0].startTime));
      if (i < 6) await context.close();
      else {
        const times = await page.evaluate(recalculations);
        const first = median(firsts);
        row("web: navigation to first result, headless Chromium",
            `${first.toFixed(0)} ms (median of 7 cold loads, ${Math.min(...firsts).toFixed(0)}-${Math.max(...firsts).toFixed(0)})`,
            "<= 500 ms", first <= 500);
        row("web: one recalculation in the page",
            `${times.whole.toFixed(2)} ms (the worked example's length retyped, input event to the page's ` +
            `nodes updated, median of ${times.batches} batches of ${times.perBatch}; the program's run ` +
            `${times.program.toFixed(2)} ms; the layout that follows ${times.layout.toFixed(2)} ms more)`,
            "<= 1 ms", times.whole <= 1);
        await context.close();
      }
    }
    await longTableRows(browser, browserProcess, origin);
    await browser.close();
    await browserServer.close();
  } finally {
    server.kill();
  }
}

await browserRows();
const widths = [0, 1, 2].map((k) => Math.max(...rows.map((r) => r[k].length)));
for (const r of rows) console.log(`${r[0].padEnd(widths[0])}  ${r[1].padEnd(widths[1])}  ${r[2].padEnd(widths[2])}  ${r[3]}`);
