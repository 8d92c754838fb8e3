"use strict";
// The suite's cards of the setup page: the programs to install, the services on the server, the
// updates, and the uninstall screen. Uses call, $ and problem of the page's script, and the kit's el.

function fillNotes(list, notes) {
  list.replaceChildren(...(notes || []).map((n) => el("li", null, n)));
}

// ---- programs ----

async function programsCard(server) {
  let p;
  try { p = await call("/api/programs"); } catch (e) { problem(e.message); return; }
  $("programs").hidden = false;
  $("prNone").hidden = p.included;
  $("prGo").hidden = !p.included;
  $("prList").replaceChildren();
  $("prServer").hidden = true;
  if (!p.included) return;
  const office = p.programs.filter((x) => x.office);
  const anyInstalled = p.programs.some((x) => x.installed);
  const picked = p.picked || {};
  const nonePicked = !office.some((x) => picked[x.key] || (!server && x.installed));
  for (const x of office) {
    const row = el("label");
    const box = el("input");
    box.type = "checkbox";
    box.value = x.key;
    box.checked = nonePicked ? x.key !== "accounting" : !!picked[x.key] || (!server && !!x.installed);
    row.append(box, " ", el("b", null, x.name), " " + (x.version ? x.version + " " : "") + "- " + x.desc);
    if (x.installed) row.append(el("span", "note", " (installed " + x.installed + ")"));
    $("prList").append(row);
  }
  if (server) {
    const others = p.programs.filter((x) => !x.office || x.key === "bitwell");
    $("prServer").textContent = "On the server these are installed too: " +
      others.map((x) => x.name + (x.version ? " " + x.version : "")).join(", ") + ".";
    $("prServer").hidden = false;
  }
  $("prGo").textContent = anyInstalled ? "Update / change the programs" : "Install the programs";
  $("prGo").onclick = () => install(server);
}

async function install(server) {
  problem("");
  const keys = [...$("prList").querySelectorAll("input:checked")].map((b) => b.value);
  if (!server && keys.length === 0) { problem("Pick at least one program."); return; }
  const b = $("prGo");
  b.disabled = true;
  const label = b.textContent;
  b.textContent = "Installing...";
  try {
    const r = await call("/api/install", { programs: keys });
    $("prDoneText").textContent = "Done. Open the programs from the Start menu" +
      (keys.length > 0 ? " or the desktop." : ".");
    fillNotes($("prNotes"), r.notes);
    $("prDone").hidden = false;
  } catch (e) { problem(e.message); }
  b.disabled = false;
  b.textContent = label;
  await programsCard(server);
  if (server) await servicesCard();
}

// ---- services ----

const stateText = { running: "\u25CF running", stopped: "stopped", starting: "starting", stopping: "stopping", unknown: "?" };

async function servicesCard() {
  let s;
  try { s = await call("/api/services"); } catch (e) { problem(e.message); return; }
  $("services").hidden = false;
  const rows = s.services.map((x) => {
    const tr = el("tr");
    tr.dataset.name = x.name;
    const state = el("td", x.state === "running" ? "dot" : "note", x.state ? stateText[x.state] || x.state : "not set up");
    tr.append(el("td", null, x.display), el("td", "note", x.for), state);
    const acts = el("td");
    if (!x.state) {
      if (x.program) acts.append(action(x, "install", "Run on this server",
        "Running it here closes a copy of the program that is open on this computer and brings its settings along."));
      else acts.append(el("span", "note", "the program wasn't found"));
    } else {
      acts.append(x.state === "running" ? action(x, "stop", "Stop") : action(x, "start", "Start"), " ",
        action(x, "remove", "Remove", "The phones that use it stop working until the program runs somewhere again."));
    }
    tr.append(acts);
    return tr;
  });
  $("svTable").replaceChildren(...rows);
}

function action(svc, what, label, confirmText) {
  const b = el("button", what === "start" || what === "install" ? "" : "plain", label);
  b.onclick = async () => {
    if (confirmText && !confirm(svc.display + ": " + confirmText)) return;
    problem("");
    b.disabled = true;
    try { await call("/api/service", { name: svc.name, action: what }); } catch (e) { problem(e.message); }
    await servicesCard();
  };
  return b;
}

// ---- updates ----

function when(t) {
  if (!t || t.startsWith("0001")) return "not yet";
  return new Date(t).toLocaleString();
}

async function updatesCard() {
  let u;
  try { u = await call("/api/updates"); } catch (e) { problem(e.message); return; }
  $("updates").hidden = false;
  const keyed = u.keyed;
  $("upTable").hidden = !keyed;
  $("upNow").hidden = !keyed;
  $("upServer").hidden = !(keyed && u.server);
  $("upError").hidden = true;
  if (!keyed) {
    $("upText").textContent = "This copy of Tessary has no update key yet, so it can't update itself.";
    return;
  }
  $("upText").textContent = u.server
    ? "This server checks for new Tessary versions every few hours and keeps them in the shop's database; every computer then updates itself from here. An open program is replaced the next time it starts."
    : "This computer updates itself from the shop's server. An open program is replaced the next time it starts.";
  const s = u.status;
  $("upInstalled").textContent = s.installed || "-";
  $("upLatest").textContent = (s.latest || "-") + (s.notes ? " - " + s.notes : "");
  $("upChecked").textContent = when(s.checked) +
    (u.service ? "" : " (Tessary Update isn't running on this computer - install the programs with this Setup)");
  if (s.error) { $("upError").textContent = s.error; $("upError").hidden = false; }
  if (u.server && document.activeElement !== $("upURL")) {
    $("upURL").value = u.url || "";
    $("upChannel").value = u.channel || "stable";
  }
}

async function saveUpdates() {
  $("upSaved").textContent = "";
  try {
    await call("/api/updates/settings", { url: $("upURL").value, channel: $("upChannel").value });
    $("upSaved").textContent = "Saved.";
  } catch (e) { $("upSaved").textContent = e.message; }
}

async function checkNow() {
  $("upChecking").textContent = "Checking...";
  try {
    await call("/api/updates/now", {});
    $("upChecking").textContent = "";
  } catch (e) { $("upChecking").textContent = e.message; }
  await updatesCard();
}

// ---- the screens ----

async function suiteCards(server) {
  $("upSave").onclick = saveUpdates;
  $("upNow").onclick = checkNow;
  await programsCard(server);
  if (server) await servicesCard();
  await updatesCard();
}

function uninstallScreen(server) {
  $("uninstall").hidden = false;
  $("unText").textContent = "This takes the Tessary programs off this computer" +
    (server ? ", and the programs it runs for the phones and the customers stop. " : ". ") +
    (server ? "The shop's database stays, with its nightly backups." : "The shop's data isn't touched.");
  $("unGo").onclick = async () => {
    problem("");
    $("unGo").disabled = true;
    try {
      const r = await call("/api/uninstall", { sure: true });
      fillNotes($("unNotes"), r.notes);
      $("unDone").hidden = false;
      $("unGo").hidden = true;
      try { await call("/api/quit", {}); } catch (e) { /* the program is ending */ }
    } catch (e) {
      problem(e.message);
      $("unGo").disabled = false;
    }
  };
}
