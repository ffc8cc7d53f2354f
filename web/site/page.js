// The page: the form's fields become the command line's arguments, and the same
// program, built for WebAssembly, gives the report, the table and the chart.
import { Program } from "./wasi.js";

const STANDARD_OUTPUT = 1;
const STANDARD_ERROR = 2;
const CELLS = 3;
// A request with more rows than this is not calculated as one types: the page would
// hold every row at once. The command line writes them.
const MOST_ROWS_IN_PAGE = 20000;
// The values that stand in for the other fields while one field is checked alone.
const STAND_INS = { materials: "1", baseTemperature: "20", baseLength: "10000", maxTemperature: "0" };

const utf8 = new TextDecoder("utf-8", { fatal: false });
const $ = (id) => document.getElementById(id);
const fields = {
  baseTemperature: $("base-temperature"),
  baseLength: $("base-length"),
  maxTemperature: $("max-temperature"),
};
const messages = {
  materials: $("materials-message"),
  baseTemperature: $("base-temperature-message"),
  baseLength: $("base-length-message"),
  maxTemperature: $("max-temperature-message"),
};

let program = null;
let latest = null; // { args, csv, svg } of the last calculation that succeeded

function run(args) {
  const { status, output } = program.run(["thermexp", ...args]);
  const empty = new Uint8Array();
  return {
    status,
    stdout: output.get(STANDARD_OUTPUT) ?? empty,
    stderr: utf8.decode(output.get(STANDARD_ERROR) ?? empty),
    cells: utf8.decode(output.get(CELLS) ?? empty),
  };
}

// The command line's message without its program name and its "Try" line.
function refusalOf(stderr) {
  return stderr
    .split("\n")
    .filter((line) => line !== "" && !line.startsWith("Try "))
    .map((line) => line.replace(/^thermexp: /, ""))
    .join("\n");
}

// RFC 4180 records: quoted fields may hold commas, quotes and line ends.
function parseCsv(text) {
  const rows = [];
  let row = [];
  let field = "";
  let quoted = false;
  for (let i = 0; i < text.length; ++i) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') {
        field += '"';
        ++i;
      } else if (c === '"') quoted = false;
      else field += c;
    } else if (c === '"') quoted = true;
    else if (c === ",") {
      row.push(field);
      field = "";
    } else if (c === "\n") {
      row.push(field);
      rows.push(row);
      row = [];
      field = "";
    } else if (c !== "\r") field += c;
  }
  if (field !== "" || row.length > 0) {
    row.push(field);
    rows.push(row);
  }
  return rows;
}

function chosenMaterials() {
  return [...document.querySelectorAll("#material-choices input:checked")].map((box) => box.value);
}

function requestOf(values) {
  const args = [];
  if (values.materials !== "") args.push("-m", values.materials);
  args.push("-b", values.baseTemperature, "-l", values.baseLength, "-t", values.maxTemperature);
  return args;
}

function formValues() {
  return {
    materials: chosenMaterials().join(","),
    baseTemperature: fields.baseTemperature.value,
    baseLength: fields.baseLength.value,
    maxTemperature: fields.maxTemperature.value,
  };
}

// A rough count of the rows, only to keep very large tables out of the page.
function estimatedRows(values) {
  const materials = values.materials === "" ? 0 : values.materials.split(",").length;
  const parts = values.maxTemperature.split(":");
  let temperatures = values.maxTemperature.split(",").length;
  if (parts.length === 3) {
    const [from, to, step] = parts.map(Number);
    const count = Math.floor((to - from) / step) + 1;
    if (Number.isFinite(count) && count > 0) temperatures = count;
  }
  return materials * temperatures;
}

function showMessage(name, text) {
  messages[name].textContent = text;
  const target = name === "materials" ? $("materials") : fields[name];
  if (text === "") target.removeAttribute("aria-invalid");
  else target.setAttribute("aria-invalid", "true");
}

// Each field on its own, the others standing in with values the command line takes:
// its refusal goes beside it. Gives whether any field was refused.
function checkEachField(values) {
  let refused = false;
  for (const name of Object.keys(messages)) {
    const alone = { ...STAND_INS, [name]: values[name] };
    const result = run([...requestOf(alone), "-f", "csv"]);
    const text = result.status === 2 ? refusalOf(result.stderr) : "";
    showMessage(name, text);
    refused ||= text !== "";
  }
  return refused;
}

function clearResults() {
  latest = null;
  $("report").replaceChildren();
  $("table").replaceChildren();
  $("chart").replaceChildren();
  for (const id of ["download-csv", "download-json", "download-svg", "print-report"]) $(id).disabled = true;
}

// ASCII runs are text, which a monospaced face sets one cell to a character; every
// other character (full-width, or a half-width katakana that may come from another
// face) is a box of its own cells.
function showReport(cells) {
  const report = $("report");
  const pieces = document.createDocumentFragment();
  const characters = [...cells];
  let run = "";
  for (let i = 0; i + 1 < characters.length; i += 2) {
    const character = characters[i + 1];
    if (character === "\r") continue;
    if (character < "\u0080") {
      run += character;
      continue;
    }
    if (run !== "") pieces.append(run);
    run = "";
    const cell = document.createElement("span");
    cell.className = characters[i] === "2" ? "full" : "half";
    cell.textContent = character;
    pieces.append(cell);
  }
  if (run !== "") pieces.append(run);
  report.replaceChildren(pieces);
}

function showTable(csvText) {
  const [header, ...rows] = parseCsv(csvText);
  const table = document.createElement("table");
  const textColumns = new Set(["name"]);
  const head = table.createTHead().insertRow();
  for (const name of header) {
    const cell = document.createElement("th");
    cell.scope = "col";
    cell.textContent = name;
    if (textColumns.has(name)) cell.className = "text";
    head.append(cell);
  }
  const body = table.createTBody();
  for (const row of rows) {
    const line = body.insertRow();
    row.forEach((value, column) => {
      const cell = line.insertCell();
      cell.textContent = value;
      if (textColumns.has(header[column])) cell.className = "text";
    });
  }
  $("table").replaceChildren(table);
}

function showChart(svgText, refusal) {
  const chart = $("chart");
  if (refusal !== "") {
    const note = document.createElement("p");
    note.className = "message";
    note.textContent = refusal;
    chart.replaceChildren(note);
    return;
  }
  const document_ = new DOMParser().parseFromString(svgText, "image/svg+xml");
  const svg = document.importNode(document_.documentElement, true);
  svg.setAttribute("role", "img");
  const title = svg.querySelector("title");
  if (title) svg.setAttribute("aria-label", title.textContent);
  chart.replaceChildren(svg);
}

// Calculates what the form asks for. Gives the time the program took, in ms.
function recalculate() {
  const values = formValues();
  const args = requestOf(values);
  const started = performance.now();
  $("status").textContent = "";
  if (estimatedRows(values) > MOST_ROWS_IN_PAGE) {
    clearResults();
    for (const name of Object.keys(messages)) showMessage(name, "");
    showMessage("maxTemperature",
      `表が大きすぎてページには載せられません（${MOST_ROWS_IN_PAGE} 行まで）。コマンドラインで計算してください。\n` +
      `Too many rows for the page (at most ${MOST_ROWS_IN_PAGE}); the command line writes them.`);
    return 0;
  }
  const csv = run([...args, "-f", "csv"]);
  if (csv.status === 2) {
    clearResults();
    if (!checkEachField(values)) $("status").textContent = refusalOf(csv.stderr);
    return performance.now() - started;
  }
  for (const name of Object.keys(messages)) showMessage(name, "");
  if (csv.status !== 0) {
    // The math failure report, as the program writes it.
    clearResults();
    const report = run([...args, "-f", "report"]);
    showReport(report.cells);
    $("status").textContent = `計算できません。Cannot calculate: ${utf8.decode(csv.stdout).trim()}`;
    return performance.now() - started;
  }
  const report = run([...args, "-f", "report"]);
  const svg = run([...args, "-f", "svg"]);
  const took = performance.now() - started;
  showReport(report.cells);
  showTable(utf8.decode(csv.stdout));
  showChart(utf8.decode(svg.stdout), svg.status === 0 ? "" : refusalOf(svg.stderr));
  latest = { args, csv: csv.stdout, svg: svg.status === 0 ? svg.stdout : null };
  $("download-csv").disabled = false;
  $("download-json").disabled = false;
  $("download-svg").disabled = latest.svg === null;
  $("print-report").disabled = false;
  return took;
}

function download(bytes, name, type) {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([bytes], { type }));
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 0);
}

function showMaterials() {
  const listing = run(["--materials", "-f", "csv"]);
  const [, ...rows] = parseCsv(utf8.decode(listing.stdout));
  const choices = $("material-choices");
  for (const [number, name, , coefficientText] of rows) {
    const box = document.createElement("input");
    box.type = "checkbox";
    box.id = `material-${number}`;
    box.value = number;
    box.checked = number === "1";
    const label = document.createElement("label");
    const coefficient = document.createElement("span");
    coefficient.className = "coefficient";
    coefficient.textContent = `${coefficientText} /℃`;
    label.append(box, `${number}. ${name}`, coefficient);
    choices.append(label);
  }
}

async function start() {
  const response = await fetch("thermexp.wasm");
  program = new Program(await WebAssembly.compile(await response.arrayBuffer()));
  showMaterials();
  recalculate();
  performance.mark("first-result");
  document.documentElement.dataset.ready = "true";
  $("request").addEventListener("input", () => {
    const took = recalculate();
    document.documentElement.dataset.lastRecalculation = String(took);
  });
  $("request").addEventListener("submit", (event) => event.preventDefault());
  $("download-csv").addEventListener("click", () => download(latest.csv, "thermexp.csv", "text/csv"));
  $("download-json").addEventListener("click", () =>
    download(run([...latest.args, "-f", "json"]).stdout, "thermexp.json", "application/json"));
  $("download-svg").addEventListener("click", () => download(latest.svg, "thermexp.svg", "image/svg+xml"));
  $("print-report").addEventListener("click", () => window.print());
  window.thermexpPage = { recalculate, run: (args) => run(args) };
}

start().catch((fault) => {
  $("status").textContent = `ページを始められませんでした。The page could not start: ${fault}`;
});
