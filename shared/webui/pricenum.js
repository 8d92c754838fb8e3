// Cents from typed prices and from quantities times prices, for the office's price list and cost
// screens and the phone's cost screens alike (the apps include this file before their own parts).
if (typeof module !== "undefined" && typeof dollarsAsCents === "undefined") Object.assign(globalThis, require("./money.js"));

// Whole cents of an amount of cents that may carry a fraction: the product is cleared of binary
// noise at 9 decimals, then halves go away from zero (2.5 × 300 = 750, 1.005 dollars = 101 cents).
function pcRound(x) {
  const n = Number(Number(x).toFixed(9));
  if (!Number.isFinite(n)) return 0;
  return Math.sign(n) * Math.round(Math.abs(n)) || 0;
}

// A typed amount ("$1,234.5", "40%") without its marks, as a number; NaN when it isn't a plain
// non-negative decimal, null when empty.
function pcNumberIn(text, strip) {
  const s = (typeof text === "string" ? text : typeof text === "number" ? String(text) : "").replace(strip, "");
  if (s === "") return null;
  if (!/^(\d+\.?\d*|\.\d+)$/.test(s)) return NaN;
  return Number(s);
}

// Price typed in dollars -> cents, 0 or more; null for no price, NaN when it can't be read
// ("Check the price.").
function priceIn(text) {
  return dollarsAsCents(text, { negative: false });
}

if (typeof module !== "undefined") module.exports = { pcRound, pcNumberIn, priceIn };
