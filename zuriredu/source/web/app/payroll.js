// Payroll runs from the server's projection: loading a range (at most once a minute for the same
// range) and the table of one run. Accounting > Time clock shows the runs around today; the bills
// calendar reuses both.

const PR = { runs: [], err: "", key: "", at: 0, loading: false, missing: false, set: true };

// prHM, prHow and a line's pay texts live in shared/webui/payrules.js (the phone's calendar uses
// them too); the build puts that file before the office's parts.
if (typeof module !== "undefined" && typeof prHM === "undefined") Object.assign(globalThis, require("../../../../shared/webui/payrules.js"));

// The pill of a run: [text, title].
function prPill(run) {
  if (run.paid) return ["Paid " + (typeof fmtD === "function" ? fmtD(run.payday) : run.payday), ""];
  if (run.estimate) return ["Predicted", "Predicted from past payrolls - it changes to the time card's real amount when the pay period ends"];
  return ["From time cards", "From the time cards"];
}

// Loads the runs of the range unless the same range came less than a minute ago or a load runs.
async function prLoad(from, to, redraw) {
  const key = from + "|" + to;
  if (PR.loading || (PR.key === key && Date.now() - PR.at < 60000)) return;
  PR.loading = true;
  try {
    const res = await api("/api/payroll?from=" + encodeURIComponent(from) + "&to=" + encodeURIComponent(to));
    PR.missing = res.status === 404;
    if (res.ok) {
      const j = await res.json();
      Object.assign(PR, { runs: Array.isArray(j.runs) ? j.runs : [], err: "", set: !!j.set });
    } else {
      Object.assign(PR, { runs: [], err: PR.missing ? "" : (await errText(res)) || "Payroll couldn't be worked out." });
    }
  } catch (e) {
    Object.assign(PR, { runs: [], err: "Payroll couldn't be worked out." });
  }
  Object.assign(PR, { key, at: Date.now(), loading: false });
  if (redraw) redraw();
}

function prTable(run) {
  const [pill, title] = prPill(run);
  const dash = "\u2014";
  const emps = run.employees || [];
  return h("div", { class: "prrun", dataset: { payday: run.payday } },
    h("h4", {}, "\u{1F465} Payroll \u00b7 pay period " + fmtD(run.from) + " \u2013 " + fmtD(run.to), " ", h("span", { class: "pill", title }, pill), " ", money(run.total)),
    h("table", { class: "grid" },
      h("thead", {}, h("tr", {}, ...["Employee", "Pay", "Regular", "Overtime", "How it's worked out", "Gross pay"].map((t) => h("th", {}, t)))),
      h("tbody", {}, emps.map((e) => h("tr", {},
        h("td", {}, e.name),
        h("td", {}, prPayText(e)),
        h("td", {}, e.pay === "salary" ? dash : prHM(e.reg)),
        h("td", {}, e.pay === "salary" || !e.ot ? dash : prHM(e.ot)),
        h("td", {}, prHow(e)),
        h("td", {}, prGross(e))))),
      h("tfoot", {}, h("tr", {}, h("td", { colspan: 5 }, prFoot(emps.length)),
        h("td", {}, money(run.total))))));
}

if (typeof module !== "undefined") module.exports = { prHM, prHow, prPill };
