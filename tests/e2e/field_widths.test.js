// Every screen of the phone app at 360 and 390 px wide, with a day's real records behind it: no
// screen scrolls sideways, none fails to draw, and every layer opened from a work order keeps its
// ✕ on the screen. A toast from one work order is gone when the next screen opens.
// Env: FIELD_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const crypto = require("node:crypto");
const fs = require("node:fs");
const path = require("node:path");
const { startField, browserFor, newPage, tempDir } = require("./support.js");
const { startFakeMaps } = require("./fakemapsrv.js");
const MK = require("../../shared/webui/logic.js");
const { btIdFromName } = require("../../shared/webui/billto.js");

const SV = "sv26fortgate0001";
// The screens of the phone's route table, each with what shows once it is drawn full.
const SCREENS = [
  ["#/", "#routeStops li"],
  ["#/wos", "ul.list li"],
  ["#/wo/o26-4001", "#woCust"],
  ["#/wo/o26-4002", "#woCust"],
  ["#/wo/o26-4003", "#woInvoice"],
  ["#/uwo/o26-4009", "#uwoAccept"],
  ["#/inv/o26-4001", "#invLines"],
  ["#/inv/o26-4002", "#invPO"],
  ["#/bt/" + btIdFromName("Joint Base San Antonio Contracting Office") + "/sites", "ul.list li"],
  ["#/bt/" + btIdFromName("Joint Base San Antonio Contracting Office") + "/invoices", "#btInvSum"],
  ["#/quotes", "ul.list li"],
  ["#/q/Q-26-1042", "#qCust"],
  ["#/q/new?sys=fort1&wo=o26-4001", "#qCust"],
  ["#/tc", "#tcState"],
  ["#/po/PO-26-4101", "#poEmail"],
  ["#/po/new?quote=Q-26-1042", "#poLines li"],
  ["#/po/new", "#poLines li"],
  ["#/pos", "#posList a"],
  ["#/rcpts", "#rcMine"],
  ["#/pdocs", "#prodLibrary"],
  ["#/acct/ar", ".actabs"],
  ["#/acct/ap", ".actabs"],
  ["#/acct/pl", ".actabs"],
  ["#/acct/oc", ".actabs"],
  ["#/acct/ic", ".actabs"],
  ["#/about", "#app .card"],
  ["#/systems", "ul.list li"],
  ["#/s/fort1/info", "#custContact"],
  ["#/s/fort1/surveys", "#custSurveys"],
  ["#/s/fort1/keys", "#keyCount"],
  ["#/s/fort1/doors", "#doorCount"],
  ["#/s/fort1/pinning", "#app .pintable"],
  ["#/s/fort1/records", "#app .card"],
  ["#/s/fort1/quotes", "#custQuotes li"],
  ["#/s/fort1/pos", "#custTabs a.on"],
  ["#/s/fort1/invoices", "#custInvSum"],
  ["#/s/fort1/card", "#app .card"],
  ["#/s/fort1/info?wo=o26-4001", "#custWoTab"],
  ["#/surveys", "#svList li"],
  ["#/sv/" + SV, "#svCust"],
  ["#/sv/" + SV + "/o/op00000001", "#svf-location"],
  ["#/sv/" + SV + "/report", "#svReport"],
  ["#/nw", "#custSearch"],
  ["#/nw/fort1", "#nwWork"],
  ["#/ko/fort1?wo=o26-4001", "#koSend"],
  ["#/nc?wo=o26-4001", "#app .card"],
  ["#/ce/fort1", "#app .card"],
];
// Layers a work order opens over the screen: the button that opens one, its ✕ and a box of its
// form, which spans the layer as the app's own boxes do.
const LAYERS = [
  ["#/wo/o26-4001", "#mrOpen", "#mrX", "#mrDate"],
  ["#/wo/o26-4001", "#eaOpen", "#eaClose", "#ea-address"],
  ["#/wo/o26-4003", "#invPdf", "#pdfClose"],
];

function writeJSON(dataDir, rel, doc) {
  const file = path.join(dataDir, rel);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, JSON.stringify(doc));
}
const TILE = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==", "base64");
const dayOff = (n) => new Date(Date.now() + n * 86400000).toISOString().slice(0, 10);

// A government customer with long names, its keys, doors, records and signature card, billed to a
// contracting office; Ann's emergency lockout there (overdue, team of two, trips, a PO), an urgent
// repair, a completed invoiced job, an offer from Bob, a quote, a purchase order, a survey, bills.
function shopDay(dataDir) {
  const salt = "s-ann";
  writeJSON(dataDir, "zuriredu/operators.json", { rvImported: "2026-01-01T00:00:00Z", users: [
    { id: "op1", name: "Ann", rv: { on: true, salt, set: "2026-01-01T00:00:00Z", feat: { accounting: true, ar: true, keyOrders: true, sendPO: true },
      hash: crypto.pbkdf2Sync("2468", salt, 210000, 32, "sha256").toString("hex") } },
    { id: "op2", name: "Bob", rv: { on: true, salt, set: "2026-01-01T00:00:00Z", hash: "00" } }] });
  const specs = MK.defaultSpecs();
  const cfg = MK.newConfig(specs.schlage);
  Object.assign(cfg, { levels: 3, step: 1, roles: ["M", "M", "C", "F", "F", "F"], tmk: [4, 4, 4, 1, 7, 2], caps: { G: 0, M: 2, C: 2 } });
  cfg.progressions = cfg.tmk.map((d, i) => MK.defaultProgression(d, specs.schlage, 1, i));
  writeJSON(dataDir, "systems/fort1.json", { id: "fort1", customer: "Fort Sam Houston Department of Public Works Facilities Maintenance",
    site: "Building 2250 North Gate Maintenance Yard", regNo: "R-2026-004417", platform: "schlage", keyway: "C", cfg, custType: "Government",
    taxExempt: true, terms: "net30", thirdParty: true, billTo: { name: "Joint Base San Antonio Contracting Office", attn: "Accounts Payable Branch",
      addr1: "2080 Wilson Way Building 4196 Suite 200", city: "Joint Base San Antonio", state: "TX", zip: "78234-1234", phone: "(210)555-0175",
      email: "jbsa.contracting.accounts.payable@mail.example.mil", terms: "net30" },
    doors: [{ door: "2250-101A", location: "Main entrance vestibule east side", symbol: "AA1", cylinder: "Mortise 1-1/8 in" },
      { door: "2250-114", location: "Mechanical room", symbol: "AA2", crossKeys: "AB1", qty: 2 }],
    issues: [{ symbol: "AA1", qty: 2, keyNos: "1-2", holder: "Sgt. Maria Gonzalez-Whitfield", dept: "Facilities", issued: "2026-01-02", notes: "Signed for both" }],
    sigCard: { cardNo: "4417", date: "2026-01-05", authorized: "Maria Gonzalez-Whitfield\nTheodore Brackenridge III\nKim Ode",
      contact: { name: "Maria Gonzalez-Whitfield", addr1: "2250 Stanley Road Building 2250 Room 114", addr2: "Attn: Facilities Maintenance Desk",
        city: "Fort Sam Houston", state: "TX", zip: "78234-5000", email: "maria.gonzalez-whitfield.civ@mail.example.mil",
        phones: [{ type: "Office", num: "(210)555-0142 x2250" }, { type: "Mobile", num: "(210)555-0199" }, { type: "After hours", num: "(210)555-0100" }] } },
    docs: [{ id: "fort1-doc0001", ext: "pdf", name: "Tax exemption certificate 2026 Department of the Army.pdf", type: "Tax exempt form", size: 48213,
      added: "2026-01-05T15:00:00.000Z", by: "Kim" }] });
  const order = (id, extra) => Object.assign({ id, no: id.slice(1), tech: "Ann", systemId: "fort1", created: "2026-12-01T14:00:00.000Z" }, extra);
  writeJSON(dataDir, "zuriredu/orders/o26-4001.json", order("o26-4001", { status: "onsite", priority: "emergency", type: "Lockout",
    moreTechs: ["Bob"], due: dayOff(-3), window: "8:00 AM - 10:00 AM", po: "W9124J-26-P-0042-REQ-7781", notes: "Locked out of the mechanical room; the mortise lock's cylinder spins freely and the door must be opened without damage.",
    caller: { name: "Theodore Brackenridge III", phone: "(210)555-0177", title: "Facilities Operations Supervisor" }, takenBy: "Kim",
    trips: [{ tech: "Ann", left: "2026-12-01T15:00:00Z", arrived: "2026-12-01T15:40:00Z", minutes: 40, miles: 18.4 }],
    history: [{ at: "2026-12-01T14:00:00Z", by: "Kim", status: "new", note: "Call taken" }, { at: "2026-12-01T15:40:00Z", by: "Ann", status: "onsite", note: "Arrived on site" }] }));
  writeJSON(dataDir, "zuriredu/orders/o26-4002.json", order("o26-4002", { status: "dispatched", priority: "urgent", type: "Lock repair / service call",
    due: dayOff(-1), notes: "Panic bar on the north stairwell exit drags", caller: { name: "Kim Ode", phone: "(210)555-0188" } }));
  writeJSON(dataDir, "zuriredu/orders/o26-4003.json", order("o26-4003", { status: "done", type: "Lock repair / service call",
    invoice: { no: "26-4003", date: dayOff(-40) + "T16:00:00Z", tech: "Ann", subtotal: 128450, tax: 0, total: 128450, po: "W9124J-26-P-0042",
      lines: [{ text: "Rekey mortise cylinder to the existing master key system, interchangeable core", cat: "labor", qty: 12, price: 8500, amount: 102000 },
        { text: "Schlage everest C keyway cut keys", no: "SCH-C123-EVEREST-29", cat: "key", qty: 23, price: 1150, amount: 26450 }] } }));
  writeJSON(dataDir, "zuriredu/orders/o26-4009.json", order("o26-4009", { tech: "Bob", status: "scheduled", type: "Hardware install",
    notes: "Install two door closers", offer: { from: "Bob", to: "Ann", at: new Date().toISOString(), note: "You're closer to the north gate today" } }));
  writeJSON(dataDir, "zuriredu/quotes/Q-26-1042.json", { id: "Q-26-1042", no: "Q-26-1042", name: "Rekey the north gate maintenance yard",
    title: "Rekey all doors of building 2250 and cut new keys for staff", status: "sent", created: "2026-12-02T16:00:00Z", createdBy: "Ann",
    tech: "Ann", validUntil: dayOff(50), systemId: "fort1", cust: { name: "Fort Sam Houston Department of Public Works Facilities Maintenance" },
    lines: [{ cat: "labor", text: "Rekey mortise cylinder to the existing master key system", qty: 12, price: 8500, amount: 102000 },
      { cat: "part", text: "Mortise cylinder 1-1/8 in, Schlage everest C keyway", no: "SCH-20-001-C123", qty: 12, price: 4250, amount: 51000 }],
    subtotal: 153000, tax: 0, total: 153000, taxable: false });
  writeJSON(dataDir, "zuriredu/parts.json", { labor: [{ id: "l1", name: "Rekey mortise cylinder to the existing master key system", unit: "each", price: 8500 }] });
  writeJSON(dataDir, "zuriredu/vendors.json", { vendors: [{ id: "v1", name: "Southwest Architectural Hardware Supply Company", contact: "Bo Smith",
    email: "orders.department@southwest-hardware-supply.example.com" }] });
  writeJSON(dataDir, "zuriredu/pos/PO-26-4101.json", { id: "PO-26-4101", no: "26-4101", status: "draft", vendorId: "v1", orderId: "o26-4001",
    vendorName: "Southwest Architectural Hardware Supply Company", lines: [{ text: "Mortise cylinder 1-1/8 in, Schlage everest C keyway", no: "SCH-20-001-C123", qty: 2, cost: 4250 }] });
  writeJSON(dataDir, "rovarin/surveys/" + SV + ".json", { id: SV, created: "2026-12-02T15:00:00-06:00", createdBy: "Ann", updated: "2026-12-02T15:00:00-06:00",
    updatedBy: "Ann", status: "draft", title: "Building 2250 hardware survey before the rekey", systemId: "fort1", orderId: "o26-4001", customer: {},
    openings: [{ id: "op00000001", door: "2250-101A", location: "Main entrance vestibule east side", hardware: "Mortise lock with lever trim" }], plans: [] });
  writeJSON(dataDir, "zuriredu/ap/b26late01.json", { id: "b26late01", vendor: "Southwest Architectural Hardware Supply Company", billNo: "INV-2026-0048812",
    date: dayOff(-45), terms: "net30", amount: 1284500, paid: null, created: "2026-11-01T00:00:00Z", by: "Kim", po: "PO-26-4101" });
}

// What of the screen is too wide or out of reach: the document's width, the widest elements, a
// screen that failed to draw, and chips or pills that sit on each other or touch (a row of them
// reading as one word).
function measure(page) {
  return page.evaluate(() => {
    const w = window.innerWidth, text = document.getElementById("app").textContent;
    const name = (e) => e.tagName.toLowerCase() + (e.id ? "#" + e.id : "") + (typeof e.className === "string" && e.className.trim() ? "." + e.className.trim().split(/\s+/).join(".") : "");
    const over = [...document.querySelectorAll("body *")].filter((e) => e.getBoundingClientRect().right > w + 0.5).slice(-3).map(name);
    const broken = /Something went wrong showing this screen|This screen isn't on this phone yet/.test(text);
    const crowded = [];
    for (const row of document.querySelectorAll(".chips, .pills, h2:has(> .pill)")) {
      const marks = [...row.querySelectorAll(":scope > .chip, :scope > .pill")].map((e) => ({ e, r: e.getBoundingClientRect() }));
      for (let i = 1; i < marks.length; i++) {
        const a = marks[i - 1].r, b = marks[i].r;
        const sameLine = Math.abs(a.top - b.top) < 2;
        const overlap = a.right > b.left + 1 && b.right > a.left + 1 && a.bottom > b.top + 1 && b.bottom > a.top + 1;
        if (overlap || (sameLine && b.left - a.right < 2)) { crowded.push(name(marks[i].e) + " \"" + marks[i].e.textContent + "\""); break; }
      }
    }
    return { scroll: document.documentElement.scrollWidth, w, over, broken, crowded };
  });
}
function onScreen(page, sel) {
  return page.locator(sel).evaluate((e) => {
    const r = e.getBoundingClientRect();
    return r.width > 0 && r.left >= 0 && r.top >= 0 && r.right <= window.innerWidth && r.bottom <= window.innerHeight;
  });
}

for (const width of [360, 390]) {
  test("every phone screen fits " + width + " px", { timeout: 300000 }, async (t) => {
    const root = tempDir("field-widths-");
    const dataDir = path.join(root, "data");
    shopDay(dataDir);
    // The route's addresses are found at a stand-in for the outside map services.
    const maps = await startFakeMaps();
    t.after(() => maps.close());
    maps.handlers.census = () => [200, { result: { addressMatches: [{ coordinates: { x: -98.44, y: 29.46 } }] } }];
    const prog = await startField(root, dataDir, maps.env());
    const browser = await browserFor(t, prog, root);
    const { context, page } = await newPage(browser, { width, height: 740 });
    await context.route("https://tile.openstreetmap.org/**", (r) => r.fulfill({ contentType: "image/png", body: TILE }));
    await page.clock.install();
    page.on("dialog", (d) => d.dismiss());
    await page.goto(prog.url, { waitUntil: "load" });
    await page.locator("#who option").first().waitFor({ state: "attached" });
    await page.selectOption("#who", { label: "Ann" });
    await page.fill("#pin", "2468");
    await page.click("#signIn");
    await page.locator("h2", { hasText: "My work orders" }).waitFor();

    // The invoice screens open once the work orders have a line of what was done.
    for (const id of ["o26-4001", "o26-4002"]) {
      await page.evaluate((h) => { location.hash = h; }, "#/wo/" + id);
      await page.fill("#lnFind-labor", "rekey");
      await page.locator("#lnPicks-labor button").first().click();
      await page.locator("#lnCat-labor li").first().waitFor();
    }

    const wrong = [];
    const check = (what, m) => {
      if (m.broken) wrong.push(what + ": not drawn");
      if (m.scroll > m.w) wrong.push(what + ": " + m.scroll + " px wide (" + m.over.join(", ") + ")");
      if (m.crowded.length) wrong.push(what + ": crowded " + m.crowded.join(", "));
    };
    for (const [hash, ready] of SCREENS) {
      await page.evaluate((h) => { location.hash = h; }, hash);
      await page.locator(ready).first().waitFor({ timeout: 20000 }).catch(() => wrong.push(hash + ": " + ready + " never showed"));
      check(hash, await measure(page));
    }
    for (const [hash, open, close, box] of LAYERS) {
      await page.evaluate((h) => { location.hash = h; }, hash);
      await page.locator(open).click();
      await page.locator(close).waitFor();
      check(hash + " " + open, await measure(page));
      if (!(await onScreen(page, close))) wrong.push(hash + " " + open + ": its ✕ is off the screen");
      if (box && (await page.locator(box).evaluate((e) => e.getBoundingClientRect().width)) < width * 0.7) wrong.push(hash + " " + box + ": a narrow box");
      await page.locator(close).click();
      await page.evaluate(() => { location.hash = "#/"; });
    }
    assert.deepEqual(wrong, []);

    // A toast from one work order is gone on the next screen, not over it.
    await page.evaluate(() => { location.hash = "#/wo/o26-4002"; });
    await page.locator("#woEnroute").click();
    await page.locator(".toast", { hasText: "Zuriredu can see you are on the way." }).waitFor();
    await page.clock.fastForward(2000);
    await page.evaluate(() => { location.hash = "#/wo/o26-4001"; });
    await page.locator("#woCust").waitFor();
    assert.equal(await page.locator(".toast").count(), 0, "the last screen's toast is gone");
    assert.deepEqual(page.errors, []);
  });
}
