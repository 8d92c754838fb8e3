// The "Surveys from the field" tab: the office survey viewer and editor (fsurveys.js) on the admin
// routes, and under an open survey linked to a key system, the card that adds its openings to the
// customer's key schedule.
"use strict";

RV.page = "setup";
RV.survey = null; // { id, data, system } of the open survey

const SV = {
  box: el("div", { id: "surveyImport" }),
  view: el("div", { id: "surveyView" }),
};

// Openings not yet added to the key schedule (imported false, "", [], null or missing).
function notImported(survey) {
  const set = (v) => !(v === undefined || v === null || v === false || v === "" || (Array.isArray(v) && !v.length));
  return (Array.isArray(survey && survey.openings) ? survey.openings : [])
    .filter((o) => o && typeof o === "object" && !Array.isArray(o) && !set(o.imported));
}

function openingLabel(o) {
  const t = (v) => (typeof v === "string" || typeof v === "number" ? String(v).trim() : "");
  const where = [t(o.floor), t(o.location)].filter(Boolean).join(" - ");
  return (t(o.door) ? "Door " + t(o.door) : "Opening") + (where ? " (" + where + ")" : "") + (t(o.newKey) ? " - key " + t(o.newKey) : "");
}

function drawImport() {
  const cur = RV.survey;
  if (!cur) return SV.box.replaceChildren();
  if (!cur.system) {
    return SV.box.replaceChildren(card("Key schedule",
      el("p", null, "This survey isn't linked to a key system. Link it to the customer's key system (Edit survey) to add its openings to the key schedule.")));
  }
  const open = notImported(cur.data);
  if (!open.length) return SV.box.replaceChildren();
  const ticks = open.map((o) => ({ id: String(o.id), box: el("input", { type: "checkbox", checked: true }) }));
  const useKey = el("input", { type: "checkbox", checked: true });
  const where = el("p", { class: "err", role: "status" });
  const add = async () => {
    const ids = ticks.filter((t) => t.box.checked).map((t) => t.id);
    try {
      const r = await post("/admin/api/survey/import", { id: cur.id, openings: ids, useNewKey: useKey.checked });
      showMessage(r.added + " opening" + (r.added === 1 ? "" : "s") + " added to the key schedule.");
    } catch (e) {
      where.textContent = e.message;
      return;
    }
    await openImport(cur.id);
    if (typeof FSV !== "undefined") FSV.open(cur.id);
  };
  SV.box.replaceChildren(card("Add openings to " + (cur.system.customer || "the key schedule"),
    el("ul", { class: "plain" }, ticks.map((t, i) => el("li", null, el("label", null, t.box, " " + openingLabel(open[i]))))),
    el("p", null, el("label", null, useKey, " Key each door to the new key noted on the survey")),
    el("button", { type: "button", onclick: add }, "Add to key schedule"),
    where));
}

async function openImport(id) {
  try {
    const res = await fetch("/admin/api/survey?id=" + encodeURIComponent(id), { cache: "no-store" });
    const j = await res.json();
    RV.survey = res.ok ? { id, data: j.data, system: j.system || null } : null;
  } catch (e) {
    RV.survey = null;
  }
  drawImport();
}

function surveysPage() {
  if (typeof FSV === "undefined" || !FSV.mount) {
    return card("Surveys from the field", el("p", { class: "err" }, "The survey viewer didn't load."));
  }
  if (!SV.view.childNodes.length) {
    FSV.mount(SV.view, {
      base: "/admin/api",
      deleteRoute: "/survey/delete",
      onOpen: (inf) => openImport(inf.id),
      onBack: () => {
        RV.survey = null;
        drawImport();
        FSV.open(null);
      },
    });
  }
  return el("div", null, SV.box, SV.view);
}

function showPage(page) {
  RV.page = page;
  document.getElementById("tabSetup").classList.toggle("on", page === "setup");
  document.getElementById("tabSurveys").classList.toggle("on", page === "surveys");
  if (RV.status) draw();
}

document.getElementById("tabSurveys").hidden = false;
document.getElementById("tabSetup").addEventListener("click", () => showPage("setup"));
document.getElementById("tabSurveys").addEventListener("click", () => showPage("surveys"));
