// Money in the browser apps, one form for every screen (the office and key shop app.js and the
// survey script include this file before their own parts). Records hold whole cents; dollars come
// only from what people type and from the accounting ledger's reports (`payments.json` `amount`
// and `balance`). tests/fixtures/money.cases.json holds the cases both languages must meet.

// Cents as money: "$1,234.56", "-$5.00"; rounded to whole cents, halves away from zero (-0.4 is
// "$0.00"). Anything that is not a number counts as 0.
function money(cents) {
  const n = Number(cents);
  const c = Number.isFinite(n) ? Math.round(Math.abs(n)) : 0;
  const dollars = String(Math.floor(c / 100)).replace(/\B(?=(\d{3})+(?!\d))/g, ",");
  return (n < 0 && c > 0 ? "-$" : "$") + dollars + "." + String(c % 100).padStart(2, "0");
}

// Dollars as whole cents, rounded on the decimal value with halves away from zero, never on the
// binary product (0.285 is 29 cents, 1.005 is 101, -12.125 is -1213). A number (from the ledger,
// or worked out) is taken to 9 decimals before the rounding. Text is what someone typed: "$",
// commas and blanks are left out and the rest must be decimal digits with at most one point and
// a leading "-" ("$1,234.5", " 19.99", ".5"); an exponent ("1e2"), a "+" or anything else is not
// dollars. Empty text (or none) is null, nothing typed; what isn't dollars is NaN, and so is a
// negative amount with {negative: false}, for the forms that take 0 or more.
function dollarsAsCents(dollars, opts) {
  const negativeOk = !(opts && opts.negative === false);
  let cents;
  if (typeof dollars === "number") {
    if (!Number.isFinite(dollars) || (dollars < 0 && !negativeOk)) return NaN;
    const n = Number((dollars * 100).toFixed(9));
    cents = Math.sign(n) * Math.round(Math.abs(n)) || 0;
  } else {
    const s = (typeof dollars === "string" ? dollars : "").replace(/[$,\s]/g, "");
    if (s === "") return null;
    const m = /^(-?)(\d*)(?:\.(\d*))?$/.exec(s);
    if (!m || !(m[2] || m[3])) return NaN;
    if (m[1] && /[1-9]/.test(m[2] + (m[3] || "")) && !negativeOk) return NaN;
    // The third decimal decides the rounding; the digits past it can't reach another half.
    const frac = (m[3] || "").padEnd(3, "0");
    cents = Number(m[2] || "0") * 100 + Number(frac.slice(0, 2)) + (frac[2] >= "5" ? 1 : 0);
    if (m[1] && cents) cents = -cents;
  }
  return Number.isSafeInteger(cents) ? cents : NaN;
}

// A line's amount in cents: quantity × price (cents), rounded on the decimal value of the product
// with halves away from zero (0.57 × $12.50 is $7.13, where the binary product 712.4999… would give
// $7.12). Quantities and prices that aren't numbers count as 0.
function lineCents(qty, cents) {
  const n = Number(((Number(qty) || 0) * (Number(cents) || 0)).toFixed(9));
  return Number.isFinite(n) ? Math.sign(n) * Math.round(Math.abs(n)) || 0 : 0;
}

if (typeof module !== "undefined") module.exports = { money, dollarsAsCents, lineCents };
