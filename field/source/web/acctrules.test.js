// The phone's Accounting rules: calendar money, the CSV file, the promise line and the forecast,
// the statement, the badge and loading rules, profit and loss words and the operating cost save
// against a real HTTP server on the loopback.
process.env.TZ = "America/Chicago";
const test = require("node:test");
const assert = require("node:assert/strict");
const http = require("node:http");
const A = require("./acctrules.js");
const MONCAL = require("../../../shared/webui/moncal.js");
const SHEET = require("../../../shared/webui/opcostsheet.js");

const row = (id, more) => ({ id, invoiceNo: "I" + id, orderNo: "W" + id, customer: "Acme", custKey: "s1", date: "2026-11-01", days: 10, bucket: "current",
  balance: 10000, total: 10000, terms: "Net 30", termsDays: 30, due: "2026-12-01", pastDue: false, ...more });

test("calendar cells write money short: whole thousands from $10,000, tenths from $1,000, else dollars", () => {
  const cases = [[1234500, "$12k"], [1000000, "$10k"], [124000, "$1.2k"], [125000, "$1.3k"], [100000, "$1k"], [99960, "$1k"], [99940, "$999"], [4500, "$45"], [0, "$0"]];
  for (const [cents, want] of cases) assert.equal(A.shortMoney(cents), want, String(cents));
  assert.deepEqual([A.acN(1, "invoice"), A.acN(0, "bill"), A.acN(3, "customer")], ["1 invoice", "0 bills", "3 customers"]);
});

test("the CSV file: byte-order mark, CR LF, quoted commas, quotes and line breaks, guarded formulas", () => {
  const text = A.acCsv([["a,b", 'say "hi"', "two\nlines", "=SUM(A1)", 12], ["plain", "", "", "", 0]]);
  assert.equal(text.charCodeAt(0), 0xfeff);
  assert.equal(text.slice(1), '"a,b","say ""hi""","two\nlines",\'=SUM(A1),12\r\nplain,,,,0');
  const rows = A.arCsvRows([row("1", { bucket: "d30", pastDue: true, promise: "2026-12-05", promiseNote: "CFO", balance: 4050 }),
    row("2", { termsDays: 0, terms: "Due on Receipt", due: "2026-11-01" })]);
  assert.deepEqual(rows[0].slice(7, 15), ["Aging", "Terms", "Due", "Promised", "Promise note", "Past due", "Invoice total", "Owed"]);
  assert.deepEqual(rows[1].slice(7), ["30-60 days", "Net 30", "2026-12-01", "2026-12-05", "CFO", "Yes", "100.00", "40.50"]);
  assert.equal(rows[2][9], "", "no credit, no due day");
});

test("a past promise is missed, sits on its day before today and counts as late in the forecast", () => {
  const short = (d) => d;
  const asOf = "2026-11-20";
  const cases = [
    [row("1", { promise: "2026-11-18", promiseNote: "owner said", promiseN: 3 }), "\u{1F4C5} Promise missed 2026-11-18 · owner said · moved 2\u00d7"],
    [row("2", { promise: "2026-11-25", promiseN: 1 }), "\u{1F4C5} Promised 2026-11-25"],
    [row("3"), ""],
  ];
  for (const [r, want] of cases) assert.equal(A.promiseLine(r, asOf, short), want, r.id);
  const ar = { asOf, rows: cases.map((c) => c[0]), received: [{ ...row("9"), paid: "2026-11-03", amount: 2500 }, { ...row("8"), paid: "" }] };
  const items = A.forecastItems(ar);
  assert.deepEqual(items.open.map((i) => [i.r.id, i.day]), [["1", "2026-11-18"], ["2", "2026-11-25"], ["3", "2026-12-01"]]);
  assert.deepEqual(items.paid.map((i) => [i.day, i.amt]), [["2026-11-03", 2500]]);
  const m = MONCAL.calModel({ S: {}, asOf, open: items.open, paid: items.paid });
  assert.deepEqual(m.late.map((i) => i.r.id), ["1"]);
});

test("the statement: its file name without the characters a file can't have; who has two open invoices", () => {
  assert.equal(A.statementName([row("1", { customer: 'A/B: "Best" <Locks>|*?\\' })]), "Open invoices - AB Best Locks.pdf");
  assert.deepEqual(A.openCounts([row("1"), row("2"), row("3", { custKey: "s2" })]), { s1: 2, s2: 1 });
});

test("the badge, today and the loading rules", () => {
  const bills = [{ pastDue: true }, { pastDue: true, paid: { date: "x" } }, { pastDue: true, void: { at: "x" } }, { pastDue: false }];
  assert.equal(A.badgeCount([row("1", { pastDue: true }), row("2")], bills), 2);
  assert.equal(A.badgeCount(null, bills), 1);
  assert.deepEqual([A.todayOf({ asOf: "2026-01-02" }, { asOf: "2026-01-03" }, "p"), A.todayOf(null, { asOf: "2026-01-03" }, "p"), A.todayOf({}, null, "p")], ["2026-01-02", "2026-01-03", "p"]);
  const loads = [
    [{ at: 0 }, 1000, false, true],
    [{ at: 1000 }, 15999, false, false],
    [{ at: 1000 }, 16000, false, true],
    [{ at: 1000 }, 2000, true, true],
    [{ at: 0, busy: true }, 99999, true, false],
  ];
  for (const [k, now, force, want] of loads) assert.equal(A.mayLoad(k, now, force), want, JSON.stringify([k, now, force]));
  const on = { shown: true, visible: true, typing: false, pdfOpen: false };
  const refresh = [
    [{ ...on, tab: "ar" }, { ar: true, ap: false }],
    [{ ...on, tab: "ap" }, { ar: false, ap: true }],
    [{ ...on, tab: "pl" }, { ar: true, ap: true }],
    [{ ...on, tab: "pl", typing: true }, { ar: false, ap: false }],
    [{ ...on, tab: "ar", pdfOpen: true }, { ar: false, ap: false }],
    [{ ...on, tab: "ar", visible: false }, { ar: false, ap: false }],
    [{ ...on, tab: "ar", shown: false }, { ar: false, ap: false }],
  ];
  for (const [o, want] of refresh) assert.deepEqual(A.refreshWhat(o), want, JSON.stringify(o));
});

test("profit and loss: open invoices on the promise day (promised) else the due day (due); late money in both modes", () => {
  const ar = { rows: [row("1", { promise: "2026-11-24" }), row("2", { due: "2026-11-26" }), row("3", { due: "2026-11-10", balance: 700 })],
    received: [{ ...row("9"), paid: "2026-11-05", amount: 2500, method: "Check" }] };
  const ap = { bills: [{ id: "b1", vendor: "V", amount: 300, due: "2026-11-02" }] };
  const base = { from: "2026-11-01", to: "2026-11-30", today: "2026-11-20", ar, ap };
  const fc = A.plEntries({ ...base, forecast: true });
  assert.deepEqual(fc.list.filter((e) => e.dir === "in").map((e) => [e.day, e.note]), [["2026-11-05", "Check"], ["2026-11-24", "\u{1F4C5} promised"], ["2026-11-26", "due"]]);
  const only = A.plEntries({ ...base, forecast: false });
  assert.deepEqual(only.list.map((e) => e.day), ["2026-11-05"]);
  assert.deepEqual(only.late, { inAmt: 700, inN: 1, outAmt: 300, outN: 1 });
  const runs = [{ payday: "2026-11-27", total: 5000, paid: false, estimate: false }];
  assert.equal(A.plEntries({ ...base, forecast: true, payroll: true, runs }).list.find((e) => e.who === "Employees").note, "gross pay");
});

// A fake office for the worksheet: answers 409 with another computer's change the given number of
// times, then 200; records every PUT.
function fakeOffice(conflicts) {
  const seen = [];
  let rev = 1;
  let theirs = { fuel: { gas: "3.10" }, groups: [{ id: "g", name: "Building", lines: [{ id: "l1", name: "Rent", amount: 1000, per: "mo" }] }], vehicles: [], employees: [] };
  const srv = http.createServer((req, res) => {
    let body = "";
    req.on("data", (c) => (body += c));
    req.on("end", () => {
      const j = JSON.parse(body);
      seen.push(j);
      res.setHeader("Content-Type", "application/json");
      if (seen.length <= conflicts) {
        // Another computer saved meanwhile: its rent changes each time.
        rev++;
        theirs = JSON.parse(JSON.stringify(theirs));
        theirs.groups[0].lines[0].amount = 1000 + seen.length;
        res.statusCode = 409;
        return res.end(JSON.stringify({ error: "changed", rev: "r" + rev, data: theirs }));
      }
      rev++;
      res.end(JSON.stringify({ rev: "r" + rev }));
    });
  });
  return new Promise((ok) => srv.listen(0, "127.0.0.1", () => ok({ srv, seen, url: "http://127.0.0.1:" + srv.address().port + "/api/opcost" })));
}

test("the operating cost save: each 409 sends the phone's edits again on the answered copy with its rev, three sends at most", async (t) => {
  let n = 0;
  const newId = () => "n" + ++n;
  for (const [conflicts, sends, ok] of [[2, 3, true], [4, 3, false], [0, 1, true]]) {
    const office = await fakeOffice(conflicts);
    t.after(() => office.srv.close());
    const doc = SHEET.ocNormal({ fuel: { gas: "3.10" }, groups: [{ id: "g", name: "Building", lines: [{ id: "l1", name: "Rent", amount: 1000, per: "mo" }] }] }, newId);
    const edit = { op: "set", path: ["fuel", "gas"], value: "3.45" };
    SHEET.ocApply(doc, edit);
    const st = { doc, rev: "r1", edits: [edit] };
    const put = (body) => fetch(office.url, { method: "PUT", body: JSON.stringify(body) }).then(async (r) => ({ status: r.status, body: await r.json() }));
    const got = await A.ocSave(st, put, (theirs, edits) => SHEET.ocRebase(theirs, edits, newId), () => ({ updated: "2026-11-20T10:00:00Z", by: "Pat" }));
    const c = "with " + conflicts + " conflicts";
    assert.equal(office.seen.length, sends, c);
    assert.deepEqual(office.seen.map((s) => s.rev), ["r1", "r2", "r3"].slice(0, sends), c);
    const last = office.seen[sends - 1].data;
    assert.equal(last.fuel.gas, "3.45", c + ": the phone's edit is sent");
    assert.equal(last.groups[0].lines[0].amount, conflicts ? 1000 + Math.min(conflicts, sends - 1) : 1000, c + ": the other computer's change is kept");
    assert.equal(last.by, "Pat");
    assert.deepEqual([got.ok, got.status], ok ? [true, "Saved"] : [false, "Operating Cost not saved - try again."], c);
    assert.equal(st.edits.length, ok ? 0 : 1, c + ": unsaved edits stay");
    assert.equal(st.doc.fuel.gas, "3.45");
  }
});
