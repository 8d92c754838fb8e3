// A payroll run's lines as both the office's and the phone's bills calendars show them: hours as
// H:MM, the pay, how the gross pay was worked out and the run's foot. The apps include this file
// before their own parts.
if (typeof module !== "undefined" && typeof money === "undefined") Object.assign(globalThis, require("./money.js"));

// Hours as H:MM, from hours × 60 rounded to whole minutes.
function prHM(hours) {
  const m = Math.round((Number(hours) || 0) * 60);
  return Math.floor(m / 60) + ":" + String(m % 60).padStart(2, "0");
}

// How a line's gross pay is worked out.
function prHow(e) {
  if (e.pay === "salary") return "Salary \u00f7 pay periods a year";
  if (!e.estimate) return "Time card";
  if (e.soFar || e.soFarPay) return "Time card so far " + prHM(e.soFar) + " (" + money(e.soFarPay) + ") + predicted for the days left";
  if (e.based) return "Predicted - average of the last " + e.based + " pay period" + (e.based === 1 ? "" : "s");
  return "Predicted - no past payrolls yet, a full week's hours";
}

// A line's pay: the yearly salary or the hourly rate.
function prPayText(e) {
  return e.pay === "salary" ? (e.salary ? "Salary " + money(e.salary) + "/yr" : "not set") : e.rate ? "Hourly " + money(e.rate) + "/h" : "no rate";
}

// A line's gross pay, "≈" in front when predicted.
function prGross(e) {
  return (e.estimate ? "\u2248 " : "") + money(e.gross);
}

// The run's foot: how many employees, and what the sum is.
function prFoot(n) {
  return n + " employee" + (n === 1 ? "" : "s") + " \u00b7 gross pay, before taxes and deductions";
}

if (typeof module !== "undefined") module.exports = { prHM, prHow, prPayText, prGross, prFoot };
