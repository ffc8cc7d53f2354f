// The web page in headless Chromium, served on loopback by python's static server,
// against the native program: the same requests typed into the form give the same
// report and table, the downloads the same bytes; nothing leaves the origin; axe-core
// finds no violation. Needs THERMEXP_SITE (the built site) and THERMEXP_PROGRAM.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

const require = createRequire(import.meta.url);
const site = process.env.THERMEXP_SITE;
const nativeProgram = process.env.THERMEXP_PROGRAM;
const repository = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../..");
const shiftJis = new TextDecoder("shift_jis");
const utf8 = new TextDecoder("utf-8");

let server, origin, profile, context, page;
const foreignRequests = [];
const failedRequests = [];

function findOnPath(name) {
  for (const directory of (process.env.PATH ?? "").split(":")) {
    const candidate = path.join(directory || ".", name);
    if (spawnSync("test", ["-x", candidate]).status === 0) return candidate;
  }
  return null;
}

function native(args) {
  const result = spawnSync(nativeProgram, args, { maxBuffer: 1 << 28 });
  return { status: result.status, stdout: result.stdout, stderr: utf8.decode(result.stderr) };
}

// The report's records as the page shows them: their text, one line end for CR LF.
const reportText = (bytes) => shiftJis.decode(bytes).replaceAll("\r\n", "\n");

// The first offset where two texts differ, both sides shown escaped around it.
function assertSameText(actual, expected, what) {
  if (actual === expected) return;
  let at = 0;
  while (at < actual.length && at < expected.length && actual[at] === expected[at]) ++at;
  const around = (text) => JSON.stringify(text.slice(Math.max(0, at - 20), at + 40));
  assert.fail(`${what} differs at offset ${at}:\n  page:   ${around(actual)}\n  native: ${around(expected)}`);
}

function assertSameBytes(actual, expected, what) {
  const a = Buffer.from(actual);
  const b = Buffer.from(expected);
  if (a.equals(b)) return;
  let at = 0;
  while (at < a.length && at < b.length && a[at] === b[at]) ++at;
  const around = (bytes) => JSON.stringify(bytes.subarray(Math.max(0, at - 20), at + 40).toString("latin1"));
  assert.fail(`${what} differs at byte ${at} (${a.length} and ${b.length} bytes):\n` +
              `  page:   ${around(a)}\n  native: ${around(b)}`);
}

function csvRows(text) {
  // The program's csv quotes no field of these requests: names hold no comma.
  return text.split("\n").filter((line) => line !== "").map((line) => line.split(","));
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
    viewport: { width: 1280, height: 900 },
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });
  // Anything for another origin is refused and remembered.
  await context.route("**/*", (route) => {
    const url = route.request().url();
    if (url.startsWith(origin + "/")) return route.continue();
    foreignRequests.push(url);
    return route.abort();
  });
  // Every answer of the origin's server, so that a file the pages ask for and the
  // site lacks (a favicon, say) is seen.
  context.on("response", (response) => {
    if (response.status() >= 400) failedRequests.push(`${response.status()} ${response.url()}`);
  });
  page = await context.newPage();
  await page.goto(origin + "/");
  await page.waitForSelector("html[data-ready='true']");
});

after(async () => {
  await context?.close();
  server?.kill();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

const workedExample = ["-m", "1", "-b", "20", "-l", "10000", "-t", "0:100:10"];

// The table's headings as the page shows them, in its order of columns, and the
// csv's name of each.
const headings = [
  ["最高温度での長さ（mm） Length at the maximum temperature (mm)", "length_mm"],
  ["伸び量（mm） Elongation (mm)", "elongation_mm"],
  ["最高温度（℃） Maximum temperature (°C)", "max_temperature_c"],
  ["番号 No.", "material"],
  ["材質 Material", "name"],
  ["線膨張係数（/℃） Coefficient (per °C)", "coefficient"],
  ["基準温度（℃） Reference temperature (°C)", "base_temperature_c"],
  ["基準長さ（mm） Reference length (mm)", "base_length_mm"],
];

const csvFields = ["material", "name", "coefficient", "base_temperature_c", "base_length_mm", "max_temperature_c",
                   "length_mm", "elongation_mm"];

// What the page shows of the results. The table in the csv's shape: its headings
// as the csv's names, each row's cells in the csv's order, and the index of each
// row drawn in the whole (rows), and the rows of the whole (rowCount); the report's
// text as drawn, and the line of the whole where it starts (reportLine). None of
// them where the page keeps the last results, greyed, while a field does not read
// (stale is then true).
async function pageResults() {
  const shown = await page.evaluate(() => ({
    stale: document.getElementById("report-section").dataset.stale === "true",
    report: document.getElementById("report-section").dataset.stale ? "" : document.getElementById("report").textContent,
    reportLine: Number(document.getElementById("report-lines").dataset.firstLine ?? 0),
    table: document.getElementById("table-section").dataset.stale ? [] : [...document.querySelectorAll("#table tr")].map((row) =>
      [...row.cells].map((cell) => cell.textContent)),
    rows: [...document.querySelectorAll("#table tbody tr")].map((row) => Number(row.getAttribute("aria-rowindex")) - 2),
    rowCount: Number(document.querySelector("#table table")?.getAttribute("aria-rowcount") ?? 1) - 1,
    chartPaths: document.querySelectorAll("#chart svg").length,
    status: document.getElementById("status").textContent,
    messages: [...document.querySelectorAll(".message")].map((node) => node.textContent).join("\n"),
  }));
  if (shown.table.length > 0) {
    // Back in the csv's order, under the csv's names where the headings are the
    // page's, in its order; else as they are, which the csv's names do not match.
    const [shownHeadings, ...body] = shown.table;
    const inOrder = shownHeadings.join("\n") === headings.map(([words]) => words).join("\n");
    const places = csvFields.map((name) => headings.findIndex(([, field]) => field === name));
    shown.table = [inOrder ? csvFields : shownHeadings, ...body.map((cells) => places.map((at) => cells[at]))];
  }
  return shown;
}

async function assertSameResults(results, args, what) {
  const report = native([...args, "-f", "report"]);
  const csv = native([...args, "-f", "csv"]);
  assert.equal(csv.status, 0, `${what}: the native program calculates it`);
  // The report's lines that the page draws, from the line where they start.
  const lines = reportText(report.stdout).split("\n");
  const drawn = results.report.split("\n").length - 1;
  assert.ok(drawn > 0, `${what}: the report is drawn`);
  assertSameText(results.report, lines.slice(results.reportLine, results.reportLine + drawn).join("\n") + "\n",
                 `${what}: report from line ${results.reportLine}`);
  // The table's rows that the page draws, one after the other.
  const rows = csvRows(utf8.decode(csv.stdout));
  assert.equal(results.rowCount, rows.length - 1, `${what}: the table's count of rows`);
  assert.ok(results.rows.length > 0 && results.rows.every((row, i) => row === results.rows[0] + i), `${what}: rows`);
  assert.deepEqual(results.table, [rows[0], ...results.rows.map((row) => rows[row + 1])], `${what}: table`);
  const svg = native([...args, "-f", "svg"]);
  if (svg.status === 0) assert.equal(await sameChart(utf8.decode(svg.stdout)), "", `${what}: chart`);
}

// Whether the inline chart, which the page keeps up to date piece by piece as the
// request changes, is the svg the command line writes, node for node: "" when it is,
// else the first element that differs, its source as the command line writes it.
function sameChart(svgText) {
  return page.evaluate((text) => {
    const written = new DOMParser().parseFromString(text, "image/svg+xml").documentElement;
    const inline = document.querySelector("#chart svg")?.cloneNode(true);
    if (!inline) return "no chart";
    inline.removeAttribute("role");
    inline.removeAttribute("aria-label");
    if (inline.isEqualNode(written)) return "";
    const differing = [...written.children].find((child, i) => !child.isEqualNode(inline.children[i]));
    return differing ? differing.outerHTML : inline.outerHTML.slice(0, 300);
  }, svgText);
}

test("the page opens with the worked example: its report, table and chart", async () => {
  const results = await pageResults();
  await assertSameResults(results, workedExample, "worked example");
  assert.equal(results.chartPaths, 1, "one chart");
  assert.equal(results.rows.length, 11, "a short table is drawn whole");
  assertSameText(results.report, reportText(native([...workedExample, "-f", "report"]).stdout), "the whole report");
  assert.equal(results.status, "");
});

// The page keeps what stays the same from one request to the next and changes the
// rest in place: each step changes one field of the request before it.
test("a request changed one field at a time keeps the native program's report, table and chart", async () => {
  const request = { materials: ["1"], baseTemperature: "20", baseLength: "10000", maxTemperature: "0:100:10" };
  await typeRequest(request, { keyByKey: false });
  const steps = [
    ["#base-length", "baseLength", "1000"],
    ["#base-length", "baseLength", "12345.6"],
    ["#base-temperature", "baseTemperature", "-5"],
    ["#max-temperature", "maxTemperature", "10:110:10"],
    ["#max-temperature", "maxTemperature", "-40,0,40"],
    ["#base-length", "baseLength", "1e-3"],
    ["#base-temperature", "baseTemperature", "20"],
  ];
  for (const [id, name, value] of steps) {
    await page.fill(id, value);
    request[name] = value;
    const args = argsOf(request);
    await assertSameResults(await pageResults(), args, `after ${id} ${value}: thermexp ${args.join(" ")}`);
  }
  // The worked example again, which the tests after this one start from.
  await typeRequest({ materials: ["1"], baseTemperature: "20", baseLength: "10000", maxTemperature: "0:100:10" },
                    { keyByKey: false });
});

test("the material choices carry the catalogue's names and coefficients", async () => {
  const labels = await page.$$eval("#material-choices label", (nodes) => nodes.map((node) => ({
    text: node.textContent,
    english: node.querySelector("[lang='en']").textContent,
    coefficient: node.querySelector(".coefficient").textContent,
  })));
  const listing = csvRows(utf8.decode(native(["--materials", "-f", "csv"]).stdout)).slice(1);
  assert.equal(labels.length, listing.length);
  listing.forEach(([number, name, coefficient, text], i) => {
    const label = labels[i];
    assert.ok(label.text.startsWith(`${number}. ${name} `), label.text);
    assert.match(label.english, /^[A-Za-z]/, `material ${number} has its English name`);
    // A row that shows a range says that its upper end is calculated with.
    assert.equal(label.coefficient, text.includes("to") ? `${text} /℃（上限の ${coefficient} で計算）` : `${text} /℃`);
    if (text.includes("to")) assert.match(label.english, new RegExp(`upper end, ${coefficient.replace(".", "\\.")}$`));
  });
});

// The first row's answer in one sentence at the top of the results, in the report's
// own digits, above the fold of a laptop's screen.
test("the answer stands in a sentence, Japanese and English, above the fold", async () => {
  await page.setViewportSize({ width: 1280, height: 800 });
  const cases = [
    [["1"], {}, "20", "10000", "80", "10000 mm の鋼板(SPCC)は 20 ℃ から 80 ℃ で 7.32 mm 伸び、10007.32 mm になります / " +
      "10000 mm of steel sheet (SPCC) grows 7.32 mm, to 10007.32 mm, from 20 °C to 80 °C"],
    [["2", "7"], {}, "20", "3000", "-10,40", "3000 mm のSUS304は 20 ℃ から -10 ℃ で 1.56 mm 縮み、2998.44 mm になります / " +
      "3000 mm of stainless steel (SUS304) shrinks 1.56 mm, to 2998.44 mm, from 20 °C to -10 °C"],
    [["10"], {}, "10.50", "12000", "80", "12000 mm のベルターム・コートパネル(BT-Q)は 10.5 ℃ から 80 ℃ で 20.02 mm 伸び、" +
      "12020.02 mm になります / 12000 mm of BELTHERM coat panel (BT-Q) grows 20.02 mm, to 12020.02 mm, from 10.5 °C to 80 °C"],
    [[], { coefficient: "23.1e-6" }, "20", "0.5", "20", "0.5 mm の係数 23.1e-6 の材料は 20 ℃ から 20 ℃ で伸び量 0.00 mm、" +
      "0.50 mm のままです / 0.5 mm of a material of coefficient 23.1e-6 stays 0.50 mm, an elongation of 0.00 mm, " +
      "from 20 °C to 20 °C"],
  ];
  for (const [materials, own, baseTemperature, baseLength, maxTemperature, sentence] of cases) {
    const request = { materials, ...own, baseTemperature, baseLength, maxTemperature };
    await typeRequest(request, { keyByKey: false });
    const what = argsOf(request).join(" ");
    const report = reportText(native([...argsOf(request), "-f", "report"]).stdout);
    const answer = await page.evaluate(() => ({
      sentence: document.getElementById("answer-sentence").textContent,
      formula: document.getElementById("answer-formula").textContent,
      bottom: document.getElementById("answer-sentence").getBoundingClientRect().bottom,
    }));
    assert.equal(answer.sentence, sentence, what);
    // Its digits are the report's own.
    for (const digits of sentence.match(/-?\d+\.\d\d(?= mm)/g)) assert.ok(report.includes(digits.replace(/^(-?)0\./, "$1.")), digits);
    assert.match(answer.formula, /L = L₀ × \(1 \+ α × \(T − T₀\)\)/, what);
    assert.ok(answer.bottom <= 800, `${what}: the sentence is above the fold (${answer.bottom})`);
  }
  await page.setViewportSize({ width: 1280, height: 900 });
  await typeRequest({ materials: ["1"], baseTemperature: "20", baseLength: "10000", maxTemperature: "0:100:10" },
                    { keyByKey: false });
});

// The inputs live in the address's fragment: a reload, a bookmark or a shared link
// shows the same request; an address typed with a query is taken too.
test("a link keeps the inputs, and the copy-link button copies it", async () => {
  const request = { materials: ["2", "5"], coefficient: "9.9e-6", name: "my steel", baseTemperature: "-5",
                    baseLength: "2500", maxTemperature: "0:50:25" };
  await typeRequest(request, { keyByKey: false });
  const link = await page.evaluate(() => location.href);
  assert.match(link, /#m=2,5&a=9\.9e-6&name=my%20steel&b=-5&l=2500&t=0:50:25$/);
  const other = await context.newPage();
  for (const address of [link, `${origin}/?m=2,5&a=9.9e-6&name=my%20steel&b=-5&l=2500&t=0:50:25`]) {
    await other.goto(address);
    await other.waitForSelector("html[data-ready='true']");
    const [report, fields] = await other.evaluate(() => [document.getElementById("report").textContent,
      ["coefficient", "material-name", "base-temperature", "base-length", "max-temperature"].map((id) =>
        document.getElementById(id).value)]);
    assert.deepEqual(fields, ["9.9e-6", "my steel", "-5", "2500", "0:50:25"], address);
    assertSameText(report, reportText(native([...argsOf(request), "-f", "report"]).stdout), `${address}: report`);
    assert.equal(await other.evaluate(() => location.href), link, `${address}: the address says the request`);
  }
  await other.close();
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin });
  await page.click("#copy-link");
  await page.waitForFunction(() => document.getElementById("copy-status").textContent !== "");
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), link);
  await typeRequest({ materials: ["1"], baseTemperature: "20", baseLength: "10000", maxTemperature: "0:100:10" },
                    { keyByKey: false });
});

// A number half typed keeps the last results, greyed and not to be saved, until the
// field reads again.
test("a field being typed keeps the last results, greyed", async () => {
  await page.fill("#base-temperature", "-15");
  const before = await page.evaluate(() => [document.getElementById("report").textContent,
                                            document.getElementById("answer-sentence").textContent]);
  await page.locator("#base-temperature").pressSequentially(".");
  const kept = await page.evaluate(() => ({
    texts: [document.getElementById("report").textContent, document.getElementById("answer-sentence").textContent],
    stale: ["answer", "chart-section", "table-section", "report-section"].map((id) =>
      document.getElementById(id).dataset.stale),
    disabled: ["download-csv", "download-json", "download-svg", "print-report"].map((id) =>
      document.getElementById(id).disabled),
    status: document.getElementById("status").textContent,
  }));
  assert.deepEqual(kept.texts, before);
  assert.deepEqual(kept.stale, ["true", "true", "true", "true"]);
  assert.deepEqual(kept.disabled, [true, true, true, true]);
  assert.match(kept.status, /灰色の結果は前の入力のものです。/);
  await page.locator("#base-temperature").pressSequentially("5");
  const results = await pageResults();
  assert.equal(results.stale, false);
  await assertSameResults(results, ["-m", "1", "-b", "-15.5", "-l", "10000", "-t", "0:100:10"], "-15.5 typed");
  await page.fill("#base-temperature", "20");
});

// On a phone the chart keeps text one can read and scrolls within its box; its
// accessible name says what it shows.
test("the chart keeps legible text on a phone and names what it shows", async () => {
  await page.setViewportSize({ width: 390, height: 844 });
  const chart = await page.evaluate(() => ({
    text: Math.min(...[...document.querySelectorAll("#chart svg text")].map((text) => text.getBoundingClientRect().height)),
    scrolls: document.getElementById("chart").scrollWidth > document.getElementById("chart").clientWidth,
    page: document.documentElement.scrollWidth,
    name: document.querySelector("#chart svg").getAttribute("aria-label"),
  }));
  await page.setViewportSize({ width: 1280, height: 900 });
  assert.ok(chart.text >= 11, `the chart's text is ${chart.text} px high`);
  assert.ok(chart.scrolls, "the chart scrolls within its box");
  assert.equal(chart.page, 390, "the page itself does not scroll sideways");
  assert.match(chart.name, /^グラフ：最高温度（℃）ごとの伸び量（mm）、鋼板\(SPCC\)。Chart of the elongation .* for steel sheet \(SPCC\)\. 基準温度 reference temperature 20 ℃/);
});

test("downloads are the native program's bytes", async () => {
  for (const [button, format] of [["#download-csv", "csv"], ["#download-json", "json"], ["#download-svg", "svg"]]) {
    const [download] = await Promise.all([page.waitForEvent("download"), page.click(button)]);
    const saved = readFileSync(await download.path());
    assertSameBytes(saved, native([...workedExample, "-f", format]).stdout, `downloaded ${format}`);
    assert.equal(download.suggestedFilename(), `thermexp-m1-b20-l10000-t0_100_10.${format}`);
  }
});

test("the chart is the svg the command line writes", async () => {
  const inline = await page.$eval("#chart svg", (svg) => ({
    width: svg.getAttribute("width"),
    shapes: svg.querySelectorAll("*").length,
  }));
  const written = new DOMParserless(utf8.decode(native([...workedExample, "-f", "svg"]).stdout));
  assert.equal(inline.width, written.attribute("width"));
  assert.equal(inline.shapes, written.elements - 1);
});

// Just enough of an XML reader for the test above: the root's attributes and the
// count of elements.
class DOMParserless {
  constructor(text) {
    this.text = text;
    this.elements = (text.match(/<[a-zA-Z]/g) ?? []).length;
  }
  attribute(name) {
    return new RegExp(`<svg [^>]*?\\b${name}="([^"]*)"`).exec(this.text)[1];
  }
}

// A small seeded generator, so that a failing request can be made again.
function generator(seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const pick = (items) => items[Math.floor(next() * items.length)];
  return { next, pick };
}

function randomValue(random, { allowBad }) {
  if (allowBad && random.next() < 0.12)
    return random.pick(["", "abc", "1..2", "1e", "+", "--5", "1e99", "1,2", " 5", "12a", "0x10", "1e-50"]);
  const magnitude = random.pick([1, 10, 100, 1000, 100000]);
  const value = (random.next() * 2 - 1) * magnitude;
  return random.pick([
    value.toFixed(random.pick([0, 1, 2, 3])),
    value.toExponential(random.pick([1, 2, 4])),
    String(Math.round(value)),
    value.toPrecision(random.pick([3, 6, 9])),
  ]);
}

function randomRequest(random) {
  const materials = [];
  for (let number = 1; number <= 11; ++number) if (random.next() < 0.2) materials.push(String(number));
  const range = () => {
    const from = Math.round((random.next() * 2 - 1) * 100);
    const step = random.pick(["0.5", "1", "2.5", "5", "10", "0.1", "-5"]);
    const count = Math.floor(random.next() * 16);
    const to = String(from + Number(step) * count);
    return `${from}:${to}:${step}`;
  };
  const temperatures = random.next() < 0.5 ? range()
    : Array.from({ length: 1 + Math.floor(random.next() * 4) }, () => randomValue(random, { allowBad: false })).join(",");
  return {
    materials,
    baseTemperature: randomValue(random, { allowBad: true }),
    baseLength: randomValue(random, { allowBad: true }),
    maxTemperature: random.next() < 0.05 ? random.pick(["1:2", "0:10:0", "a:b:c", ""]) : temperatures,
  };
}

async function typeRequest(request, { keyByKey }) {
  await page.$$eval("#material-choices input", (boxes, chosen) => {
    for (const box of boxes) {
      if (box.checked !== chosen.includes(box.value)) box.click();
    }
  }, request.materials);
  for (const [id, value] of [["#coefficient", request.coefficient ?? ""], ["#material-name", request.name ?? ""],
                             ["#base-temperature", request.baseTemperature], ["#base-length", request.baseLength],
                             ["#max-temperature", request.maxTemperature]]) {
    if (keyByKey) {
      await page.fill(id, "");
      await page.locator(id).pressSequentially(value);
    } else {
      await page.fill(id, value);
    }
  }
}

function argsOf(request) {
  const args = request.materials.length > 0 ? ["-m", request.materials.join(",")] : [];
  if (request.coefficient) args.push("-a", request.coefficient);
  if (request.name) args.push("--name", request.name);
  return [...args, "-b", request.baseTemperature, "-l", request.baseLength, "-t", request.maxTemperature];
}

test("random requests typed into the form give the native program's report and table", async () => {
  const seed = Number(process.env.THERMEXP_WEB_SEED ?? 20240817);
  const random = generator(seed);
  let calculated = 0;
  let refused = 0;
  for (let i = 0; i < 40; ++i) {
    const request = randomRequest(random);
    await typeRequest(request, { keyByKey: i < 3 });
    const args = argsOf(request);
    const what = `seed ${seed}, request ${i}: thermexp ${args.map((arg) => JSON.stringify(arg)).join(" ")}`;
    const results = await pageResults();
    const csv = native([...args, "-f", "csv"]);
    if (csv.status === 0) {
      await assertSameResults(results, args, what);
      ++calculated;
    } else if (csv.status === 2) {
      // Refused as the command line refuses it, in the page's words, which name no option.
      const marked = await page.$$eval("[aria-invalid='true']", (nodes) => nodes.length);
      assert.ok(marked > 0, `${what}: a field is marked as refused`);
      const shown = results.messages + results.status;
      assert.doesNotMatch(shown, /--(material|coefficient|name|base|max)|\(-[a-z]\)/, `${what}: the page's words`);
      assert.match(shown, /[^\n]/, `${what}: a refusal is shown`);
      assert.equal(results.report, "", `${what}: no report for a refused request`);
      assert.deepEqual(results.table, [], `${what}: no table for a refused request`);
      ++refused;
    } else {
      assert.equal(csv.status, 132, what);
      assertSameText(results.report, reportText(native([...args, "-f", "report"]).stdout), `${what}: failure report`);
      assert.ok(results.messages.includes(failureReason(csv.stderr)), `${what}: the reason is shown`);
    }
  }
  assert.ok(calculated >= 8 && refused >= 4, `both kinds came up (${calculated} calculated, ${refused} refused)`);
});

// Each refusal in the page's words, naming the field, where the command line refuses
// the same request; the other fields stay clear.
test("a refused field's message stands beside it in the page's words", async () => {
  const rule = ["例：20、-5.5、1.5e2。±3.4e38 まで、100 バイトまで", "such as 20, -5.5 or 1.5e2, within ±3.4e38 and 100 bytes"];
  const cases = [
    ["base-temperature", "abc", `基準温度の「abc」は数値として読めません（${rule[0]}）。\n` +
      `The reference temperature 'abc' is not a number the calculator takes (${rule[1]}).`],
    ["base-temperature", "", "基準温度を入れてください。\nType the reference temperature."],
    ["base-length", "1e400", `基準長さの「1e400」は数値として読めません（${rule[0]}）。\n` +
      `The reference length '1e400' is not a number the calculator takes (${rule[1]}).`],
    ["base-length", "", "基準長さを入れてください。\nType the reference length."],
    ["max-temperature", "0, 2x", `最高温度の「2x」は数値として読めません（${rule[0]}）。\n` +
      `The maximum temperature '2x' is not a number the calculator takes (${rule[1]}).`],
    ["max-temperature", "", "最高温度を入れてください。\nType the maximum temperature."],
    ["max-temperature", "0,,10", "最高温度「0,,10」に空の項目があります（カンマの前か後に値がありません）。\n" +
      "The maximum temperatures '0,,10' have an empty item: a comma with no value before or after it."],
    ["max-temperature", "0:10:0", "範囲「0:10:0」は 始め:終わり:刻み で、刻みは 0 より大きく、始めは終わり以下にしてください。\n" +
      "The range '0:10:0' must be FROM:TO:STEP, with STEP above 0 and FROM no more than TO."],
    ["max-temperature", "0:1e39:1", "範囲「0:1e39:1」に単精度の範囲（±3.4e38）を超える値があります。\n" +
      "The range '0:1e39:1' has a value beyond single precision (±3.4e38)."],
    ["max-temperature", "0:1:1e-99", "範囲「0:1:1e-99」には 100 バイトを超える長さの値が出てきます。\n" +
      "A value of the range '0:1:1e-99' would need more than 100 bytes."],
    ["max-temperature", "0:1e8:1", "表が 10000000 行を超えます（材質の数 × 最高温度の数）。\n" +
      "The table would have more than 10000000 rows (the materials times the maximum temperatures)."],
    ["materials", [], "材質を一つ以上選ぶか、自分の材料の係数を入れてください。\n" +
      "Choose at least one material, or give the coefficient of a material of your own."],
  ];
  const ordinary = { materials: ["1"], baseTemperature: "20", baseLength: "10000", maxTemperature: "0" };
  const keys = { materials: "materials", coefficient: "coefficient", "material-name": "name",
                 "base-temperature": "baseTemperature", "base-length": "baseLength", "max-temperature": "maxTemperature" };
  for (const [field, value, words] of cases) {
    const request = { ...ordinary, [keys[field]]: value };
    await typeRequest(request, { keyByKey: false });
    const args = argsOf(request);
    assert.equal(native([...args, "-f", "csv"]).status, 2, `the command line refuses ${args.join(" ")}`);
    const expected = Object.fromEntries(Object.keys(keys).map((id) =>
      [id, id === field ? { message: words, invalid: true } : { message: "", invalid: false }]));
    assert.deepEqual(await fieldStates(), expected, `${field} ${JSON.stringify(value)}`);
  }
  // The chart's refusal, where the table and the report are calculated.
  await typeRequest({ ...ordinary, maxTemperature: "0:10000:1" }, { keyByKey: false });
  assert.equal(native(["-m", "1", "-b", "20", "-l", "10000", "-t", "0:10000:1", "-f", "svg"]).status, 2);
  assert.equal(await page.textContent("#chart"), "グラフには材質ごとに 10000 点までしか描けません。表と報告書は下にあります。\n" +
    "The chart would have more than 10000 points for each material; the table and the report are below.");
  assert.equal((await pageResults()).rowCount, 10001);
});

test("every refused field's message stands beside it at once", async () => {
  const tooLarge = /^表が大きすぎてページには載せられません（20000 行まで）。.*\nToo many rows for the page/;
  const cases = [
    { request: { materials: ["1"], baseTemperature: "20", baseLength: "1e400", maxTemperature: "0:999999:1" },
      refused: { "base-length": /^基準長さの「1e400」は数値として読めません/, "max-temperature": tooLarge } },
    { request: { materials: [], baseTemperature: "abc", baseLength: "", maxTemperature: "1:2" },
      refused: { materials: /^材質を一つ以上選ぶか、/, "base-temperature": /^基準温度の「abc」は/,
                 "base-length": /^基準長さを入れてください。/, "max-temperature": /^範囲「1:2」は/ } },
  ];
  for (const { request, refused } of cases) {
    await typeRequest(request, { keyByKey: false });
    const what = argsOf(request).join(" ");
    const states = await fieldStates();
    for (const [id, { message, invalid }] of Object.entries(states)) {
      const expected = refused[id];
      assert.equal(invalid, expected !== undefined, `${what}: ${id} marked`);
      if (expected === undefined) assert.equal(message, "", `${what}: ${id}`);
      else assert.match(message, expected, `${what}: ${id}`);
    }
    assert.equal((await pageResults()).table.length, 0, `${what}: no table`);
  }
});

// The command line decides first: a table too large for the page is one that it takes.
test("a maximum temperature is refused as the command line refuses it before the page's limit", async () => {
  const tooLarge = /^表が大きすぎてページには載せられません（20000 行まで）。/;
  const cases = [
    { materials: ["1"], maxTemperature: "0:-999999:-1", refused: /^範囲「0:-999999:-1」は 始め:終わり:刻み で/ },
    { materials: ["1"], maxTemperature: "0:999999:-1", refused: /^範囲「0:999999:-1」は 始め:終わり:刻み で/ },
    { materials: ["1"], maxTemperature: "0:1e8:1", refused: /^表が 10000000 行を超えます/ },
    { materials: ["1", "2", "3"], maxTemperature: "0:4e6:1", refused: /^表が 10000000 行を超えます/ },
    { materials: ["1", "2"], maxTemperature: "0:10000:1", refused: tooLarge },
    { materials: ["1", "2"], maxTemperature: "0:9999:1", refused: false, rows: 20000 },
  ];
  for (const { materials, maxTemperature, refused, rows } of cases) {
    const request = { materials, baseTemperature: "20", baseLength: "10000", maxTemperature };
    await typeRequest(request, { keyByKey: false });
    const args = argsOf(request);
    const what = args.join(" ");
    const states = await fieldStates();
    const { table, rowCount } = await pageResults();
    assert.equal(native([...args, "-f", "csv"]).status, refused && refused !== tooLarge ? 2 : 0, `${what}: native`);
    if (refused) assert.match(states["max-temperature"].message, refused, what);
    else assert.equal(rowCount, rows, `${what}: the table's rows`);
    assert.equal(states["max-temperature"].invalid, refused !== false, what);
    assert.equal(table.length === 0, refused !== false, `${what}: a table only where it is calculated`);
  }
});

// The program's reason for a math failure, as the page shows it: its lines without CR.
const failureReason = (stderr) => stderr.replaceAll("\r", "").trim();

// Each field's message and whether it is marked as refused, by the field's id.
function fieldStates() {
  return page.evaluate(() => Object.fromEntries([...document.querySelectorAll(".message")]
    .filter((node) => node.id.endsWith("-message")).map((node) => {
      const id = node.id.replace(/-message$/, "");
      return [id, { message: node.textContent, invalid: document.getElementById(id).getAttribute("aria-invalid") === "true" }];
    })));
}

test("a math failure's reason stands beside each field that takes part in it", async () => {
  const cases = [
    { baseTemperature: "20", baseLength: "3e38", maxTemperature: "1e6", causes: ["base-length", "max-temperature"] },
    { baseTemperature: "20", baseLength: "3e38", maxTemperature: "0:1e6:1e5",
      causes: ["base-length", "max-temperature"] },
    // Length with either temperature fails; the two temperatures with the usual length do not.
    { baseTemperature: "-3e38", baseLength: "1e30", maxTemperature: "3e38",
      causes: ["base-temperature", "base-length", "max-temperature"] },
    { coefficient: "1e30", baseTemperature: "20", baseLength: "1e10", maxTemperature: "100",
      causes: ["coefficient", "base-length"] },
  ];
  for (const { causes, ...fields } of cases) {
    const request = { materials: ["1"], ...fields };
    await typeRequest(request, { keyByKey: false });
    const args = argsOf(request);
    const csv = native([...args, "-f", "csv"]);
    assert.equal(csv.status, 132, `the native program fails on ${args.join(" ")}`);
    const reason = `計算できません。Cannot calculate:\n${failureReason(csv.stderr)}`;
    const expected = Object.fromEntries(["materials", "coefficient", "material-name", "base-temperature", "base-length",
                                         "max-temperature"].map((id) =>
      [id, causes.includes(id) ? { message: reason, invalid: true } : { message: "", invalid: false }]));
    assert.deepEqual(await fieldStates(), expected, args.join(" "));
    assert.match(await page.textContent("#status"), /^計算できません。/);
  }
  await typeRequest({ materials: ["1"], baseTemperature: "20", baseLength: "10000", maxTemperature: "0:100:10" },
                    { keyByKey: false });
  assert.equal(await page.textContent("#status"), "");
});

// A material of one's own beside the catalogue's: the native program's rows, table,
// chart and report for the same -a and --name, and the command line's refusals.
test("a material of one's own gives the native program's results for -a and --name", async () => {
  const ordinary = { baseTemperature: "20", baseLength: "10000", maxTemperature: "0:100:10" };
  for (const own of [
    { materials: ["1"], coefficient: "23.1e-6", name: "アルミニウム" },
    { materials: [], coefficient: "0.0000231", name: "" },
    { materials: ["2", "5"], coefficient: "9.9e-6", name: "my ｶﾀｶﾅ steel" },
    // Coefficients far from 1 in size.
    { materials: [], coefficient: "5.5e-13", name: "" },
    { materials: [], coefficient: "1.5e17", name: "" },
    { materials: [], coefficient: "0", name: "invar" },
  ]) {
    const request = { ...ordinary, ...own };
    await typeRequest(request, { keyByKey: false });
    const args = argsOf(request);
    await assertSameResults(await pageResults(), args, `thermexp ${args.join(" ")}`);
    assert.equal(await page.$$eval("[aria-invalid='true']", (nodes) => nodes.length), 0, args.join(" "));
  }
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#download-json")]);
  assertSameBytes(readFileSync(await download.path()),
                  native([...argsOf({ ...ordinary, materials: [], coefficient: "0", name: "invar" }), "-f", "json"]).stdout,
                  "downloaded json of one's own material");

  const cases = [
    { coefficient: "abc", name: "", field: "coefficient",
      words: "係数「abc」は使えません（0 以上の数値、例：23.1e-6、0.0000231。単精度で 0 にならない大きさ）。\n" +
        "The coefficient 'abc' cannot be used: a number of 0 or more (such as 23.1e-6 or 0.0000231), " +
        "within single precision and not so small that it becomes 0." },
    { coefficient: "-1e-6", name: "", field: "coefficient", words: /^係数「-1e-6」は使えません/ },
    { coefficient: "1e-50", name: "", field: "coefficient", words: /^係数「1e-50」は使えません/ },
    { coefficient: "1e-5", name: "x".repeat(31), field: "material-name",
      words: `名前「${"x".repeat(31)}」は使えません（30 桁まで、全角文字は 2 桁、制御文字なし）。\n` +
        `The name '${"x".repeat(31)}' cannot be used: at most 30 columns, a full-width character taking two, ` +
        "and no control characters." },
    { coefficient: "1e-5", name: "あ".repeat(16), field: "material-name", words: /^名前「あ{16}」は使えません/ },
    { coefficient: "", name: "invar", field: "material-name",
      words: "名前は自分の材料のものです。その係数も入れてください。\n" +
        "The name is for a material of your own: give its coefficient too." },
  ];
  for (const { coefficient, name, field, words } of cases) {
    const request = { ...ordinary, materials: ["1"], coefficient, name };
    await typeRequest(request, { keyByKey: false });
    const args = argsOf(request);
    assert.equal(native([...args, "-f", "csv"]).status, 2, `the command line refuses ${args.join(" ")}`);
    const states = await fieldStates();
    for (const [id, { message, invalid }] of Object.entries(states)) {
      assert.equal(invalid, id === field, `${args.join(" ")}: ${id} marked`);
      if (id !== field) assert.equal(message, "", `${args.join(" ")}: ${id}`);
      else if (words instanceof RegExp) assert.match(message, words, args.join(" "));
      else assert.equal(message, words, args.join(" "));
    }
    assert.deepEqual((await pageResults()).table, [], `${args.join(" ")}: no table`);
  }

  // Names that the report refuses: the table and the chart stand, the report does not.
  for (const { coefficient, name, words } of [
    { coefficient: "1e-5", name: "😀", words: "名前「😀」にはシフト JIS で書けない文字があり、報告書には載せられません（表とグラフには載ります）。\n" +
        "The name '😀' has a character that the report cannot write in Shift-JIS; the table and the chart show it." },
    { coefficient: "0.0000000000000000000231", name: "",
      words: "既定の名前「coefficient 0.0000000000000000000231」は報告書には長すぎます（シフト JIS で 31 バイトまで）。" +
        "名前を入れてください。\nThe default name 'coefficient 0.0000000000000000000231' is too long for the report " +
        "(at most 31 bytes in Shift-JIS): give a name." },
  ]) {
    const request = { ...ordinary, materials: ["1"], coefficient, name };
    await typeRequest(request, { keyByKey: false });
    const args = argsOf(request);
    assert.equal(native([...args, "-f", "report"]).status, 2, `the command line refuses ${args.join(" ")} -f report`);
    const results = await pageResults();
    assert.deepEqual(results.table, csvRows(utf8.decode(native([...args, "-f", "csv"]).stdout)), `${args.join(" ")}: table`);
    assert.equal(await sameChart(utf8.decode(native([...args, "-f", "svg"]).stdout)), "", `${args.join(" ")}: chart`);
    assert.equal(results.report, "", `${args.join(" ")}: no report`);
    assert.deepEqual((await fieldStates())["material-name"], { message: words, invalid: true }, args.join(" "));
    assert.equal(await page.isDisabled("#print-report"), true);
  }
  await typeRequest({ ...ordinary, materials: ["1"] }, { keyByKey: false });
});

test("the keyboard alone reaches every field and button and changes the request", async () => {
  await page.goto(origin + "/");
  await page.waitForSelector("html[data-ready='true']");
  const reached = [];
  for (let i = 0; i < 24; ++i) {
    await page.keyboard.press("Tab");
    reached.push(await page.evaluate(() => document.activeElement.id));
  }
  for (const id of ["material-1", "material-11", "coefficient", "material-name", "base-temperature", "base-length",
                    "max-temperature",
                    "download-csv", "download-json", "download-svg", "print-report"])
    assert.ok(reached.includes(id), `Tab reaches ${id}: ${reached.join(" ")}`);
  await page.focus("#material-2");
  await page.keyboard.press("Space");
  await assertSameResults(await pageResults(), ["-m", "1,2", "-b", "20", "-l", "10000", "-t", "0:100:10"], "material 2 added");
});

// The print sheet as a PDF of the page: its pages' texts (pdftotext), the sheet
// built as printing starts and dropped after it.
function printedPages(pdf) {
  const file = path.join(profile, "sheet.pdf");
  writeFileSync(file, pdf);
  const text = spawnSync("pdftotext", ["-layout", file, "-"], { encoding: "utf8" }).stdout;
  return text.split("\f").filter((pageText, i, all) => i < all.length - 1 || pageText.trim() !== "");
}

test("the print sheet: the request, the chart, the table and every report, none broken", async (t) => {
  if (findOnPath("pdftotext") === null) return t.skip("pdftotext (poppler-utils) is not installed");
  const cases = [
    // The worked example: all of it, each report on one page.
    { request: { materials: ["1"], baseTemperature: "20", baseLength: "10000", maxTemperature: "0:100:10" },
      present: ["入力", "0:100:10", "グラフ", "Elongation", "9997.56", "10009.76"], reports: 11 },
    // More rows than the sheet takes: their count and where the whole is written.
    { request: { materials: ["1"], baseTemperature: "20", baseLength: "10000", maxTemperature: "0:19999:1" },
      present: ["表は 20000 行あり", "thermexp -m 1 -b 20 -l 10000 -t 0:19999:1 -f pdf > thermexp.pdf"],
      reports: 0, mostPages: 2 },
    // A refused field: the request and its refusal, on one page.
    { request: { materials: ["1"], baseTemperature: "20", baseLength: "abc", maxTemperature: "0:100:10" },
      present: ["基準長さ（mm）", "abc", "基準長さの「abc」は数値として読めません"], absent: ["グラフ"], reports: 0, mostPages: 1 },
  ];
  for (const { request, present, absent = [], reports, mostPages } of cases) {
    await typeRequest(request, { keyByKey: false });
    const what = argsOf(request).join(" ");
    const pages = printedPages(await page.pdf());
    const text = pages.join("\n").replace(/[ \t]+/g, " ");
    for (const words of present) assert.ok(text.includes(words.replace(/[ \t]+/g, " ")), `${what}: "${words}" printed`);
    for (const words of absent) assert.ok(!text.includes(words), `${what}: "${words}" not printed`);
    if (mostPages !== undefined) assert.ok(pages.length <= mostPages, `${what}: ${pages.length} pages`);
    // A report starts with its heading and ends with its elongation, on the same page.
    const starts = pages.map((pageText) => (pageText.match(/\*{5} 材 料 の/g) ?? []).length);
    const ends = pages.map((pageText) => (pageText.match(/伸 び 量：/g) ?? []).length);
    assert.equal(starts.reduce((a, b) => a + b, 0), reports, `${what}: reports printed`);
    assert.deepEqual(ends, starts, `${what}: each report whole on its page`);
    assert.equal(await page.$$eval("#print-inputs, #print-results", (nodes) => nodes.length), 0, `${what}: dropped after`);
  }
  await typeRequest({ materials: ["1"], baseTemperature: "20", baseLength: "10000", maxTemperature: "0:100:10" },
                    { keyByKey: false });
});

test("on screen the sheet is not built; the print media shows the request, the chart and the results", async () => {
  assert.equal(await page.$$eval("#print-inputs, #print-results", (nodes) => nodes.length), 0);
  await page.emulateMedia({ media: "print" });
  await page.evaluate(() => window.dispatchEvent(new Event("beforeprint")));
  const shown = await page.evaluate(() =>
    ["request", "print-inputs", "chart", "print-results", "table", "report", "print-report"].map((id) =>
      document.getElementById(id).checkVisibility()));
  await page.evaluate(() => window.dispatchEvent(new Event("afterprint")));
  await page.emulateMedia({ media: "screen" });
  assert.deepEqual(shown, [false, true, true, true, false, false, false]);
  assert.equal(await page.$$eval("#print-inputs, #print-results", (nodes) => nodes.length), 0);
});

// Long tables: the rows in view, deep in the table and the report, are the native
// program's same rows, and stay so as the request changes; only a window is drawn.
test("a long table's rows and reports in view, deep in it, are the native program's", async () => {
  for (const materials of [["1"], ["1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"]]) {
    const request = { materials, baseTemperature: "20", baseLength: "10000",
                      maxTemperature: materials.length === 1 ? "0:19999:1" : "0:1817:1" };
    await typeRequest(request, { keyByKey: false });
    await page.evaluate(() => {
      for (const [id, at] of [["table", 0.77], ["report", 0.61]]) {
        const box = document.getElementById(id);
        box.scrollTop = box.scrollHeight * at;
      }
    });
    for (const baseLength of ["10000", "1234.5"]) {
      await page.fill("#base-length", baseLength);
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
      const args = argsOf({ ...request, baseLength });
      const results = await pageResults();
      await assertSameResults(results, args, `thermexp ${args.join(" ")}`);
      assert.ok(results.rows[0] > 10000 && results.rows.length < 300, `${args.join(" ")}: rows ${results.rows[0]} on`);
      const lines = results.report.split("\n").length - 1;
      assert.ok(results.reportLine > 150000 && lines < 300, `${args.join(" ")}: report lines ${results.reportLine} on`);
      // The rows drawn hold the one at the middle of the box.
      const middle = await page.evaluate(() => {
        document.getElementById("table").scrollIntoView();
        const box = document.getElementById("table").getBoundingClientRect();
        const cell = document.elementFromPoint(box.left + 20, box.top + box.height / 2);
        return Number(cell?.closest("tr")?.getAttribute("aria-rowindex")) - 2;
      });
      assert.ok(results.rows.includes(middle), `${args.join(" ")}: the row in view (${middle}) is drawn`);
    }
  }
});

// The find fields look through the whole, not the rows drawn, and scroll to what
// they find, from the keyboard.
test("finding in a long table and its report scrolls to the native program's row", async () => {
  const request = { materials: ["1"], baseTemperature: "20", baseLength: "10000", maxTemperature: "0:19999:1" };
  await typeRequest(request, { keyByKey: false });
  const args = argsOf(request);
  const rows = csvRows(utf8.decode(native([...args, "-f", "csv"]).stdout));
  const lines = reportText(native([...args, "-f", "report"]).stdout).split("\n");
  const row = 16418;
  const cases = [
    { kind: "table", query: rows[row + 1][6], key: "Enter", where: row,
      matches: rows.slice(1).filter((fields) => fields.some((field) => field.includes(rows[row + 1][6]))).length },
    { kind: "report", query: lines[17 * 12345 + 13].trim(), key: "Enter", where: 17 * 12345 + 13 },
    { kind: "report", query: "10845.", key: "Shift+Enter" },
  ];
  for (const { kind, query, key, where, matches } of cases) {
    const count = matches ?? lines.filter((line) => line.includes(query)).length;
    const last = kind === "report" ? lines.findLastIndex((line) => line.includes(query)) : -1;
    const at = where ?? last;
    await page.focus(`#${kind}-find`);
    await page.keyboard.press("Control+A");
    await page.keyboard.type(query);
    await page.keyboard.press(key);
    const shownRow = kind === "table" ? at : Math.floor(at / 17);
    const index = key === "Enter" ? 1 : count;
    assert.equal(await page.textContent(`#${kind}-find-result`),
                 `${count} 件中 ${index} 件目（${shownRow + 1} 行目）。Match ${index} of ${count}, row ${shownRow + 1}.`,
                 `${kind}: ${query}`);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
    const marked = await page.evaluate((id) => {
      const found = document.querySelector(id === "table" ? "#table tr.found" : "#report .record.found");
      if (!found) return null;
      const box = document.getElementById(id).getBoundingClientRect();
      const place = found.getBoundingClientRect();
      return { text: found.textContent, inView: place.top >= box.top && place.bottom <= box.bottom,
               row: Number(found.getAttribute("aria-rowindex")) - 2 };
    }, kind);
    assert.ok(marked?.inView, `${kind}: ${query} found in view`);
    if (kind === "table") {
      assert.equal(marked.row, at);
      const results = await pageResults();
      assert.deepEqual(results.table[results.rows.indexOf(at) + 1], rows[at + 1]);
    } else {
      assert.equal(marked.text, lines[at] + "\n", `${kind}: ${query}`);
    }
  }
  await page.fill("#table-find", "no such text");
  await page.press("#table-find", "Enter");
  assert.equal(await page.textContent("#table-find-result"), "見つかりません。Not found.");
});

// On a phone the answer's columns come first, and neither the table nor the report
// makes the page scroll sideways: each scrolls in its own box.
test("on a phone the table starts with the answer and each box scrolls in itself", async () => {
  await typeRequest({ materials: ["1", "10"], baseTemperature: "20", baseLength: "10000", maxTemperature: "0:100:10" },
                    { keyByKey: false });
  await page.setViewportSize({ width: 390, height: 844 });
  try {
    const layout = await page.evaluate(() => ({
      pageWidth: document.documentElement.scrollWidth,
      headings: [...document.querySelectorAll("#table thead th")].map((cell) => ({
        text: cell.textContent, right: cell.getBoundingClientRect().right })),
      boxes: ["table", "report"].map((id) => {
        const box = document.getElementById(id);
        return { id, right: box.getBoundingClientRect().right, scrolls: box.scrollWidth > box.clientWidth };
      }),
    }));
    assert.ok(layout.pageWidth <= 390, `the page is ${layout.pageWidth} px wide`);
    assert.deepEqual(layout.headings.map(({ text }) => text), headings.map(([words]) => words));
    for (const { text, right } of layout.headings.slice(0, 2)) assert.ok(right <= 390, `${text} in view (${right})`);
    for (const { id, right, scrolls } of layout.boxes) {
      assert.ok(right <= 390 && scrolls, `${id} scrolls within its box`);
    }
  } finally {
    await page.setViewportSize({ width: 1280, height: 900 });
  }
  await typeRequest({ materials: ["1"], baseTemperature: "20", baseLength: "10000", maxTemperature: "0:100:10" },
                    { keyByKey: false });
});

test("axe-core finds no violation", async () => {
  await page.goto(origin + "/");
  await page.waitForSelector("html[data-ready='true']");
  const source = readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");
  await page.evaluate(source);
  const run = async () => page.evaluate(async () =>
    (await window.axe.run(document)).violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(" ")}`));
  assert.deepEqual(await run(), [], "the worked example");
  await page.fill("#base-length", "ten");
  assert.deepEqual(await run(), [], "with a refused field");
  await page.fill("#base-length", "1e400");
  await page.fill("#max-temperature", "0:999999:1");
  assert.deepEqual(await run(), [], "with two fields refused");
  await page.fill("#base-length", "3e38");
  await page.fill("#max-temperature", "1e6");
  assert.deepEqual(await run(), [], "with a math failure");
  await page.fill("#coefficient", "23.1e-6");
  await page.fill("#material-name", "アルミニウム");
  assert.deepEqual(await run(), [], "with a material of one's own");
  await page.fill("#material-name", "😀");
  assert.deepEqual(await run(), [], "with a name that the report cannot write");
  await page.fill("#coefficient", "abc");
  assert.deepEqual(await run(), [], "with a refused coefficient");
  await page.fill("#coefficient", "");
  await page.fill("#material-name", "");
  await page.fill("#base-length", "10000");
  await page.fill("#max-temperature", "0:19999:1");
  await page.fill("#table-find", "12000.556");
  await page.press("#table-find", "Enter");
  await page.fill("#report-find", "no such text");
  await page.press("#report-find", "Enter");
  assert.deepEqual(await run(), [], "with a long table and its finds");
  await page.fill("#coefficient", "");
  await page.fill("#material-name", "");
  await page.fill("#max-temperature", "0:100:10");
  await page.fill("#base-length", "10000");
});

test("no request leaves the origin, and no file of the site names another", async () => {
  assert.deepEqual(foreignRequests, []);
  // The console's page too; each page names an icon of its own, in the page itself,
  // so that the browser asks the server for no favicon it lacks.
  const consolePage = await context.newPage();
  await consolePage.goto(origin + "/console.html");
  await consolePage.waitForLoadState("load");
  for (const shown of [page, consolePage]) {
    const icon = await shown.evaluate(() => document.querySelector("link[rel='icon']")?.href ?? "");
    assert.match(icon, /^data:image\/svg\+xml,/, "the page's icon");
  }
  await consolePage.close();
  assert.deepEqual(failedRequests, [], "every file the pages ask for is there");
  const files = readdirSync(site);
  assert.deepEqual(files.filter((name) => /\.(map|woff2?|ttf|otf)$/.test(name)), [], "no source map and no font");
  // The one address in the site: the name of the SVG namespace, which the program
  // writes into every chart and which nothing fetches.
  const svgNamespace = "http://www.w3.org/2000/svg";
  for (const name of files) {
    const text = readFileSync(path.join(site, name), "latin1").replaceAll(svgNamespace, "");
    assert.equal(/[a-z]+:\/\/|\/\/[a-z0-9-]+\.[a-z]/i.exec(text)?.[0], undefined, name);
  }
});

// The joint's page against `thermexp joint`: the same request typed into its form
// gives the native program's installer's table, report, chart and downloads.
const jointFields = { coefficient: "#coefficient", name: "#material-name", baseLength: "#base-length",
  designRange: "#design-range", capability: "#movement-capability", tolerance: "#tolerance",
  install: "#install-temperature", jointWidth: "#joint-width", baseTemperature: "#base-temperature" };
const jointOptions = { coefficient: "-a", name: "--name", baseLength: "-l", designRange: "-r", capability: "-x",
  tolerance: "-e", install: "-i", jointWidth: "-w", baseTemperature: "-b" };
const jointWorkedExample = { materials: ["11"], baseLength: "3600", designRange: "-20:80", capability: "20" };

function jointArgs(request) {
  const args = ["joint"];
  if (request.materials.length > 0) args.push("-m", request.materials.join(","));
  for (const [name, option] of Object.entries(jointOptions)) if (request[name]) args.push(option, request[name]);
  return args;
}

async function typeJointRequest(jointPage, request) {
  await jointPage.$$eval("#material-choices input", (boxes, chosen) => {
    for (const box of boxes) if (box.checked !== chosen.includes(box.value)) box.click();
  }, request.materials);
  for (const [name, selector] of Object.entries(jointFields)) await jointPage.fill(selector, request[name] ?? "");
}

async function jointResults(jointPage) {
  return jointPage.evaluate(() => ({
    sentence: document.getElementById("answer-sentence").textContent,
    report: document.getElementById("report").textContent,
    table: [...document.querySelectorAll("#table tbody tr")].map((row) => [...row.cells].map((cell) => cell.textContent)),
    headings: [...document.querySelectorAll("#table th")].map((cell) => cell.textContent),
    messages: Object.fromEntries([...document.querySelectorAll(".message[id]")].map((node) =>
      [node.id.replace(/-message$/, ""), node.textContent])),
    invalid: [...document.querySelectorAll("[aria-invalid='true']")].map((node) => node.id),
  }));
}

// The installer's table shows the csv's changing columns, the answer first.
const jointColumns = ["install_temperature_c", "install_width_mm", "set_gap_mm", "strain_percent", "state",
                      "opening_mm", "closing_mm", "material", "name", "coefficient", "movement_mm", "width_mm"];

async function assertSameJoint(jointPage, request, what) {
  const args = jointArgs(request);
  const csv = native([...args, "-f", "csv"]);
  assert.equal(csv.status, 0, `${what}: the native program calculates it`);
  const [header, ...body] = csvRows(utf8.decode(csv.stdout));
  const places = jointColumns.map((name) => header.indexOf(name)).filter((at) => at >= 0);
  const results = await jointResults(jointPage);
  assert.deepEqual(results.table, body.map((row) => places.map((at) => row[at])), `${what}: installer's table`);
  assert.equal(results.headings.length, places.length, `${what}: headings`);
  assertSameText(results.report, reportText(native([...args, "-f", "report"]).stdout), `${what}: report`);
  const svg = native([...args, "-f", "svg"]);
  if (svg.status === 0) {
    const same = await jointPage.evaluate((text) => {
      const written = new DOMParser().parseFromString(text, "image/svg+xml").documentElement;
      const inline = document.querySelector("#chart svg")?.cloneNode(true);
      if (!inline) return false;
      inline.removeAttribute("role");
      inline.removeAttribute("aria-label");
      return inline.isEqualNode(written);
    }, utf8.decode(svg.stdout));
    assert.ok(same, `${what}: chart`);
  }
  return results;
}

test("the joint's page gives the native program's table, report and answer", async () => {
  const jointPage = await context.newPage();
  await jointPage.goto(origin + "/joint.html");
  await jointPage.waitForSelector("html[data-ready='true']");
  // It opens with the worked example.
  const opened = await assertSameJoint(jointPage, jointWorkedExample, "worked example");
  assert.equal(opened.sentence, "必要な目地幅は 32.4 mm / the joint needs 32.4 mm");
  const cases = [
    [{ ...jointWorkedExample, install: "0,20,30" }, /^必要な目地幅は 32\.4 mm \/ the joint needs 32\.4 mm$/],
    [{ ...jointWorkedExample, materials: ["1", "2"], capability: "100/50", tolerance: "2", install: "-20:80:20" },
     /^必要な目地幅は 鋼板\(SPCC\) \S+ mm、SUS304 \S+ mm \/ the joint needs \S+ mm for steel sheet \(SPCC\), \S+ mm for stainless steel \(SUS304\)$/],
    [{ ...jointWorkedExample, jointWidth: "25", baseTemperature: "10", install: "0:40:10" }, /^必要な目地幅は 32\.4 mm .*図面の目地幅 25 mm/],
    [{ materials: [], coefficient: "23.1e-6", name: "アルミ", baseLength: "1800", designRange: "-10:70", capability: "25" },
     /^必要な目地幅は \S+ mm \/ the joint needs \S+ mm$/],
  ];
  for (const [request, sentence] of cases) {
    await typeJointRequest(jointPage, request);
    const what = jointArgs(request).join(" ");
    const results = await assertSameJoint(jointPage, request, what);
    assert.match(results.sentence, sentence, what);
    // The sentence's widths are the report's, rounded up to 0.1 mm.
    for (const width of results.sentence.match(/\d+\.\d(?= mm)/g) ?? [])
      assert.ok(results.report.includes(width), `${what}: ${width} is the report's`);
    assert.deepEqual(results.invalid, [], what);
  }
  // The downloads are the native program's bytes, named from the request.
  await typeJointRequest(jointPage, jointWorkedExample);
  for (const [button, format] of [["#download-csv", "csv"], ["#download-json", "json"], ["#download-svg", "svg"]]) {
    const [download] = await Promise.all([jointPage.waitForEvent("download"), jointPage.click(button)]);
    assertSameBytes(readFileSync(await download.path()), native([...jointArgs(jointWorkedExample), "-f", format]).stdout,
                    `joint ${format}`);
    assert.equal(download.suggestedFilename(), `thermexp-joint-m11-l3600-r-20_80-x20.${format}`);
  }
  // The print sheet: the inputs as text, the answer, the installer's table and the
  // reports; not the form.
  await jointPage.emulateMedia({ media: "print" });
  await jointPage.evaluate(() => window.dispatchEvent(new Event("beforeprint")));
  const printed = await jointPage.evaluate(() => ({
    shown: ["print-inputs", "answer", "table", "report", "request"].map((id) => document.getElementById(id).checkVisibility()),
    inputs: document.getElementById("print-inputs").textContent,
  }));
  await jointPage.evaluate(() => window.dispatchEvent(new Event("afterprint")));
  await jointPage.emulateMedia({ media: "screen" });
  assert.deepEqual(printed.shown, [true, true, true, true, false]);
  assert.match(printed.inputs, /設計温度範囲（℃）.*-20:80/s);
  assert.equal(await jointPage.$("#print-inputs"), null, "the sheet's inputs go after printing");
  // A link keeps the inputs.
  const link = await jointPage.evaluate(() => location.href);
  assert.match(link, /joint\.html#m=11&a=&name=&l=3600&r=-20:80&x=20&e=&i=&w=&b=$/);
  await jointPage.goto(origin + "/joint.html#m=1&l=2000&r=-10:60&x=100/50&i=20");
  await jointPage.waitForSelector("html[data-ready='true']");
  await assertSameJoint(jointPage, { materials: ["1"], baseLength: "2000", designRange: "-10:60", capability: "100/50",
                                     install: "20" }, "from a link");
  await jointPage.close();
});

// Each refusal beside its field in the page's words, where `thermexp joint` refuses
// the same request; the other fields stay clear.
test("the joint's refusals stand beside their fields in the page's words", async () => {
  const jointPage = await context.newPage();
  await jointPage.goto(origin + "/joint.html");
  await jointPage.waitForSelector("html[data-ready='true']");
  const cases = [
    [{ designRange: "80:-20" }, { "design-range": /^設計温度範囲「80:-20」は 低:高 で、低い方を先に/ }],
    [{ designRange: "" }, { "design-range": /^設計温度範囲を入れてください。\nType the design range\.$/ }],
    [{ capability: "0" }, { "movement-capability": /^許容変形率「0」は X または X\/Y で/ }],
    [{ capability: "20/120" }, { "movement-capability": /^許容変形率「20\/120」は/ }],
    [{ tolerance: "-1" }, { tolerance: /^施工誤差「-1」は 0 以上にしてください。/ }],
    [{ baseLength: "abc" }, { "base-length": /^長さの「abc」は数値として読めません/ }],
    [{ install: "100" }, { "install-temperature": /^施工時温度「100」は設計温度範囲 -20:80 の外です。/ }],
    [{ install: "-30:0:5" }, { "install-temperature": /^施工時温度の範囲「-30:0:5」は設計温度範囲 -20:80 をはみ出します。/ }],
    [{ jointWidth: "25", baseTemperature: "90" }, { "base-temperature": /^その基準温度「90」は設計温度範囲 -20:80 の外です。/ }],
    [{ baseTemperature: "10" }, { "base-temperature": /^基準温度は図面の目地幅とともに入れてください。/ }],
    [{ materials: [] }, { materials: /^材質を一つ以上選ぶか、/ }],
    // Two at once.
    [{ designRange: "x", capability: "-5" }, { "design-range": /^設計温度範囲「x」は/, "movement-capability": /^許容変形率「-5」は/ }],
  ];
  for (const [change, refused] of cases) {
    const request = { ...jointWorkedExample, ...change };
    await typeJointRequest(jointPage, request);
    const args = jointArgs(request);
    assert.equal(native([...args, "-f", "csv"]).status, 2, `the command line refuses ${args.join(" ")}`);
    const { messages, invalid } = await jointResults(jointPage);
    for (const [id, message] of Object.entries(messages)) {
      if (refused[id]) assert.match(message, refused[id], `${args.join(" ")}: ${id}`);
      else assert.equal(message, "", `${args.join(" ")}: ${id}`);
    }
    assert.deepEqual(invalid.sort(), Object.keys(refused).sort(), `${args.join(" ")}: marked`);
    assert.doesNotMatch(Object.values(messages).join("\n"), /--[a-z]/, `${args.join(" ")}: the page's words`);
  }
  // axe-core finds nothing, refused or calculated.
  await jointPage.evaluate(readFileSync(require.resolve("axe-core/axe.min.js"), "utf8"));
  const violations = () => jointPage.evaluate(async () =>
    (await window.axe.run(document)).violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(" ")}`));
  assert.deepEqual(await violations(), [], "with refused fields");
  await typeJointRequest(jointPage, { ...jointWorkedExample, jointWidth: "25" });
  assert.deepEqual(await violations(), [], "with a joint width");
  await jointPage.close();
});

test("a picture of the page for the README", async () => {
  await page.goto(origin + "/");
  await page.waitForSelector("html[data-ready='true']");
  const picture = await page.screenshot({ fullPage: false });
  writeFileSync(path.join(repository, "docs/web-form.png"), picture);
});
