// Rules of the accounts payable screens, the bills-to-pay calendar, the bill editor's purchase
// order links and the profit and loss view, for the office and the phone. Pure: the screens pass
// in the bills, vendors, receipts, purchase orders, payroll runs and receivables they hold, and
// today's day.

if (typeof module !== "undefined" && typeof isObj === "undefined") {
  Object.assign(globalThis, require("./kit.js"), require("./csv.js"), require("./money.js"));
}

const APR = (() => {
  const txt = (v) => (typeof v === "string" ? v.trim() : typeof v === "number" && Number.isFinite(v) ? String(v) : "");
  const num = (v) => (typeof v === "number" && Number.isFinite(v) ? v : Number(v) || 0);
  const low = (v) => txt(v).toLowerCase();
  const isDay = (d) => /^\d{4}-\d{2}-\d{2}$/.test(String(d || ""));
  const pad = (n) => String(n).padStart(2, "0");
  // Day texts counted in UTC, so no zone change moves a day.
  const parts = (d) => String(d).split("-").map(Number);
  const utcDay = (ms) => {
    const t = new Date(ms);
    return t.getUTCFullYear() + "-" + pad(t.getUTCMonth() + 1) + "-" + pad(t.getUTCDate());
  };
  const addDays = (d, n) => {
    if (!isDay(d)) return "";
    const [y, m, dd] = parts(d);
    return utcDay(Date.UTC(y, m - 1, dd + n));
  };
  const lastOfMonth = (y, m) => new Date(Date.UTC(y, m, 0)).getUTCDate();
  const monthDay = (y, m, anchor) => {
    const t = new Date(Date.UTC(y, m - 1, 1));
    const yy = t.getUTCFullYear();
    const mm = t.getUTCMonth() + 1;
    return yy + "-" + pad(mm) + "-" + pad(Math.min(anchor, lastOfMonth(yy, mm)));
  };

  const BUCKETS = [["current", "Current", "Under 30 days old"], ["d30", "30\u201360 days", "30 to 59 days old"], ["d60", "60\u201390 days", "60 to 89 days old"], ["d90", "90+ days", "90 days or older"]];
  const METHODS = [["check", "\u{1F9FE}", "Check"], ["card", "\u{1F4B3}", "Credit card"], ["cash", "\u{1F4B5}", "Cash"], ["ach", "\u{1F3E6}", "Bank transfer"], ["online", "\u{1F310}", "Paid online"], ["auto", "\u26A1", "Auto draft"]];
  const REPEATS = [["", "Doesn't repeat"], ["weekly", "Every week"], ["monthly", "Every month"], ["yearly", "Every year"]];
  const TERMS = [["due", "Due on Receipt", 0], ["net10", "Net 10", 10], ["net15", "Net 15", 15], ["net30", "Net 30", 30], ["net45", "Net 45", 45]];
  const term = (key) => TERMS.find((t) => t[0] === key) || TERMS[0];
  const methodLabel = (key) => (METHODS.find((m) => m[0] === key) || [key, "", txt(key)])[2];
  const repeatLabel = (key) => (REPEATS.find((r) => r[0] === key) || REPEATS[0])[1];

  // ---- bills ----
  const isOpen = (b) => !b.void && !b.paid;
  const vendorKey = (b) => txt(b.vendorId) || "name:" + low(b.vendor);
  const payText = (p) => (isObj(p) ? methodLabel(p.method) + (txt(p.ref) ? " #" + txt(p.ref) : "") : "");
  const usable = (u) => /^https?:\/\//i.test(txt(u));

  // The vendors-file entry of a bill: by id, else by name trimmed and ignoring case.
  function vendorOf(b, vendors) {
    const list = Array.isArray(vendors) ? vendors.filter(isObj) : [];
    return (txt(b.vendorId) && list.find((v) => txt(v.id) === txt(b.vendorId))) || list.find((v) => low(v.name) !== "" && low(v.name) === low(b.vendor)) || null;
  }
  // The pay-online address of a bill: its vendor's, else its own; "" when none is usable.
  function payUrlOf(b, vendors) {
    const v = vendorOf(b, vendors);
    if (v && usable(v.payUrl)) return txt(v.payUrl);
    return usable(b.payUrl) ? txt(b.payUrl) : "";
  }

  function sums(list) {
    const out = { b: {}, total: 0, n: 0, past: 0, pastN: 0 };
    for (const [k] of BUCKETS) out.b[k] = { amt: 0, n: 0 };
    for (const r of list) {
      const a = num(r.amount);
      const b = out.b[r.bucket] || out.b.current;
      b.amt += a;
      b.n++;
      out.total += a;
      out.n++;
      if (r.pastDue) {
        out.past += a;
        out.pastN++;
      }
    }
    return out;
  }

  // The bills of a view: st {view, bucket, pastOnly, catF ("" all, "-" none, else a name), q}.
  function filtered(bills, st) {
    let list = bills.filter(isObj);
    if (st.view === "paid") list = list.filter((b) => b.paid && !b.void).sort((a, b) => (txt(b.paid.date) > txt(a.paid.date) ? 1 : txt(b.paid.date) < txt(a.paid.date) ? -1 : 0));
    else if (st.view === "void") list = list.filter((b) => b.void);
    else list = list.filter((b) => isOpen(b) && (!st.bucket || b.bucket === st.bucket) && (!st.pastOnly || b.pastDue));
    if (st.view !== "cat" && st.catF === "-") list = list.filter((b) => !txt(b.category));
    else if (st.view !== "cat" && st.catF) list = list.filter((b) => txt(b.category) === st.catF);
    const q = low(st.q);
    if (q) list = list.filter((b) => [b.vendor, b.billNo, b.po, b.memo, b.category].some((x) => low(x).includes(q)));
    return list;
  }

  // One group per vendor: past due first, then the most owed, then by name.
  function vendorGroups(list) {
    const by = new Map();
    for (const b of list) {
      const k = vendorKey(b);
      if (!by.has(k)) by.set(k, { key: k, name: txt(b.vendor), rows: [] });
      by.get(k).rows.push(b);
    }
    const groups = [...by.values()].map((g) => ({ ...g, sums: sums(g.rows), oldest: Math.max(0, ...g.rows.map((r) => num(r.days))) }));
    return groups.sort((a, b) => (b.sums.past > 0) - (a.sums.past > 0) || b.sums.total - a.sums.total || a.name.localeCompare(b.name));
  }

  function csvRows(list) {
    const d = (c) => Math.round(num(c)) / 100;
    const out = [["Vendor", "Category", "Bill #", "PO #", "Bill date", "Days old", "Terms", "Due", "Past due", "Repeats", "Auto draft", "Amount", "Paid on", "Paid by", "Ref #", "Voided", "Memo"]];
    for (const b of list) {
      const p = isObj(b.paid) ? b.paid : null;
      out.push([txt(b.vendor), txt(b.category), txt(b.billNo), txt(b.po), txt(b.date), num(b.days), txt(b.termsLabel) || term(b.terms)[1], txt(b.due), b.pastDue ? "Yes" : "",
        txt(b.repeat) ? repeatLabel(b.repeat) : "", b.autoDraft ? "Yes" : "", d(b.amount), p ? txt(p.date) : "", p ? methodLabel(p.method) : "", p ? txt(p.ref) : "", b.void ? "Yes" : "", txt(b.memo)]);
    }
    return out;
  }

  // The vendor's newest bill that isn't voided.
  function lastFor(bills, name) {
    const n = low(name);
    if (!n) return null;
    return bills.filter((b) => isObj(b) && !b.void && low(b.vendor) === n).sort((a, b) => (txt(b.date) > txt(a.date) ? 1 : txt(b.date) < txt(a.date) ? -1 : 0))[0] || null;
  }

  // The category summary's periods over the bill date, from the server's day.
  const CAT_PERIODS = [["month", "This month"], ["lastmonth", "Last month"], ["year", "This year"], ["lastyear", "Last year"], ["all", "Every bill"]];
  function catRange(per, asOf) {
    const [y, m] = parts(asOf);
    const ym = (yy, mm) => {
      const t = new Date(Date.UTC(yy, mm - 1, 1));
      return [t.getUTCFullYear(), t.getUTCMonth() + 1];
    };
    const month = ([yy, mm]) => ({ from: yy + "-" + pad(mm) + "-01", to: yy + "-" + pad(mm) + "-" + pad(lastOfMonth(yy, mm)) });
    if (per === "month") return month([y, m]);
    if (per === "lastmonth") return month(ym(y, m - 1));
    if (per === "year") return { from: y + "-01-01", to: y + "-12-31" };
    if (per === "lastyear") return { from: y - 1 + "-01-01", to: y - 1 + "-12-31" };
    return { from: "", to: "" };
  }

  // ---- repeating bills ----
  function next(day, repeat, anchor) {
    if (!isDay(day)) return "";
    const [y, m] = parts(day);
    if (repeat === "weekly") return addDays(day, 7);
    if (repeat === "monthly") return monthDay(y, m + 1, anchor);
    if (repeat === "yearly") return monthDay(y + 1, m, anchor);
    return "";
  }
  // The bill the editor's next-bill line names: from the bill date on its own day of the month.
  const nextBill = (date, repeat) => (isDay(date) ? next(date, repeat, parts(date)[2]) : "");

  // Repeating bills not made yet whose due day is up to `end`; the server has made those dated
  // on or before `asOf`.
  function projected(bills, asOf, end) {
    const series = new Map();
    for (const b of bills) {
      if (!isObj(b) || !txt(b.id)) continue;
      const k = txt(b.series) || txt(b.id);
      const s = series.get(k) || { newest: null, first: "" };
      if (!s.newest || txt(b.date) > txt(s.newest.date) || (txt(b.date) === txt(s.newest.date) && txt(b.id) > txt(s.newest.id))) s.newest = b;
      if (isDay(b.date) && (!s.first || b.date < s.first)) s.first = b.date;
      series.set(k, s);
    }
    const out = [];
    for (const [k, s] of series) {
      const nb = s.newest;
      if (!["weekly", "monthly", "yearly"].includes(nb.repeat) || !isDay(nb.date)) continue;
      const anchor = s.first ? parts(s.first)[2] : 1;
      const days = term(nb.terms)[2];
      let d = nb.date;
      for (let i = 0; i < 400; i++) {
        d = next(d, nb.repeat, anchor);
        const due = addDays(d, days);
        if (!d || due > end) break;
        if (d <= asOf) continue;
        const copy = { ...nb, id: k + "-" + d, series: k, date: d, due, billNo: "", paid: null, pastDue: false, proj: true };
        delete copy.history;
        delete copy.dueDate;
        out.push(copy);
      }
    }
    return out;
  }

  // ---- the bills-to-pay calendar ----
  const PAYROLL_KEY = "payroll";
  // The open and paid items of the calendar up to `end` (the shown month's last day).
  function calItems(o) {
    const open = [];
    const paid = [];
    for (const b of o.bills.filter(isObj)) {
      if (b.void) continue;
      if (b.paid) paid.push({ day: txt(b.paid.date), amt: num(b.amount), r: b });
      else if (txt(b.due)) open.push({ day: txt(b.due), amt: num(b.amount), r: b });
    }
    for (const p of projected(o.bills, o.asOf, o.end)) open.push({ day: p.due, amt: num(p.amount), r: p, proj: true });
    for (const rc of (o.receipts || []).filter(isObj)) {
      if (rc.kind !== "account" || rc.status !== "new" || txt(rc.billId) || !isDay(rc.dueDate) || !(num(rc.amount) > 0)) continue;
      open.push({ day: rc.dueDate, amt: num(rc.amount), proj: true, tag: "\u{1F9FE}",
        r: { rcpt: rc, vendor: txt(rc.vendor) || "Vendor invoice", vendorId: txt(rc.vendorId), termsLabel: "Vendor invoice", amount: num(rc.amount), due: rc.dueDate } });
    }
    if (o.payroll) {
      for (const run of (o.runs || []).filter(isObj)) {
        const item = { day: txt(run.payday), amt: num(run.total), r: { run, vendor: "Employees" }, tag: "\u{1F465}" };
        if (run.paid) paid.push(item);
        else open.push({ ...item, est: true, proj: !!run.estimate });
      }
    }
    return { open, paid };
  }

  // The description `calHtml` draws for the bills to pay (tables and tools come from the screen).
  function calDesc(o) {
    const { open, paid } = calItems(o);
    const runs = o.payroll ? (o.runs || []).filter(isObj) : [];
    const runSum = runs.reduce((t, r) => t + num(r.total), 0);
    return {
      S: o.S, asOf: o.asOf, open, paid, noun: "bill", who: "vendor",
      key: (r) => (r && r.run ? PAYROLL_KEY : vendorKey(r || {})),
      title: "\u{1F4C5} Bills to pay",
      sub: "Each unpaid bill on its due date (bill date + terms). \u2713 Paid bills show on the day they were paid; \u{1F501} = a repeating bill that will be made by itself; \u26A1 auto drafted bills are marked paid on their due date. Click a day to see the vendors and bills.",
      foot: runs.length ? "(\u{1F465} payroll " + money(runSum) + (runs.some((r) => r.estimate) ? ", partly predicted" : "") + ")" : "",
      w: { open: "to pay", openHead: "To pay", late: "Past due - due before today and not paid", lateBar: "that were due before today and aren't paid.", toCome: "still to pay" },
    };
  }

  // ---- purchase orders and bills ----
  function poFindNo(text, pos) {
    const t = String(text || "").trim().toUpperCase().replace(/\s+/g, "");
    if (!t) return null;
    const bare = t.replace(/^PO-?/, "");
    const list = (pos || []).filter((p) => isObj(p) && txt(p.id));
    const id = (p) => txt(p.id).toUpperCase();
    const hit = list.find((p) => id(p) === t) || list.find((p) => id(p) === "PO-" + bare);
    if (hit) return hit;
    if (bare.length < 3) return null;
    const ends = list.filter((p) => id(p).endsWith("-" + bare));
    return ends.length === 1 ? ends[0] : null;
  }
  const poBillsOf = (po, bills) => bills.filter((b) => isObj(b) && !b.void && txt(b.po).toUpperCase() === txt(po.id).toUpperCase());
  function poLinesTxt(lines) {
    return (Array.isArray(lines) ? lines : []).filter((l) => isObj(l) && txt(l.text)).map((l) => {
      const q = num(l.qty);
      return (q === 1 ? "" : q + (l.unit === "box" ? " boxes " : "\u00d7 ")) + txt(l.text);
    }).join("; ");
  }
  // The days of a vendor's terms: a key of the terms table, or "net" and a number.
  const vendorTermDays = (key) => {
    const k = low(key);
    const t = TERMS.find((x) => x[0] === k);
    if (t) return t[2];
    const m = /^net\s*(\d+)$/.exec(k);
    return m ? Number(m[1]) : 0;
  };
  // The day a PO's parts came (else it last changed, else was made) and the day its bill is due by.
  const poGot = (po) => (txt(po.receivedAt) || txt(po.updated) || txt(po.created)).slice(0, 10);
  const poDeadline = (po, vendors) => addDays(poGot(po), vendorTermDays((vendorOf({ vendorId: po.vendorId, vendor: po.vendorName }, vendors) || {}).terms));
  // The flag of a received purchase order that no bill or live receipt covers, or "".
  function poFlag(po, o) {
    if (!isObj(po) || po.status !== "received") return "";
    if (poBillsOf(po, o.bills).length) return "";
    if ((o.receipts || []).some((r) => isObj(r) && txt(r.poId) === txt(po.id) && r.status !== "returned")) return "";
    const v = vendorOf({ vendorId: po.vendorId, vendor: po.vendorName }, o.vendors) || {};
    const got = poGot(po);
    const deadline = poDeadline(po, o.vendors);
    const who = " (" + (txt(po.vendorName) || txt(v.name)) + ": " + term(low(v.terms))[1] + ")";
    if (o.asOf >= deadline) {
      return "\u26A0 Not linked to a bill or receipt. The parts were received " + o.fmt(got) + who + " - \u{1F9FE} Post to bills, or \u{1F517} Link to bill if the bill or receipt is already entered.";
    }
    return "Received " + o.fmt(got) + " - link it to a bill or receipt by " + o.fmt(deadline) + who + ".";
  }

  // The import's lines: [{text, qty, cost (typed), added}]; the total, or the sentence that stops it.
  function poImport(lines) {
    let total = 0;
    const kept = [];
    for (const l of lines) {
      const c = dollarsAsCents(l.cost, { negative: false });
      const name = txt(l.text);
      if (l.added && !name) continue;
      if ((c !== null && !(c >= 0)) || (l.added && !(c > 0))) return { error: "Check the cost of \"" + (name || "the added part") + "\"." };
      const lineTotal = c > 0 ? lineCents(l.qty, c) : 0;
      total += lineTotal;
      kept.push({ ...l, cents: c, total: lineTotal });
    }
    if (!(total > 0)) return { error: "Type what the parts cost - the bill amount is $0.00." };
    return { total, lines: kept };
  }

  // ---- bills made from purchase orders ----
  const dollars = (c) => (Math.round(num(c)) / 100).toFixed(2);
  const poMemo = (id, lines) => (txt(id) + ": " + poLinesTxt(lines)).slice(0, 480);
  // Where a bill of the vendor's gets its terms: the vendor's own, else its last bill's.
  function poTermsOf(po, o) {
    const v = vendorOf({ vendorId: po.vendorId, vendor: po.vendorName }, o.vendors);
    const last = lastFor(o.bills, po.vendorName);
    const own = txt(v && v.terms);
    if (own) return { terms: own, termsFrom: "vendor", last };
    if (last && txt(last.terms)) return { terms: txt(last.terms), termsFrom: "last", last };
    return { terms: "", termsFrom: "", last };
  }
  const poCategory = (last, cats) => txt(last && last.category) || ((cats || []).includes("Parts") ? "Parts" : "");

  // A new bill's form from a PO. o: {bills, vendors, cats, cost: {cents, unknown}, today}.
  function poPrefill(po, o) {
    const t = poTermsOf(po, o);
    const cents = num(o.cost && o.cost.cents);
    return {
      po: txt(po.id), vendor: txt(po.vendorName), vendorId: txt(po.vendorId), amount: cents > 0 ? dollars(cents) : "", billNo: txt(po.vendorRef).slice(0, 40), date: o.today,
      terms: t.terms || "net30", termsFrom: t.termsFrom, dueDate: "", category: poCategory(t.last, o.cats), memo: poMemo(po.id, po.lines),
      fromPO: { id: txt(po.id), poTotal: cents, total: cents, added: 0, unknown: num(o.cost && o.cost.unknown) },
    };
  }

  // The import's result put on the form. r: {po, total, poTotal, lines, added}; o: {bills, vendors, cats, isNew, paid}.
  function poImportApply(f, r, o) {
    const po = r.po;
    f.po = txt(po.id);
    if (txt(po.vendorName)) Object.assign(f, { vendor: txt(po.vendorName), vendorId: txt(po.vendorId) });
    f.amount = dollars(r.total);
    const t = poTermsOf({ vendorId: f.vendorId, vendorName: f.vendor }, o);
    f.termsFrom = "";
    if (t.termsFrom === "vendor" && (o.isNew || !o.paid)) Object.assign(f, { terms: t.terms, dueDate: "", termsFrom: "vendor" });
    else if (t.termsFrom === "last" && o.isNew) Object.assign(f, { terms: t.terms, dueDate: "", termsFrom: "last" });
    if (!txt(f.category)) f.category = poCategory(t.last, o.cats);
    if (!String(f.memo || "").includes(txt(po.id) + ":")) f.memo = (txt(f.memo) ? f.memo + "\n" : "") + poMemo(po.id, r.lines);
    f.fromPO = { id: txt(po.id), poTotal: num(r.poTotal), total: num(r.total), added: (r.added || []).length, unknown: 0 };
    return f;
  }

  // The purchase-order box of the editor: what the bill was made from, where its terms came from.
  function poBoxLines(f) {
    const p = f.fromPO;
    if (!isObj(p)) return [];
    const diff = num(p.total) - num(p.poTotal);
    const out = ["\u{1F4E6} From " + p.id + " - PO total " + money(p.poTotal) + ", bill " + money(p.total) + (diff ? ", " + money(Math.abs(diff)) + (diff > 0 ? " more" : " less") + " than the PO" : "") +
      (p.added ? " \u00b7 " + p.added + (p.added === 1 ? " part" : " parts") + " added" : "") + ". Pick the \u{1F3F7} category and check it, then save."];
    const v = txt(f.vendor);
    if (f.termsFrom === "vendor") out.push("\u{1F4C5} Due date set from " + v + "'s terms - change it if this invoice is due on another day.");
    else if (f.termsFrom === "last") out.push("\u{1F4C5} Due date from the terms on " + v + "'s last bill - change it if needed.");
    else if (v) out.push("\u{1F4C5} No terms set for " + v + " - pick the terms or type the due date this invoice must be paid by.");
    if (p.unknown) out.push(p.unknown + (p.unknown === 1 ? " line has" : " lines have") + " no cost in Settings > Pricing (our cost) - check the amount against the vendor's invoice.");
    return out;
  }

  // The line under the PO # field. o: {pos, bills, billId, cost(po) -> {cents, unknown}, label(status)}.
  function poLinkLine(text, o) {
    if (!txt(text)) return { po: null, text: "" };
    const po = poFindNo(text, o.pos);
    if (!po) return { po: null, text: "Not a purchase order in the system - kept as typed." };
    const n = (Array.isArray(po.lines) ? po.lines : []).filter(isObj).length;
    const c = o.cost(po);
    const others = poBillsOf(po, o.bills).filter((b) => txt(b.id) !== txt(o.billId));
    return { po, text: "\u{1F4E6} Linked to " + txt(po.id) + " \u00b7 " + (txt(po.vendorName) || "no vendor") + " \u00b7 " + n + (n === 1 ? " line" : " lines") +
      " \u00b7 PO total (our cost) " + money(c.cents) + (c.unknown ? " + " + c.unknown + " without a cost" : "") + " \u00b7 " + o.label(po.status) +
      (others.length ? " \u00b7 Already on " + others.length + (others.length === 1 ? " other bill" : " other bills") + ": " + others.map((b) => (txt(b.billNo) || "no #") + " " + money(b.amount)).join(", ") : "") };
  }

  // The bills and receipts of the PO's vendor that "Link to bill" offers, newest first (60 at most).
  function poBillCands(po, bills, receipts, q) {
    const id = txt(po.id).toUpperCase();
    const mine = (x) => (txt(po.vendorId) && txt(x.vendorId) === txt(po.vendorId)) || (!!txt(po.vendorName) && low(x.vendor) === low(po.vendorName));
    const out = [
      ...(bills || []).filter((b) => isObj(b) && !b.void && txt(b.po).toUpperCase() !== id && mine(b))
        .map((b) => ({ kind: "bill", id: txt(b.id), no: txt(b.billNo), amount: num(b.amount), date: txt(b.date), memo: txt(b.memo), on: txt(b.po), vendor: txt(b.vendor), paid: !!b.paid })),
      ...(receipts || []).filter((r) => isObj(r) && r.status !== "returned" && r.status !== "done" && !txt(r.billId) && txt(r.poId).toUpperCase() !== id && mine(r))
        .map((r) => ({ kind: "receipt", id: txt(r.id), no: "", amount: num(r.amount), date: txt(r.date), memo: txt(r.note), on: txt(r.poId), vendor: txt(r.vendor), rkind: txt(r.kind) })),
    ].sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : 0));
    const t = low(q);
    const hit = (c) => !t || [c.no, dollars(c.amount), money(c.amount), c.date, c.memo].some((v) => low(v).includes(t));
    return out.filter(hit).slice(0, 60);
  }
  // The question before a bill or receipt on another PO moves to this one ("" when it's on none).
  const poMoveAsk = (c, po) => (c.on ? (c.kind === "bill" ? "Bill " + (c.no || "(no #)") : "This receipt") + " is on " + c.on + " now. Move it to " + txt(po.id) + "?" : "");

  // ---- the pay-online line of the editor ----
  function vLink(form, vendors) {
    const name = txt(form.vendor);
    if (!name) return { text: "\u{1F310} Pay online: the vendor's pay online link comes from \u2699 Settings > \u{1F3EA} Vendors." };
    const v = vendorOf(form, vendors);
    if (v && usable(v.payUrl)) return { url: txt(v.payUrl), text: "From " + name + " in \u2699 Settings > \u{1F3EA} Vendors - change it there." };
    if (usable(form.payUrl)) return { url: txt(form.payUrl), text: "Saved on this bill (from 1.86) - add it to the vendor in \u2699 Settings > \u{1F3EA} Vendors." };
    if (v) return { text: "\u{1F310} No pay online link for " + name + " - add it in \u2699 Settings > \u{1F3EA} Vendors and every bill from them gets a Pay online button." };
    return { text: "\u{1F310} " + name + " isn't in the vendor list, so it has no pay online link.", add: "+ Add " + name + " to the vendors" };
  }

  // ---- profit and loss ----
  // Money in and out between two days; late items (due before today, still open) go on no day.
  function anEntries(o) {
    const { from, to, today, forecast } = o;
    const inRange = (d) => isDay(d) && d >= from && d <= to;
    const list = [];
    const late = { inAmt: 0, inN: 0, outAmt: 0, outN: 0 };
    const who = (r) => txt(r.customer) + (txt(r.site) ? " \u2014 " + txt(r.site) : "");
    for (const r of o.received || []) {
      if (inRange(r.paid)) list.push({ day: r.paid, amt: num(r.amount), dir: "in", paid: true, what: "Invoice " + txt(r.invoiceNo), who: who(r), note: txt(r.method) || "paid" });
    }
    for (const r of o.arRows || []) {
      const day = txt(r.expected) || txt(r.due);
      if (!isDay(day)) continue;
      if (day < today) {
        late.inAmt += num(r.balance);
        late.inN++;
      } else if (forecast && inRange(day)) list.push({ day, amt: num(r.balance), dir: "in", paid: false, what: "Invoice " + txt(r.invoiceNo), who: who(r), note: txt(r.expected) ? "\u{1F4C5} promised" : "expected" });
    }
    const billWhat = (b) => "Bill" + (txt(b.billNo) ? " " + txt(b.billNo) : "");
    for (const b of o.bills || []) {
      if (!isObj(b) || b.void) continue;
      if (b.paid) {
        if (inRange(b.paid.date)) list.push({ day: b.paid.date, amt: num(b.amount), dir: "out", paid: true, what: billWhat(b), who: txt(b.vendor), note: txt(b.category) || "paid", id: b.id });
      } else if (isDay(b.due)) {
        if (b.due < today) {
          late.outAmt += num(b.amount);
          late.outN++;
        } else if (forecast && inRange(b.due)) list.push({ day: b.due, amt: num(b.amount), dir: "out", paid: false, what: billWhat(b), who: txt(b.vendor), note: txt(b.category) || "to pay", id: b.id });
      }
    }
    if (forecast) {
      for (const p of projected(o.bills || [], today, to)) {
        if (p.due >= today && inRange(p.due)) list.push({ day: p.due, amt: num(p.amount), dir: "out", paid: false, what: "\u{1F501} Repeating bill", who: txt(p.vendor), note: "not made yet" });
      }
    }
    if (o.payroll) {
      for (const run of (o.runs || []).filter(isObj)) {
        if (!inRange(run.payday)) continue;
        if (run.paid) list.push({ day: run.payday, amt: num(run.total), dir: "out", paid: true, what: "\u{1F465} Payroll", who: "Employees", note: "gross pay" });
        else if (forecast && run.payday >= today) list.push({ day: run.payday, amt: num(run.total), dir: "out", paid: false, what: "\u{1F465} Payroll", who: "Employees", note: run.estimate ? "predicted" : "payday" });
      }
    }
    return { list, late };
  }
  function anTot(list) {
    const t = { in: 0, out: 0 };
    for (const e of list) t[e.dir === "in" ? "in" : "out"] += num(e.amt);
    return { ...t, net: t.in - t.out };
  }
  const anNet = (n) => (n > 0 ? "+" : n < 0 ? "\u2212" : "") + money(Math.abs(n));
  const anPL = (n) => (n > 0 ? "Profit " + money(n) : n < 0 ? "Loss " + money(-n) : "Even");
  // The days the view needs: the shown month, this month and this week (Sunday to Saturday).
  function anRange(month, today) {
    const [y, m] = (month || today.slice(0, 7)).split("-").map(Number);
    const [ty, tm, td] = parts(today);
    const wd = new Date(Date.UTC(ty, tm - 1, td)).getUTCDay();
    const firsts = [y + "-" + pad(m) + "-01", today.slice(0, 8) + "01", addDays(today, -wd)];
    const lasts = [y + "-" + pad(m) + "-" + pad(lastOfMonth(y, m)), today.slice(0, 8) + pad(lastOfMonth(ty, tm)), addDays(today, 6 - wd)];
    return { from: firsts.sort()[0], to: lasts.sort()[2] };
  }

  // ---- the Accounting chips and the tab's count ----
  function badges(arRows, bills, waiting) {
    const ar = (arRows || []).filter((r) => isObj(r) && r.pastDue);
    const ap = (bills || []).filter((b) => isObj(b) && isOpen(b) && b.pastDue);
    const s = (list, key) => list.reduce((t, x) => t + num(x[key]), 0);
    const plural = (n, one, many) => n + (n === 1 ? one : many);
    const n = ar.length + ap.length + num(waiting);
    return {
      ar: { n: ar.length, title: plural(ar.length, " past due invoice", " past due invoices") + " \u00b7 " + money(s(ar, "balance")) },
      ap: { n: ap.length, title: plural(ap.length, " past due bill", " past due bills") + " \u00b7 " + money(s(ap, "amount")) },
      rc: { n: num(waiting), title: plural(num(waiting), " receipt", " receipts") + " waiting to be reviewed and posted" },
      tab: { n, title: n + " past due (invoices customers owe + bills the shop owes) and receipts to review" },
    };
  }

  return {
    BUCKETS, METHODS, REPEATS, TERMS, CAT_PERIODS, catRange, term, methodLabel, repeatLabel, addDays, isOpen, vendorKey, payText, vendorOf, payUrlOf, sums, filtered, vendorGroups, csvRows, lastFor,
    next, nextBill, projected, calItems, calDesc, poFindNo, poBillsOf, poLinesTxt, vendorTermDays, poDeadline, poFlag, poImport, poPrefill, poImportApply, poBoxLines, poLinkLine, poBillCands, poMoveAsk, vLink, anEntries, anTot, anNet, anPL, anRange, badges,
  };
})();

if (typeof module !== "undefined") module.exports = APR;
