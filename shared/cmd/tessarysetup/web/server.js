"use strict";
// The shop database server's parts of the setup page: the server form, the server's result,
// pairing code, computers and move cards, and the user computer's form and screen. Uses call, $,
// problem, show and el of the page's scripts.

function mb(bytes) { return (bytes / 1000000).toFixed(1) + " MB"; }

function codeText(code, expires) {
  $("codeServer").textContent = "Server: " + code.server;
  $("codeValue").textContent = code.code || "-";
  $("codeUntil").textContent = code.code ? "It works until " + new Date(code.codeExpires).toLocaleString() + "." : "";
  $("codeEnded").hidden = true;
}

// ---- the server form ----

async function serverForm() {
  show("serverForm");
  $("sfPgAsk").hidden = !st.pgHere;
  $("sfPgNote").textContent = st.pgHere ? "" : (st.installer || st.pgDownload)
    ? "PostgreSQL isn't on this computer yet: it is installed first."
    : "PostgreSQL isn't on this computer and no installer was found beside Setup.";
  $("sfGo").disabled = !st.pgHere && !st.installer && !st.pgDownload;
  $("sfReplaceRow").hidden = st.role !== "server";
  $("sfImportRow").hidden = !!st.product;
  $("sfLook").onclick = moveFiles;
  $("sfGo").onclick = setUpServer;
  await moveFiles();
}

async function moveFiles() {
  let m;
  try { m = await call("/api/move"); } catch (e) { problem(e.message); return; }
  const list = $("sfFiles");
  list.replaceChildren();
  $("sfNoFiles").hidden = (m.files || []).length > 0;
  for (const f of m.files || []) {
    const b = el("button", "plain", f.shop + " from " + f.from + ", " + new Date(f.at).toLocaleString() + ", " + f.files +
      " files, " + mb(f.bytes) + " - " + f.path);
    b.onclick = () => {
      $("sfRestore").value = f.path;
      if (!$("sfShop").value.trim()) $("sfShop").value = f.shop;
    };
    list.append(el("li")); list.lastChild.append(b);
  }
}

async function setUpServer() {
  problem("");
  const restore = $("sfRestore").value.trim();
  const body = {
    shop: $("sfShop").value, alone: $("sfAlone").checked, tailscale: $("sfTailscale").checked,
    install: !st.pgHere && !!(st.installer || st.pgDownload), restore,
  };
  if (st.pgHere) { body.adminUser = $("sfAdminUser").value || "postgres"; body.adminPass = $("sfAdminPass").value; }
  if (!restore) body.importFrom = $("sfImport").value.trim();
  if (st.role === "server" && $("sfReplace").checked) {
    if (!confirm("Replace what's in the database now? It is backed up first.")) return;
    body.replace = true;
  }
  const b = $("sfGo");
  b.disabled = true;
  b.textContent = "Setting up - leave this window open...";
  try {
    const r = await call("/api/server", body);
    st = await call("/api/state");
    await serverScreen(r);
  } catch (e) { problem(e.message); }
  b.disabled = false;
  b.textContent = "Set up the server";
}

// ---- the server screen ----

async function serverScreen(result) {
  show("serverScreen");
  $("srResult").hidden = !result;
  if (result) {
    $("srImported").textContent = result.imported ? "Brought in: " + result.imported : "";
    fillNotes($("srNotes"), result.notes);
    $("srSuper").hidden = !result.superPass;
    $("srSuperPass").textContent = result.superPass || "";
    codeText(result);
  }
  $("codeNew").onclick = async () => {
    problem("");
    try { codeText(await call("/api/newcode")); } catch (e) { problem(e.message); }
  };
  $("codeEnd").onclick = async () => {
    problem("");
    try {
      await call("/api/endcode");
      $("codeValue").textContent = "-";
      $("codeUntil").textContent = "";
      $("codeEnded").hidden = false;
    } catch (e) { problem(e.message); }
  };
  $("srAgain").onclick = () => { problem(""); serverForm(); };
  await computersCard();
  await moveCard();
}

function fillComputers(r) {
  const rows = r.computers.map((c) => {
    const li = el("li");
    li.append(el("b", null, c.name), el("span", null, " - set up " + new Date(c.added).toLocaleString() +
      (c.connected ? ", connected now" : "")));
    if (c.login === r.self) { li.append(el("span", "note", " - this computer")); return li; }
    const b = el("button", "plain", "Remove");
    b.onclick = async () => {
      if (!confirm("Remove " + c.name + "? It stops being able to use the shop's data right away. (It can be set up again with a code.)")) return;
      problem("");
      try { fillComputers(await call("/api/remove", { login: c.login })); } catch (e) { problem(e.message); }
    };
    li.append(b);
    return li;
  });
  $("pcList").replaceChildren(...rows);
}

async function computersCard() {
  try { fillComputers(await call("/api/computers")); } catch (e) { problem(e.message); }
}

async function moveCard() {
  let m;
  try { m = await call("/api/move"); } catch (e) { problem(e.message); return; }
  $("mvMoved").hidden = !m.moved;
  $("mvPack").hidden = !!m.moved;
  if (m.moved) {
    $("mvMovedText").textContent = "Nothing can be saved here any more. The data was packed up " +
      new Date(m.moved.at).toLocaleString() + (m.moved.file ? " into " + m.moved.file : "") +
      ". On the new computer, set up the server with that move file; then set every other computer up again with the new server's code.";
    $("mvUndo").onclick = async () => {
      if (!confirm("Undo the move? Only do this when the new server won't be used: anything saved there is not brought back.")) return;
      problem("");
      try { await call("/api/move/undo", {}); await moveCard(); } catch (e) { problem(e.message); }
    };
    return;
  }
  const list = $("mvPlaces");
  list.replaceChildren();
  (m.places || []).forEach((p, i) => {
    const label = el("label");
    const r = el("input");
    r.type = "radio"; r.name = "mvPlace"; r.value = p.path; r.checked = i === 0;
    label.append(r, document.createTextNode(" " + p.label));
    list.append(label);
  });
  $("mvLook").onclick = moveCard;
  $("mvGo").onclick = packUp;
}

async function packUp() {
  problem("");
  const picked = document.querySelector("input[name=mvPlace]:checked");
  const to = $("mvOther").value.trim() || (picked ? picked.value : "");
  if (!to) { problem("Choose where to save the move file."); return; }
  if (!confirm("Pack up into " + to + "? Close the Tessary programs on every computer first: nothing more can be saved on this server once it is packed up.")) return;
  const b = $("mvGo");
  b.disabled = true;
  b.textContent = "Packing up - leave this window open...";
  try {
    const r = await call("/api/move/export", { to });
    await moveCard();
    $("mvDone").textContent = r.files + " files (" + mb(r.bytes) + ") went into " + r.file + ".";
  } catch (e) { problem(e.message); }
  b.disabled = false;
  b.textContent = "Pack up for the move";
}

// ---- the user computer ----

function joinForm() {
  show("joinForm");
  $("jfCode").oninput = () => {
    const v = $("jfCode").value.toUpperCase().replace(/[^A-Z0-9]/g, "").slice(0, 8);
    $("jfCode").value = v.length > 4 ? v.slice(0, 4) + "-" + v.slice(4) : v;
  };
  $("jfGo").onclick = async () => {
    problem("");
    $("jfGo").disabled = true;
    try {
      if ($("jfTailscale").checked && !(await joinTailscale())) {
        $("jfGo").disabled = false;
        return;
      }
      await call("/api/join", { server: $("jfServer").value, code: $("jfCode").value });
      st = await call("/api/state");
      await pcScreen();
    } catch (e) { problem(e.message); }
    $("jfGo").disabled = false;
  };
}

// A laptop reaches the server over Tailscale: installed and signed in before it joins. True once
// Tailscale is connected; false when the sign-in wasn't finished in time (about 10 minutes).
async function joinTailscale() {
  const say = (...parts) => {
    $("jfTs").replaceChildren(...parts);
    $("jfTs").hidden = false;
  };
  let ts = await call("/api/tailscale");
  if (!ts.here) {
    say("Installing Tailscale (a minute or two)...");
    ts = await call("/api/tailscale/install", {});
  }
  if (!ts.running) {
    say("Waiting for the Tailscale sign-in...");
    const r = await call("/api/tailscale/login", {});
    const link = r.loginUrl || ts.loginUrl || "";
    say("Waiting for the Tailscale sign-in... Sign in to the shop's Tailscale account (the same account the server uses) on the page that opened.",
      ...(link ? [" If it didn't open, go to ", tsLink(link)] : []));
    for (let i = 0; i < 200 && !ts.running; i++) {
      await new Promise((done) => setTimeout(done, 3000));
      try { ts = await call("/api/tailscale"); } catch (e) { /* asked again at the next turn */ }
    }
    if (!ts.running) {
      say("Tailscale isn't signed in yet. Finish the sign-in, then click Set up this computer again.");
      return false;
    }
  }
  say("Signed in to Tailscale as " + ts.name);
  return true;
}

function tsLink(url) {
  const a = el("a", null, url);
  if (/^https:\/\//.test(url)) a.href = url;
  a.target = "_blank";
  a.rel = "noopener";
  return a;
}

async function pcScreen() {
  show("pcScreen");
  $("pcText").textContent = "The shop " + st.shop + " on the server " + st.server + ".";
  let m = {};
  try { m = await call("/api/move"); } catch (e) { /* the warning needs the server */ }
  $("pcMoved").hidden = !m.moved;
  $("pcJoinNew").onclick = joinForm;
}
