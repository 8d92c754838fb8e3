// The Key records screen: who got which keys, with their stamp numbers, the ID check of a restricted
// system, the list of batches, the totals by symbol and the export. The first batch locks the
// system's bittings.

ui.rec = { typedNos: false };

const OTHER_HOLDER = "__other";
const SYMBOL_CHOICES = 3000;

// The signature card that counts for a system: its location's card when it shares one.
function cardOf(s) {
  const card = s.sigCard || {};
  const from = card.sharedFrom && sysById(card.sharedFrom);
  return from && from.sigCard ? from.sigCard : card;
}
const restrictedSys = (s) => cardOf(s).notRequired !== true;

function givenToHTML(id, names, value, more) {
  const known = ["", "Shipped", "Already picked up"].concat(names);
  const v = known.includes(value) ? value : value ? OTHER_HOLDER : "";
  const opt = (val, label, title) => '<option value="' + attr(val) + '"' + (val === v ? " selected" : "") + (title ? ' title="' + attr(title) + '"' : "") + ">" + esc(label) + "</option>";
  let h = '<select class="givenTo" ' + id + (more || "") + ">" + opt("", "Not picked up yet");
  if (names.length) h += '<optgroup label="Authorized on the signature card">' + names.map((n) => opt(n, n)).join("") + "</optgroup>";
  h += opt("Shipped", "\u{1F69A} Shipped") + opt("Already picked up", "\u2714 Already picked up", "Keys cut before these records were kept - set the Date to the day they were cut") +
    (v === OTHER_HOLDER && value ? opt(OTHER_HOLDER, value) : opt(OTHER_HOLDER, "Other - type a name\u2026")) + "</select>";
  return h;
}

function recordsHeadHTML(s) {
  const card = cardOf(s);
  const names = authorizedNames(card);
  let h = '<h2 id="recHead">' + esc(locationOf(s)) + " \u2014 key records</h2><p>" +
    (s.regNo ? "Registration # " + esc(s.regNo) + " \u00b7 " : '<span class="pill bad">No registration # \u2014 add it on the Systems tab</span> ') +
    "A record of every batch of keys cut for this customer. Stamp each key with its registration # and symbol.</p>" +
    '<p class="printonly">Authorized to request duplicates: ' + (names.length ? esc(names.join(", ")) : "______________________________") + "</p>";
  let line;
  if (card.front) line = "<b>Signature card on file.</b>";
  else if (card.notRequired === true) line = "<b>No signature card required</b> - not a restricted system.";
  else line = '<b>No signature card on file</b> - add one on the <a href="#" data-open-tab="sigcards">Signature cards</a> tab.';
  if (names.length) line += " Authorized to request duplicates: " + esc(names.join(", "));
  else if (card.notRequired !== true) line += " No authorized names listed.";
  if (card.front) line += ' <a href="#" data-open-tab="sigcards">View card</a>';
  return h + '<p class="noprint" id="sigLine">' + line + "</p>";
}

function recordFormHTML(s, keys) {
  const off = canSys() ? "" : " disabled";
  const names = authorizedNames(cardOf(s));
  return '<div class="card noprint" id="recForm"><h3>Record keys cut</h3><div class="row">' +
    '<label class="field">Key symbol <input id="recSym" list="recSyms" size="8"' + off + "></label>" +
    '<datalist id="recSyms">' + keys.slice(0, SYMBOL_CHOICES).map((k) => '<option value="' + attr(shownSym(s, k.symbol)) + '">').join("") + "</datalist>" +
    '<label class="field">Quantity <input id="recQty" type="number" min="1" value="1" size="4"' + off + "></label>" +
    '<label class="field">Key #\'s <input id="recNos" placeholder="e.g. 1-5" size="10"' + off + "></label>" +
    '<label class="field">Given to ' + givenToHTML('id="recTo"', names, "", off) + "</label>" +
    '<input id="recOther" placeholder="Type the name" title="Used for this one time - not saved to the signature card or any list" hidden' + off + ">" +
    '<label class="field">Dept / title <input id="recDept" size="12"' + off + "></label>" +
    '<label class="field">Date cut <input id="recDate" type="date" value="' + attr(today()) + '" max="' + attr(today()) + '"' + off + "></label>" +
    '<label class="field">Notes <input id="recNotes" size="20"' + off + "></label>" +
    '<button type="button" class="btn primary" id="recAdd"' + off + ">Add</button></div><p class=\"msg bad\" id=\"recMsg\" hidden></p></div>";
}

function recordRowsHTML(s, map) {
  const names = authorizedNames(cardOf(s));
  const off = canSys() ? "" : " disabled";
  const site = siteNamer(s, data.systems);
  return sortRecords(s.issues, (x) => shownSym(s, x)).map((r) => {
    const own = shownSym(s, r.symbol);
    return '<tr data-rec="' + attr(r.id) + '">' + (site ? "<td>" + esc(site(r.site)) + "</td>" : "") + "<td>" + esc(s.regNo || "") + "</td><td><b>" + esc(own) + "</b>" + (own !== r.symbol ? " (" + esc(r.symbol) + ")" : "") +
      (map.has(r.symbol) ? "" : ' <span class="pill bad" title="Not a key of this system">?</span>') + "</td><td>" + esc(Math.max(1, Number(r.qty) || 1)) +
      "</td><td>" + esc(r.keyNos || "") + "</td><td>" + givenToHTML('data-holder="' + attr(r.id) + '" aria-label="Given to"', names, r.holder || "", off) +
      (r.idChecked ? ' <span class="pill ok">\u2713 ID ' + esc(r.idChecked) + "</span>" : "") + "</td><td>" + esc(r.dept || "") + "</td><td>" + esc(r.issued || "") +
      "</td><td>" + esc(r.notes || "") + '</td><td><button type="button" class="btn small" data-recdel="' + attr(r.id) + '"' + off + ">\u2715</button></td></tr>";
  }).join("");
}

function bySymbolHTML(s, keys, map) {
  const issues = s.issues || [];
  if (!issues.length) return '<div class="card" id="recBySym"><h3>Keys cut by symbol</h3><p class="note">No keys recorded yet.</p></div>';
  const qty = new Map();
  for (const r of issues) qty.set(r.symbol, (qty.get(r.symbol) || 0) + Math.max(1, Number(r.qty) || 1));
  const place = new Map(keys.map((k, i) => [k.symbol, i]));
  const syms = Array.from(qty.keys()).sort((a, b) => (place.has(a) ? place.get(a) : Infinity) - (place.has(b) ? place.get(b) : Infinity) ||
    shownSym(s, a).localeCompare(shownSym(s, b), "en", { numeric: true }));
  let total = 0;
  const rows = syms.map((x) => {
    total += qty.get(x);
    const k = map.get(x);
    return "<tr><td><b>" + esc(shownSym(s, x)) + "</b></td><td>" + esc(k ? keyLabel(s, k) : "") + "</td><td>" + esc(qty.get(x)) + "</td></tr>";
  }).join("");
  return '<div class="card" id="recBySym"><h3>Keys cut by symbol</h3><table class="list"><tbody>' + rows + "<tr><td><b>Total</b></td><td></td><td><b>" + total +
    "</b></td></tr></tbody></table></div>";
}

function recordsHTML(s) {
  const { keys, map } = openKeys(s);
  return recordsHeadHTML(s) + recordFormHTML(s, keys) + '<div class="card" id="recList"><h3>Keys cut</h3><div class="row noprint">' +
    '<button type="button" class="btn" id="recCsv">Export CSV</button><button type="button" class="btn" id="recPrint">Print</button></div>' +
    '<table class="list"><thead><tr>' + (siteNamer(s, data.systems) ? "<th>Site</th>" : "") + "<th>Reg #</th><th>Key</th><th>Quantity</th><th>Key #'s</th><th>Given to</th><th>Dept</th><th>Date cut</th><th>Notes</th><th></th></tr></thead><tbody>" +
    recordRowsHTML(s, map) + "</tbody></table></div>" + bySymbolHTML(s, keys, map);
}

// The ID check for keys given to `name`: false when the user stopped.
function idChecked(s, name) {
  const q = idQuestion(restrictedSys(s), authorizedNames(cardOf(s)), name);
  return q ? (confirm(q) ? "checked" : false) : "none";
}

function bindRecords(main, s) {
  const box = (id) => $("#" + id, main);
  const msg = (text) => {
    box("recMsg").textContent = text;
    box("recMsg").hidden = !text;
  };
  ui.rec.typedNos = false;
  const suggest = () => {
    if (ui.rec.typedNos || !box("recSym")) return;
    const sym = box("recSym").value.trim();
    box("recNos").value = sym ? stampSuggest(s.issues, stdSym(s, sym), Math.floor(Number(box("recQty").value) || 1)) : "";
  };
  box("recSym")?.addEventListener("input", suggest);
  box("recQty")?.addEventListener("input", suggest);
  box("recNos")?.addEventListener("input", () => (ui.rec.typedNos = true));
  box("recTo")?.addEventListener("change", () => {
    box("recOther").hidden = box("recTo").value !== OTHER_HOLDER;
    if (!box("recOther").hidden) box("recOther").focus();
  });
  box("recAdd")?.addEventListener("click", () => {
    const other = box("recTo").value === OTHER_HOLDER;
    const holder = other ? box("recOther").value.trim() : box("recTo").value;
    if (other && !holder) return msg("Type the name of who received the keys (or pick Not picked up yet).");
    const sym = box("recSym").value.trim();
    if (!sym) return msg("Enter the key symbol.");
    const qty = Math.floor(Number(box("recQty").value));
    if (!(qty >= 1)) return msg("Quantity must be 1 or more.");
    const check = idChecked(s, holder);
    if (!check) return;
    const day = box("recDate").value && box("recDate").value <= today() ? box("recDate").value : today();
    const r = { id: uid(), symbol: stdSym(s, sym), qty, keyNos: box("recNos").value.trim(), holder };
    if (check === "checked") r.idChecked = today();
    Object.assign(r, { dept: box("recDept").value.trim(), issued: day, notes: box("recNotes").value.trim() });
    s.issues = (s.issues || []).concat([r]);
    s.locked = true;
    touch(s);
    render();
  });
  $$("[data-holder]", main).forEach((sel) => sel.addEventListener("change", () => {
    const r = (s.issues || []).find((x) => x.id === sel.dataset.holder);
    if (!r) return;
    let name = sel.value;
    if (name === OTHER_HOLDER) {
      name = (prompt("Type the name") || "").trim();
      if (!name) return render();
    }
    const check = idChecked(s, name);
    if (!check) return render();
    r.holder = name;
    if (check === "checked") r.idChecked = today();
    else delete r.idChecked;
    touch(s);
    render();
  }));
  $$("[data-recdel]", main).forEach((b) => b.addEventListener("click", () => {
    if (!confirm("Delete this record?")) return;
    s.issues = (s.issues || []).filter((x) => x.id !== b.dataset.recdel);
    touch(s);
    render();
  }));
  box("recCsv")?.addEventListener("click", () => downloadCSV(fileSafe(locationOf(s)) + "_key_records.csv", recordsCSV(s, siteNamer(s, data.systems))));
  box("recPrint")?.addEventListener("click", () => printWith("Key records", keyingHeadLines(s)));
}

keyInfoScreen("records", recordsHTML, bindRecords);
