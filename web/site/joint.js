// The joint's page: the form's fields become the arguments of `thermexp joint`, and
// the same program, built for WebAssembly, gives the installer's table, the report
// and the chart, each as the command line writes it.
import { Program } from "./wasi.js";
import { markSectionsStale, CHART_WORDS, inWords, keepInAddress, valuesOfAddress, chooseMaterials, copyLink, fileNameOf,
         MATERIAL_WORDS, RANGE_WORDS, refusalOf, parseCsv, escaped, linesOfCells, recordOf, recordHtml,
         withoutLayoutSpaces, download, ENGLISH_NAMES, showMaterialChoices } from "./common.js";

const STANDARD_OUTPUT = 1;
const STANDARD_ERROR = 2;
const CELLS = 3;
// The page draws its table and reports whole; a longer request is the command line's.
const MOST_ROWS_IN_PAGE = 2000;

const utf8 = new TextDecoder("utf-8", { fatal: false });
const shiftJis = new TextDecoder("shift_jis");
const $ = (id) => document.getElementById(id);

// Each field: its element, the option it gives, and its name in the page's words.
const FIELDS = {
  coefficient: { id: "coefficient", option: "-a", words: ["係数", "coefficient"] },
  name: { id: "material-name", option: "--name", words: ["名前", "name"] },
  baseLength: { id: "base-length", option: "-l", words: ["長さ", "length"] },
  designRange: { id: "design-range", option: "-r", words: ["設計温度範囲", "design range"] },
  capability: { id: "movement-capability", option: "-x", words: ["許容変形率", "movement capability"] },
  tolerance: { id: "tolerance", option: "-e", words: ["施工誤差", "construction tolerance"] },
  install: { id: "install-temperature", option: "-i", words: ["施工時温度", "installation temperature"] },
  jointWidth: { id: "joint-width", option: "-w", words: ["図面の目地幅", "joint width on the drawing"] },
  baseTemperature: { id: "base-temperature", option: "-b", words: ["その基準温度", "temperature of the drawing's width"] },
};
// The command line's long option of each field, as its messages name them.
const OPTION_FIELDS = { "base-length": "baseLength", "design-range": "designRange",
  "movement-capability": "capability", tolerance: "tolerance", "install-temperature": "install",
  "joint-width": "jointWidth", "base-temperature": "baseTemperature" };
const NAMES = ["materials", ...Object.keys(FIELDS)];

let program = null;
let latest = null;  // { args, values, svg } of the last calculation that succeeded

function run(args) {
  const { status, output } = program.run(["thermexp", ...args]);
  const empty = new Uint8Array();
  return { status, stdout: output.get(STANDARD_OUTPUT) ?? empty, stderr: utf8.decode(output.get(STANDARD_ERROR) ?? empty),
           cells: utf8.decode(output.get(CELLS) ?? empty) };
}

function formValues() {
  const values = { materials: [...document.querySelectorAll("#material-choices input:checked")].map((box) => box.value).join(",") };
  for (const [name, field] of Object.entries(FIELDS)) values[name] = $(field.id).value;
  return values;
}

function requestOf(values) {
  const args = ["joint"];
  if (values.materials !== "") args.push("-m", values.materials);
  for (const [name, field] of Object.entries(FIELDS)) {
    // A name is given only with its coefficient; -b only with -w, as the command line wants.
    if (values[name] === "" || (name === "name" && values.coefficient === "")) continue;
    args.push(field.option, values[name]);
  }
  return args;
}

// The command line's refusals in the page's words, Japanese and then English, naming
// the field as the form does; the command line's checks decide.
const fieldWords = (option) => FIELDS[OPTION_FIELDS[option]].words;
const PAGE_WORDS = [
  ...MATERIAL_WORDS,
  [/^missing option --(base-length|design-range|movement-capability) \(-.\)$/, (option) =>
    [`${fieldWords(option)[0]}を入れてください。`, `Type the ${fieldWords(option)[1]}.`]],
  [/^--base-temperature \(-b\) needs --joint-width \(-w\)$/, () =>
    ["基準温度は図面の目地幅とともに入れてください。", "The temperature goes with the joint width on the drawing."]],
  [/^invalid design range '(.*)' \(TLOW:THIGH with TLOW below THIGH\)$/s, (text) =>
    [`設計温度範囲「${text}」は 低:高 で、低い方を先にしてください。`,
     `The design range '${text}' must be TLOW:THIGH, with TLOW below THIGH.`]],
  [/^invalid design range '(.*)' \(its steps of 5 would need more than 100 bytes; give -i\)$/s, (text) =>
    [`設計温度範囲「${text}」は 5 ℃ ごとに刻めません。施工時温度を入れてください。`,
     `The design range '${text}' cannot be stepped by 5: give the installation temperatures.`]],
  [/^invalid movement capability '(.*)' \(X or X\/Y, percent above 0, Y at most 100\)$/s, (text) =>
    [`許容変形率「${text}」は X または X/Y で、0 より大きく、縮みの Y は 100 までにしてください。`,
     `The movement capability '${text}' must be X or X/Y, above 0, with Y at most 100.`]],
  [/^invalid value for --([a-z-]+): '(.*)' \((?:a length|a tolerance|a width) below 0\)$/s, (option, text) =>
    [`${fieldWords(option)[0]}「${text}」は 0 以上にしてください。`, `The ${fieldWords(option)[1]} '${text}' must be 0 or more.`]],
  [/^invalid value for --([a-z-]+): '(.*)' \(outside the design range (.*)\)$/s, (option, text, range) =>
    [`${fieldWords(option)[0]}「${text}」は設計温度範囲 ${range} の外です。`,
     `The ${fieldWords(option)[1]} '${text}' is outside the design range ${range}.`]],
  [/^invalid range '(.*)' \(outside the design range (.*)\)$/s, (text, range) =>
    [`施工時温度の範囲「${text}」は設計温度範囲 ${range} をはみ出します。`,
     `The installation temperatures '${text}' go outside the design range ${range}.`]],
  [/^invalid value for --([a-z-]+): '(.*)' \(an empty item\)$/s, (option, text) =>
    [`${fieldWords(option)[0]}「${text}」に空の項目があります（カンマの前か後に値がありません）。`,
     `The ${fieldWords(option)[1]}s '${text}' have an empty item: a comma with no value before or after it.`]],
  [/^invalid value for --([a-z-]+): '(.*)'$/s, (option, text) =>
    [`${fieldWords(option)[0]}の「${text}」は数値として読めません（例：20、-5.5、1.5e2。±3.4e38 まで、100 バイトまで）。`,
     `The ${fieldWords(option)[1]} '${text}' is not a number the calculator takes ` +
     "(such as 20, -5.5 or 1.5e2, within ±3.4e38 and 100 bytes)."]],
  ...RANGE_WORDS,
  [/^the table would have more than (\d+) rows$/, (rows) =>
    [`表が ${rows} 行を超えます（材質の数 × 施工時温度の数）。`,
     `The table would have more than ${rows} rows (the materials times the installation temperatures).`]],
  ...CHART_WORDS,
];

const inPageWords = (refusal) => inWords(PAGE_WORDS, refusal);

// The field a refusal is about, by what its message names.
function fieldOfRefusal(refusal) {
  if (/--material|^invalid coefficient|coefficient \(-a\)\)?$/.test(refusal) && !/--name/.test(refusal))
    return /^invalid coefficient/.test(refusal) ? "coefficient" : "materials";
  if (/^--name|name '/.test(refusal)) return "name";
  if (/^invalid design range|--design-range/.test(refusal)) return "designRange";
  if (/^invalid movement capability|--movement-capability/.test(refusal)) return "capability";
  if (/^invalid range|rows$/.test(refusal)) return "install";
  const option = /--([a-z-]+)/.exec(refusal)?.[1];
  return OPTION_FIELDS[option] ?? null;
}

function showMessage(name, text) {
  const message = $(name === "materials" ? "materials-message" : `${FIELDS[name].id}-message`);
  if (message.textContent === text) return;
  message.textContent = text;
  const target = name === "materials" ? $("materials") : $(FIELDS[name].id);
  if (text === "") target.removeAttribute("aria-invalid");
  else target.setAttribute("aria-invalid", "true");
}

function showStatus(text) {
  if ($("status").textContent !== text) $("status").textContent = text;
}

// The values that stand in for the other fields while one field is checked alone:
// the design range's own where it is taken, as the installation temperatures and
// the drawing's temperature are checked against it, and the drawing's width with its
// temperature.
const STAND_INS = { materials: "1", coefficient: "", name: "", baseLength: "3600", designRange: "-20:80",
                    capability: "20", tolerance: "", install: "", jointWidth: "", baseTemperature: "" };
function verdict(values) {
  const result = run([...requestOf(values), "-f", "csv"]);
  return { status: result.status, refusal: result.status === 2 ? refusalOf(result.stderr) : "", result };
}

function showRefusals(values, whole) {
  const standIns = { ...STAND_INS };
  if (values.coefficient !== "") {
    standIns.coefficient = "1e-5";
    if (values.name !== "") standIns.name = "own";
  }
  const rangeAlone = verdict({ ...standIns, designRange: values.designRange }).refusal;
  const widthAlone = verdict({ ...standIns, jointWidth: values.jointWidth }).refusal;
  const texts = {};
  for (const name of NAMES) {
    const probe = { ...standIns, [name]: values[name] };
    if ((name === "install" || name === "baseTemperature") && rangeAlone === "") probe.designRange = values.designRange;
    if (name === "baseTemperature" && values.baseTemperature !== "")
      probe.jointWidth = widthAlone === "" && values.jointWidth !== "" ? values.jointWidth : "10";
    if (name === "name" && values.coefficient === "" && values.name !== "") {
      texts.name = inPageWords("--name must follow the --coefficient (-a) that it names");
      continue;
    }
    const refusal = verdict(probe).refusal;
    texts[name] = refusal !== "" && fieldOfRefusal(refusal) === name ? inPageWords(refusal) : "";
  }
  if (values.baseTemperature !== "" && values.jointWidth === "" && texts.baseTemperature === "")
    texts.baseTemperature = inPageWords("--base-temperature (-b) needs --joint-width (-w)");
  // The whole's refusal stands beside its field where no field alone gave one.
  const field = fieldOfRefusal(whole);
  if (Object.values(texts).every((text) => text === "") && field !== null) texts[field] = inPageWords(whole);
  for (const name of NAMES) showMessage(name, texts[name] ?? "");
  showStatus(Object.values(texts).every((text) => text === "") ? inPageWords(whole) : "");
}

// The installer's table: the rows' changing columns, the answer first; the
// conditions that every row repeats are in the report and the downloads.
const COLUMNS = [
  ["install_temperature_c", "施工時温度（℃）", "Installation temperature (°C)"],
  ["install_width_mm", "必要目地幅（mm）", "Width needed (mm)"],
  ["set_gap_mm", "設定目地幅（mm）", "Gap to set (mm)"],
  ["strain_percent", "変形率（%）", "Strain (%)"],
  ["state", "状態", "State"],
  ["opening_mm", "開き（mm）", "Opening (mm)"],
  ["closing_mm", "閉じ（mm）", "Closing (mm)"],
  ["material", "番号", "No."],
  ["name", "材質", "Material"],
  ["coefficient", "線膨張係数（/℃）", "Coefficient (per °C)"],
  ["movement_mm", "目地の動き δ（mm）", "Movement δ (mm)"],
  ["width_mm", "必要目地幅 W（mm）", "Joint width W (mm)"],
];

function showTable(csvText) {
  const [header, ...body] = parseCsv(csvText);
  const columns = COLUMNS.map(([field, ja, en]) => ({ at: header.indexOf(field), field, ja, en }))
    .filter(({ at }) => at >= 0);
  let html = "<table><thead><tr>";
  for (const { field, ja, en } of columns)
    html += `<th scope="col"${field === "name" ? ' class="text"' : ""}>${ja} <span lang="en">${en}</span></th>`;
  html += "</tr></thead><tbody>";
  for (const row of body) {
    html += "<tr>";
    for (const { at, field } of columns) html += `<td${field === "name" ? ' class="text"' : ""}>${escaped(row[at])}</td>`;
    html += "</tr>";
  }
  $("table").innerHTML = html + "</tbody></table>";
}

function showReport(cells) {
  $("report").innerHTML = linesOfCells(cells, []).map((line) => recordHtml(recordOf(line))).join("");
}

// The chart as the command line writes it, inline, or its refusal in the page's words.
function showChart(result) {
  const chart = $("chart");
  if (result.status !== 0) {
    chart.innerHTML = `<p class="message">${escaped(inPageWords(refusalOf(result.stderr)))}</p>`;
    return null;
  }
  const text = utf8.decode(result.stdout);
  chart.innerHTML = text.slice(text.indexOf("<svg"));
  const svg = chart.firstElementChild;
  svg.setAttribute("role", "img");
  svg.setAttribute("aria-label", "グラフ：施工時温度（℃）ごとの必要目地幅（mm）。" +
    "Chart of the joint width needed (mm) against the installation temperature (°C).");
  const width = Number.parseFloat(svg.getAttribute("width"));
  const fontSize = Number.parseFloat(svg.getAttribute("font-size"));
  if (width > 0 && fontSize > 0) chart.style.setProperty("--chart-min-width", `${Math.ceil((width * 11) / fontSize)}px`);
  return result.stdout;
}

// The answer in a sentence, from the report's own digits (the csv's where the report
// is refused): for the worked example 必要な目地幅は 32.4 mm / the joint needs 32.4 mm.
function answerOf(reportBytes, header, body, values) {
  const widths = [...shiftJis.decode(reportBytes).matchAll(/必要目地幅 W：\s*(\S+)/g)].map((match) => match[1]);
  const firsts = [];
  body.forEach((row, i) => {
    if (i === 0 || row[0] !== body[i - 1][0] || row[1] !== body[i - 1][1]) firsts.push(row);
  });
  const width = (row, i) => widths[i] ?? row[header.indexOf("width_mm")];
  const nameJa = (row) => (row[0] === "" && values.name === "" ? `係数 ${values.coefficient} の材料` : withoutLayoutSpaces(row[1]));
  const nameEn = (row) => (row[0] !== "" ? ENGLISH_NAMES[row[0]] : values.name === "" ? `a material of coefficient ${values.coefficient}` : row[1]);
  let sentence;
  if (firsts.length === 1) {
    sentence = `必要な目地幅は ${width(firsts[0], 0)} mm / the joint needs ${width(firsts[0], 0)} mm`;
  } else {
    sentence = `必要な目地幅は ${firsts.map((row, i) => `${nameJa(row)} ${width(row, i)} mm`).join("、")} / the joint needs ` +
      firsts.map((row, i) => `${width(row, i)} mm for ${nameEn(row)}`).join(", ");
  }
  const state = header.indexOf("state");
  if (state >= 0) {
    const over = body.filter((row) => row[state] === "over").length;
    const closed = body.filter((row) => row[state] === "closed").length;
    sentence += over + closed === 0
      ? `。図面の目地幅 ${values.jointWidth} mm はどの施工時温度でも許容変形率の内です / the drawing's ${values.jointWidth} mm ` +
        "stays within the sealant's capability at every installation temperature"
      : `。図面の目地幅 ${values.jointWidth} mm は ${over + closed} 行で許容を超えるか閉じます / the drawing's ` +
        `${values.jointWidth} mm is over capability or closed in ${over + closed} rows`;
  }
  return {
    sentence,
    formula: "計算式：δ = 低から高への伸び量、W = δ × 100 / min(X, Y) + E、施工時温度 Ti で W(Ti) = max(開き × 100 / X, 閉じ × 100 / Y) + E" +
      "（報告書の幅は 0.1 mm 単位に切り上げ） Formula: δ = the elongation from TLOW to THIGH, " +
      "W = δ × 100 / min(X, Y) + E, and at Ti W(Ti) = max(opening × 100 / X, closing × 100 / Y) + E " +
      "(the report rounds each width up to 0.1 mm)",
  };
}

const RESULT_BUTTONS = ["download-csv", "download-json", "download-svg", "print-report"];
const RESULT_SECTIONS = ["answer", "chart-section", "table-section", "report-section"];
const markStale = (stale) => markSectionsStale(RESULT_SECTIONS, stale);

function clearResults() {
  latest = null;
  markStale(false);
  for (const id of ["table", "report", "chart"]) $(id).replaceChildren();
  $("answer-sentence").textContent = "";
  $("answer-formula").textContent = "";
  for (const id of RESULT_BUTTONS) $(id).disabled = true;
}

function recalculate() {
  const values = formValues();
  const args = requestOf(values);
  keepInAddress(ADDRESS_NAMES, values);
  showStatus("");
  const { status, refusal, result: csv } = verdict(values);
  const rows = status === 0 ? parseCsv(utf8.decode(csv.stdout)).length - 1 : 0;
  if (status === 2 || rows > MOST_ROWS_IN_PAGE) {
    // While a field does not read, the last results stay, greyed.
    if (latest === null) clearResults();
    else {
      markStale(true);
      for (const id of RESULT_BUTTONS) $(id).disabled = true;
    }
    if (status === 2) showRefusals(values, refusal);
    else {
      for (const name of NAMES) showMessage(name, "");
      showMessage("install", `表が大きすぎてページには載せられません（${MOST_ROWS_IN_PAGE} 行まで）。` +
        `コマンドラインで計算してください。\nToo many rows for the page (at most ${MOST_ROWS_IN_PAGE}); ` +
        "the command line writes them.");
    }
    if (latest !== null)
      showStatus([$("status").textContent, "灰色の結果は前の入力のものです。欄が読めると新しくなります。" +
        "The results in grey are the last ones; they follow again once the fields read."].filter((t) => t !== "").join("\n"));
    return;
  }
  if (status !== 0) {
    // A math failure: the program's reason beside the fields of the arithmetic.
    clearResults();
    const reason = csv.stderr.replaceAll("\r", "").trim();
    for (const name of NAMES)
      showMessage(name, ["baseLength", "designRange", "coefficient"].includes(name) && (name !== "coefficient" || values.coefficient !== "")
        ? `計算できません。Cannot calculate:\n${reason}` : "");
    showStatus("計算できません。理由は印の付いた欄に。Cannot calculate: the reason stands beside the fields marked.");
    return;
  }
  for (const name of NAMES) showMessage(name, "");
  markStale(false);
  const csvText = utf8.decode(csv.stdout);
  const report = run([...args, "-f", "report"]);
  if (report.status === 0) showReport(report.cells);
  else {
    $("report").replaceChildren();
    showMessage("name", inPageWords(refusalOf(report.stderr)));
    showStatus("報告書は書けません。理由は名前の欄に。The report cannot be written: the reason stands beside the name.");
  }
  const [header, ...body] = parseCsv(csvText);
  const answer = answerOf(report.status === 0 ? report.stdout : new Uint8Array(), header, body, values);
  $("answer-sentence").textContent = answer.sentence;
  $("answer-formula").textContent = answer.formula;
  showTable(csvText);
  const svg = showChart(run([...args, "-f", "svg"]));
  latest = { args, values, csv: csv.stdout, svg };
  $("download-csv").disabled = false;
  $("download-json").disabled = false;
  $("download-svg").disabled = svg === null;
  $("print-report").disabled = report.status !== 0;
}

// The inputs in the address's fragment, each under the command line's short name.
const ADDRESS_NAMES = { materials: "m", coefficient: "a", name: "name", baseLength: "l", designRange: "r",
                        capability: "x", tolerance: "e", install: "i", jointWidth: "w", baseTemperature: "b" };
function showValuesOf(address) {
  const given = valuesOfAddress(ADDRESS_NAMES, address);
  for (const [key, value] of Object.entries(given)) {
    if (key === "materials") chooseMaterials(value);
    else $(FIELDS[key].id).value = value;
  }
  return Object.keys(given).length > 0;
}

const downloadName = (values, extension) => fileNameOf("thermexp-joint",
  Object.entries(ADDRESS_NAMES).map(([key, short]) => [short === "name" ? "n" : short, values[key]]), extension);

// The print sheet's inputs, built as printing starts and dropped after it: each
// field's label, its value and its refusal.
function buildPrintInputs() {
  dropPrintInputs();
  const row = (label, value, message) => `<tr><th scope="row">${label}</th><td>${escaped(value)}` +
    (message === "" ? "" : `<p class="message">${escaped(message)}</p>`) + "</td></tr>";
  const chosen = [...document.querySelectorAll("#material-choices input:checked")]
    .map((box) => box.parentElement.firstChild.nextSibling.textContent);
  let rows = row($("materials").querySelector("legend").innerHTML, chosen.join("\n"), $("materials-message").textContent);
  for (const field of Object.values(FIELDS))
    rows += row(document.querySelector(`label[for="${field.id}"]`).innerHTML, $(field.id).value,
                $(`${field.id}-message`).textContent);
  const inputs = document.createElement("section");
  inputs.id = "print-inputs";
  inputs.innerHTML = `<h2>入力 <span lang="en" class="english">The request</span></h2><table><tbody>${rows}</tbody></table>`;
  $("answer").before(inputs);
}

function dropPrintInputs() {
  $("print-inputs")?.remove();
}

async function start() {
  const response = await fetch("thermexp.wasm");
  program = new Program(await WebAssembly.compile(await response.arrayBuffer()));
  const [, ...materials] = parseCsv(utf8.decode(run(["--materials", "-f", "csv"]).stdout));
  showMaterialChoices($("material-choices"), materials, "material");
  // The worked example: material 11 as the program uses it, unless the address says otherwise.
  for (const box of document.querySelectorAll("#material-choices input")) box.checked = box.value === "11";
  showValuesOf(location.hash !== "" ? location.hash : location.search);
  recalculate();
  document.documentElement.dataset.ready = "true";
  $("request").addEventListener("input", recalculate);
  $("request").addEventListener("submit", (event) => event.preventDefault());
  $("download-csv").addEventListener("click", () => download(latest.csv, downloadName(latest.values, "csv"), "text/csv"));
  $("download-json").addEventListener("click", () =>
    download(run([...latest.args, "-f", "json"]).stdout, downloadName(latest.values, "json"), "application/json"));
  $("download-svg").addEventListener("click", () => download(latest.svg, downloadName(latest.values, "svg"), "image/svg+xml"));
  $("print-report").addEventListener("click", () => window.print());
  window.addEventListener("beforeprint", buildPrintInputs);
  window.addEventListener("afterprint", dropPrintInputs);
  $("copy-link").addEventListener("click", () => copyLink($("copy-status")));
  window.addEventListener("hashchange", () => {
    if (showValuesOf(location.hash)) recalculate();
  });
  window.thermexpJoint = { run: (args) => run(args) };
}

start().catch((fault) => {
  $("status").textContent = `ページを始められませんでした。The page could not start: ${fault}`;
});
