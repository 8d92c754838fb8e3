// The phone's customer rules: search, Bill To search scores, the master of a Reg #, recent
// customers and document extensions.
const test = require("node:test");
const assert = require("node:assert/strict");
const C = require("./custrules.js");

const ACME = { id: "a1", customer: "Acme Lock & Safe", site: "Main St. plant", regNo: "R-100", keyway: "C123", platform: "Primus",
  sigCard: { contact: { name: "Pat O'Neil", addr1: "12 N. Main St", city: "Springfield", zip: "62701", email: "pat@acme.test",
    phones: [{ type: "Office", num: "(217)555-1234 x12" }] }, authorized: [{ name: "Lee Wu" }] } };

test("customer search: a field holding the query, letters and digits alone, or a phone's digits", () => {
  for (const [q, want] of [
    ["acme", true], ["  ACME  ", true], ["lock safe", true], ["lock  safe co", false], ["locksafe", true], ["r100", true], ["oneil", true],
    ["5551234", true], ["555-1234", true], ["1234", true], ["123", true], ["lee wu", true], ["springfield", true],
    ["primus", true], ["62701", true], ["nobody", false], ["q", false], ["u", true], ["", true], ["217 555 12", true],
  ]) assert.equal(C.custMatch(ACME, q), want, q);
  const short = { customer: "A-B", sigCard: { contact: { phones: [{ num: "2175551234" }] } } };
  assert.equal(C.custMatch(short, "b."), false, "a letters-only form needs two characters to count");
  assert.equal(C.custMatch(short, "ab"), true);
  assert.equal(C.custMatch(short, "5551"), true);
});

test("Bill To search: name start, name, other fields and phone digits, by score then name, at most 8", () => {
  const g = (name, more) => ({ id: name, billTo: Object.assign({ name }, more || {}) });
  const groups = [g("Zeta Acme"), g("acme  holdings"), g("Acme Corp"), g("Other", { city: "Acmeville" }), g("Phone Co", { phone: "(217)555-9876" }),
    g("Nothing")];
  assert.deepEqual(C.btSearch(groups, " ACME ").map((x) => x.id), ["Acme Corp", "acme  holdings", "Zeta Acme", "Other"]);
  assert.deepEqual(C.btSearch(groups, "987").map((x) => x.id), ["Phone Co"]);
  assert.deepEqual(C.btSearch(groups, "98").map((x) => x.id), []);
  const many = Array.from({ length: 12 }, (_, i) => g("Acme " + String(i).padStart(2, "0")));
  assert.equal(C.btSearch(many, "acme").length, 8);
  assert.equal(C.btNorm("  Acme \t Corp "), "acme corp");
});

test("the master key system of a Reg #", () => {
  const list = [
    { id: "none", regNo: "R 1", keySetup: "none" },
    { id: "site", regNo: "r1", keySys: "m" },
    { id: "exp", regNo: "R1", expands: "x" },
    { id: "pending", regNo: "R1", keySetup: "pending" },
    { id: "master", regNo: " r 1 " },
  ];
  assert.equal(C.regMaster(list, "r1").id, "master");
  assert.equal(C.regMaster(list.slice(0, 4), "R1").id, "pending", "no plain one: the first that is no expansion");
  assert.equal(C.regMaster(list.slice(0, 3), "R1").id, "exp");
  assert.equal(C.regMaster(list, "R2"), null);
  assert.equal(C.regMaster(list, "  "), null);
});

test("recently opened: six, newest first; extensions", () => {
  let r = [];
  for (const id of ["a", "b", "c", "d", "e", "f", "g", "b"]) r = C.recentWith(r, id);
  assert.deepEqual(r, ["b", "g", "f", "e", "d", "c"]);
  for (const [name, type, ext] of [["Form.PDF", "", "pdf"], ["scan", "application/pdf", "pdf"], ["x", "image/png", "png"],
    ["IMG", "image/heic", "heic"], ["photo", "image/jpeg", "jpg"], ["a.b.DOCX", "", "docx"], ["dot.", "image/png", "png"]]) {
    assert.equal(C.fileExt(name, type), ext, name);
  }
});

test("Edit contact sends the contact as it was and is, and only the settings that changed", async (t) => {
  const start = { contact: { name: "Pat", addr1: "1 Main", city: "Springfield", state: "IL", zip: "62701", email: "pat@a.test",
    phones: [{ type: "Office", num: "(217)555-1234" }] }, taxExempt: true, poRequired: false, terms: "net30", custType: "Commercial",
    thirdParty: true, billTo: { name: "HQ Inc", city: "Chicago" }, billToId: "b1" };
  const edit = (f) => { const form = JSON.parse(JSON.stringify(start)); f(form); return C.contactBody("acme1", start, form); };
  const cases = [
    { name: "only phones changed", f: (x) => { x.contact.phones.push({ type: "Mobile", num: " 2175550000 " }); },
      keys: ["contact", "id", "was"], check: (b) => assert.deepEqual(b.contact.phones[1], { type: "Mobile", num: "2175550000" }) },
    { name: "terms changed", f: (x) => { x.terms = "due"; }, keys: ["contact", "id", "terms", "was"] },
    { name: "tax exempt off", f: (x) => { x.taxExempt = false; }, keys: ["contact", "id", "taxExempt", "was"] },
    { name: "a bill-to member changed: the three together", f: (x) => { x.billTo.city = "Peoria"; },
      keys: ["billTo", "billToId", "contact", "id", "thirdParty", "was"], check: (b) => assert.deepEqual(b.billTo, { name: "HQ Inc", city: "Peoria" }) },
    { name: "blanks around a bill-to member change nothing", f: (x) => { x.billTo.city = " Chicago "; }, keys: ["contact", "id", "was"] },
    { name: "a typed Reg #", f: (x) => { x.regNo = "  R-9 "; }, keys: ["contact", "id", "regNo", "was"], check: (b) => assert.equal(b.regNo, "R-9") },
    { name: "the state upper-cased", f: (x) => { x.contact.state = "il"; }, keys: ["contact", "id", "was"], check: (b) => assert.equal(b.contact.state, "IL") },
  ];
  for (const c of cases) {
    await t.test(c.name, () => {
      const b = edit(c.f);
      assert.deepEqual(Object.keys(b).sort(), c.keys);
      assert.equal(b.was.city, "Springfield");
      if (c.check) c.check(b);
    });
  }
  for (const [f, error] of [[(x) => { x.contact.email = "pat at a"; }, "Check the email address."],
    [(x) => { x.contact.email = "pat@localhost"; }, "Check the email address."],
    [(x) => { x.contact.state = "Ill1"; }, "Check the state."],
    [(x) => { x.billTo.name = " "; }, "Enter the Bill To company for this customer."]]) assert.deepEqual(edit(f), { error });
  assert.ok(!edit((x) => { x.contact.state = "N. Dak"; }).error);
});

test("the Bill To company id a form sends", () => {
  const groups = [{ id: "b1", billTo: { name: "HQ  Inc" } }];
  const sites = [{ id: "me", billToId: "bOld" }, { id: "other", billToId: "bShared" }];
  const base = { ticked: true, name: "New Co", picked: null, groups, editing: false, own: "", sites, self: "me", fresh: () => "r77" };
  for (const [name, f, want] of [
    ["not ticked", { ticked: false }, null],
    ["a blank name", { name: "  " }, null],
    ["a picked company", { picked: { id: "b9" } }, "b9"],
    ["the same name on file, whatever its case and spacing", { name: " hq inc " }, "b1"],
    ["editing: the former id no other job site uses", { editing: true, own: "bOld" }, "bOld"],
    ["editing: a former id another site uses", { editing: true, own: "bShared" }, "br77"],
    ["a new company", {}, "br77"],
  ]) assert.equal(C.companyId(Object.assign({}, base, f)), want, name);
});

test("Locks on site starts from the survey or the work order's type", () => {
  for (const [origin, type, want] of [["order", "Rekey office", "keys"], ["order", "Repair closer", "none"], ["order", "Re-pin cylinders", "keys"],
    ["order", "Key order - duplicate keys", "keys"], ["order", "Install re-key kit", "keys"], ["survey", "", "keys"], ["new", "Rekey", ""]]) {
    assert.equal(C.locksStart(origin, type), want, origin + " " + type);
  }
});

test("New customer checks run in order", () => {
  const ok = { customer: "Acme", custType: "Commercial", locks: "none", contact: { email: "" }, thirdParty: false };
  const text = (m) => m && m.map((p) => (typeof p === "string" ? p : "<b>" + p.b + "</b>")).join("");
  for (const [f, billed, want] of [
    [{ customer: " ", custType: "" }, false, "Enter the customer's name."],
    [{ custType: "", locks: "" }, false, "Pick the <b>Customer type</b>: Commercial, Residential or Government."],
    [{ locks: "" }, false, "Under <b>Locks on site</b>, pick <b>Customer only</b> (no key system with us) or <b>Has a key system with us</b>."],
    [{ contact: { email: "no-at.test" }, thirdParty: true }, false, "Check the email address."],
    [{ thirdParty: true, billTo: { name: "" } }, false, "Enter the Bill To company for this customer."],
    [{ thirdParty: true, billTo: { name: "" } }, true, null],
    [{}, false, null],
  ]) assert.equal(text(C.newCustomerCheck(Object.assign({}, ok, f), billed)), want, JSON.stringify(f));
});

test("possible duplicates of a new customer: name either way, a phone's last seven digits, not at another street", () => {
  const at = (id, customer, addr1, num) => ({ id, customer, sigCard: { contact: { addr1, phones: num ? [{ type: "Office", num }] : [] } } });
  const list = [
    at("acme", "Acme Lock & Safe", "12 N. Main St", "(217) 555-1234"),
    at("acme2", "Acme Lock & Safe", "40 Oak Ave", ""),
    at("bo", "Bo", "", "1-800-555-1234 x9"),
    at("zed", "Zed Works", "", "555-9999"),
    Object.assign(at("gone", "Acme Lock", "", ""), { deleted: true }),
  ];
  const ids = (typed) => C.dupes(list, typed).map((s) => s.id);
  for (const [typed, want, why] of [
    [{ customer: "acme lock", addr1: "12 North Main Street" }, ["acme"], "the same street written out; the other street is no duplicate"],
    [{ customer: "ACME LOCK & SAFE CO" }, ["acme", "acme2"], "the name on file inside the typed one"],
    [{ customer: "Ac" }, [], "two characters are too few"],
    [{ customer: "Xy Partners", phones: ["", "217 555 1234 ext 5"] }, ["acme", "bo"], "the last seven digits of the mobile phone, its extension apart"],
    [{ customer: "New", phones: ["555-999"] }, [], "a phone of six digits matches nothing"],
    [{ customer: "Acme", addr1: "14 Main St" }, [], "both streets given and different"],
  ]) assert.deepEqual(ids(typed), want, why);
  const many = Array.from({ length: 8 }, (_, i) => at("s" + i, "Shop " + i, "", ""));
  assert.equal(C.dupes(many, { customer: "shop" }).length, 5);
  assert.equal(C.btNorm, require("../../../shared/webui/billto.js").btNorm, "the office's name form, one copy");
});

test("the documents box: tax exempt notes, the six newest, the rest counted, the type it starts with", () => {
  const doc = (id, added, type) => ({ id, ext: "pdf", added, type });
  const seven = ["2026-01-03", "2026-01-07", "2026-01-01", "2026-01-05", "2026-01-02", "2026-01-06", "2026-01-04"]
    .map((at, i) => doc("d" + i, at + "T00:00:00.000Z", "Other"));
  const v = C.docsView({ docs: seven });
  assert.deepEqual(v.shown.map((d) => d.id), ["d1", "d5", "d3", "d6", "d0", "d4"]);
  assert.equal(v.more, 1);
  for (const [sys, exempt, noForm, pick] of [
    [{ taxExempt: true, docs: seven }, true, true, "Tax exempt form"],
    [{ taxExempt: true, docs: [doc("x", "", "Tax exempt form")] }, true, false, "Other"],
    [{ taxExempt: "yes", docs: "junk" }, false, false, "Other"],
    [{ docs: [doc("x", "", "Tax exempt form")] }, false, false, "Other"],
  ]) {
    const got = C.docsView(sys);
    assert.deepEqual([got.exempt, got.noForm, got.pick], [exempt, noForm, pick], JSON.stringify(sys));
  }
  assert.deepEqual(C.docsView({ docs: [null, { added: "x" }, doc("ok", "", "Other")] }).shown.map((d) => d.id), ["ok"]);
});

test("payment terms: the Bill To company's listed terms win, an unknown key is Due on Receipt", () => {
  const billed = (terms, more) => Object.assign({ thirdParty: true, billTo: { name: "Big Box", terms } }, more || {});
  for (const [sys, key, pill, why] of [
    [{ terms: "net30" }, "net30", "net", "its own"],
    [{}, "due", "due", "none given"],
    [{ terms: "net99" }, "due", "due", "an unknown key"],
    [billed("net15", { terms: "net30" }), "net15", "net", "the company's"],
    [billed("net99", { terms: "net30" }), "net30", "net", "the company's is unknown: its own"],
    [billed("net15", { terms: "net30", thirdParty: "true" }), "net30", "net", "only the JSON true bills a company"],
    [{ thirdParty: true, billTo: { name: "  ", terms: "net45" }, terms: "net10" }, "net10", "net", "a blank company name"],
  ]) {
    const got = C.termsOf(sys);
    assert.deepEqual([got.key, got.pill], [key, pill], why);
  }
  assert.equal(C.termsOf({}).label, "Due on Receipt");
  assert.equal(C.termsOf({ terms: "net45" }).label, "Net 45");
});

test("+ Add phone gives the first of Office, Mobile and After hours not used, else Other", () => {
  for (const [types, want] of [
    [[], "Office"], [["Office"], "Mobile"], [["Mobile", "Office"], "After hours"], [["Office", "Mobile", "After hours"], "Other"],
    [["Fax", "Main"], "Office"], [["Office", "Mobile", "After hours", "Other"], "Other"],
  ]) assert.equal(C.nextPhoneType(types.map((type) => ({ type, num: "1" }))), want, types.join());
  assert.equal(C.nextPhoneType("junk"), "Office");
});

test("a job site's share of its master: its keys, control keys, doors and records; the master shows all", () => {
  const keys = ["AA", "AA1", "AA2", "AB1"].map((symbol) => ({ symbol }));
  const ctl = ["CK", "CK2"].map((symbol) => ({ symbol }));
  const master = { id: "m", doors: [{ no: "1", site: "j1" }, { no: "2", site: "j2" }, { no: "3" }], issues: [{ sym: "AA1", site: "j1" }, { sym: "AB1" }] };
  const j1 = { id: "j1", keySys: "m", siteKeys: ["AA1", "AA2"], siteCtl: ["CK2"] };
  const j2 = { id: "j2", keySys: "m" };
  const stray = { id: "s", keySys: "j1", doors: [{ no: "9" }] };
  const all = [master, j1, j2, stray];
  const syms = (l) => l.map((k) => k.symbol);
  const v1 = C.siteView(j1, all, keys, ctl);
  assert.deepEqual([v1.ks.id, v1.site, v1.picked, syms(v1.keys), syms(v1.ctl), v1.doors.map((d) => d.no), v1.issues.length],
    ["m", true, true, ["AA1", "AA2"], ["CK2"], ["1"], 1]);
  const v2 = C.siteView(j2, all, keys, ctl);
  assert.deepEqual([v2.picked, syms(v2.keys), syms(v2.ctl), v2.doors.map((d) => d.no), v2.issues.length],
    [false, ["AA", "AA1", "AA2", "AB1"], ["CK", "CK2"], ["2"], 0], "no siteKeys: every key, only its doors and records");
  const vm = C.siteView(master, all, keys, ctl);
  assert.deepEqual([vm.site, vm.keys.length, vm.doors.length, vm.issues.length], [false, 4, 3, 2]);
  const vs = C.siteView(stray, all, keys, ctl);
  assert.deepEqual([vs.ks.id, vs.site, vs.doors.map((d) => d.no)], ["s", false, ["9"]], "attached to a job site, not a master: its own");
});

test("the New customer request: platform or the usual one, tmk emptied, trimmed contact, Bill To only when named", () => {
  const made = [];
  const newConfig = (p) => { made.push(p); return { levels: 3, tmk: [1, 2, 3], plat: p }; };
  const onFile = [{ platform: "SC1" }, { platform: "KW1" }, { platform: "KW1" }, { platform: "unset" }, { platform: "unset" }, { platform: "unset" }];
  const form = { id: "n1", platform: "", customer: " Bo ", keyway: " c123 ", locks: "keys", regNo: " R-9 ", thirdParty: true,
    billTo: { name: "  ", city: "X" }, billToId: "b1", contact: { name: " Pat ", state: " tx ", phone: " 217 " } };
  const b = C.newCustomerBody(form, onFile, newConfig, "SC1");
  assert.deepEqual([b.platform, b.platformKnown, b.cfg.plat, b.cfg.tmk, b.cfg.levels], ["unset", false, "KW1", [], 3]);
  assert.deepEqual([b.customer, b.keyway, b.contact.name, b.contact.state, b.contact.phone, b.contact.cell], ["Bo", "C123", "Pat", "TX", "217", ""]);
  assert.deepEqual([b.thirdParty, b.billTo, b.billToId, b.terms, b.keySetup, b.regNo], [false, null, null, "due", "pending", "R-9"]);
  assert.equal(C.newCustomerBody(form, [], newConfig, "SC1").cfg.plat, "SC1", "nobody on file names a platform: the fallback");
  const own = C.newCustomerBody(Object.assign({}, form, { platform: "BE1", locks: "none", terms: "net15",
    billTo: { name: " Big Box ", state: "il" } }), onFile, newConfig, "SC1");
  assert.deepEqual([own.platform, own.platformKnown, own.cfg.plat, own.keySetup, own.regNo, own.terms], ["BE1", true, "BE1", "none", "", "net15"]);
  assert.deepEqual([own.thirdParty, own.billTo.name, own.billTo.state, own.billTo.attn, own.billToId], [true, "Big Box", "IL", "", "b1"]);
  assert.deepEqual(onFile.map((s) => s.platform).slice(0, 1), ["SC1"], "the office data is not changed");
});

test("a Bill To company's page: its terms, and its job sites' invoices and quotes together", () => {
  for (const [terms, label] of [["net30", "Net 30"], ["due", "Due on Receipt"], ["", "Due on Receipt"], ["net99", "Due on Receipt"]]) {
    assert.equal(C.btTermsLabel({ terms }), label, terms);
  }
  const sites = [{ id: "s1" }, { id: "s2" }];
  const inv = (no, date, total) => ({ orderId: "o" + no, invoice: { no, date, total } });
  const half = C.btInvoices(sites, { s1: { list: [inv("1", "2026-01-05", 100)] } });
  assert.deepEqual([half.wait, half.err], [true, ""], "one site's list not in yet: waiting");
  const waiting = C.btInvoices(sites, { s1: { list: [inv("1", "2026-01-05", 100)] }, s2: { err: "Error 500" } });
  assert.deepEqual([waiting.wait, waiting.err], [true, "Error 500"], "one site's list missing: still waiting, with its error");
  const got = C.btInvoices(sites, { s1: { list: [inv("1", "2026-01-05", 100), null, { orderId: "x" }] },
    s2: { list: [inv("2", "2026-03-01", 250), inv("3", "2026-02-01", 50)] } });
  assert.deepEqual([got.wait, got.count, got.sum], [false, 3, 400]);
  assert.deepEqual(got.rows.map((r) => [r.sys.id, r.e.invoice.no]), [["s2", "2"], ["s2", "3"], ["s1", "1"]], "newest invoice date first, across sites");
  const quotes = [{ id: "Q-1", systemId: "s1", created: "2026-01-01" }, { id: "Q-2", systemId: "s9", created: "2026-06-01" }, null,
    { id: "Q-3", systemId: "s2", created: "2026-02-01" }];
  assert.deepEqual(C.btQuotes(sites, quotes).map((q) => q.id), ["Q-3", "Q-1"]);
});

test("a document's size: KB below 1 MiB, MB with one decimal from it", () => {
  for (const [bytes, text] of [[0, ""], [undefined, ""], [300, "1 KB"], [10240, "10 KB"], [1048575, "1024 KB"], [1048576, "1.0 MB"], [5767168, "5.5 MB"]]) {
    assert.equal(C.docSize(bytes), text, String(bytes));
  }
});
