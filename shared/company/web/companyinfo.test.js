const test = require("node:test");
const assert = require("node:assert/strict");
const ci = require("./companyinfo.js");

test("the company block as printed", () => {
  const cases = [
    [{}, { name: "Your Company Name", lines: [] }],
    [{ name: "  Acme ", city: " Austin " }, { name: "Acme", lines: ["Austin"] }],
    [{ state: "TX", zip: "78701" }, { name: "Your Company Name", lines: ["TX 78701"] }],
    [{ city: "Austin", state: "TX", zip: "78701" }, { name: "Your Company Name", lines: ["Austin, TX 78701"] }],
    [{ phone: "555-0100", email: "a@shop.test" }, { name: "Your Company Name", lines: ["555-0100 \u00b7 a@shop.test"] }],
    [{ email: "a@shop.test", license: "L-9", addr1: "1 Main", addr2: 7 },
      { name: "Your Company Name", lines: ["1 Main", "a@shop.test", "License # L-9"] }],
  ];
  for (const [values, want] of cases) assert.deepEqual(ci.printBlock(values, "Your Company Name"), want, JSON.stringify(values));
});

test("a save sends the nine fields trimmed, when and who", () => {
  const now = new Date("2026-03-01T14:22:33.000Z");
  const body = ci.saveBody("r1", { name: " Acme ", zip: 78701, extra: "x", logo: "forged" }, "Ann", now);
  assert.deepEqual(body, {
    rev: "r1",
    data: { name: "Acme", license: "", phone: "", addr1: "", addr2: "", city: "", state: "", zip: "", email: "",
      updated: "2026-03-01T14:22:33.000Z", by: "Ann" },
  });
  assert.equal(ci.saveBody(undefined, {}, "x", now).rev, "");
});

test("whose logo each box shows, and what saving or removing one says", () => {
  const cases = [
    // data, states, saved app, saved print, remove app, remove print
    [{}, { app: "none", print: "none", any: false },
      "Logo saved - used in the app and on printouts & emails.", "Logo saved - used in the app and on printouts & emails.",
      "Remove the app logo? The app shows the Tessary logo until one is uploaded. The removed logo is kept in the backups folder.",
      "Remove the printout & email logo? Documents will have no logo until one is uploaded. The removed logo is kept in the backups folder."],
    [{ logo: "s1" }, { app: "own", print: "other", any: true },
      "Logo saved - used in the app and on printouts & emails.", "Printout & email logo saved.",
      "Remove the app logo? The app shows the Tessary logo until one is uploaded. The removed logo is kept in the backups folder.",
      "Remove the printout & email logo? The app logo is used there instead. The removed logo is kept in the backups folder."],
    [{ printLogo: "s2", logo: 5 }, { app: "other", print: "own", any: true },
      "App logo saved.", "Logo saved - used in the app and on printouts & emails.",
      "Remove the app logo? The printout logo is used there instead. The removed logo is kept in the backups folder.",
      "Remove the printout & email logo? Documents will have no logo until one is uploaded. The removed logo is kept in the backups folder."],
    [{ logo: "s1", printLogo: "s2" }, { app: "own", print: "own", any: true },
      "App logo saved.", "Printout & email logo saved.",
      "Remove the app logo? The printout logo is used there instead. The removed logo is kept in the backups folder.",
      "Remove the printout & email logo? The app logo is used there instead. The removed logo is kept in the backups folder."],
  ];
  for (const [data, states, savedApp, savedPrint, removeApp, removePrint] of cases) {
    const got = ci.logoStates(data);
    assert.deepEqual(got, states, JSON.stringify(data));
    assert.equal(ci.savedText("app", got), savedApp, JSON.stringify(data));
    assert.equal(ci.savedText("print", got), savedPrint, JSON.stringify(data));
    assert.equal(ci.removeQuestion("app", got), removeApp, JSON.stringify(data));
    assert.equal(ci.removeQuestion("print", got), removePrint, JSON.stringify(data));
  }
});

test("which files may become a logo", () => {
  const MB = 1024 * 1024;
  const cases = [
    [{ name: "logo.png", type: "image/png", size: 10 }, ""],
    [{ name: "LOGO.SVG", type: "", size: 10 }, ""],
    [{ name: "scan", type: "image/heic", size: 10 }, ""],
    [{ name: "logo.jpeg", type: "", size: 20 * MB }, ""],
    [{ name: "notes.txt", type: "text/plain", size: 10 }, "Pick a picture file (PNG, JPG, GIF, WebP, BMP or SVG)."],
    [{ name: "logo.png.exe", type: "", size: 10 }, "Pick a picture file (PNG, JPG, GIF, WebP, BMP or SVG)."],
    [{ name: "big.png", type: "image/png", size: 20 * MB + 1 }, "That picture is over 20 MB - pick a smaller one."],
  ];
  for (const [file, want] of cases) assert.equal(ci.pickProblem(file), want, file.name);
});

test("the drawn size keeps the longer side at most 1200 pixels", () => {
  const cases = [
    [[2400, 600], { w: 1200, h: 300 }],
    [[600, 2400], { w: 300, h: 1200 }],
    [[300, 100], { w: 300, h: 100 }],
    [[1200, 1200], { w: 1200, h: 1200 }],
    [[0, 0], { w: 1000, h: 1000 }],
    [[NaN, 50], { w: 1000, h: 1000 }],
    [[5000, 1], { w: 1200, h: 1 }],
  ];
  for (const [[w, h], want] of cases) assert.deepEqual(ci.fitSize(w, h), want, w + "x" + h);
});

test("logo addresses change with either stamp and with the logo's presence", () => {
  const base = { data: { logo: "a", printLogo: "b" }, hasLogo: true };
  const seen = new Set([ci.logoQuery(base)]);
  for (const other of [{ data: { logo: "c", printLogo: "b" }, hasLogo: true }, { data: { logo: "a", printLogo: "d" }, hasLogo: true },
    { data: { logo: "a", printLogo: "b" }, hasLogo: false }]) {
    const q = ci.logoQuery(other);
    assert.ok(!seen.has(q), q);
    seen.add(q);
  }
  assert.equal(ci.logoQuery({ data: { logo: "x&y" } }), "?a=x%26y&p=&h=0");
});

test("last changed and uploaded lines", () => {
  assert.equal(ci.lastChanged({}), "");
  assert.match(ci.lastChanged({ updated: "2026-03-01T14:22:33Z", by: "Ann" }), /^Last changed .+ by Ann\.$/);
  assert.match(ci.lastChanged({ updated: "2026-03-01T14:22:33Z" }), /^Last changed [^b]+\.$/);
  assert.match(ci.uploadedText("2026-03-01T14:22:33Z", ""), /^Uploaded \S/);
  assert.ok(!ci.uploadedText("2026-03-01T14:22:33Z", "").includes(" by "));
});

test("the page opened without its program names the program to run, without \".exe\"", () => {
  const cases = [
    [undefined, "Run TessaryBitwell to change settings."],
    ["TessaryZuriredu", "Run TessaryZuriredu to change settings."],
  ];
  for (const [exe, want] of cases) assert.equal(ci.notServedText(exe), want);
});
