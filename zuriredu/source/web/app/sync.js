// Loading the office data, saving with revision checks, the 4-second revision poll, the heartbeat,
// the offline outbox of remote devices, and Quit; in that order below.

const OUTBOX_KEY = "wdOutbox1";
const DS_UNREADABLE =
  "The Zuriredu settings (zuriredu/settings.json in the data folder) can't be read. The file is kept as it is and nothing was saved over it.";

// The sentence for a customer record file that doesn't hold the record's own id.
function systemNotOwnId(id) {
  return "Customer record " + id + " can't be used: its file (systems/" + id +
    ".json in the data folder) doesn't hold the record's own id. The file is kept as it is and nothing is saved over it.";
}

// The sentence for a work order file that doesn't hold the order's own id.
function orderNotOwnId(id) {
  return "Work order " + id + " can't be used: its file (zuriredu/orders/" + id +
    ".json in the data folder) doesn't hold the work order's own id. The file is kept as it is and nothing is saved over it.";
}

Object.assign(shell, {
  sending: false,
  sendAgain: false,
  saveTimer: 0,
  polling: false,
  pollFails: 0,
  fromPoll503: false,

  // ---- what changed here ----
  jsonOf: (v) => JSON.stringify(v === undefined ? null : v),
  sysChanged: (s) => !!s && shell.jsonOf(s) !== saved.sysText[s.id],
  ordChanged: (o) => !!o && shell.jsonOf(o) !== saved.ordText[o.id],
  dsChanged: () => shell.jsonOf(data.ds) !== saved.dsText,
  changedCount() {
    return data.systems.filter(shell.sysChanged).length + data.orders.filter(shell.ordChanged).length + (shell.dsChanged() ? 1 : 0);
  },

  takeSys(d, rev) {
    delete unreadable.systems[d.id];
    const i = data.systems.findIndex((s) => s && s.id === d.id);
    if (i >= 0) data.systems[i] = d;
    else data.systems.push(d);
    saved.revs[d.id] = rev;
    saved.sysText[d.id] = shell.jsonOf(d);
  },
  dropSys(id) {
    data.systems = data.systems.filter((s) => !s || s.id !== id);
    delete saved.revs[id];
    delete saved.sysText[id];
  },
  takeOrder(d, rev, id) {
    const key = id || d.id;
    delete unreadable.orders[key];
    const i = data.orders.findIndex((o) => o && o.id === key);
    if (i >= 0) data.orders[i] = d;
    else data.orders.push(d);
    saved.orderRevs[key] = rev;
    saved.ordText[key] = shell.jsonOf(d);
  },
  dropOrder(id) {
    data.orders = data.orders.filter((o) => !o || o.id !== id);
    delete saved.orderRevs[id];
    delete saved.ordText[id];
  },

  orderName(o) {
    return "#" + (o.no || o.id) + " (" + orderCustomer(o) + ")";
  },

  // ---- the save state in the top bar ----
  setSaveState(text, kind) {
    const el = document.getElementById("saveState");
    if (!el) return;
    el.textContent = text;
    el.title = text;
    el.className = "savestate" + (kind ? " " + kind : "");
  },
  saveStateText() {
    const el = document.getElementById("saveState");
    return el ? el.textContent : "";
  },
  showWaiting() {
    const n = net.waiting;
    shell.setSaveState(n ? "\u23f3 " + n + " kept on this device" : "Saved", n ? "wait" : "");
  },

  // ---- loading ----
  applyData(j) {
    data.specs = j.specs === undefined ? null : j.specs;
    // Every record is held under the id it is stored by; one that doesn't name itself by that id
    // is never taken for another, nor saved.
    const systems = keyedRecords(j.systems, j.revs);
    data.systems = systems.records;
    unreadable.systems = {};
    for (const id of systems.unclaimed) unreadable.systems[id] = { rev: j.revs[id], error: systemNotOwnId(id) };
    const orders = keyedRecords(j.orders, j.orderRevs);
    data.orders = orders.records;
    unreadable.orders = {};
    for (const id of orders.unclaimed) unreadable.orders[id] = { rev: j.orderRevs[id], error: orderNotOwnId(id) };
    saved.revs = Object.assign({}, j.revs);
    saved.orderRevs = Object.assign({}, j.orderRevs);
    saved.sysText = {};
    saved.ordText = {};
    for (const s of data.systems) saved.sysText[s.id] = shell.jsonOf(s);
    for (const o of data.orders) saved.ordText[o.id] = shell.jsonOf(o);
    shell.applyDs(j);
    data.droutes = j.droutes && typeof j.droutes === "object" ? j.droutes : {};
    data.proutes = Array.isArray(j.proutes) ? j.proutes : [];
    saved.droutesRev = j.droutesRev || "";
    saved.proutesRev = j.proutesRev || "";
    shell.takeFolder(j);
  },
  applyDs(j) {
    data.ds = j.dsettings !== undefined && j.dsettings !== null ? j.dsettings : { techs: [] };
    saved.dsRev = j.dsettings !== undefined ? j.dsettingsRev || "" : "";
    saved.dsText = shell.jsonOf(data.ds);
    if (j.dsettings !== undefined) unreadable.ds = null;
  },
  // The settings file is there but can't be read: the lists show what was last read (nothing is
  // made up), can't be changed, and nothing is sent.
  dsUnreadable(rev, error) {
    unreadable.ds = { rev, error: error || DS_UNREADABLE };
    data.ds = JSON.parse(saved.dsText || "null") || { techs: [] };
    saved.dsRev = rev;
    saved.dsText = shell.jsonOf(data.ds);
  },
  takeFolder(j) {
    if (!j) return;
    for (const k of ["dataDir", "shopDir", "database", "moved"]) if (typeof j[k] === "string") folder[k] = j[k];
    if (typeof j.custom === "boolean") folder.custom = j.custom;
  },

  async load() {
    let res;
    try {
      res = await fetch("/api/data", { cache: "no-store" });
    } catch (e) {
      if (isRemote()) {
        net.noCopy = true;
        shell.goOffline();
      } else {
        hasServer = false;
        shell.setSaveState("Not saved - run TessaryZuriredu", "bad");
      }
      return;
    }
    const j = await res.json().catch(() => null);
    if (res.status === 503) {
      if (isRemote() && j && j.offline) {
        net.noCopy = true;
        shell.goOffline();
        return;
      }
      storeError = j || { error: "data folder not reachable" };
      shell.takeFolder(j);
      shell.loadFolder();
      return;
    }
    if (!res.ok || !j) {
      toast("The office data couldn't be loaded: " + ((j && j.error) || "HTTP " + res.status), "bad");
      return;
    }
    if (isRemote() && res.headers.get("X-WD-Cached")) shell.goOffline(res.headers.get("X-WD-Saved"));
    else net.asOf = new Date();
    shell.applyData(j);
    if (isRemote()) shell.restoreOutbox();
    const cid = lsGet("wdCurrentId", "");
    if (cid && sysById(cid)) data.currentId = cid;
  },

  // The data folder facts that a 503 of the data feed leaves out (the key shop program's folder,
  // whether this computer chose its own), for the buttons of the data folder page.
  async loadFolder() {
    if (isRemote()) return;
    const res = await fetch("/api/datadir", { cache: "no-store" }).catch(() => null);
    const j = res && res.ok ? await res.json().catch(() => null) : null;
    if (!j) return;
    shell.takeFolder(j);
    if (storeError) shell.bgRender();
  },

  // ---- the outbox of remote devices ----
  writeOutbox() {
    if (!isRemote()) return;
    const box = { sys: {}, ord: {}, ds: null, at: new Date().toISOString(), by: myName() };
    let n = 0;
    for (const s of data.systems.filter(shell.sysChanged)) {
      box.sys[s.id] = { rev: saved.revs[s.id] || "", data: s };
      n++;
    }
    for (const o of data.orders.filter(shell.ordChanged)) {
      box.ord[o.id] = { rev: saved.orderRevs[o.id] || "", data: o };
      n++;
    }
    if (shell.dsChanged()) {
      box.ds = { rev: saved.dsRev, data: data.ds };
      n++;
    }
    net.waiting = n;
    try {
      if (!n) localStorage.removeItem(OUTBOX_KEY);
      else lsSet(OUTBOX_KEY, box);
    } catch (e) {
      shell.storageFull();
    }
    shell.drawBanner();
  },

  // Each kept record goes back on top of the loaded copy, with the revision it was made from, so
  // a change the office made meanwhile wins at the next send.
  restoreOutbox() {
    const box = lsGet(OUTBOX_KEY, null);
    if (!box || typeof box !== "object") return;
    for (const [id, k] of Object.entries(box.sys || {})) {
      if (!k || !k.data || typeof k.data !== "object") continue;
      const i = data.systems.findIndex((s) => s.id === id);
      if (i >= 0) data.systems[i] = k.data;
      else data.systems.push(k.data);
      saved.revs[id] = k.rev || "";
    }
    for (const [id, k] of Object.entries(box.ord || {})) {
      if (!k || !k.data || typeof k.data !== "object" || k.data.id !== id) continue;
      const i = data.orders.findIndex((o) => o.id === id);
      if (i >= 0) data.orders[i] = k.data;
      else data.orders.push(k.data);
      saved.orderRevs[id] = k.rev || "";
      if (!(id in saved.ordText)) saved.ordText[id] = "";
    }
    if (box.ds && box.ds.data !== undefined) {
      data.ds = box.ds.data;
      saved.dsRev = box.ds.rev || "";
    }
    net.waiting = shell.changedCount();
    if (net.waiting) net.wasOffline = true;
  },

  // ---- sending ----
  // The error of a failed answer. The wrapper's own answer when the request never got through
  // keeps its text; any other 503 is the data folder.
  async failOf(res) {
    const offline = !!res.headers.get("X-WD-Offline");
    const e = new Error(res.status === 503 && !offline ? "data folder not reachable" : await errText(res));
    e.offline = offline;
    return e;
  },

  // Calls taken offline get their work order numbers before anything else is sent.
  async numberOfflineCalls(numbered) {
    for (const o of data.orders.filter((x) => x && x.noPending === true)) {
      const res = await api("/api/nextno?kind=wo", { method: "POST" });
      if (!res.ok) throw await shell.failOf(res);
      const no = (await res.json()).no;
      const oldId = o.id;
      o.no = no;
      o.id = "o" + no;
      delete o.noPending;
      for (const e of Array.isArray(o.history) ? o.history : []) {
        if (e && typeof e.note === "string") e.note = e.note.split("\u23f3 new").join(no);
      }
      delete saved.ordText[oldId];
      delete saved.orderRevs[oldId];
      if (ui.openOrderId === oldId) ui.openOrderId = o.id;
      numbered.push(no);
    }
  },

  async sendSystem(s, clashes) {
    const sent = shell.jsonOf(s);
    const res = await api("/api/system?id=" + encodeURIComponent(s.id), { method: "PUT", body: { rev: saved.revs[s.id] || "", data: s } });
    if (res.status === 409) {
      const j = await res.json().catch(() => ({}));
      if (j.data === null || j.data === undefined) shell.dropSys(s.id);
      else shell.takeSys(j.data, j.rev || "");
      if (shell.jsonOf(j.data) !== sent) clashes.push(sysLabel(s) || s.id);
      return;
    }
    if (!res.ok) throw await shell.failOf(res);
    const j = await res.json();
    if (shell.jsonOf(s) === sent && j.data && typeof j.data === "object") shell.takeSys(j.data, j.rev);
    else {
      saved.revs[s.id] = j.rev;
      saved.sysText[s.id] = sent;
    }
  },

  async sendOrder(o, clashes, refused) {
    const id = o.id;
    // A save always names the order's own id: nothing is sent under a made-up one.
    if (!recordIdOK(id)) throw new Error("A work order without a valid number can't be saved.");
    const rev = saved.orderRevs[id] || "";
    const sent = shell.jsonOf(o);
    const res = await api("/api/order?id=" + encodeURIComponent(id), { method: "PUT", body: { rev, data: o } });
    if (res.status === 409) {
      const j = await res.json().catch(() => ({}));
      if (j.unreadable) {
        shell.dropOrder(id);
        unreadable.orders[id] = { rev: j.rev || "", error: j.error || "Work order " + id + " can't be read." };
        saved.orderRevs[id] = j.rev || "";
        refused.push(unreadable.orders[id].error);
        return;
      }
      if (j.data !== null && j.data !== undefined && shell.jsonOf(j.data) === sent) {
        shell.takeOrder(j.data, j.rev || "", id);
      } else if (!rev && j.data) {
        // Another computer used this number first: theirs stays, this call gets a fresh number.
        const mine = o;
        shell.takeOrder(j.data, j.rev || "", id);
        const nr = await api("/api/nextno?kind=wo", { method: "POST" });
        if (!nr.ok) throw await shell.failOf(nr);
        const no = (await nr.json()).no;
        const oldNo = mine.no || id.replace(/^o/, "");
        mine.no = no;
        mine.id = "o" + no;
        data.orders.push(mine);
        if (ui.openOrderId === id) ui.openOrderId = mine.id;
        toast("Work order number " + oldNo + " was just used on another computer - this call was saved as #" + no + ".", "", 12000);
        shell.sendAgain = true;
      } else if (j.data === null || j.data === undefined) {
        shell.dropOrder(id);
      } else {
        shell.takeOrder(j.data, j.rev || "", id);
        clashes.push("work order " + shell.orderName(j.data));
      }
      return;
    }
    if (res.status === 410) {
      shell.dropOrder(id);
      return;
    }
    if (!res.ok) throw await shell.failOf(res);
    const j = await res.json();
    saved.orderRevs[id] = j.rev;
    saved.ordText[id] = sent;
  },

  async sendDs(clashes, refused) {
    const sent = shell.jsonOf(data.ds);
    const res = await api("/api/dsettings", { method: "PUT", body: { rev: saved.dsRev, data: data.ds } });
    if (res.status === 409) {
      const j = await res.json().catch(() => ({}));
      if (j.unreadable) {
        shell.dsUnreadable(j.rev || "", j.error);
        refused.push(unreadable.ds.error);
        return;
      }
      if (shell.jsonOf(j.data) !== sent) clashes.push("zuriredu settings");
      shell.applyDs({ dsettings: j.data, dsettingsRev: j.rev });
      return;
    }
    if (!res.ok) throw await shell.failOf(res);
    const j = await res.json();
    saved.dsRev = j.rev;
    saved.dsText = sent;
  },

  async sendOnce() {
    const openId = data.currentId;
    // The customer open when the save began stays open, unless another was opened (or this one
    // closed) while it was on its way: every such choice is noted in wdCurrentId.
    const keepOpen = () => {
      if (lsGet("wdCurrentId", "") === openId) data.currentId = openId;
    };
    if (!hasServer) return shell.setSaveState("Not saved - run TessaryZuriredu", "bad");
    if (storeError) return shell.setSaveState("Not saved - data folder not reachable", "bad");
    if (isRemote() && net.offline) {
      shell.writeOutbox();
      return shell.showWaiting();
    }
    const before = isRemote() ? shell.changedCount() : 0;
    const backOnline = isRemote() && net.wasOffline && before > 0;
    const clashes = [];
    const numbered = [];
    const refused = [];
    try {
      await shell.numberOfflineCalls(numbered);
      for (const s of data.systems.filter(shell.sysChanged)) await shell.sendSystem(s, clashes);
      for (const o of data.orders.filter(shell.ordChanged)) await shell.sendOrder(o, clashes, refused);
      if (shell.dsChanged()) await shell.sendDs(clashes, refused);
    } catch (e) {
      shell.writeOutbox();
      // Only a remote device keeps changes for later; the office PC says the save failed.
      if (isRemote() && (e.offline || net.offline)) shell.showWaiting();
      else shell.setSaveState("Save failed: " + e.message, "bad");
      keepOpen();
      shell.bgRender();
      return;
    }
    keepOpen();
    shell.writeOutbox();
    if (refused.length) shell.setSaveState("Save failed: " + refused.join(" "), "bad");
    else if (!shell.changedCount()) shell.setSaveState("Saved");
    if (backOnline) {
      net.wasOffline = false;
      let msg = "\u2714 Back online - " + before + " change" + (before === 1 ? "" : "s") + " made on this device " +
        (before === 1 ? "was" : "were") + " sent to the office PC.";
      if (numbered.length) msg += " Calls taken offline got #" + numbered.join(", #") + ".";
      toast(msg, "good", 10000);
    }
    if (clashes.length) {
      const where = backOnline ? "at the office while this device was offline" : "on another computer at the same time";
      toast("\u26a0 " + clashes.join(", ") + (clashes.length === 1 ? " was" : " were") + " changed " + where +
        ". The office's version stands and is shown now - make your change again.", "bad", 15000);
    }
    shell.bgRender();
  },

  async send() {
    if (shell.sending) {
      shell.sendAgain = true;
      return;
    }
    shell.sending = true;
    try {
      do {
        shell.sendAgain = false;
        await shell.sendOnce();
      } while (shell.sendAgain);
    } finally {
      shell.sending = false;
    }
  },

  // ---- the revision poll ----
  async poll() {
    if (!hasServer || shell.sending || shell.polling || shell.saveStateText().startsWith("Saving")) return;
    shell.polling = true;
    try {
      await shell.pollOnce();
    } finally {
      shell.polling = false;
    }
  },

  async pollOnce() {
    let res;
    try {
      res = await fetch("/api/revs", { cache: "no-store" });
    } catch (e) {
      if (isRemote()) shell.goOffline();
      else if (++shell.pollFails >= 2) shell.drawStopped(true);
      return;
    }
    shell.pollFails = 0;
    shell.drawStopped(false);
    if (res.headers.get("X-WD-Offline") || res.headers.get("X-WD-Cached")) {
      if (isRemote()) shell.goOffline(res.headers.get("X-WD-Saved"));
      return;
    }
    if (res.status === 401) {
      shell.writeOutbox();
      shell.signedOut();
      return;
    }
    if (res.status === 503) {
      if (!storeError) {
        storeError = (await res.json().catch(() => null)) || { error: "data folder not reachable" };
        shell.fromPoll503 = true;
        render();
        shell.loadFolder();
      }
      return;
    }
    const j = res.ok ? await res.json().catch(() => null) : null;
    if (!j) return;
    if (storeError) {
      location.reload();
      return;
    }
    if (isRemote() && net.offline) shell.goOnline();
    await shell.takeRevs(j);
  },

  async fetchRec(route, id) {
    const res = await fetch(route + "?id=" + encodeURIComponent(id), { cache: "no-store" });
    if (!res.ok) return null;
    return res.json().catch(() => null);
  },

  // Many records to read at once (a day's new calls, another computer's import): the whole-data
  // feed gives them in one answer instead of one request each. {systems, orders}: id -> {data, rev}
  // for the records it holds under those ids; the others are read one by one.
  async bulkRecs(sysRevs, ordRevs) {
    const due = (revs, had, find, changedHere) => Object.entries(revs).filter(([id, rev]) => {
      if (had[id] === rev) return false;
      const mine = find(id);
      return !(mine && changedHere(mine));
    }).length;
    const n = due(sysRevs, saved.revs, sysById, shell.sysChanged) + due(ordRevs, saved.orderRevs, orderById, shell.ordChanged);
    const out = { systems: new Map(), orders: new Map() };
    if (n < shell.BULK_READ) return out;
    const res = await fetch("/api/data", { cache: "no-store" }).catch(() => null);
    const all = res && res.ok ? await res.json().catch(() => null) : null;
    if (!all) return out;
    const take = (list, revs, into) => {
      for (const rec of keyedRecords(list, revs).records) into.set(rec.id, { data: rec, rev: revs[rec.id] });
    };
    take(all.systems, all.revs || {}, out.systems);
    take(all.orders, all.orderRevs || {}, out.orders);
    return out;
  },
  BULK_READ: 8,

  async takeRevs(j) {
    const notes = { status: [], fresh: [], gone: [], updated: new Set() };
    let changed = false;
    // Key systems.
    const sysRevs = j.revs || {};
    const bulk = await shell.bulkRecs(sysRevs, j.orderRevs || {});
    for (const [id, rev] of Object.entries(sysRevs)) {
      if (saved.revs[id] === rev) continue;
      const mine = sysById(id);
      if (mine && shell.sysChanged(mine)) continue;
      const got = bulk.systems.get(id) || (await shell.fetchRec("/api/system", id));
      saved.revs[id] = rev;
      if (got && (got.unreadable || (got.data && typeof got.data === "object" && got.data.id !== id))) {
        if (mine) shell.dropSys(id);
        saved.revs[id] = rev;
        unreadable.systems[id] = { rev, error: got.unreadable ? got.error || "Customer record " + id + " can't be read." : systemNotOwnId(id) };
        changed = true;
        continue;
      }
      if (!got || !got.data || typeof got.data !== "object") continue;
      shell.takeSys(got.data, got.rev || rev);
      notes.updated.add((got.data.customer || "").trim() || sysLabel(got.data));
      changed = true;
    }
    for (const id of Object.keys(unreadable.systems)) {
      if (id in sysRevs) continue;
      delete unreadable.systems[id];
      changed = true;
    }
    for (const id of Object.keys(saved.revs)) {
      if (id in sysRevs) continue;
      const mine = sysById(id);
      if (mine && shell.sysChanged(mine)) continue;
      shell.dropSys(id);
      changed = true;
    }
    // Work orders.
    const ordRevs = j.orderRevs || {};
    for (const [id, rev] of Object.entries(ordRevs)) {
      if (saved.orderRevs[id] === rev) continue;
      const prev = orderById(id);
      if (prev && shell.ordChanged(prev)) continue;
      const got = bulk.orders.get(id) || (await shell.fetchRec("/api/order", id));
      saved.orderRevs[id] = rev;
      if (got && (got.unreadable || (got.data && typeof got.data === "object" && got.data.id !== id))) {
        // Kept out of the screens and never saved over; the poll takes it again once it reads.
        if (prev) shell.dropOrder(id);
        saved.orderRevs[id] = rev;
        unreadable.orders[id] = { rev, error: got.unreadable ? got.error || "Work order " + id + " can't be read." : orderNotOwnId(id) };
        changed = true;
        continue;
      }
      if (!got || !got.data || typeof got.data !== "object") continue;
      const fresh = got.data;
      if (HOOKS.orderArrived) HOOKS.orderArrived(id, fresh, prev);
      shell.takeOrder(fresh, got.rev || rev, id);
      changed = true;
      const hist = Array.isArray(fresh.history) ? fresh.history : [];
      const who = (hist.length && hist[hist.length - 1] && hist[hist.length - 1].by) || fresh.updatedBy || "";
      if (!prev) notes.fresh.push(shell.orderName(fresh) + (fresh.takenBy || who ? " - taken by " + (fresh.takenBy || who) : ""));
      else if ((prev.status || "") !== (fresh.status || "")) {
        notes.status.push(shell.orderName(fresh) + " is now " + (STATUS_WORDS[fresh.status] || fresh.status || "New") + (who ? " (" + who + ")" : ""));
      } else notes.updated.add(orderCustomer(fresh));
    }
    for (const id of Object.keys(unreadable.orders)) {
      if (id in ordRevs) continue;
      delete unreadable.orders[id];
      changed = true;
    }
    for (const id of Object.keys(saved.orderRevs)) {
      if (id in ordRevs) continue;
      const prev = orderById(id);
      if (prev && (shell.ordChanged(prev) || (HOOKS.unsavedCall() && ui.openOrderId === id))) continue;
      if (prev) notes.gone.push(shell.orderName(prev));
      shell.dropOrder(id);
      changed = true;
    }
    // The dispatch settings and the routes.
    if ((j.dsettingsRev || "") !== saved.dsRev && !shell.dsChanged()) {
      const res = await fetch("/api/data", { cache: "no-store" }).catch(() => null);
      const all = res && res.ok ? await res.json().catch(() => null) : null;
      if (all && all.dsettings === undefined && j.dsettingsRev) {
        // The file is there (it has a revision) but the whole-data feed couldn't read it.
        if (!unreadable.ds || unreadable.ds.rev !== j.dsettingsRev) shell.dsUnreadable(j.dsettingsRev);
        changed = true;
      } else if (all) {
        shell.applyDs(all);
        unreadable.ds = null;
        changed = true;
      }
    }
    if ((j.droutesRev || "") !== saved.droutesRev || (j.proutesRev || "") !== saved.proutesRev) {
      const res = await fetch("/api/routes", { cache: "no-store" }).catch(() => null);
      const r = res && res.ok ? await res.json().catch(() => null) : null;
      // Taken only with the routes in hand: a read that failed is made again at the next poll.
      if (r) {
        saved.droutesRev = j.droutesRev || "";
        saved.proutesRev = j.proutesRev || "";
        if (r.droutes && typeof r.droutes === "object") data.droutes = r.droutes;
        if (Array.isArray(r.proutes)) data.proutes = r.proutes;
        changed = true;
      }
    }
    // Other members: the screens that show them reload.
    shell.lastRevs = shell.lastRevs || {};
    for (const [k, fn] of Object.entries(HOOKS.revs)) {
      if (!(k in j) || shell.lastRevs[k] === j[k]) continue;
      const first = !(k in shell.lastRevs);
      shell.lastRevs[k] = j[k];
      if (!first && typeof fn === "function") {
        try {
          fn(j[k]);
        } catch (e) {
          console.error(e);
        }
      }
    }
    for (const n of notes.status) toast(n);
    for (const n of notes.fresh) toast("\u{1F4DE} New call " + n);
    for (const n of notes.gone) toast("\u{1F5D1} Work order " + n + " was deleted.");
    const upd = [...notes.updated].filter(Boolean);
    if (upd.length) toast("Updated from another computer: " + upd.join(", "));
    if (changed) shell.bgRender();
  },

  // ---- signed out, offline, stopped ----
  signedOut() {
    if (HOOKS.unsavedCall()) {
      if (!shell.signoutWarned) toast("You were signed out. Save the call on screen first - then sign in again.", "bad", 15000);
      shell.signoutWarned = true;
      return;
    }
    location.reload();
  },

  goOffline(savedAt) {
    if (!isRemote()) return;
    if (!net.offline) {
      net.offline = true;
      net.since = new Date();
      net.wasOffline = true;
    }
    if (savedAt) net.asOf = new Date(savedAt);
    shell.drawBanner();
  },

  goOnline() {
    net.offline = false;
    shell.drawBanner();
    // "Back online" counts only changes that waited on this device.
    if (shell.changedCount()) shell.send();
    else net.wasOffline = false;
    // A fresh read keeps the service worker's copy current.
    ping("/api/data");
  },

  drawBanner() {
    const b = document.getElementById("netBanner");
    if (!b) return;
    if (!net.offline) {
      b.hidden = true;
      b.replaceChildren();
      return;
    }
    const asOf = net.asOf ? " (as of " + fmtDT(net.asOf) + ")" : "";
    const waiting = net.waiting ? " " + net.waiting + " change" + (net.waiting === 1 ? "" : "s") + " waiting on this device." : "";
    b.replaceChildren(h("b", {}, "\u{1F4F4} Offline"), " - no connection to the office PC. This device works from its copy" + asOf +
      ". New calls and changes to work orders and customers wait on this device and are sent later; invoices, payments, quotes, bills, PDFs and routes need a connection." + waiting);
    b.hidden = false;
  },

  drawStopped(on) {
    const b = document.getElementById("stopBanner");
    if (!b) return;
    b.hidden = !on;
    if (on) b.replaceChildren(h("b", {}, "Tessary Zuriredu has stopped updating."), " The board may be out of date. Close this window and open TessaryZuriredu again.");
  },

  heartbeat() {
    if (hasServer && !(isRemote() && net.offline)) ping("/api/heartbeat");
  },

  // Every 30 s: still signed in, and the same rights?
  async checkMe() {
    if (!hasServer || (isRemote() && net.offline)) return;
    const res = await fetch("/api/me", { cache: "no-store" }).catch(() => null);
    if (!res || !res.ok || res.headers.get("X-WD-Cached")) return;
    const j = await res.json().catch(() => null);
    if (!j) return;
    if (j.signedIn !== true) return shell.signedOut();
    if (shell.jsonOf(j) !== shell.jsonOf(WD_ME)) {
      WD_ME = j;
      shell.drawUserBox();
      render();
    }
  },

  // ---- Quit (office PC only) ----
  async quit() {
    let service = ui.remoteState && typeof ui.remoteState.service === "boolean" ? ui.remoteState.service : null;
    const rs = ui.remoteState || {};
    if (service === null) {
      const info = await fetch("/api/info", { cache: "no-store" }).then((r) => r.json()).catch(() => null);
      service = !!(info && info.service);
    }
    if ((rs.on || rs.remoteOn || (ui.info && ui.info.remoteOn)) && !service &&
        !confirm("Macs and iPads are using Tessary Zuriredu from this PC. If you quit, they lose it until Zuriredu is opened here again.\n\nQuit anyway?")) return;
    if (HOOKS.unsavedCall() && !confirm("The call on screen has not been saved. Quit anyway?")) return;
    if (HOOKS.unsavedQuote() && !confirm("The quote on screen has not been saved. Quit anyway?")) return;
    shell.setSaveState("Closing\u2026");
    shell.quitting = true;
    setTimeout(async () => {
      await api("/api/quit", { method: "POST" }).catch(() => null);
      const text = service
        ? "This window is closed. Your work is saved. Zuriredu keeps running on this PC as a service, so Macs, iPads and the phones still work. You can close this window."
        : "Tessary Zuriredu has closed. Your work is saved. You can close this window.";
      document.body.className = "closed";
      document.body.replaceChildren(h("div", { class: "closedmsg" }, text));
      setTimeout(() => window.close(), 300);
    }, 600);
  },
});

// Ask for a save: the send runs 400 ms after the last change.
function save() {
  shell.setSaveState(isRemote() && net.offline ? "\u23f3 Kept on this device" : "Saving\u2026", "busy");
  shell.writeOutbox();
  clearTimeout(shell.saveTimer);
  shell.saveTimer = setTimeout(() => shell.send(), 400);
}

// A change to a record: stamp it and save.
// Local changes per record, counted: screens that keep what they drew know it is out of date.
const RECORD_EDITS = new WeakMap();

function touch(rec) {
  if (rec && typeof rec === "object") {
    rec.updated = new Date().toISOString();
    RECORD_EDITS.set(rec, (RECORD_EDITS.get(rec) || 0) + 1);
  }
  save();
}
