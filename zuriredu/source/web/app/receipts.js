"use strict";
// Purchase receipts in the office app: the rules of the receipts page, the new receipt dialog and
// the receipts kept on this computer, without page objects (node tests them), and the one loaded
// list of receipts every screen reads (RCPT). The page is rcptpage.js, the dialog rcptdialog.js,
// the kept receipts rcptqueue.js.
if (typeof module !== "undefined") Object.assign(globalThis, require("../../../../shared/webui/kit.js"), require("../../../../shared/webui/money.js"));

// How each kind shows; an unknown kind shows as paid.
const RCPT_KINDS = {
  paid: { icon: "\u{1F4B3}", label: "Paid receipt", hint: "already paid - card or cash" },
  account: { icon: "\u{1F9FE}", label: "PO / invoice on account", hint: "we owe it - due by the vendor's terms" },
};
const rcptKind = (k) => RCPT_KINDS[k] || RCPT_KINDS.paid;

// The bills' terms: key, label, days.
const RCPT_TERMS = [["due", "Due on Receipt", 0], ["net10", "Net 10", 10], ["net15", "Net 15", 15], ["net30", "Net 30", 30], ["net45", "Net 45", 45]];

const RCPT_PO_WORDS = "This is for a purchase order";

// A purchase order number reduced to what identifies it: "po 26 1001" and "PO-26-1001" both give "261001".
function rcptPoNorm(no) {
  return String(no || "").toUpperCase().replace(/[^A-Z0-9]/g, "").replace(/^PO/, "");
}

// The first offered purchase order whose id reads as the number; none for an empty number.
function rcptPoMatch(no, pos) {
  const want = rcptPoNorm(no);
  if (!want) return null;
  return (pos || []).find((p) => p && rcptPoNorm(p.id) === want) || null;
}

// The request id of one receipt: "D", the time in base 36 and six random base-36 characters.
function rcptRid(nowMs, rand6) {
  return "D" + Math.floor(nowMs).toString(36) + rand6;
}

// Categories whose receipts are for a job (the server's own test, the same words).
function rcptJobCat(c) {
  const s = String(c || "").trim().toLowerCase();
  return s === "parts" || s === "parts for a job" || s.includes("for a job") || s.includes("job parts") || s.includes("job materials");
}
const rcptIsParts = (c) => String(c || "").trim().toLowerCase() === "parts";

// The work orders a receipt can be for: numbered, not cancelled, open or changed within 60 days,
// highest number (as text) first, at most 300.
function rcptOrderChoices(orders, nowMs) {
  const since = nowMs - 60 * 86400000;
  const recent = (o) => {
    const t = Date.parse(str(o.updated) || str(o.created));
    return Number.isFinite(t) && t >= since;
  };
  return (orders || [])
    .filter((o) => isObj(o) && textOf(o.no) && o.status !== "cancel" && (o.status !== "done" || recent(o)))
    .sort((a, b) => (textOf(a.no) < textOf(b.no) ? 1 : textOf(a.no) > textOf(b.no) ? -1 : 0))
    .slice(0, 300);
}

// Days of a terms key: the table's, else net followed by digits, else 0.
function rcptTermsDays(key) {
  const row = RCPT_TERMS.find((t) => t[0] === key);
  if (row) return row[2];
  const m = /^net(\d+)$/.exec(String(key || ""));
  return m ? Number(m[1]) : 0;
}

// A day plus n days, counted at noon so a clock change can't move it.
function rcptAddDays(day, n) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(day || ""));
  if (!m) return "";
  const d = new Date(+m[1], +m[2] - 1, +m[3], 12);
  d.setDate(d.getDate() + n);
  return ymd(d);
}

// The hint under an empty due date; vendor is {name, terms} or null, dateText writes a day.
function rcptDueHint(vendorName, terms, date, dateText) {
  if (terms && date) {
    const row = RCPT_TERMS.find((t) => t[0] === terms);
    return "Left empty: " + dateText(rcptAddDays(date, rcptTermsDays(terms))) + " - " + vendorName + "'s terms (" + (row ? row[1] : terms) + ").";
  }
  return "Left empty: set when it's posted" + (vendorName ? " - no terms set for this vendor." : ".");
}

// The dialog's checks in their order; "" when the form may be saved. orders: the loaded work orders.
function rcptFormError(f, orders) {
  if (!String(f.vendor || "").trim()) return "Pick or type the vendor / store.";
  if (!String(f.category || "").trim()) return "Pick the category - what the money was spent on.";
  if (!(dollarsAsCents(f.amount) > 0)) return "Type the amount.";
  if (!f.date) return "Pick the date on the receipt.";
  if (f.forPO && !f.poId) return "Pick the purchase order - or untick \u201c" + RCPT_PO_WORDS + "\u201d.";
  if (rcptJobCat(f.category) && (f.orderId || !rcptIsParts(f.category)) && !(orders || []).some((o) => o && o.id === f.orderId && f.orderId))
    return "Pick the work order the parts were for.";
  return "";
}

// Fills in what is still blank from a chosen purchase order: vendor, category, work order.
function rcptTakePO(f, po, cats) {
  if (!po) return f;
  if (!String(f.vendor || "").trim() && po.vendor) f.vendor = po.vendor;
  if (!f.category) {
    const find = (name) => (cats || []).find((c) => String(c).toLowerCase() === name) || "";
    if (po.forStock) f.category = find("shop inventory");
    else if (po.orderId) f.category = find("parts") || find("parts for a job");
  }
  if (rcptJobCat(f.category) && !f.orderId && po.orderId) f.orderId = po.orderId;
  return f;
}

// What a read picture gives the form: amount and vendor and PO number when still empty, the date always.
function rcptTakeFields(f, fields, pos) {
  const x = isObj(fields) ? fields : {};
  const cents = Math.round(Number(x.amount));
  if (cents > 0 && !String(f.amount || "").trim()) f.amount = (cents / 100).toFixed(2);
  if (str(x.date)) f.date = x.date;
  if (!String(f.vendor || "").trim() && str(x.vendor)) f.vendor = x.vendor;
  if (!f.po && str(x.po)) f.po = x.po;
  if (!f.poId) {
    const hit = rcptPoMatch(f.po, pos);
    if (hit) Object.assign(f, { forPO: true, poId: hit.id });
  }
  return f;
}

// The customer of a work order as the receipt names its job.
function rcptJobOf(o, custOf) {
  return o ? custOf(o) || "(no customer)" : "";
}

// The save body of the form. vendors: the vendor list; order: the chosen work order (or null).
function rcptBody(f, vendors, order, custOf) {
  const vendor = String(f.vendor || "").trim();
  const known = (vendors || []).find((v) => v && String(v.name || "").trim().toLowerCase() === vendor.toLowerCase());
  const body = {
    rid: f.rid, tok: f.tok || "", manual: !f.tok && !f.file, kind: f.kind === "account" ? "account" : "paid", date: f.date,
    amount: dollarsAsCents(f.amount), vendor, vendorId: known ? str(known.id) : "", vendorNew: !known, category: f.category || "",
    po: f.forPO && f.poId ? f.poId : "", poId: f.forPO && f.poId ? f.poId : "", note: String(f.note || "").slice(0, 500),
    orderId: order ? order.id : "", job: order ? rcptJobOf(order, custOf) : "", payFrom: f.payFrom || null,
    dueDate: f.kind === "account" ? f.dueDate || "" : "",
  };
  if (isObj(f.ocr)) body.ocr = f.ocr;
  return body;
}

// The form again from a kept item's body (Fix).
function rcptFormOfItem(item) {
  const b = isObj(item.body) ? item.body : {};
  const cents = Number(b.amount) || 0;
  return {
    kind: b.kind === "account" ? "account" : "paid", rid: str(b.rid), date: str(b.date), amount: cents ? (cents / 100).toFixed(2) : "",
    vendor: str(b.vendor), category: str(b.category), orderId: str(b.orderId), po: str(b.po), forPO: !!str(b.poId), poId: str(b.poId),
    note: str(b.note), ocr: isObj(b.ocr) ? b.ocr : null, payFrom: isObj(b.payFrom) ? b.payFrom : null, dueDate: str(b.dueDate),
    file: item.file || null, fname: str(item.fname), tok: "",
  };
}

// ---- the list ----
const rcptPending = (list) => (list || []).filter((r) => r && r.status === "new");
const rcptSum = (list) => (list || []).reduce((s, r) => s + (Number(r.amount) || 0), 0);

// The table's receipts: every new one, or the 100 newest of the others.
function rcptShown(list, show) {
  const all = (list || []).filter(isObj);
  return show === "done" ? all.filter((r) => r.status !== "new").slice(0, 100) : rcptPending(all);
}

// A receipt's vendor shows "new vendor" while no listed vendor has its name.
function rcptNewVendor(r, vendors) {
  if (!r.vendorNew) return false;
  const n = String(r.vendor || "").trim().toLowerCase();
  return !(vendors || []).some((v) => v && String(v.name || "").trim().toLowerCase() === n);
}

const rcptHasPicture = (r) => !r.manual && !!str(r.file);

// The Accounts payable page's line while receipts wait: its pieces around the link, or null.
function rcptApLine(list, moneyText) {
  const p = rcptPending(list);
  if (!p.length) return null;
  const one = p.length === 1;
  return {
    before: "\u{1F9FE} " + p.length + (one ? " receipt" : " receipts") + " (" + moneyText(rcptSum(p)) + ") waiting to be reviewed on ",
    link: "Accounting > \u{1F9FE} Receipts",
    after: " - " + (one ? "it shows" : "they show") + " here once posted.",
  };
}

// ---- the receipts kept on this computer ----
// A key in sending order: the time in milliseconds times 1000 plus 0 to 999.
const rcqKey = (nowMs, rnd) => Math.floor(nowMs) * 1000 + (Math.floor(rnd * 1000) % 1000);

// Items a pass takes: those without a hold, in key order.
const rcqSendable = (items) => (items || []).filter((i) => i && !i.hold).sort((a, b) => a.k - b.k);

// An answer that means the office can't be reached (or nobody is signed in): the pass stops.
const rcqStops = (a) => a.status === 503 || a.status === 401 || !!a.offline;

// One pass over the items. io: upload(file, name) and save(body) answer {status, offline, ok, tok,
// error}; keep(item) stores a changed item, drop(k) deletes a sent one. An item is gone only after
// the office answered it; a refused one keeps a hold and is not sent again by itself.
async function rcqPass(items, io) {
  const out = { sent: 0, held: 0, stopped: false };
  for (const item of rcqSendable(items)) {
    const body = Object.assign({}, item.body);
    if (item.file && !body.manual) {
      const up = await io.upload(item.file, item.fname);
      if (rcqStops(up)) return Object.assign(out, { stopped: true });
      if (!up.ok) {
        await io.keep(Object.assign({}, item, { hold: up.error || "The picture wasn't taken." }));
        out.held++;
        continue;
      }
      body.tok = up.tok;
    }
    const sv = await io.save(body);
    if (rcqStops(sv)) return Object.assign(out, { stopped: true });
    if (!sv.ok) {
      await io.keep(Object.assign({}, item, { hold: sv.error || "Not saved." }));
      out.held++;
      continue;
    }
    await io.drop(item.k);
    out.sent++;
  }
  return out;
}

function rcqSentText(n) {
  return "\u{1F9FE} " + n + (n > 1 ? " receipts" : " receipt") + " saved with no connection " + (n > 1 ? "were" : "was") + " sent to the office.";
}

if (typeof module !== "undefined") {
  module.exports = { RCPT_KINDS, RCPT_TERMS, rcptKind, rcptPoNorm, rcptPoMatch, rcptRid, rcptJobCat, rcptOrderChoices, rcptTermsDays,
    rcptAddDays, rcptDueHint, rcptFormError, rcptTakePO, rcptTakeFields, rcptBody, rcptFormOfItem, rcptPending, rcptSum, rcptShown,
    rcptNewVendor, rcptHasPicture, rcptApLine, rcqKey, rcqSendable, rcqPass, rcqSentText };
}

// ---- the loaded list every screen reads ----
const RCPT = {
  s: { list: [], at: 0, loading: false, err: "", show: "new" },
  list: () => RCPT.s.list,
  pending: () => rcptPending(RCPT.s.list),
  seeOK: () => hasServer && can("accounting"),
  editOK: () => hasServer && can("accounting", "edit"),
  onPage: () => ui.tab === "accounting" && ["receipts", "ap", "analysis"].includes(ui.acctPage),

  // Loads the list unless it is fresh (20 seconds) or forced.
  async load(force) {
    const s = RCPT.s;
    if (!RCPT.seeOK() || s.loading) return;
    if (!force && s.at && Date.now() - s.at < 20000) return;
    s.loading = true;
    try {
      const res = await api("/api/receipts", { cache: "no-store" });
      const j = res.ok ? await res.json().catch(() => null) : null;
      if (j && Array.isArray(j.receipts)) Object.assign(s, { list: j.receipts.filter(isObj), err: "" });
      else s.err = (await errText(res)) || "Receipts couldn't be loaded.";
    } catch (e) {
      s.err = "Receipts couldn't be loaded.";
    }
    s.at = Date.now();
    s.loading = false;
    renderTabCounts();
    if (RCPT.onPage() && !typing() && !document.querySelector(".sheet")) shell.bgRender();
  },

  // After the bill editor saved the receipt's bill.
  async markDone(id, billId) {
    const res = await api("/api/receipt/done", { method: "POST", body: { id, billId, by: myName() } });
    if (!res.ok) toast((await errText(res)) || "Not done.", "bad");
    await RCPT.load(true);
    return res.ok;
  },
};
if (typeof document !== "undefined") {
  HOOKS.afterLoad.push(() => RCPT.load(false));
  // Asked again when the revision feed says a receipt came or changed, and when its page is shown.
  HOOKS.revs.receiptsRev = () => RCPT.load(true);
}
