// CSV text for the desk apps' exports, one writer for both (the office and the key shop app.js
// include this file before their own parts). Cells are quoted by CSV rules; rows end with CR LF.

// A cell written as it is (only quoted by CSV rules): the program's own formula cells.
function csvRaw(text) {
  return { csvRaw: String(text) };
}

// A bitting or number a spreadsheet would turn into a date or strip of leading zeros, kept as
// text: ="…".
function csvText(text) {
  return csvRaw('="' + String(text).replace(/"/g, "") + '"');
}

// Rows to CSV text. Numbers stay numbers; typed or stored text that a spreadsheet would run as a
// formula (=, +, -, @ first) gets a "'" in front. quoteAll quotes every cell, not only those that
// need it.
function csv(rows, quoteAll) {
  const cell = (v) => {
    let s;
    if (v === null || v === undefined) s = "";
    else if (typeof v === "number") s = Number.isFinite(v) ? String(v) : "";
    else if (typeof v === "boolean") s = v ? "true" : "false";
    else if (typeof v === "object" && typeof v.csvRaw === "string") s = v.csvRaw;
    else {
      s = String(v);
      if (/^[=+\-@]/.test(s)) s = "'" + s;
    }
    return quoteAll || /[",\r\n]/.test(s) ? '"' + s.replace(/"/g, '""') + '"' : s;
  };
  return rows.map((r) => r.map(cell).join(",")).join("\r\n");
}

if (typeof module !== "undefined") module.exports = { csv, csvRaw, csvText };
