// The sales people picker of calls, quotes and invoices, in the office and the key shop: one
// drop-down per picked name. A name on the document but not on the list is offered too; a name
// picked in another row is not offered again; a list of one empty row is stored as none.

// Names trimmed, empty ones and later doubles (letter case aside) dropped.
function salesClean(list) {
  const seen = new Set();
  const out = [];
  for (const n of Array.isArray(list) ? list : []) {
    const t = typeof n === "string" ? n.trim() : typeof n === "number" ? String(n) : "";
    if (!t || seen.has(t.toLowerCase())) continue;
    seen.add(t.toLowerCase());
    out.push(t);
  }
  return out;
}

// One picker row per picked name: the names it offers and the row's empty choice.
function salesRows(picked, list) {
  const rows = picked.length ? picked.slice() : [""];
  const all = salesClean(list.concat(rows));
  return rows.map((name, i) => {
    const others = new Set(rows.filter((n, j) => j !== i && n).map((n) => n.toLowerCase()));
    return {
      name, choices: all.filter((n) => !others.has(n.toLowerCase())),
      none: i ? "\u2014 Pick a sales person \u2014" : list.length ? "\u2014 None \u2014" : "\u2014 None (list them in Zuriredu > Settings) \u2014",
    };
  });
}

// Whether "+" follows the last row: every row filled and a name left to pick.
function salesCanAdd(picked, list) {
  const rows = picked.length ? picked : [""];
  const used = new Set(rows.map((n) => n.toLowerCase()));
  return rows.every((n) => n) && salesClean(list).some((n) => !used.has(n.toLowerCase()));
}

// The picker as elements (the kit's el). picked is the document's list, changed in place;
// changed() after every change, redraw() to draw the picker again (rows come and go).
function salesPickerEl(id, picked, list, hooks) {
  const rows = salesRows(picked, list);
  const label = el("span", { id: id + "Label" }, rows.length > 1 ? "Sales people" : "Sales person");
  const done = () => {
    hooks.changed();
    hooks.redraw();
  };
  const box = el("div", { class: "sales", id }, label);
  rows.forEach((r, i) => {
    const sel = el("select", { "aria-labelledby": id + "Label", disabled: !!hooks.locked, dataset: { sales: String(i) },
      onchange: () => {
        while (picked.length <= i) picked.push("");
        picked[i] = sel.value;
        done();
      } }, el("option", { value: "" }, r.none), r.choices.map((n) => el("option", { value: n, selected: n === r.name }, n)));
    const off = rows.length > 1 && !hooks.locked
      ? el("button", { type: "button", title: "Take this sales person off", "aria-label": "Take this sales person off",
        onclick: () => {
          picked.splice(i, 1);
          done();
        } }, "\u2715")
      : null;
    box.append(el("div", "row", sel, off ? " " : null, off));
  });
  if (!hooks.locked && salesCanAdd(picked, list)) {
    box.append(el("button", { type: "button", id: id + "Add", title: "Add another sales person", "aria-label": "Add another sales person",
      onclick: () => {
        picked.push("");
        hooks.changed();
        hooks.redraw();
      } }, "+"));
  }
  return box;
}

if (typeof module !== "undefined") module.exports = { salesClean, salesRows, salesCanAdd, salesPickerEl };
