// The page: the form's fields become the command line's arguments, and the same
// program, built for WebAssembly, gives the report, the table and the chart.
import { Program } from "./wasi.js";
import { markSectionsStale, CHART_WORDS, inWords, keepInAddress, valuesOfAddress, chooseMaterials, copyLink, fileNameOf,
         MATERIAL_WORDS, RANGE_WORDS, refusalOf, parseCsv, escaped, linesOfCells, recordOf, recordHtml, withoutLayoutSpaces, download, ENGLISH_NAMES, showMaterialChoices } from "./common.js";

const STANDARD_OUTPUT = 1;
const STANDARD_ERROR = 2;
const CELLS = 3;
// A form's run: the page's own first argument, and the descriptors of its csv, its
// svg and the chart's refusal (the report is on 1 and 3 as for any run).
const FORM_RESULTS = "--form-results";
const FORM_CSV = 4;
const FORM_SVG = 5;
const FORM_CHART_REFUSAL = 6;
const FORM_REPORT_REFUSAL = 7;
const FORM_CSV_HEAD = 8;
// A form's check: the command line's verdict on a request, without its calculation.
const FORM_CHECK = "--form-check";
// A request that the command line takes with more rows than this is not calculated
// as one types: the page would hold every row at once. The command line writes them.
const MOST_ROWS_IN_PAGE = 20000;
// The values that stand in for the other fields while one field is checked alone. A
// material of one's own stands in only where the form has one, and its name only
// where the form has both.
const STAND_INS = { materials: "1", baseTemperature: "20", baseLength: "10000", maxTemperature: "0" };
function standInsFor(values) {
  const own = values.coefficient !== "";
  return { ...STAND_INS, coefficient: own ? "1e-5" : "", name: own && values.name !== "" ? "own" : "" };
}

const utf8 = new TextDecoder("utf-8", { fatal: false });
const $ = (id) => document.getElementById(id);
const fields = {
  coefficient: $("coefficient"),
  name: $("material-name"),
  baseTemperature: $("base-temperature"),
  baseLength: $("base-length"),
  maxTemperature: $("max-temperature"),
};
const messages = {
  materials: $("materials-message"),
  coefficient: $("coefficient-message"),
  name: $("material-name-message"),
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



function chosenMaterials() {
  return [...document.querySelectorAll("#material-choices input:checked")].map((box) => box.value);
}

function requestOf(values) {
  const args = [];
  if (values.materials !== "") args.push("-m", values.materials);
  if (values.coefficient !== "") args.push("-a", values.coefficient);
  if (values.name !== "") args.push("--name", values.name);
  args.push("-b", values.baseTemperature, "-l", values.baseLength, "-t", values.maxTemperature);
  return args;
}

function formValues() {
  return {
    materials: chosenMaterials().join(","),
    coefficient: fields.coefficient.value,
    name: fields.name.value,
    baseTemperature: fields.baseTemperature.value,
    baseLength: fields.baseLength.value,
    maxTemperature: fields.maxTemperature.value,
  };
}

function showMessage(name, text) {
  if (messages[name].textContent === text) return;
  messages[name].textContent = text;
  const target = name === "materials" ? $("materials") : fields[name];
  if (text === "") target.removeAttribute("aria-invalid");
  else target.setAttribute("aria-invalid", "true");
}

// The line under the form, which is read out as it changes.
function showStatus(text) {
  const status = $("status");
  if (status.textContent !== text) status.textContent = text;
}

// The command line's verdict on a request, without its calculation: its refusal, ""
// where it takes it, and then its counts of materials and of maximum temperatures
// and the report's refusal.
function check(values) {
  const { status, output } = program.run(["thermexp", FORM_CHECK, ...requestOf(values)]);
  const text = (descriptor) => utf8.decode(output.get(descriptor) ?? new Uint8Array());
  if (status !== 0) return { refusal: inPageWords(refusalOf(text(STANDARD_ERROR))) };
  const [materials, temperatures] = text(STANDARD_OUTPUT).split(" ").map(Number);
  return { refusal: "", materials, temperatures, reportRefusal: inPageWords(refusalOf(text(FORM_REPORT_REFUSAL))) };
}

// The command line's refusals in the page's words, Japanese and then English: each
// names the field as the form does and quotes what was typed. The command line's
// checks decide; a refusal that none of these words fits is shown as it words it.
const VALUE_RULE = ["例：20、-5.5、1.5e2。±3.4e38 まで、100 バイトまで",
                    "such as 20, -5.5 or 1.5e2, within ±3.4e38 and 100 bytes"];
const FIELD_NAMES = {
  "base-temperature": ["基準温度", "reference temperature"],
  "base-length": ["基準長さ", "reference length"],
  "max-temperature": ["最高温度", "maximum temperature"],
};
const PAGE_WORDS = [
  ...MATERIAL_WORDS,
  [/^invalid value for --(max-temperature): '(.*)' \(an empty item\)$/s, (option, text) =>
    [`${FIELD_NAMES[option][0]}「${text}」に空の項目があります（カンマの前か後に値がありません）。`,
     `The ${FIELD_NAMES[option][1]}s '${text}' have an empty item: a comma with no value before or after it.`]],
  [/^invalid value for --(base-temperature|base-length|max-temperature): ''$/, (option) =>
    [`${FIELD_NAMES[option][0]}を入れてください。`, `Type the ${FIELD_NAMES[option][1]}.`]],
  [/^invalid value for --(base-temperature|base-length|max-temperature): '(.*)'$/s, (option, text) =>
    [`${FIELD_NAMES[option][0]}の「${text}」は数値として読めません（${VALUE_RULE[0]}）。`,
     `The ${FIELD_NAMES[option][1]} '${text}' is not a number the calculator takes (${VALUE_RULE[1]}).`]],
  ...RANGE_WORDS,
  [/^the table would have more than (\d+) rows$/, (rows) =>
    [`表が ${rows} 行を超えます（材質の数 × 最高温度の数）。`,
     `The table would have more than ${rows} rows (the materials times the maximum temperatures).`]],
  ...CHART_WORDS,
];

const inPageWords = (refusal) => inWords(PAGE_WORDS, refusal);

const tooManyRowsForPage =
  `表が大きすぎてページには載せられません（${MOST_ROWS_IN_PAGE} 行まで）。コマンドラインで計算してください。\n` +
  `Too many rows for the page (at most ${MOST_ROWS_IN_PAGE}); the command line writes them.`;

// Each field on its own, the others standing in with values the command line takes:
// every field's refusal goes beside it at once. A table too large for the page is
// told beside the maximum temperatures where that field is not refused itself. A
// refusal of the whole request that no field gives alone goes on the status line.
// The report's refusal of a name of one's own (or of the default name that the
// coefficient makes) stands beside the name.
function showRefusals(values, whole) {
  const standIns = standInsFor(values);
  const texts = {};
  let reportRefusal = "";
  for (const name of Object.keys(messages)) {
    const alone = check({ ...standIns, [name]: values[name] });
    texts[name] = alone.refusal;
    if (alone.refusal === "" && reportRefusal === "") reportRefusal = alone.reportRefusal;
  }
  if (texts.name === "") texts.name = reportRefusal;
  if (texts.materials === "" && texts.maxTemperature === "") {
    // The rows of the materials by the maximum temperatures, as the command line
    // counts them; a table too large for it too is its refusal.
    const rows = check({ ...standIns, materials: values.materials, maxTemperature: values.maxTemperature });
    if (rows.refusal !== "") texts.maxTemperature = rows.refusal;
    else if (rows.materials * rows.temperatures > MOST_ROWS_IN_PAGE) texts.maxTemperature = tooManyRowsForPage;
  }
  for (const [name, text] of Object.entries(texts)) showMessage(name, text);
  showStatus(Object.values(texts).every((text) => text === "") ? whole.refusal : "");
}

// The fields that take part in a math failure: those of each smallest set of the
// form's values that still fails with the stand-ins in the other fields' places (so
// a failure that two values make together is beside both).
function failingFields(values) {
  const standIns = standInsFor(values);
  // A name takes no part in the arithmetic.
  const names = Object.keys(messages).filter((name) => name !== "name" && values[name] !== standIns[name]);
  const failing = [];
  const sets = Array.from({ length: (1 << names.length) - 1 }, (_, i) => names.filter((_, bit) => (i + 1) & (1 << bit)));
  sets.sort((a, b) => a.length - b.length);
  for (const set of sets) {
    if (failing.some((smaller) => smaller.every((name) => set.includes(name)))) continue;
    const probe = { ...standIns };
    for (const name of set) probe[name] = values[name];
    if (run([...requestOf(probe), "-f", "csv"]).status !== 0) failing.push(set);
  }
  return new Set(failing.flat());
}

// HTML text: a part built anew goes into the page as one piece of markup, which the
// browser's parser builds faster than scripts build the same nodes one by one. A
// part that changed only in its texts keeps its nodes and takes the new texts: as
// one types, most of the report, the table and the chart stays as it was.
const textNodesOf = (element) => [...element.childNodes].filter((node) => node.nodeType === Node.TEXT_NODE);

// What is in the page now, so that a part whose text is unchanged is left alone.
const shown = { cells: null, records: [], csv: null, table: null, svg: null, chart: null, chartRefusal: null };


// The report's lines from firstLine on, of totalLines in the whole report: the
// lines before and after the window are room that the box scrolls through.
function showReport(cells, firstLine = 0, totalLines = null) {
  placeReport(firstLine, totalLines);
  if (cells === shown.cells) return;
  shown.cells = cells;
  const report = $("report-lines");
  const old = shown.records;
  const lines = linesOfCells(cells, old);
  if (old.length !== lines.length) {
    const records = lines.map(recordOf);
    report.innerHTML = records.map(recordHtml).join("");
    [...report.children].forEach((element, i) => {
      records[i].element = element;
      records[i].texts = textNodesOf(element);
    });
    shown.records = records;
    placeReport(firstLine, totalLines);
    return;
  }
  const rebuilt = [];
  lines.forEach((line, i) => {
    const before = old[i];
    if (line === before.cells) return;
    const record = recordOf(line);
    old[i] = record;
    if (record.shape !== before.shape) {
      record.element = before.element;
      rebuilt.push(i);
      return;
    }
    record.element = before.element;
    record.texts = before.texts;
    record.runs.forEach((run, j) => {
      if (run !== before.runs[j]) record.texts[j].data = run;
    });
  });
  if (rebuilt.length === 0) return;
  const holder = document.createElement("pre");
  holder.innerHTML = rebuilt.map((i) => recordHtml(old[i])).join("");
  [...holder.children].forEach((element, j) => {
    const record = old[rebuilt[j]];
    record.element.replaceWith(element);
    record.element = element;
    record.texts = textNodesOf(element);
  });
}

// The table's columns as the page shows them: the answer (the length at the
// maximum temperature and the elongation) first, then what it answers, each
// headed in Japanese and English with its unit. The csv's own names and order are
// the downloads'.
const COLUMNS = [
  ["length_mm", "最高温度での長さ（mm）", "Length at the maximum temperature (mm)"],
  ["elongation_mm", "伸び量（mm）", "Elongation (mm)"],
  ["max_temperature_c", "最高温度（℃）", "Maximum temperature (°C)"],
  ["material", "番号", "No."],
  ["name", "材質", "Material"],
  ["coefficient", "線膨張係数（/℃）", "Coefficient (per °C)"],
  ["base_temperature_c", "基準温度（℃）", "Reference temperature (°C)"],
  ["base_length_mm", "基準長さ（mm）", "Reference length (mm)"],
];

// The csv's fields of each column above, by the csv's header; a field the page
// does not know stands after them under its csv name.
function columnsOf(header) {
  const known = COLUMNS.map(([field]) => header.indexOf(field)).filter((at) => at >= 0);
  return [...known, ...header.map((_, at) => at).filter((at) => !known.includes(at))];
}

function tableHtml(header, body, firstRow) {
  const order = columnsOf(header);
  const textColumn = (at) => header[at] === "name";
  let html = "<table><thead><tr>";
  for (const at of order) {
    const column = COLUMNS.find(([field]) => field === header[at]);
    const words = column ? `${column[1]} <span lang="en" class="english">${column[2]}</span>` : escaped(header[at]);
    html += (textColumn(at) ? '<th scope="col" class="text">' : '<th scope="col">') + words + "</th>";
  }
  html += "</tr></thead><tbody>";
  body.forEach((row, i) => {
    html += `<tr aria-rowindex="${firstRow + i + 2}">`;
    for (const at of order) html += (textColumn(at) ? '<td class="text">' : "<td>") + escaped(row[at] ?? "") + "</td>";
    html += "</tr>";
  });
  return html + "</tbody></table>";
}

// The table: the csv's header and rows, each field a cell of its own, the rows
// from firstRow on of totalRows in the whole. A line with an even count of quotes
// holds whole fields only, so such lines are records each.
function showTable(csvText, firstRow = 0, totalRows = null) {
  if (csvText === shown.csv) {
    placeTable(firstRow, totalRows);
    return;
  }
  shown.csv = csvText;
  const lines = csvText.split("\n");
  if (lines.at(-1) === "") lines.pop();
  const old = shown.table;
  const evenQuotes = (line) => !line.includes('"') || (line.match(/"/g).length & 1) === 0;
  if (old !== null && old.lines.length === lines.length && lines[0] === old.lines[0] && lines.every(evenQuotes)) {
    const changed = [];
    lines.forEach((line, i) => {
      if (line !== old.lines[i]) changed.push([i, parseCsv(line)[0]]);
    });
    if (changed.every(([i, row]) => row.length === old.rows[i].length)) {
      for (const [i, row] of changed) {
        row.forEach((value, column) => {
          if (value === old.rows[i][column]) return;
          const cell = old.cells[i][old.places[column]];
          if (cell.firstChild !== null) cell.firstChild.data = value;
          else cell.textContent = value;
        });
        old.rows[i] = row;
      }
      old.lines = lines;
      placeTable(firstRow, totalRows);
      return;
    }
  }
  const rows = parseCsv(csvText);
  const [header, ...body] = rows;
  const table = $("table-rows");
  table.innerHTML = tableHtml(header, body, firstRow);
  const order = columnsOf(header);
  shown.table = lines.every(evenQuotes) && lines.length === rows.length
    ? { lines, rows, cells: [...table.querySelectorAll("tr")].map((row) => [...row.cells]),
        places: header.map((_, at) => order.indexOf(at)) }
    : null;
  placeTable(firstRow, totalRows);
}

// The svg as the program writes it, inline: the HTML parser takes an svg element
// as it stands, so the text from its start tag on is the chart. The program writes
// each of the root's children from the start of a line of its own; a line that is
// one whole child of the root is the element it was, or the new one in its place.
function chartLines(svgText) {
  const lines = svgText.slice(svgText.indexOf("<svg")).split("\n");
  let depth = 0;
  let child = 0;
  return lines.map((text) => {
    let opens = 0;
    let closes = 0;
    for (let at = text.indexOf("<"); at >= 0; at = text.indexOf("<", at + 1)) {
      const next = text.charCodeAt(at + 1);
      if (next === 0x2f) ++closes;  // </
      else if ((next | 0x20) >= 0x61 && (next | 0x20) <= 0x7a) ++opens;
    }
    for (let at = text.indexOf("/>"); at >= 0; at = text.indexOf("/>", at + 2)) ++closes;
    const line = { text, child: depth === 1 && opens > 0 ? child++ : -1, whole: depth === 1 && opens === closes };
    depth += opens - closes;
    return line;
  });
}

// A line of one element, <name attributes/> or <name attributes>text</name>, with no
// character reference in it: its name, its attributes and its text.
const lineElement = /^<([a-zA-Z][\w-]*)((?:\s+[\w:-]+="[^"&<]*")*)\s*(?:\/>|>([^<&]*)<\/\1>)$/;
const lineAttribute = /([\w:-]+)="([^"]*)"/g;
function elementOf(text) {
  const parts = lineElement.exec(text);
  if (parts === null) return null;
  const attributes = [...parts[2].matchAll(lineAttribute)];
  // A prefixed name is in a namespace of its own, which the parser gives it.
  if (attributes.some(([, name]) => name.includes(":"))) return null;
  return { name: parts[1], attributes, text: parts[3] ?? null };
}

// Makes element what line says in place of what it said before, when the two differ
// only in their attributes' values and their text. Gives whether it could.
function changedInPlace(element, before, line) {
  const then = elementOf(before);
  const now = elementOf(line);
  if (then === null || now === null || then.name !== now.name || (then.text === null) !== (now.text === null) ||
      then.attributes.length !== now.attributes.length ||
      !then.attributes.every((attribute, i) => attribute[1] === now.attributes[i][1])) {
    return false;
  }
  now.attributes.forEach(([, name, value], i) => {
    if (value !== then.attributes[i][2]) element.setAttribute(name, value);
  });
  if (now.text !== then.text) element.textContent = now.text;
  return true;
}

function showChart(svgText, refusal) {
  if (svgText === shown.svg && refusal === shown.chartRefusal) return;
  shown.svg = svgText;
  shown.chartRefusal = refusal;
  const chart = $("chart");
  if (refusal !== "") {
    shown.chart = null;
    chart.innerHTML = `<p class="message">${escaped(refusal)}</p>`;
    return;
  }
  const lines = chartLines(svgText);
  const old = shown.chart;
  if (old !== null && old.lines.length === lines.length) {
    const inPlace = (line) => line.whole && line.child >= 0;
    if (lines.every((line, i) => line.text === old.lines[i].text ||
                                 (inPlace(line) && inPlace(old.lines[i]) && line.child === old.lines[i].child))) {
      const parsed = lines.filter((line, i) => line.text !== old.lines[i].text &&
        !changedInPlace(old.children[line.child], old.lines[i].text, line.text));
      const holder = document.createElementNS("http://www.w3.org/2000/svg", "svg");
      holder.innerHTML = parsed.map((line) => line.text).join("\n");
      const fresh = [...holder.children];
      if (fresh.length === parsed.length) {
        parsed.forEach((line, j) => {
          old.children[line.child].replaceWith(fresh[j]);
          old.children[line.child] = fresh[j];
        });
        old.lines = lines;
        labelChart(old.svg);
        return;
      }
    }
  }
  chart.innerHTML = lines.map((line) => line.text).join("\n");
  const svg = chart.firstElementChild;
  svg.setAttribute("role", "img");
  labelChart(svg);
  shown.chart = { lines, svg, children: [...svg.children] };
}

// The chart's name says what it shows: its axes, its materials and the conditions.
// Its text keeps at least 11 pixels: on a narrow screen the chart keeps the width
// at which its font is that large and scrolls within its box.
const SMALLEST_TEXT = 11;
function labelChart(svg) {
  const legends = [...svg.querySelectorAll(".legend")];
  const namesJa = legends.map((legend) => withoutLayoutSpaces(legend.querySelector(".name")?.textContent ?? ""));
  const namesEn = legends.map((legend, i) => ENGLISH_NAMES[legend.dataset.material] ?? namesJa[i]);
  // The program writes the conditions as the chart's first line of text.
  const conditions = svg.querySelector(":scope > text")?.textContent ?? "";
  const label = `グラフ：最高温度（℃）ごとの伸び量（mm）、${namesJa.join("、")}。` +
    `Chart of the elongation (mm) against the maximum temperature (°C) for ${namesEn.join(", ")}. ${conditions}`;
  if (svg.getAttribute("aria-label") !== label) svg.setAttribute("aria-label", label);
  const width = Number.parseFloat(svg.getAttribute("width"));
  const fontSize = Number.parseFloat(svg.getAttribute("font-size"));
  if (width > 0 && fontSize > 0)
    $("chart").style.setProperty("--chart-min-width", `${Math.ceil((width * SMALLEST_TEXT) / fontSize)}px`);
}

// The first row's answer in one sentence, Japanese and then English, in the report's
// own digits (the csv's where the report has none, or shows a field too narrow for
// the value), and the formula it used.
const shiftJis = new TextDecoder("shift_jis");
const REPORT_LABELS = { baseTemperature: "基準温度", baseLength: "基準長さ", maxTemperature: "最高温度",
                        length: "材料長さ", elongation: "伸 び 量" };
const CSV_COLUMNS = { baseTemperature: "base_temperature_c", baseLength: "base_length_mm",
                      maxTemperature: "max_temperature_c", length: "length_mm", elongation: "elongation_mm" };

// A report field's digits as a number is written: "0.50" for ".50", "-0.25" for "-.25".
const withLeadingZero = (digits) => digits.replace(/^(-?)\./, (_, sign) => `${sign}0.`);
// An input as one would say it: 20 for 20.00, 20.5 for 20.50.
const withoutTrailingZeros = (digits) => digits.replace(/(\.\d*?)0+$/, "$1").replace(/\.$/, "");
function answerOf(reportBytes, header, row, rows, values) {
  const report = shiftJis.decode(reportBytes);
  const digits = {};
  for (const [key, label] of Object.entries(REPORT_LABELS)) {
    const shown = new RegExp(`${label}：\\s*(\\S+)`).exec(report)?.[1];
    digits[key] = shown !== undefined && !shown.includes("*") ? withLeadingZero(shown) : row[header.indexOf(CSV_COLUMNS[key])];
  }
  for (const key of ["baseTemperature", "baseLength", "maxTemperature"]) digits[key] = withoutTrailingZeros(digits[key]);
  const [number, name] = row;
  const ownUnnamed = number === "" && values.name === "";
  const nameJa = ownUnnamed ? `係数 ${values.coefficient} の材料` : withoutLayoutSpaces(name);
  const nameEn = number !== "" ? ENGLISH_NAMES[number] : ownUnnamed ? `a material of coefficient ${values.coefficient}` : name;
  const { baseTemperature: t0, baseLength: l0, maxTemperature: t, length: l, elongation: dl } = digits;
  const size = dl.replace(/^-/, "");
  let ja, en;
  if (/^[0.]*$/.test(size)) {
    ja = `${l0} mm の${nameJa}は ${t0} ℃ から ${t} ℃ で伸び量 ${size} mm、${l} mm のままです`;
    en = `${l0} mm of ${nameEn} stays ${l} mm, an elongation of ${size} mm, from ${t0} °C to ${t} °C`;
  } else if (dl.startsWith("-")) {
    ja = `${l0} mm の${nameJa}は ${t0} ℃ から ${t} ℃ で ${size} mm 縮み、${l} mm になります`;
    en = `${l0} mm of ${nameEn} shrinks ${size} mm, to ${l} mm, from ${t0} °C to ${t} °C`;
  } else {
    ja = `${l0} mm の${nameJa}は ${t0} ℃ から ${t} ℃ で ${size} mm 伸び、${l} mm になります`;
    en = `${l0} mm of ${nameEn} grows ${size} mm, to ${l} mm, from ${t0} °C to ${t} °C`;
  }
  const coefficient = row[header.indexOf("coefficient")];
  return {
    sentence: `${ja} / ${en}`,
    formula: (rows > 1 ? `表の最初の行の答えです（全 ${rows} 行）。The first of the table's ${rows} rows. ` : "") + `計算式：L = L₀ × (1 + α × (T − T₀))、伸び量 ΔL = L − L₀（α = ${coefficient} /℃。64 ビットの仮数で計算し、` +
      `ΔL は単精度に丸める前の L から） Formula: L = L₀ × (1 + α × (T − T₀)), elongation ΔL = L − L₀ ` +
      `(α = ${coefficient} per °C; computed with a 64-bit significand, ΔL from L before it is rounded to single precision)`,
  };
}

function showAnswer(answer) {
  const sentence = $("answer-sentence");
  const formula = $("answer-formula");
  if (sentence.textContent !== answer.sentence) sentence.textContent = answer.sentence;
  if (formula.textContent !== answer.formula) formula.textContent = answer.formula;
}

// Long tables are drawn a window at a time: the rows of the table and the reports
// of the rows that are in view, and a margin of them on either side; the rest of
// each box is room to scroll through, of the height that the rows not drawn would
// take (every row of the table is as high as the next, every line of the report
// too). The program writes the rows of the windows alone. A table small enough is
// drawn whole.
const REPORT_LINES = 17;  // a row's report and the empty record after it
const WHOLE_TABLE_ROWS = 200;
const WHOLE_REPORT_ROWS = 24;
const TABLE_MARGIN_ROWS = 40;
const REPORT_MARGIN_ROWS = 2;
const windows = { rows: 0, table: { first: 0, count: 0 }, report: { first: 0, count: 0 }, rowHeight: 30, lineHeight: 17 };

// The rows of a box's window: those in view with a margin each side, all of them
// for a small table.
function windowOf(box, rowHeight, margin, whole) {
  const rows = windows.rows;
  if (rows <= whole) return { first: 0, count: rows };
  const inView = Math.ceil((box.clientHeight || 600) / rowHeight) + 1;
  const count = Math.min(rows, inView + 2 * margin);
  const first = Math.max(0, Math.min(rows - count, Math.floor(box.scrollTop / rowHeight) - margin));
  return { first, count };
}

const tableWindow = () => windowOf($("table"), windows.rowHeight, TABLE_MARGIN_ROWS, WHOLE_TABLE_ROWS);
const reportWindow = () =>
  windowOf($("report"), windows.lineHeight * REPORT_LINES, REPORT_MARGIN_ROWS, WHOLE_REPORT_ROWS);

// Whether a box's window still holds the rows in view.
function holdsView(drawn, wanted) {
  return wanted.first >= drawn.first && wanted.first + wanted.count <= drawn.first + drawn.count;
}

// The room above and below the table's rows, and each row's place in the whole.
function placeTable(firstRow, totalRows) {
  const table = $("table-rows");
  const body = table.querySelector("tbody");
  if (body === null) return;
  const drawn = body.rows.length;
  const total = totalRows ?? firstRow + drawn;
  // A table drawn whole has no room to leave, and its rows' height is not needed.
  const windowed = firstRow > 0 || total > drawn;
  if (windowed && drawn > 1) windows.rowHeight = pitchOf(body.rows[0], body.rows[drawn - 1], drawn) || windows.rowHeight;
  setRoom(table, windowed ? firstRow * windows.rowHeight : 0, windowed ? (total - firstRow - drawn) * windows.rowHeight : 0);
  const count = String(total + 1);
  if (table.firstElementChild.getAttribute("aria-rowcount") !== count) table.firstElementChild.setAttribute("aria-rowcount", count);
  if (windowed || found.table >= 0 || shown.tableFound) {
    [...body.rows].forEach((row, i) => {
      const index = String(firstRow + i + 2);
      if (row.getAttribute("aria-rowindex") !== index) row.setAttribute("aria-rowindex", index);
      row.classList.toggle("found", found.table === firstRow + i);
    });
    shown.tableFound = found.table >= 0;
  }
}

// The distance from one row to the next, from the first and the last of count
// rows drawn.
const pitchOf = (first, last, count) =>
  (last.getBoundingClientRect().top - first.getBoundingClientRect().top) / (count - 1);

// The room that a box leaves above and below the rows it draws, in pixels.
function setRoom(element, above, below) {
  const top = above > 0 ? `${above}px` : "";
  const bottom = below > 0 ? `${below}px` : "";
  if (element.style.paddingTop !== top) element.style.paddingTop = top;
  if (element.style.paddingBottom !== bottom) element.style.paddingBottom = bottom;
}

// The room above and below the report's lines, which stand from firstLine on.
function placeReport(firstLine, totalLines) {
  const lines = $("report-lines");
  const drawn = shown.records.length;
  const total = totalLines ?? firstLine + drawn;
  const windowed = firstLine > 0 || total > drawn;
  if (windowed && drawn > 1) {
    windows.lineHeight = pitchOf(shown.records[0].element, shown.records[drawn - 1].element, drawn) || windows.lineHeight;
  }
  setRoom(lines, windowed ? firstLine * windows.lineHeight : 0, windowed ? (total - firstLine - drawn) * windows.lineHeight : 0);
  const first = String(firstLine);
  if (lines.dataset.firstLine !== first) lines.dataset.firstLine = first;
  if (found.report >= 0 || shown.reportFound) {
    shown.records.forEach((record, i) => record.element?.classList.toggle("found", found.report === firstLine + i));
    shown.reportFound = found.report >= 0;
  }
}

// The arguments of a form's run for the windows wanted now.
function windowArguments() {
  windows.table = tableWindow();
  windows.report = reportWindow();
  return [windows.table.first, windows.table.count, windows.report.first, windows.report.count].map(String);
}

// The windows' rows and reports, as the run of their windows gave them.
function showWindows(csv, cells) {
  showReport(cells, windows.report.first * REPORT_LINES, Math.max(0, windows.rows * REPORT_LINES - 1));
  showTable(csv, windows.table.first, windows.rows);
}

// Draws the rows that have come into view, where the windows do not hold them.
function followScroll() {
  if (latest === null) return;
  if (holdsView(windows.table, tableWindow()) && holdsView(windows.report, reportWindow())) return;
  const results = program.run(["thermexp", "--form-rows", ...windowArguments(), ...latest.args]);
  const output = (descriptor) => utf8.decode(results.output.get(descriptor) ?? new Uint8Array());
  if (results.status === 0) showWindows(output(FORM_CSV), output(CELLS));
}

// Finding in the whole: the browser's own find sees only the rows drawn, so the
// table and the report have a find field each, which looks through the whole
// (written when first asked for the request) and scrolls to what it finds.
const found = { table: -1, report: -1 };
let searched = null;  // { key, table: [row's text], report: [line's text] } of the request searched

function wholeOf(kind) {
  const key = JSON.stringify(latest.args);
  if (searched === null || searched.key !== key) searched = { key, table: null, report: null };
  if (kind === "table" && searched.table === null) {
    const [, ...rows] = parseCsv(utf8.decode(run([...latest.args, "-f", "csv"]).stdout));
    searched.table = rows.map((row) => row.join("\u0000").toLowerCase());
  }
  if (kind === "report" && searched.report === null) {
    const report = new TextDecoder("shift_jis").decode(run([...latest.args, "-f", "report"]).stdout);
    searched.report = report.replaceAll("\r", "").toLowerCase().split("\n");
  }
  return searched[kind];
}

function find(kind, backwards) {
  const query = $(`${kind}-find`).value.toLowerCase();
  const result = $(`${kind}-find-result`);
  if (latest === null || query === "") {
    result.textContent = "";
    return;
  }
  const texts = wholeOf(kind);
  const matches = [];
  texts.forEach((text, i) => {
    if (text.includes(query)) matches.push(i);
  });
  if (matches.length === 0) {
    found[kind] = -1;
    result.textContent = "見つかりません。Not found.";
  } else {
    const after = matches.findIndex((at) => (backwards ? at >= found[kind] : at > found[kind]));
    const pick = backwards ? (after <= 0 ? matches.length - 1 : after - 1) : after < 0 ? 0 : after;
    found[kind] = matches[pick];
    const row = kind === "table" ? found.table : Math.floor(found.report / REPORT_LINES);
    result.textContent = `${matches.length} 件中 ${pick + 1} 件目（${row + 1} 行目）。` +
      `Match ${pick + 1} of ${matches.length}, row ${row + 1}.`;
    const box = $(kind);
    const height = kind === "table" ? windows.rowHeight : windows.lineHeight;
    box.scrollTop = Math.max(0, found[kind] * height - box.clientHeight / 3);
  }
  followScroll();
  placeTable(windows.table.first, windows.rows);
  placeReport(windows.report.first * REPORT_LINES, Math.max(0, windows.rows * REPORT_LINES - 1));
}

function forgetFound() {
  found.table = -1;
  found.report = -1;
  searched = null;
  for (const kind of ["table", "report"]) $(`${kind}-find-result`).textContent = "";
}

function forgetShown() {
  Object.assign(shown, { cells: null, records: [], csv: null, table: null, svg: null, chart: null, chartRefusal: null });
}

const RESULT_SECTIONS = ["answer", "chart-section", "table-section", "report-section"];
const RESULT_BUTTONS = ["download-csv", "download-json", "download-svg", "print-report"];

const markStale = (stale) => markSectionsStale(RESULT_SECTIONS, stale);

function clearResults() {
  latest = null;
  forgetShown();
  markStale(false);
  forgetFound();
  windows.rows = 0;
  $("report-lines").replaceChildren();
  placeReport(0, 0);
  $("table-rows").replaceChildren();
  $("table-rows").style.padding = "";
  $("chart").replaceChildren();
  showAnswer({ sentence: "", formula: "" });
  for (const id of RESULT_BUTTONS) $(id).disabled = true;
}

// While a field does not read (a number half typed, say), the last results stay,
// greyed, and nothing of them can be saved or printed as if they were the request's.
const STALE_NOTE = "灰色の結果は前の入力のものです。欄が読めると新しくなります。" +
  "The results in grey are the last ones; they follow again once the fields read.";
function keepLastResults() {
  if (latest === null) return clearResults();
  markStale(true);
  for (const id of RESULT_BUTTONS) $(id).disabled = true;
}

// Calculates what the form asks for: one run of the program gives the csv, the
// report and the chart.
function recalculate() {
  const values = formValues();
  const args = requestOf(values);
  showStatus("");
  keepInAddressOf(values);
  const whole = check(values);
  if (whole.refusal !== "" || whole.materials * whole.temperatures > MOST_ROWS_IN_PAGE) {
    keepLastResults();
    showRefusals(values, whole);
    if (latest !== null) showStatus([$("status").textContent, STALE_NOTE].filter((text) => text !== "").join("\n"));
    return;
  }
  if (latest === null || JSON.stringify(latest.args) !== JSON.stringify(args)) forgetFound();
  windows.rows = whole.materials * whole.temperatures;
  const results = program.run(["thermexp", FORM_RESULTS, "--rows", ...windowArguments(), ...args]);
  const output = (descriptor) => results.output.get(descriptor) ?? new Uint8Array();
  if (results.status !== 0) {
    // A math failure: what the program writes of it, and its reason beside each field
    // that takes part.
    clearResults();
    showReport(utf8.decode(output(CELLS)));
    const reason = utf8.decode(output(STANDARD_ERROR)).replaceAll("\r", "").trim();
    const causes = failingFields(values);
    for (const name of Object.keys(messages))
      showMessage(name, causes.has(name) ? `計算できません。Cannot calculate:\n${reason}` : "");
    showStatus("計算できません。理由は印の付いた欄に。Cannot calculate: the reason stands beside the fields marked.");
    return;
  }
  // A report refused for a name of one's own: the table and the chart stand.
  for (const name of Object.keys(messages)) showMessage(name, name === "name" ? whole.reportRefusal : "");
  if (whole.reportRefusal !== "")
    showStatus("報告書は書けません。理由は名前の欄に。The report cannot be written: the reason stands beside the name.");
  const csv = output(FORM_CSV);
  const svg = output(FORM_SVG);
  const chartRefusal = inPageWords(refusalOf(utf8.decode(output(FORM_CHART_REFUSAL))));
  markStale(false);
  // The answer is the first row's: in the report's window, or from a run of that row.
  const [header, first] = parseCsv(utf8.decode(output(FORM_CSV_HEAD)));
  const firstReport = windows.report.first === 0 ? output(STANDARD_OUTPUT)
    : program.run(["thermexp", "--form-rows", "0", "1", "0", "1", ...args]).output.get(STANDARD_OUTPUT) ??
      new Uint8Array();
  showAnswer(answerOf(firstReport.subarray(0, 4096), header, first, windows.rows, values));
  showWindows(utf8.decode(csv), utf8.decode(output(CELLS)));
  showChart(utf8.decode(svg), chartRefusal);
  // The csv's header and first row, whatever rows the table's window holds.
  latest = { args, values, rows: windows.rows, head: utf8.decode(output(FORM_CSV_HEAD)),
             svg: chartRefusal === "" ? svg : null };
  $("download-csv").disabled = false;
  $("download-json").disabled = false;
  $("download-svg").disabled = latest.svg === null;
  $("print-report").disabled = whole.reportRefusal !== "";
}

// The inputs in the address's fragment, each under the command line's short name,
// so that a reload, a bookmark or a shared link shows the same request.
const ADDRESS_NAMES = { materials: "m", coefficient: "a", name: "name", baseTemperature: "b", baseLength: "l",
                        maxTemperature: "t" };
function keepInAddressOf(values) {
  keepInAddress(ADDRESS_NAMES, values);
}

// Puts the inputs of an address's fragment or query into the form; a name the
// address lacks keeps its field. Gives whether the address held any input.
function showValuesOf(address) {
  const given = valuesOfAddress(ADDRESS_NAMES, address);
  for (const [key, value] of Object.entries(given)) {
    if (key === "materials") chooseMaterials(value);
    else fields[key].value = value;
  }
  return Object.keys(given).length > 0;
}

const downloadName = (values, extension) => fileNameOf("thermexp", [["m", values.materials],
  ["a", values.coefficient], ["n", values.name], ["b", values.baseTemperature], ["l", values.baseLength],
  ["t", values.maxTemperature]], extension);

// The print sheet, built as printing starts and dropped after it: the request's
// values and their refusals, then (the answer and the chart printing as they
// stand) the whole table and every row's report, none broken across a page. A
// table longer than the sheet takes is not built: the sheet says how many rows it
// has and where the whole is written.
const MOST_ROWS_PRINTED = 200;

// A command line's argument as a shell takes it.
const shellWord = (text) => (/^[\w.,:+@%/=-]+$/.test(text) ? text : `'${text.replaceAll("'", "'\\''")}'`);

function printInputsHtml() {
  const rows = [];
  const row = (label, value, message) => {
    rows.push(`<tr><th scope="row">${label}</th><td>${escaped(value)}` +
      (message === "" ? "" : `<p class="message">${escaped(message)}</p>`) + "</td></tr>");
  };
  const chosen = [...document.querySelectorAll("#material-choices input:checked")]
    .map((box) => box.parentElement.firstChild.nextSibling.textContent);
  row($("materials").querySelector("legend").innerHTML, chosen.join("\n"), messages.materials.textContent);
  for (const [name, field] of Object.entries(fields)) {
    row(document.querySelector(`label[for="${field.id}"]`).innerHTML, field.value, messages[name].textContent);
  }
  const status = $("status").textContent;
  return '<h2>入力 <span lang="en" class="english">The request</span></h2>' +
    `<table class="print-inputs"><tbody>${rows.join("")}</tbody></table>` +
    (status === "" ? "" : `<p class="message">${escaped(status)}</p>`);
}

function printResultsHtml() {
  const heading = (ja, en) => `<h2>${ja} <span lang="en" class="english">${en}</span></h2>`;
  if (latest.rows > MOST_ROWS_PRINTED) {
    const command = ["thermexp", ...latest.args, "-f", "pdf"].map(shellWord).join(" ");
    return heading("表と報告書", "The table and the reports") +
      `<p>表は ${latest.rows} 行あり、印刷するには長すぎます（${MOST_ROWS_PRINTED} 行まで）。` +
      "全体は「CSV を保存」「JSON を保存」で保存するか、コマンドラインで PDF にしてください。<br>" +
      `<span lang="en">The table has ${latest.rows} rows, more than the ${MOST_ROWS_PRINTED} that the page prints. ` +
      "Save the whole with Save CSV or Save JSON, or make a PDF of it with the command line:</span></p>" +
      `<pre class="command">${escaped(command)} &gt; thermexp.pdf</pre>`;
  }
  const count = String(latest.rows);
  const results = program.run(["thermexp", "--form-rows", "0", count, "0", count, ...latest.args]);
  const output = (descriptor) => utf8.decode(results.output.get(descriptor) ?? new Uint8Array());
  const [header, ...body] = parseCsv(output(FORM_CSV));
  let html = heading("表", "Table") + tableHtml(header, body, 0) + heading("報告書", "Report");
  const reportRefusal = messages.name.textContent;
  if (output(FORM_REPORT_REFUSAL) !== "") return html + `<p class="message">${escaped(reportRefusal)}</p>`;
  const lines = linesOfCells(output(CELLS), []);
  for (let first = 0; first < lines.length; first += REPORT_LINES) {
    const records = lines.slice(first, first + REPORT_LINES - 1).map(recordOf);
    html += `<pre class="report">${records.map(recordHtml).join("")}</pre>`;
  }
  return html;
}

function buildPrintSheet() {
  dropPrintSheet();
  if (program === null) return;
  const inputs = document.createElement("section");
  inputs.id = "print-inputs";
  inputs.innerHTML = printInputsHtml();
  ($("answer") ?? $("chart-section")).before(inputs);
  // A refused request (its last results greyed, or none) prints its inputs and refusals.
  if (latest === null || $("report-section").dataset.stale === "true") {
    document.documentElement.classList.add("print-refused");
    return;
  }
  const results = document.createElement("section");
  results.id = "print-results";
  results.innerHTML = printResultsHtml();
  $("chart-section").after(results);
}

function dropPrintSheet() {
  $("print-inputs")?.remove();
  $("print-results")?.remove();
  document.documentElement.classList.remove("print-refused");
}



function showMaterials() {
  const [, ...rows] = parseCsv(utf8.decode(run(["--materials", "-f", "csv"]).stdout));
  showMaterialChoices($("material-choices"), rows, "material");
}

async function start() {
  const response = await fetch("thermexp.wasm");
  program = new Program(await WebAssembly.compile(await response.arrayBuffer()));
  showMaterials();
  // A link's inputs: its fragment, or the query of an address typed by hand.
  showValuesOf(location.hash !== "" ? location.hash : location.search);
  recalculate();
  performance.mark("first-result");
  document.documentElement.dataset.ready = "true";
  $("request").addEventListener("input", recalculate);
  $("request").addEventListener("submit", (event) => event.preventDefault());
  $("download-csv").addEventListener("click", () =>
    download(run([...latest.args, "-f", "csv"]).stdout, downloadName(latest.values, "csv"), "text/csv"));
  $("download-json").addEventListener("click", () =>
    download(run([...latest.args, "-f", "json"]).stdout, downloadName(latest.values, "json"), "application/json"));
  $("download-svg").addEventListener("click", () =>
    download(latest.svg, downloadName(latest.values, "svg"), "image/svg+xml"));
  $("print-report").addEventListener("click", () => {
    buildPrintSheet();
    window.print();
  });
  $("copy-link").addEventListener("click", () => copyLink($("copy-status")));
  window.addEventListener("hashchange", () => {
    if (showValuesOf(location.hash)) recalculate();
  });
  window.addEventListener("beforeprint", buildPrintSheet);
  window.addEventListener("afterprint", dropPrintSheet);
  for (const kind of ["table", "report"]) {
    $(kind).addEventListener("scroll", followScroll, { passive: true });
    $(`${kind}-find`).addEventListener("keydown", (event) => {
      if (event.key !== "Enter") return;
      event.preventDefault();
      find(kind, event.shiftKey);
    });
    $(`${kind}-find-next`).addEventListener("click", () => find(kind, false));
  }
  window.addEventListener("resize", followScroll);
  window.thermexpPage = { recalculate, run: (args) => run(args) };
}

start().catch((fault) => {
  $("status").textContent = `ページを始められませんでした。The page could not start: ${fault}`;
});
