// The quote printout of the office app, built by the app's own script in a real browser against the
// real program, printed to PDF: one Letter page with the quote's texts in the PDF's order, the
// company's print logo loaded.
// Env: ZURIREDU_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { newPage, dispatchWithBrowser, signInOffice } = require("./support.js");

const PW = "quoteprint-e2e-first";

test("a quote printout prints to one page", { timeout: 120000 }, async (t) => {
  const { root, prog, browser } = await dispatchWithBrowser(t, "zuriredu-quoteprint-e2e-", PW);
  const { page } = await newPage(browser);
  await signInOffice(page, prog.url, PW);
  const quote = {
    id: "Q-26-1042", no: "Q-26-1042", name: "Rekey the clinic", title: "Rekey all doors", created: "2026-03-05T16:00:00Z",
    validUntil: "2026-05-04", createdBy: "Ann Lee (dispatch)", status: "sent", cust: { name: "Oak Clinic", contact: "Dr. Gray",
      addr1: "400 Oak Ave", city: "Austin", state: "TX", zip: "78702" },
    lines: [{ cat: "part", text: "Schlage cylinder", no: "SC-1", qty: 4, price: 4500, amount: 18000 },
      { cat: "labor", text: "Rekey labor", qty: 1.5, price: 9500, amount: 14250 }],
    subtotal: 32250, taxable: true, taxRate: 0.0825, tax: 1485, total: 33735, notes: "Work during office hours.",
  };
  const profile = { name: "Acme Lock & Key", addr1: "9 Key St", city: "Austin", state: "TX", zip: "78701", phone: "555-0100" };
  const logoLoaded = await page.evaluate(async ([q, p]) => {
    document.body.innerHTML = quotePrintHTML(q, null, p, "company/logo_print.jpg");
    const img = document.querySelector("img");
    await img.decode().catch(() => {});
    return img.naturalWidth > 0;
  }, [quote, profile]);
  assert.ok(logoLoaded, "the print logo loads");
  const file = path.join(root, "printout.pdf");
  await page.emulateMedia({ media: "print" });
  await page.pdf({ path: file, format: "Letter", printBackground: true, margin: { top: "12mm", bottom: "12mm", left: "12mm", right: "12mm" } });

  const info = execFileSync("pdfinfo", [file]).toString();
  assert.match(info, /^Pages:\s+1$/m);
  const text = execFileSync("pdftotext", ["-layout", file, "-"]).toString().replace(/\s+/g, " ");
  // The left column, then the right one beside it (pdftotext puts side-by-side lines on one line).
  const sequences = [
    ["Acme Lock & Key", "9 Key St", "Oak Clinic", "400 Oak Ave", "Attn: Dr. Gray", "Description Qty Price Amount",
      "Rekey labor 1.5 $95.00 $142.50", "Schlage cylinder (#SC-1) 4 $45.00 $180.00", "Subtotal $322.50",
      "Sales tax 8.25% $14.85", "Quote total $337.35", "NOTES", "Work during office hours.",
      "This quote is good until May 4, 2026.", "ACCEPTED BY THE CUSTOMER", "Signature / printed name", "Date",
      "Thank you for the opportunity."],
    ["QUOTE", "Q-26-1042", "March 5, 2026", "May 4, 2026", "Ann Lee", "Rekey the clinic", "SCOPE OF WORK", "Rekey all doors",
      "Description"],
  ];
  for (const parts of sequences) {
    let at = 0;
    for (const part of parts) {
      const i = text.indexOf(part, at);
      assert.ok(i >= 0, "missing or out of order: " + part + "\n" + text);
      at = i + part.length;
    }
  }
});
