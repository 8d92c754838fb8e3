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

// Dollars (typed, or from the ledger) as whole cents: the product is taken to 9 decimals before
// halves go away from zero, so 0.285 is 29 cents and 1.005 is 101. Not a number: NaN.
function dollarsAsCents(dollars) {
  const n = Number((Number(dollars) * 100).toFixed(9));
  return Number.isFinite(n) ? Math.sign(n) * Math.round(Math.abs(n)) || 0 : NaN;
}

if (typeof module !== "undefined") module.exports = { money, dollarsAsCents };
