// What the form and the joint's page share: the command line's messages and csv,
// the report's records, the catalogue's choices and the downloads.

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

const escapes = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;" };
const escaped = (text) => text.replace(/[&<>"]/g, (c) => escapes[c]);

// The report, a record to a line. ASCII runs are text, which a monospaced face sets
// one cell to a character; every other character (full-width, or a half-width
// katakana that may come from another face) is a box of its own cells. cells holds,
// for each character, its width ('1' or '2') and the character, every one of them
// in the Basic Multilingual Plane, so a line ends at "1\n" (no character's width
// is a line end). A record's shape is its boxes and where its runs stand; its runs
// are the texts between them, the line end in the last.
// The lines of cells; a line that is the same as the shown record's at its place is
// that record's own text.
function linesOfCells(cells, shownRecords) {
  const lines = [];
  for (let at = 0; at < cells.length;) {
    const before = shownRecords[lines.length];
    if (before !== undefined && cells.startsWith(before.cells, at) &&
        (before.cells.endsWith("1\n") || at + before.cells.length === cells.length)) {
      lines.push(before.cells);
      at += before.cells.length;
      continue;
    }
    const end = cells.indexOf("1\n", at);
    const next = end < 0 ? cells.length : end + 2;
    lines.push(cells.slice(at, next));
    at = next;
  }
  return lines;
}

function recordOf(cells) {
  let shape = "";
  const runs = [];
  let run = null;
  for (let i = 1; i < cells.length; i += 2) {
    const code = cells.charCodeAt(i);
    if (code === 0x0d) continue;
    if (code < 0x80) {
      if (run === null) {
        run = "";
        shape += "\u0000";
      }
      run += cells[i];
      continue;
    }
    if (run !== null) runs.push(run);
    run = null;
    shape += cells[i - 1] + cells[i];
  }
  if (run !== null) runs.push(run);
  return { cells, shape, runs, element: null, texts: null };
}

function recordHtml({ shape, runs }) {
  let html = '<span class="record">';
  let run = 0;
  for (let i = 0; i < shape.length; ++i) {
    if (shape[i] === "\u0000") html += escaped(runs[run++]);
    else {
      html += shape[i] === "2" ? '<span class="full">' : '<span class="half">';
      html += shape[++i] + "</span>";
    }
  }
  return html + "</span>";
}

// Two full-width characters that the report's layout set apart come together again.
const withoutLayoutSpaces = (name) => name.replace(/([^\x00-\x7f\uff61-\uff9f]) +(?=[^\x00-\x7f\uff61-\uff9f])/g, "$1");

function download(bytes, name, type) {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([bytes], { type }));
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 0);
}

// The catalogue's materials in English, by number, beside the program's Japanese.
const ENGLISH_NAMES = ["", "steel sheet (SPCC)", "stainless steel (SUS304)", "stainless steel (SUS316)",
  "stainless steel (SUS410)", "stainless steel (SUS430)", "KORVEX", "aluminium (A5052P)", "copper sheet (C1220P)",
  "titanium", "BELTHERM coat panel (BT-Q)", "BELTHERM coat panel (BT-QN)"];

// The catalogue's choices, a box and a label for each row of the program's listing
// (--materials -f csv): its Japanese name and English beside it, and its coefficient.
// Material 1 is chosen.
function showMaterialChoices(choices, rows, idPrefix) {
  for (const [number, name, coefficientValue, coefficientText] of rows) {
    const box = document.createElement("input");
    box.type = "checkbox";
    box.id = `${idPrefix}-${number}`;
    box.value = number;
    box.checked = number === "1";
    const label = document.createElement("label");
    const english = document.createElement("span");
    english.lang = "en";
    english.className = "english";
    english.textContent = ENGLISH_NAMES[number] ?? "";
    const coefficient = document.createElement("span");
    coefficient.className = "coefficient";
    coefficient.textContent = `${coefficientText} /℃`;
    // A catalogue row that shows a range is calculated with its upper end.
    if (coefficientText.includes("to")) {
      coefficient.textContent += `（上限の ${coefficientValue} で計算）`;
      english.textContent += `, calculated with the upper end, ${coefficientValue}`;
    }
    label.append(box, `${number}. ${name} `, english, coefficient);
    choices.append(label);
  }
}

// The command line's refusals of a material and of a range, in the page's words,
// Japanese and then English: a pattern of its message and the words it becomes.
const MATERIAL_WORDS = [
  [/^missing option --material \(-m\) or --coefficient \(-a\)$/, () =>
    ["材質を一つ以上選ぶか、自分の材料の係数を入れてください。",
     "Choose at least one material, or give the coefficient of a material of your own."]],
  [/^invalid coefficient '(.*)'$/s, (text) =>
    [`係数「${text}」は使えません（0 以上の数値、例：23.1e-6、0.0000231。単精度で 0 にならない大きさ）。`,
     `The coefficient '${text}' cannot be used: a number of 0 or more (such as 23.1e-6 or 0.0000231), ` +
     "within single precision and not so small that it becomes 0."]],
  [/^invalid name '(.*)' \(1 to 30 columns of UTF-8 text, no control characters\)$/s, (text) =>
    [`名前「${text}」は使えません（30 桁まで、全角文字は 2 桁、制御文字なし）。`,
     `The name '${text}' cannot be used: at most 30 columns, a full-width character taking two, ` +
     "and no control characters."]],
  [/^--name must follow the --coefficient \(-a\) that it names$/, () =>
    ["名前は自分の材料のものです。その係数も入れてください。",
     "The name is for a material of your own: give its coefficient too."]],
  [/^the name '(.*)' has a character that the report cannot write in Shift-JIS /s, (text) =>
    [`名前「${text}」にはシフト JIS で書けない文字があり、報告書には載せられません（表とグラフには載ります）。`,
     `The name '${text}' has a character that the report cannot write in Shift-JIS; the table and the chart show it.`]],
  [/^the default name '(.*)' is too long for the report /s, (text) =>
    [`既定の名前「${text}」は報告書には長すぎます（シフト JIS で 31 バイトまで）。名前を入れてください。`,
     `The default name '${text}' is too long for the report (at most 31 bytes in Shift-JIS): give a name.`]],
  [/^the name '(.*)' is too long for the report /s, (text) =>
    [`名前「${text}」は報告書には長すぎます（シフト JIS で 31 バイトまで）。`,
     `The name '${text}' is too long for the report (at most 31 bytes in Shift-JIS).`]],
];
const RANGE_WORDS = [
  [/^invalid range '(.*)' \(FROM:TO:STEP with STEP > 0 and FROM <= TO\)$/s, (text) =>
    [`範囲「${text}」は 始め:終わり:刻み で、刻みは 0 より大きく、始めは終わり以下にしてください。`,
     `The range '${text}' must be FROM:TO:STEP, with STEP above 0 and FROM no more than TO.`]],
  [/^invalid range '(.*)' \(a value beyond single precision\)$/s, (text) =>
    [`範囲「${text}」に単精度の範囲（±3.4e38）を超える値があります。`,
     `The range '${text}' has a value beyond single precision (±3.4e38).`]],
  [/^invalid range '(.*)' \(a value would need more than (\d+) bytes\)$/s, (text, bytes) =>
    [`範囲「${text}」には ${bytes} バイトを超える長さの値が出てきます。`,
     `A value of the range '${text}' would need more than ${bytes} bytes.`]],
];

const CHART_WORDS = [
  [/^the chart would have more than (\d+) points per material$/, (points) =>
    [`グラフには材質ごとに ${points} 点までしか描けません。表と報告書は下にあります。`,
     `The chart would have more than ${points} points for each material; the table and the report are below.`]],
];

// A refusal in the words of the first pattern that fits it, Japanese and then
// English; one that none fits is shown as the command line words it.
function inWords(patterns, refusal) {
  for (const [pattern, words] of patterns) {
    const parts = pattern.exec(refusal);
    if (parts !== null) return words(...parts.slice(1)).join("\n");
  }
  return refusal;
}

// A page's inputs in the address's fragment, each value under its short name
// (names: key -> short name), so that a reload, a bookmark or a shared link shows
// the same request.
const addressOf = (names, values) => "#" + Object.entries(names).map(([key, short]) =>
  `${short}=${encodeURIComponent(values[key]).replace(/%3A/gi, ":").replace(/%2C/gi, ",").replace(/%2F/gi, "/")}`)
  .join("&");

function keepInAddress(names, values) {
  const address = addressOf(names, values);
  if (location.hash !== address || location.search !== "") history.replaceState(null, "", location.pathname + address);
}

// The values that an address's fragment or query gives, by key; a name it lacks is
// left out.
function valuesOfAddress(names, address) {
  const given = new URLSearchParams(address.replace(/^[#?]/, ""));
  const values = {};
  for (const [key, short] of Object.entries(names)) if (given.get(short) !== null) values[key] = given.get(short);
  return values;
}

// Checks the catalogue's boxes of the materials a comma-separated list names.
function chooseMaterials(list) {
  const chosen = list.split(",");
  for (const box of document.querySelectorAll("#material-choices input")) box.checked = chosen.includes(box.value);
}

async function copyLink(said) {
  try {
    await navigator.clipboard.writeText(location.href);
    said.textContent = "リンクをコピーしました。Link copied.";
  } catch {
    said.textContent = `コピーできませんでした。アドレスをコピーしてください：${location.href} ` +
      "The link could not be copied: copy the address.";
  }
}

// A download's name says its request, in characters that every file system takes:
// thermexp-m1-b20-l10000-t0_100_10.csv. parts: [short name, value] pairs.
function fileNameOf(prefix, parts, extension) {
  const request = parts.filter(([, value]) => value !== "")
    .map(([short, value]) => short + value.replaceAll(",", "+").replace(/[^\p{L}\p{N}.+-]+/gu, "_")).join("-");
  return `${prefix}-${[...request].slice(0, 100).join("")}.${extension}`;
}

// The results' sections greyed (the last results, kept while a field does not
// read) or not.
function markSectionsStale(ids, stale) {
  for (const id of ids) {
    const section = document.getElementById(id);
    if (stale) section.dataset.stale = "true";
    else delete section.dataset.stale;
  }
}

export { markSectionsStale, CHART_WORDS, inWords, keepInAddress, valuesOfAddress, chooseMaterials, copyLink, fileNameOf,
         MATERIAL_WORDS, RANGE_WORDS, refusalOf, parseCsv, escaped, linesOfCells, recordOf, recordHtml, withoutLayoutSpaces, download, ENGLISH_NAMES, showMaterialChoices };
