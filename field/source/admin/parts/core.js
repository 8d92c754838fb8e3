// The setup page's frame (elements are built with the kit's el, outside text always as text):
// calls to the admin API, the cards list the later parts fill, drawing, and the 15-second refresh.
"use strict";

const RV = { status: null, cards: [], mailDirty: false, message: "" };

function card(title, ...kids) {
  return el("section", { class: "card" }, el("h2", null, title), ...kids);
}

// POST with the marker header; the answer's JSON, or a thrown Error with its error text.
async function post(path, body) {
  const res = await request(path, { method: "POST", body: body || {} });
  let data = {};
  try { data = await res.json(); } catch (e) { data = {}; }
  if (!res.ok) throw new Error(data.error || "That didn't work (" + res.status + ").");
  return data;
}

// A change: its call, then the status again; the error in an alert unless where says otherwise.
async function change(path, body, done, where) {
  try {
    const data = await post(path, body);
    if (done) showMessage(typeof done === "function" ? done(data) : done);
  } catch (e) {
    if (where) where.textContent = e.message;
    else alert(e.message);
  }
  await load();
}

function showMessage(text) {
  RV.message = text || "";
  const m = document.getElementById("msg");
  m.textContent = RV.message;
  m.hidden = !RV.message;
}

// Somebody with a PIN who isn't turned off: the first steps are done.
function anyReadyTech(s) {
  return (s.techs || []).some((t) => t.pinSet && !t.off);
}

function draw() {
  const s = RV.status;
  const box = document.getElementById("cards");
  document.getElementById("ver").textContent =
    "Version " + s.version + " - lets technicians' phones and iPads reach the office's work orders, customers and time clock.";
  const kids = [];
  // The surveys tab shows the survey viewer alone (parts/surveys.js).
  if (RV.page === "surveys") return box.replaceChildren(surveysPage());
  for (const c of RV.cards) {
    try {
      const e = c(s);
      if (e) kids.push(e);
    } catch (err) {
      kids.push(card("This part of the page couldn't be shown", el("p", { class: "err" }, String(err && err.message || err))));
    }
  }
  box.replaceChildren(...kids);
}

async function load() {
  try {
    const res = await fetch("/admin/api/status", { cache: "no-store" });
    if (!res.ok) throw new Error("status " + res.status);
    RV.status = await res.json();
  } catch (e) {
    document.getElementById("cards").replaceChildren(
      card("Field access isn't running", el("p", null, "Start TessaryRovarin again, then reload this page.")));
    return;
  }
  draw();
}

// The refresh never redraws under somebody typing, or over unsaved mail settings.
function refreshDue() {
  const a = document.activeElement;
  if (a && ["INPUT", "SELECT", "TEXTAREA"].includes(a.tagName)) return false;
  if (RV.page === "surveys" && RV.survey) return false;
  return !RV.mailDirty;
}
