// What a quote (or an invoice) costs the shop and earns, line by line, per section and for the
// whole job, from the price list and costs.json as they are now; the quote list's figures and the
// two spreadsheets. Pure, so that node tests it; the office's quote analysis screens and operating
// cost model and the phone's cost screens call it.

const QA_SECTIONS = [["part", "Parts", "\u{1F529}"], ["key", "Keys", "\u{1F511}"], ["labor", "Labor", "\u{1F6E0}"], ["service", "Service call", "\u{1F690}"]];
const QA_LISTS = { part: "parts", key: "keyTypes", labor: "labor", service: "service" };
const QA_STATUS = { draft: "Draft", sent: "Sent to customer", accepted: "Accepted", declined: "Declined", cancel: "Cancelled" };
const QA_FILTERS = [["open", "Open"], ["accepted", "Accepted"], ["declined", "Declined"], ["cancel", "Cancelled"], ["all", "All"]];

function qaDeps() {
  if (typeof priceIn === "function") return { priceIn, pcRound, money, lineCents, csv, csvRaw };
  const r = require("./pricenum.js");
  const c = require("./csv.js");
  const m = require("./money.js");
  return { priceIn: r.priceIn, pcRound: r.pcRound, money: m.money, lineCents: m.lineCents, csv: c.csv, csvRaw: c.csvRaw };
}

const qaStr = (v) => (typeof v === "string" ? v : typeof v === "number" ? String(v) : "");
const qaKey = (v) => qaStr(v).trim().toLowerCase();
const qaKnown = (v) => typeof v === "number" && Number.isFinite(v);

// The price-list item of a line: a part by its part number first, else the item of the line's
// category with the line's text as name.
function ctFind(doc, line) {
  const list = (cat) => (doc && Array.isArray(doc[QA_LISTS[cat]]) ? doc[QA_LISTS[cat]].filter((x) => x && typeof x === "object") : []);
  const cat = qaStr(line && line.cat);
  if (!QA_LISTS[cat]) return null;
  const no = qaKey(line.no);
  if (cat === "part" && no) {
    const byNo = list("part").find((p) => qaKey(p.no) === no);
    if (byNo) return byNo;
  }
  const text = qaKey(line.text);
  return list(cat).find((it) => qaKey(it.name) === text) || null;
}

// An item's own figure in costs.json (cents for parts and keys, a percentage for the others).
function ctOwn(costs, cat, item) {
  const m = costs && costs[cat] && typeof costs[cat] === "object" ? costs[cat] : null;
  const v = m && item && item.id ? m[item.id] : undefined;
  return qaKnown(v) ? v : null;
}

// A category's default percentage ("laborDefault", "serviceDefault"), null when not set.
function ctDef(costs, cat) {
  const v = costs ? costs[cat + "Default"] : undefined;
  return qaKnown(v) ? v : null;
}

// A percentage as shown: two decimals at most.
function qaPct(p) {
  return String(Math.round(p * 100) / 100) + "%";
}

// One line's cost: sale, our cost of one and in all, profit (cents or null) and how it's figured.
function lineCost(line, doc, costs) {
  const { priceIn: pIn, pcRound, money: m, lineCents: times } = qaDeps();
  const l = line && typeof line === "object" ? line : {};
  const qn = typeof l.qty === "number" ? l.qty : Number(qaStr(l.qty).trim());
  const qty = Number.isFinite(qn) ? qn : 0;
  let price = 0;
  if (qaKnown(l.price)) price = l.price;
  else {
    const p = pIn(l.price);
    price = typeof p === "number" && !Number.isNaN(p) ? p : 0;
  }
  const cat = qaStr(l.cat);
  const r = { cat, text: qaStr(l.text), no: qaStr(l.no).trim(), qty, price, sale: times(qty, price), ours1: null, ours: null, profit: null, basis: "" };
  const item = ctFind(doc, l);
  if (cat === "part" || cat === "key") {
    const c = ctOwn(costs, cat, item);
    if (c !== null) {
      r.ours1 = c;
      r.ours = times(qty, c);
      r.basis = "Our cost " + m(c) + " each";
    } else r.basis = item ? "No cost set" : "Not on the price list - no cost";
  } else {
    const own = ctOwn(costs, cat, item);
    const p = own !== null ? own : ctDef(costs, cat);
    if (p !== null) {
      r.profit = pcRound((r.sale * p) / 100);
      r.ours = r.sale - r.profit;
      r.basis = qaPct(p) + " profit / overhead" + (own === null ? " (default)" : "");
    } else r.basis = "No profit / overhead % set";
  }
  if (r.ours !== null && r.profit === null) r.profit = r.sale - r.ours;
  if (r.ours !== null && r.ours1 === null && qty !== 0) r.ours1 = pcRound(r.ours / qty);
  return r;
}

function qaTotals(rows) {
  const t = { n: rows.length, sale: 0, saleWithCost: 0, cost: 0, profit: 0, missing: 0, saleNoCost: 0 };
  for (const r of rows) {
    t.sale += r.sale;
    if (r.ours === null) t.missing++;
    else {
      t.saleWithCost += r.sale;
      t.cost += r.ours;
    }
  }
  t.profit = t.saleWithCost - t.cost;
  t.saleNoCost = t.sale - t.saleWithCost;
  return t;
}

// The analysis of a document's lines: rows (blank text with no sale left out), the whole job's
// totals and the sections that have rows, in the section order.
function quoteAnalysis(lines, doc, costs) {
  const rows = (Array.isArray(lines) ? lines : []).map((l) => lineCost(l, doc, costs)).filter((r) => r.text.trim() || r.sale !== 0);
  const sections = [];
  for (const [key, title, icon] of QA_SECTIONS) {
    const mine = rows.filter((r) => r.cat === key);
    if (mine.length) sections.push({ key, title, icon, totals: qaTotals(mine) });
  }
  return { rows, totals: qaTotals(rows), sections };
}

// Profit over sale as "12.3%", or "" when it can't be figured.
function qaMargin(profit, sale) {
  return profit === null || profit === undefined || !sale ? "" : ((profit / sale) * 100).toFixed(1) + "%";
}

// A set's margin: its profit over its sale with a cost; "" when no line has a cost.
function qaSetMargin(t) {
  return t.missing === t.n ? "" : qaMargin(t.profit, t.saleWithCost);
}

const qaSectionTitle = (cat) => (QA_SECTIONS.find((s) => s[0] === cat) || [cat, cat])[1];

// A quantity shown whole when whole, else with up to two decimals.
function qaQty(q) {
  return String(Math.round(q * 100) / 100);
}

function qaStatusTitle(status) {
  return QA_STATUS[status] || QA_STATUS.draft;
}

// The filter a quote falls under ("all" takes every quote).
function qaFilterOf(q) {
  const s = q && QA_STATUS[q.status] ? q.status : "draft";
  return s === "draft" || s === "sent" ? "open" : s;
}

// A quote's customer: the key system's customer and site, else the typed customer and site.
function qaCustomer(q, sys) {
  const join = (a, b) => (b ? a + " - " + b : a);
  if (sys) return join(qaStr(sys.customer).trim(), qaStr(sys.site).trim());
  const c = q && q.cust && typeof q.cust === "object" ? q.cust : {};
  return join(qaStr(c.name).trim() || "(no customer)", qaStr(c.site).trim());
}

// Who made a quote: a phone's technician with a phone mark, else the office name.
function qaMadeBy(q) {
  if (q.from === "field") return (qaStr(q.tech).trim() || qaStr(q.createdBy).trim() || "technician") + " \u{1F4F1}";
  return qaStr(q.createdBy).trim().replace(/ \(dispatch\)$/, "") || "zuriredu";
}

const qaLineTexts = (q) => (Array.isArray(q.lines) ? q.lines : []).map((l) => qaStr(l && l.text).trim()).filter(Boolean);

// The quote's name, else its title, else its line texts, cut to 80 characters.
function qaWork(q) {
  const s = qaStr(q.name).trim() || qaStr(q.title).trim() || qaLineTexts(q).join(", ");
  return [...s].slice(0, 80).join("");
}

// Whether a quote holds the searched text (number, name, customer, title, technician, maker, lines).
function qaSearchHit(q, cust, text) {
  const t = qaKey(text);
  if (!t) return true;
  return [q.no, q.id, q.name, cust, q.title, q.tech, q.createdBy, ...qaLineTexts(q)].some((v) => qaStr(v).toLowerCase().includes(t));
}

// Characters other than letters, digits, "_", "-" and blanks go; blanks become one "_".
function qaFileSafe(s) {
  return qaStr(s).replace(/[^\p{L}\p{N}_\- ]/gu, "").trim().replace(/ +/g, "_");
}

function qaNumberOf(q) {
  return qaStr(q && q.no).trim() || qaStr(q && q.id).trim();
}

function anaCsvName(q) {
  return "quote_analysis_" + qaFileSafe(qaNumberOf(q) || "new") + ".csv";
}

// The spreadsheet of one quote: its lines, then its sections and the whole job.
function anaCsv(q, cust, ana) {
  const { csv: csvOf, csvRaw: raw } = qaDeps();
  const dollars = (c) => (c === null || c === undefined ? "" : raw((c / 100).toFixed(2)));
  const pct = (s) => (s ? raw(s.slice(0, -1)) : "");
  const name = qaStr(q.name).trim();
  const rows = [["Quote", (qaNumberOf(q) || "new quote") + (name ? " - " + name : "")], ["Customer", cust], ["Status", qaStatusTitle(q.status)], [],
    ["Section", "Description", "Part #", "Qty", "Price", "Sale", "Our cost each", "Our cost", "Profit", "Margin %", "How it's figured"]];
  for (const r of ana.rows) {
    rows.push([qaSectionTitle(r.cat), r.text, r.no, r.qty, dollars(r.price), dollars(r.sale), dollars(r.ours1), dollars(r.ours), dollars(r.profit),
      pct(qaMargin(r.profit, r.sale)), r.basis]);
  }
  rows.push([], ["Section", "", "", "", "", "", "Sale", "", "Our cost", "Profit", "Margin %", "Lines without a cost"]);
  const sum = (title, t) => {
    const none = t.missing === t.n;
    return [title, "", "", "", "", "", dollars(t.sale), "", none ? "" : dollars(t.cost), none ? "" : dollars(t.profit), pct(qaSetMargin(t)), t.missing || ""];
  };
  for (const s of ana.sections) rows.push(sum(s.title, s.totals));
  rows.push(sum("Whole job", ana.totals));
  return csvOf(rows);
}

// The spreadsheet of the quote list: one row per quote shown. items: [{q, cust, date, t}].
function anaListCsv(items) {
  const { csv: csvOf, csvRaw: raw } = qaDeps();
  const dollars = (c) => raw((c / 100).toFixed(2));
  const rows = [["Quote #", "Date", "Customer", "Quote name", "Status", "Sale", "Our cost", "Profit", "Margin %", "Lines without a cost"]];
  for (const { q, cust, date, t } of items) {
    const none = t.missing === t.n;
    const m = qaSetMargin(t);
    rows.push([qaNumberOf(q), date, cust, qaWork(q), qaStatusTitle(q.status), dollars(t.sale), none ? "" : dollars(t.cost),
      none ? "" : dollars(t.profit), m ? raw(m.slice(0, -1)) : "", t.missing || ""]);
  }
  return csvOf(rows);
}

if (typeof module !== "undefined") {
  module.exports = {
    QA_SECTIONS, QA_FILTERS, ctFind, ctOwn, ctDef, lineCost, quoteAnalysis, qaTotals, qaMargin, qaSetMargin, qaQty, qaStatusTitle,
    qaFilterOf, qaCustomer, qaMadeBy, qaWork, qaSearchHit, qaFileSafe, anaCsvName, anaCsv, anaListCsv, qaSectionTitle,
  };
}
