// The key sheet scan window opening a PDF of 15 pages: its first 12 are read, each named after
// the file and its page.
// Env: MASTERKEY_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const { keyShop, opened, openTab } = require("./byhand.js");

// A PDF of `n` pages, each with one line of large Helvetica: catalog, pages, font, then each page
// and its text.
function pdfOf(n) {
  const pageNo = (i) => 4 + 2 * i;
  const objs = ["<< /Type /Catalog /Pages 2 0 R >>",
    `<< /Type /Pages /Kids [${Array.from({ length: n }, (_, i) => pageNo(i) + " 0 R").join(" ")}] /Count ${n} >>`,
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"];
  for (let i = 0; i < n; i++) {
    const text = `BT /F1 40 Tf 60 400 Td (AA${i + 1} 246135) Tj ET`;
    objs.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 800 600] /Contents ${pageNo(i) + 1} 0 R /Resources << /Font << /F1 3 0 R >> >> >>`);
    objs.push(`<< /Length ${text.length} >>\nstream\n${text}\nendstream`);
  }
  let out = "%PDF-1.4\n";
  const at = [];
  objs.forEach((o, i) => { at.push(out.length); out += `${i + 1} 0 obj\n${o}\nendobj\n`; });
  const xref = out.length;
  out += `xref\n0 ${objs.length + 1}\n0000000000 65535 f \n` + at.map((x) => String(x).padStart(10, "0") + " 00000 n \n").join("");
  out += `trailer\n<< /Size ${objs.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, "latin1");
}

test("a PDF of 15 pages gives its first 12", { timeout: 290000 }, async (t) => {
  const shop = await keyShop(t);
  const { page } = await opened(shop);
  await openTab(page, "scan1", "bitting");
  await page.locator("#manUploadFile").setInputFiles({ name: "big.pdf", mimeType: "application/pdf", buffer: pdfOf(15) });
  await page.locator("#ksItems").waitFor({ timeout: 280000 });
  const names = await page.locator(".ks-page > b").allTextContents();
  assert.deepEqual(names, Array.from({ length: 12 }, (_, i) => "big.pdf page " + (i + 1)));
  assert.deepEqual(page.errors, []);
  assert.deepEqual(page.outside, []);
});
