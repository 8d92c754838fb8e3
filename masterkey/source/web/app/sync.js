// Keeping the page and the program in step: the first load, saving key systems and the
// specifications with their revisions, and picking up other computers' changes.

const OFFLINE_KEY = "bitwellMK";
const sync = {
  timer: null, flushing: false, again: false, waiting: false, failed: false,
  retries: {}, // system id → how often a save found its record missing
  pollFails: 0, polling: false, failedStatus: 0, retryLater: false,
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function setSaveState(text, cls) {
  const el = document.getElementById("saveState");
  if (!el) return;
  el.textContent = text;
  el.className = "savestate" + (cls ? " " + cls : "");
}
function saveStateText() {
  const el = document.getElementById("saveState");
  return el ? el.textContent : "";
}

// The answer's JSON, or null when it has none.
async function answerJSON(res) {
  try {
    return await res.json();
  } catch (e) {
    return null;
  }
}
// The sentence of a refusal: the JSON `error`, else the plain text.
async function answerText(res) {
  const t = await res.text().catch(() => "");
  try {
    const j = JSON.parse(t);
    if (j && typeof j.error === "string") return j.error;
  } catch (e) {}
  return t.trim() || "status " + res.status;
}

function offlineRead() {
  try {
    const v = JSON.parse(localStorage.getItem(OFFLINE_KEY) || "null");
    return v && typeof v === "object" ? v : null;
  } catch (e) {
    return null;
  }
}

// Runs the data upgrades (HOOKS.upgrade, in order); the caller saves whatever they changed.
function runUpgrades() {
  for (const f of HOOKS.upgrade) {
    try {
      f();
    } catch (e) {
      console.warn("upgrade step failed", e);
    }
  }
}

function dirty(sys) {
  return jsonText(sys) !== store.saved[sys.id];
}
function anyUnsaved() {
  return data.systems.some(dirty) || (data.specs !== null && !unreadable.specs && jsonText(data.specs) !== store.specsSaved) ||
    Object.keys(store.saved).some((id) => !sysById(id));
}

// again: a later try after a refused first load; no answer then is a failed poll, not an offline copy.
async function loadAll(again) {
  let res;
  try {
    res = await api("/api/data");
  } catch (e) {
    res = null;
  }
  if (!res && again) {
    sync.pollFails++;
    if (sync.pollFails >= 3) stopBar(true);
    return;
  }
  if (!res) {
    hasServer = false;
    const off = offlineRead();
    if (off) Object.assign(data, off, { currentId: null });
    if (!Array.isArray(data.systems)) data.systems = [];
    store.loaded = true;
    runUpgrades();
    return;
  }
  const j = await answerJSON(res);
  if (res.status === 503) {
    store.error = { dataDir: (j && j.dataDir) || "", database: (j && j.database) || "", moved: (j && j.moved) || "" };
    return;
  }
  if (!res.ok || !j) {
    // The gate's refusals (sign-in, lock) are drawn by bw.js; the page stays empty behind them.
    return;
  }
  data.specs = j.specs === undefined ? null : j.specs;
  data.systems = Array.isArray(j.systems) ? j.systems.filter((s) => s && typeof s === "object" && s.id) : [];
  data.orders = Array.isArray(j.orders) ? j.orders.filter((o) => o && typeof o === "object" && o.id) : [];
  data.currentId = null;
  store.revs = Object.assign({}, j.revs || {});
  store.orderRevs = Object.assign({}, j.orderRevs || {});
  store.specsRev = j.specsRev || "";
  unreadable.specs = j.specsUnreadable ? { rev: j.specsRev || "", error: j.specsError || "" } : null;
  store.saved = {};
  for (const s of data.systems) store.saved[s.id] = jsonText(s);
  store.specsSaved = data.specs === null ? "" : jsonText(data.specs);
  store.dataDir = j.dataDir || "";
  store.database = j.database || "";
  store.shared = !!j.shared;
  store.legacyError = j.legacyError || "";
  store.loaded = true;
  runUpgrades();
  await (window.BW && BW.ready);
  keepUnsavableSpecs();
  if (anyUnsaved()) save();
}

// Someone who may not change the specs keeps this version's upgrade of them in the page only:
// saving it would be refused, and they changed nothing.
function keepUnsavableSpecs() {
  if (data.specs !== null && !mayEdit("pricing")) store.specsSaved = jsonText(data.specs);
}

// ---- saving

function save() {
  setSaveState("Saving…", "busy");
  clearTimeout(sync.timer);
  sync.waiting = true;
  sync.timer = setTimeout(() => {
    sync.waiting = false;
    flush();
  }, 400);
}

// Takes the server's copy of a system: the answer's data (or none, which drops the system).
function takeServerCopy(id, ans) {
  const i = data.systems.findIndex((s) => s && s.id === id);
  if (ans && ans.data && typeof ans.data === "object") {
    if (i >= 0) data.systems[i] = ans.data;
    else data.systems.push(ans.data);
    store.revs[id] = ans.rev || "";
    store.saved[id] = jsonText(ans.data);
    return;
  }
  if (i >= 0) data.systems.splice(i, 1);
  delete store.revs[id];
  delete store.saved[id];
  if (data.currentId === id) closeSystem();
}

class SaveError extends Error {}

// A save refused because what is stored can't be read: the record leaves the screens (the poll
// takes it back once it reads) and the sentence is said.
function takeUnreadableSystem(id, ans) {
  unreadable.systems[id] = { rev: ans.rev || "", error: ans.error || "Key system " + id + " can't be read." };
  if (sysById(id) || store.saved[id] !== undefined) takeServerCopy(id, null);
}

async function failure(res) {
  const e = new SaveError(res.status === 503 ? "data folder not reachable" : await answerText(res));
  e.status = res.status;
  return e;
}

async function saveSystem(sys, clashes, refused) {
  const id = sys.id;
  const before = jsonText(sys);
  const res = await api("/api/system?id=" + encodeURIComponent(id), {
    method: "PUT", body: { rev: store.revs[id] || "", data: sys },
  });
  if (res.ok) {
    const j = (await answerJSON(res)) || {};
    store.revs[id] = j.rev || "";
    store.saved[id] = before;
    delete sync.retries[id];
    return;
  }
  if (res.status !== 409) throw await failure(res);
  const ans = await answerJSON(res);
  if (ans && ans.unreadable) {
    takeUnreadableSystem(id, ans);
    refused.push(unreadable.systems[id].error);
    return;
  }
  if (ans && ans.data) {
    takeServerCopy(id, ans);
    clashes.push(esc(ans.data.customer || "a system"));
    return;
  }
  // The record isn't there: a shared folder can hide a file for a moment while another computer
  // writes it, so look again before giving up on it.
  await sleep(500);
  const again = await api("/api/system?id=" + encodeURIComponent(id));
  if (!again.ok) throw await failure(again);
  const now = await answerJSON(again);
  // Back unchanged (it was only hidden): this change is saved on the next try. Back changed: the
  // other computer's copy wins and the user is told.
  const backUnchanged = now && now.data && now.rev && now.rev === store.revs[id];
  if (now && now.data && !backUnchanged) {
    takeServerCopy(id, now);
    clashes.push(esc(now.data.customer || "a system"));
    return;
  }
  if (store.saved[id] === undefined) {
    // A new system whose id the server answered missing and yet refused: nothing to keep waiting for.
    throw new SaveError("the key system could not be saved");
  }
  sync.retries[id] = (sync.retries[id] || 0) + 1;
  if (sync.retries[id] <= 3) {
    sync.retryLater = true;
    return;
  }
  delete sync.retries[id];
  takeServerCopy(id, now);
  clashes.push(esc(sys.customer || "a system"));
}

async function deleteSystem(id, clashes, refused) {
  const res = await api("/api/system?id=" + encodeURIComponent(id) + "&rev=" + encodeURIComponent(store.revs[id] || ""), {
    method: "DELETE",
  });
  const settled = (gone) => {
    for (const f of HOOKS.deleteSettled) f(id, gone);
  };
  if (res.ok) {
    delete store.revs[id];
    delete store.saved[id];
    return settled(true);
  }
  if (res.status !== 409) throw await failure(res);
  const ans = await answerJSON(res);
  if (ans && ans.unreadable) {
    takeUnreadableSystem(id, ans);
    refused.push(unreadable.systems[id].error);
    return settled(false);
  }
  // A record another computer is saving right now answers with the busy sentence alone: nothing
  // was deleted, and the delete is tried again with the next save.
  if (!ans || !("data" in ans)) throw new SaveError((ans && ans.error) || "the key system could not be deleted");
  takeServerCopy(id, ans);
  if (ans && ans.data) clashes.push(esc(ans.data.customer || "a system") + " (not deleted)");
  settled(!(ans && ans.data));
}

async function saveSpecs(clashes, refused) {
  const res = await api("/api/specs", { method: "PUT", body: { rev: store.specsRev || "", data: data.specs } });
  const text = jsonText(data.specs);
  if (res.ok) {
    const j = (await answerJSON(res)) || {};
    store.specsRev = j.rev || "";
    store.specsSaved = text;
    return;
  }
  if (res.status !== 409) throw await failure(res);
  const ans = (await answerJSON(res)) || {};
  if (ans.unreadable) {
    // What is shown stays, but is not sent again until the file reads.
    unreadable.specs = { rev: ans.rev || "", error: ans.error || "" };
    store.specsSaved = text;
    store.specsRev = ans.rev || "";
    refused.push(unreadable.specs.error);
    return;
  }
  data.specs = ans.data === undefined ? null : ans.data;
  if (window.MK && MK.upgradeSpecs && data.specs) data.specs = MK.upgradeSpecs(data.specs) || data.specs;
  store.specsSaved = ans.data === undefined || ans.data === null ? "" : jsonText(ans.data);
  store.specsRev = ans.rev || "";
  clashes.push("platform specs");
}

async function flush() {
  if (!hasServer) {
    try {
      localStorage.setItem(OFFLINE_KEY, JSON.stringify(data));
      setSaveState("Saved");
    } catch (e) {
      setSaveState("Save failed: " + e.message, "bad");
    }
    return;
  }
  if (store.error) {
    setSaveState("Not saved - data folder not reachable", "bad");
    return;
  }
  if (sync.flushing) {
    sync.again = true;
    return;
  }
  sync.flushing = true;
  sync.retryLater = false;
  const clashes = [];
  const refused = [];
  let failed = null;
  try {
    for (const sys of data.systems.slice()) {
      if (sys && sys.id && dirty(sys)) await saveSystem(sys, clashes, refused);
    }
    for (const id of Object.keys(store.saved)) {
      if (!sysById(id)) await deleteSystem(id, clashes, refused);
    }
    if (data.specs !== null && !unreadable.specs && jsonText(data.specs) !== store.specsSaved) {
      await saveSpecs(clashes, refused);
    }
  } catch (e) {
    // A request that got no answer at all means the program is gone.
    failed = e instanceof SaveError ? e.message : "Tessary Bitwell did not answer";
    sync.failedStatus = (e && e.status) || 0;
  }
  sync.flushing = false;
  if (!failed && refused.length) failed = refused.join(" ");
  if (failed) {
    sync.failed = true;
    setSaveState("Save failed: " + failed, "bad");
  } else {
    sync.failed = false;
    setSaveState(sync.retryLater ? "Saving…" : "Saved", sync.retryLater ? "busy" : "");
  }
  if (refused.length) render();
  if (clashes.length) {
    toast("<b>Changed on another computer at the same time:</b> " + clashes.join(", ") +
      ". Your latest change there was not saved - the newer version is now shown. Please re-enter it if it is still needed.", true);
    render();
  }
  if (sync.again) {
    sync.again = false;
    flush();
  } else if (sync.retryLater && !failed) {
    setTimeout(flush, 2000);
  }
}

// ---- picking up changes

function stopBar(show) {
  const bar = document.getElementById("stopBar");
  if (!bar) return;
  if (show) {
    bar.innerHTML = "<b>Tessary Bitwell is not running.</b> New key orders and changes from other computers won't show, " +
      "and changes here can't be saved. Close this window and open Tessary Bitwell again.";
  }
  bar.hidden = !show;
}

async function getJSON(url) {
  const res = await api(url);
  if (!res.ok) throw new Error("status " + res.status);
  return answerJSON(res);
}

// " (call #…)" for a system that a dispatch call made, when that work order is loaded.
function callNoOf(sys) {
  const from = sys.fromZuriredu;
  const order = from && from.order ? data.orders.find((o) => o && o.id === from.order) : null;
  return order && order.no ? " (call #" + esc(order.no) + ")" : "";
}

function isPendingSetup(s) {
  return s && (s.keySetup === "pending" || s.keySetup === "none");
}

async function poll() {
  if (!hasServer || sync.flushing || sync.waiting || sync.polling) return;
  sync.polling = true;
  try {
    await pollOnce();
  } finally {
    sync.polling = false;
  }
}

async function pollOnce() {
  // The first load was refused (signed out or locked at the time): load once the program lets us.
  if (!store.loaded && !store.error) {
    await loadAll(true);
    if (store.loaded || store.error) render();
    if (store.loaded) afterFirstLoad();
    return;
  }
  let res;
  try {
    res = await api("/api/revs");
  } catch (e) {
    res = null;
  }
  if (!res) {
    sync.pollFails++;
    if (sync.pollFails >= 3) stopBar(true);
    return;
  }
  sync.pollFails = 0;
  stopBar(false);
  if (res.status === 503) {
    if (!store.error) {
      const j = (await answerJSON(res)) || {};
      store.error = { dataDir: j.dataDir || store.dataDir, database: j.database || store.database, moved: j.moved || store.moved };
      render();
    }
    return;
  }
  if (!res.ok) return;
  if (store.error) {
    // The folder is back. Changes made meanwhile are saved first (with their revisions, so a
    // newer copy elsewhere still wins), then the page starts afresh from the folder.
    if (store.loaded && anyUnsaved()) {
      store.error = null;
      await flush();
      if (saveStateText() !== "Saved") return render();
    }
    // Not under an open scan window: its checked keys would be lost.
    if (ui.scanBusy) return;
    location.reload();
    return;
  }
  // Changes whose save failed for a passing reason (program gone, screen locked) are tried again
  // once the program answers; a refusal for want of a right stays until the next change.
  if (sync.failed && sync.failedStatus !== 403 && anyUnsaved()) save();
  const r = await answerJSON(res);
  if (!r || sync.flushing || sync.waiting) return;
  // Work orders first, so a system that a new call made can name its call.
  const ordersChanged = await pollOrders(r.orderRevs || {});
  const added = [], fresh = [], changed = [];
  const revs = r.revs || {};
  let unreadableChanged = false;
  for (const id of Object.keys(unreadable.systems)) {
    if (revs[id] !== undefined) continue;
    delete unreadable.systems[id];
    unreadableChanged = true;
  }
  // Systems whose revision moved.
  for (const id of Object.keys(revs)) {
    delete store.gone[id];
    if (revs[id] === store.revs[id]) continue;
    if (unreadable.systems[id] && unreadable.systems[id].rev === revs[id]) continue;
    const mine = sysById(id);
    if (mine && dirty(mine)) continue;
    let ans;
    try {
      ans = await getJSON("/api/system?id=" + encodeURIComponent(id));
    } catch (e) {
      continue;
    }
    if (ans && ans.unreadable && !sync.flushing && !sync.waiting) {
      takeUnreadableSystem(id, Object.assign({}, ans, { rev: revs[id] }));
      unreadableChanged = true;
      continue;
    }
    if (!ans || !ans.data || sync.flushing || sync.waiting) continue;
    const cur = sysById(id);
    if (cur && dirty(cur)) continue;
    if (unreadable.systems[id]) {
      delete unreadable.systems[id];
      unreadableChanged = true;
    }
    takeServerCopy(id, ans);
    const name = esc(ans.data.customer || "a system");
    if (!mine && isPendingSetup(ans.data)) {
      if (ans.data.keySetup === "none") added.push(name);
      else fresh.push(name + callNoOf(ans.data));
    } else changed.push(name);
  }
  // Systems that vanished from the feed: believed only on the second look, and only when the
  // server confirms it.
  for (const id of Object.keys(store.revs)) {
    if (revs[id] !== undefined) continue;
    store.gone[id] = (store.gone[id] || 0) + 1;
    if (store.gone[id] < 2) continue;
    let ans;
    try {
      ans = await getJSON("/api/system?id=" + encodeURIComponent(id));
    } catch (e) {
      continue;
    }
    const mine = sysById(id);
    if (ans && ans.data) {
      if (!mine || !dirty(mine)) takeServerCopy(id, ans);
      delete store.gone[id];
      continue;
    }
    if (mine && dirty(mine)) continue;
    delete store.gone[id];
    takeServerCopy(id, null);
    changed.push(esc((mine && mine.customer) || "a system"));
  }
  // The specifications.
  if (r.specsRev !== undefined && r.specsRev !== store.specsRev &&
      (data.specs === null || unreadable.specs || jsonText(data.specs) === store.specsSaved)) {
    try {
      const d = await getJSON("/api/data");
      if (d && d.specsUnreadable && !sync.flushing && !sync.waiting) {
        unreadable.specs = { rev: d.specsRev || "", error: d.specsError || "" };
        store.specsRev = d.specsRev || "";
        unreadableChanged = true;
      } else if (d && !sync.flushing && !sync.waiting) {
        if (unreadable.specs) unreadableChanged = true;
        unreadable.specs = null;
        const raw = d.specs === undefined ? null : d.specs;
        store.specsSaved = raw === null ? "" : jsonText(raw);
        data.specs = raw && window.MK && MK.upgradeSpecs ? MK.upgradeSpecs(raw) || raw : raw;
        store.specsRev = d.specsRev || "";
        keepUnsavableSpecs();
        changed.push("platform specs");
      }
    } catch (e) {}
  }
  for (const name of Object.keys(HOOKS.revs)) {
    if (r[name] === undefined) continue;
    const old = store.ext[name];
    store.ext[name] = r[name];
    if (old !== r[name]) {
      try {
        HOOKS.revs[name](r[name], old);
      } catch (e) {
        console.warn(e);
      }
    }
  }
  if (r.posRev !== undefined) store.posRev = r.posRev;
  if (added.length) {
    toast((added.length > 1 ? "New customers" : "New customer") + " added by dispatch: <b>" + added.join("</b>, <b>") +
      "</b> (customer only - no keys needed).");
  }
  if (fresh.length) {
    toast("🆕 New customer" + (fresh.length > 1 ? "s" : "") + " from dispatch: <b>" + fresh.join("</b>, <b>") +
      "</b> - open it on the Systems tab to set up the keys.");
  }
  if (changed.length) toast("Updated from another computer: " + changed.join(", "));
  if (added.length || fresh.length || changed.length || ordersChanged || unreadableChanged) bgRender();
  else if (bgPending) bgRender();
}

async function pollOrders(orderRevs) {
  let any = false;
  for (const id of Object.keys(unreadable.orders)) {
    if (orderRevs[id] !== undefined) continue;
    delete unreadable.orders[id];
    delete store.orderRevs[id];
    any = true;
  }
  for (const id of Object.keys(orderRevs)) {
    if (orderRevs[id] === store.orderRevs[id]) continue;
    let ans;
    try {
      ans = await getJSON("/api/order?id=" + encodeURIComponent(id));
    } catch (e) {
      continue;
    }
    if (ans && ans.unreadable) {
      // Kept out of the screens; the poll takes it again once it reads.
      unreadable.orders[id] = { rev: orderRevs[id], error: ans.error || "Work order " + id + " can't be read." };
      data.orders = data.orders.filter((o) => !o || o.id !== id);
      store.orderRevs[id] = orderRevs[id];
      any = true;
      continue;
    }
    if (!ans || !ans.data) continue;
    delete unreadable.orders[id];
    const i = data.orders.findIndex((o) => o && o.id === id);
    const old = i >= 0 ? data.orders[i] : null;
    if (i >= 0) data.orders[i] = ans.data;
    else data.orders.push(ans.data);
    store.orderRevs[id] = ans.rev || "";
    any = true;
    for (const f of HOOKS.orderArrived) f(ans.data, old);
  }
  if (any) for (const f of HOOKS.ordersChanged) f();
  return any;
}

// ---- heartbeat and quit

function heartbeat() {
  if (!hasServer) return;
  fetch("/api/heartbeat", { cache: "no-store" }).then((r) => r.arrayBuffer()).catch(() => {});
}

let quitting = false;
async function quit() {
  const b = document.getElementById("quitBtn");
  const label = b ? b.textContent : "";
  if (b) {
    b.textContent = "Closing…";
    b.disabled = true;
  }
  quitting = true;
  // A pending save starts within the pause; the program is only told to end once it is done.
  await sleep(600);
  for (let i = 0; i < 100 && (sync.flushing || sync.waiting); i++) await sleep(100);
  const state = saveStateText();
  const unsaved = state !== "Saved";
  if (unsaved && !confirm("Your latest changes are not saved (" + state + "). Close Tessary Bitwell anyway?")) {
    quitting = false;
    if (b) {
      b.textContent = label;
      b.disabled = false;
    }
    return;
  }
  await api("/api/quit", { method: "POST", body: {} }).catch(() => {});
  document.body.innerHTML = '<div class="closed">' + (unsaved ? "Tessary Bitwell has closed. You can close this window."
    : "Tessary Bitwell has closed. Your work is saved. You can close this window.") + "</div>";
  setTimeout(() => window.close(), 300);
}

window.addEventListener("beforeunload", (ev) => {
  if (quitting) return;
  if (saveStateText().startsWith("Saving")) {
    ev.preventDefault();
    ev.returnValue = "";
  }
});
