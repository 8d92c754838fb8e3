// Tab counts and marks beside the tab buttons: the PO's tab's purchase orders not ordered yet, and
// a mark on a tab whose editor holds unsaved changes while another tab is shown. An editor tells
// its state through HOOKS.unsaved[tabKey] = () => true while it has changes.

// The PO's badge: {text, title}; text "" hides it.
function tmPoBadge(pos) {
  const n = (Array.isArray(pos) ? pos : []).filter((p) => p && p.status === "draft").length;
  return n ? { text: String(n), title: n + " purchase order" + (n === 1 ? "" : "s") + " not ordered yet" } : { text: "", title: "" };
}

// The tab keys to mark: an editor with changes under a tab that is not the one shown.
function tmMarked(unsaved, shownTab) {
  return Object.keys(unsaved || {}).filter((key) => key !== shownTab && typeof unsaved[key] === "function" && unsaved[key]());
}

if (typeof window !== "undefined") {
  HOOKS.unsaved = HOOKS.unsaved || {};
  HOOKS.unsaved.invoices = () => !!(ui.newInv && ui.newInv.changed);
  const TM = { pos: null, loading: false };

  const tmLoadPOs = async () => {
    if (!hasServer || TM.loading || !tabShown("pos")) return;
    TM.loading = true;
    const res = await api("/api/pos").catch(() => null);
    const j = res && res.ok ? await answerJSON(res) : null;
    TM.loading = false;
    if (j && Array.isArray(j.pos)) TM.pos = j.pos;
    tmDraw();
  };

  const tmDraw = () => {
    const b = document.getElementById("poCount");
    // The PO's tab's own list when it has one (fresher), else the one read here.
    const pos = (typeof shopPO !== "undefined" && Array.isArray(shopPO.pos) && shopPO.pos) || TM.pos;
    if (b && pos) {
      const badge = tmPoBadge(pos);
      b.textContent = badge.text;
      b.title = badge.title;
    }
    const marked = tmMarked(HOOKS.unsaved, mainTabOf(ui.tab));
    $$("#tabs button[data-tab]").forEach((t) => {
      const on = marked.includes(t.dataset.tab);
      t.classList.toggle("unsaved", on);
      if (on) t.dataset.unsaved = "1";
      else delete t.dataset.unsaved;
    });
  };

  {
    const before = HOOKS.revs.posRev;
    HOOKS.revs.posRev = (v, old) => {
      if (typeof before === "function") before(v, old);
      tmLoadPOs();
    };
  }
  HOOKS.afterLoad.push(() => setTimeout(tmLoadPOs, 1500));
  HOOKS.afterDraw.push(tmDraw);
}

if (typeof module !== "undefined" && module.exports) module.exports = { tmPoBadge, tmMarked };
