// A key shop with hand-entered systems, a browser window of its desk app, and the steps the tests
// of hand-entered systems and the key sheet scan window share.
const { keyShopOf, answeredPage, openTab } = require("./keyshop.js");

const base = (id, customer, more) => Object.assign({ id, customer, site: "", jobRef: "", platform: "schlage", mode: "manual", cfg: { levels: 3, tmk: [] },
  manualKeys: [], keyNames: {}, doors: [], issues: [], locked: false, created: "2026-01-01T00:00:00.000Z", updated: "2026-01-01T00:00:00.000Z" }, more);

function systems() {
  return [
    base("man1", "Harbor Co", {
      site: "Harbor Plant",
      manualKeys: [
        { symbol: "A", level: "GM", parent: "", bitting: [2, 4, 4, 2, 4, 4] },
        { symbol: "AA", level: "MK", parent: "A", bitting: [2, 4, 6, 2, 4, 4] },
        { symbol: "AA1", level: "CK", parent: "AA", bitting: [2, 4, 6, 4, 4, 2] },
        { symbol: "AB", level: "MK", parent: "A", bitting: [2, 6, 4, 2, 4, 4] },
      ],
      doors: [{ id: "d1", door: "101", location: "Office", symbol: "AA", crossKeys: "", qty: 1 }, { id: "d2", door: "102", location: "Lab", symbol: "AA1", crossKeys: "AA, AB", qty: 1 }],
      issues: [{ id: "r1", symbol: "AA", qty: 2, keyNos: "1-2", holder: "Front desk", issued: "2026-02-01" }],
      keyNames: { AA: { name: "North wing" } }, symbolAlias: { AA: "NW" },
    }),
    base("exp1", "Harbor Co", {
      site: "Harbor Annex", expands: "man1",
      manualKeys: [
        { symbol: "A", level: "GM", parent: "", bitting: [2, 4, 4, 2, 4, 4], orig: true },
        { symbol: "AA", level: "MK", parent: "A", bitting: [2, 4, 6, 2, 4, 4], orig: true },
        { symbol: "AC", level: "MK", parent: "A", bitting: [2, 2, 4, 2, 4, 4] },
      ],
    }),
    base("lock1", "Locked Co", { locked: true, manualKeys: [{ symbol: "A", level: "GM", parent: "", bitting: [1, 1, 1, 1, 1, 1] }] }),
    base("scan1", "Sheet Co", { site: "Dock 9" }),
  ];
}

const keyShop = (t) => keyShopOf(t, systems());

// A window of the app with dialogs answered and every request outside this computer cut.
async function opened(shop) {
  const { context, page } = await answeredPage(shop);
  page.outside = [];
  await context.route("**/*", (route) => {
    const u = new URL(route.request().url());
    if (u.hostname === "127.0.0.1" || u.protocol === "blob:" || u.protocol === "data:") return route.fallback();
    page.outside.push(u.href);
    return route.abort();
  });
  await page.goto(shop.prog.url);
  await page.waitForFunction(() => typeof store !== "undefined" && store.loaded);
  return { context, page };
}

const lastDialog = (page) => page.dialogs[page.dialogs.length - 1];
const tableSyms = (page) => page.locator("#manTable tbody tr").evaluateAll((trs) => trs.map((tr) => tr.querySelector('[data-mfield="symbol"]').value));

// A sheet drawn in the page as a PNG file.
async function drawnSheet(page, lines) {
  const url = await page.evaluate((ls) => {
    const c = document.createElement("canvas");
    c.width = 1400;
    c.height = 900;
    const g = c.getContext("2d");
    g.fillStyle = "#fff";
    g.fillRect(0, 0, c.width, c.height);
    g.fillStyle = "#000";
    g.font = "56px sans-serif";
    ls.forEach((l, i) => g.fillText(l, 80, 140 + i * 110));
    return c.toDataURL("image/png");
  }, lines);
  return { name: "sheet.png", mimeType: "image/png", buffer: Buffer.from(url.split(",")[1], "base64") };
}

const SHEET = ["KEY SYMBOL BITTING", "AA 113355", "AA1 246135", "AA2 135246"];


module.exports = { keyShop, opened, openTab, lastDialog, tableSyms, drawnSheet, SHEET };
