// The purchase orders the office app holds: the list (GET /api/pos) and the per-work-order summary
// (GET /api/po/wostatus), which the board reads to take work orders that wait on parts off their
// sections and to judge them overdue by their POs. The PO tab's counter counts the drafts.

const POT = { list: [], rev: "", loaded: false, loading: false, again: false, wait: null, err: "", seenRev: null };
const POW = { map: null, rev: "", loading: false };

// Reloads the list; one load at a time. A call during a load waits for it and for one more, so
// whoever asked after a change gets a list that has it. Then the work order summary, the counters
// and (unless quiet) the screen.
function loadPOs(quiet) {
  if (!hasServer) return Promise.resolve();
  if (POT.loading) {
    POT.again = true;
    return POT.wait;
  }
  POT.loading = true;
  POT.wait = (async () => {
    do {
      POT.again = false;
      await loadPOsOnce(quiet);
    } while (POT.again);
    POT.loading = false;
  })();
  return POT.wait;
}

async function loadPOsOnce(quiet) {
  const before = POT.loaded ? POT.list : null;
  const first = POT.seenRev === null;
  const drafts = () => POT.list.filter((p) => p.status === "draft").length;
  const draftsBefore = drafts();
  try {
    const res = await api("/api/pos", { cache: "no-store" });
    const j = res.ok ? await res.json().catch(() => null) : null;
    if (!j || !Array.isArray(j.pos)) POT.err = "Could not load purchase orders: " + ((!res.ok && (await errText(res))) || "the answer couldn't be read");
    else {
      Object.assign(POT, { list: j.pos.filter(isObj), rev: str(j.rev), loaded: true, err: "" });
      board.pos = POT.list;
      for (const line of POR.poNewNotes(before, POT.list, first)) toast(line);
      // An open editor without changes takes the stored copy another desk or phone wrote.
      const ed = ui.poEd;
      const fresh = ed && !ed.dirty && !ed.busy && ed.w.id ? POT.list.find((p) => p.id === ed.w.id) : null;
      if (fresh && str(fresh.updated) !== ed.w.base && ui.tab === "pos") Object.assign(ed, { w: POR.poEdWork(fresh), v: ed.v + 1 });
      POT.seenRev = POT.rev;
    }
  } catch (e) {
    POT.err = "Could not load purchase orders: " + (e && e.message ? e.message : "no connection");
  }
  await powLoad();
  // The counters are drawn again only when the PO tab's own count moved.
  if (drafts() !== draftsBefore) renderTabCounts();
  if (!quiet && !typing()) shell.bgRender();
  else if (POT.loaded && ["board", "pos"].includes(ui.tab) && !typing()) shell.bgRender();
}

// The summary by work order; the board is drawn again only when its revision moved.
async function powLoad() {
  if (!hasServer || POW.loading) return;
  POW.loading = true;
  try {
    const res = await api("/api/po/wostatus", { cache: "no-store" });
    const j = res.ok ? await res.json().catch(() => null) : null;
    if (j && isObj(j.wo) && (POW.map === null || str(j.rev) !== POW.rev)) {
      Object.assign(POW, { map: j.wo, rev: str(j.rev) });
      board.wostatus = POW.map;
      if (ui.tab === "board" && !typing()) shell.bgRender();
    }
  } catch (e) {
    // The next pass tries again; the board keeps what it had.
  }
  POW.loading = false;
}

if (typeof document !== "undefined") {
  HOOKS.poReload = () => loadPOs(true);
  {
    const before = HOOKS.revs.posRev;
    HOOKS.revs.posRev = (v) => {
      if (typeof before === "function") before(v);
      if (str(v) !== POT.rev) loadPOs(true);
    };
  }
  HOOKS.afterLoad.push(() => setTimeout(() => loadPOs(true), 1500));
  setInterval(() => document.visibilityState === "visible" && powLoad(), 30000);
  SCREENS.pos = Object.assign(SCREENS.pos || {}, {
    count: () => POT.list.filter((p) => p.status === "draft").length,
    title: () => {
      const n = POT.list.filter((p) => p.status === "draft").length;
      return n + (n === 1 ? " purchase order" : " purchase orders") + " not ordered yet";
    },
  });
}
