// Call drafts: the call being taken is saved to the data folder every few seconds, so it survives
// the program closing and can be finished on another screen; the browser keeps its own copies for
// the time the office PC can't be reached.

const DRAFT_LOCAL_KEY = "wdCallDrafts1";
const DRAFT_LOCAL_MAX = 12;
const DRAFT_QUIET_MS = 1200; // saved once the typing stopped this long
const DRAFT_TICK_MS = 2500;
const DRAFT_LIST_MS = 15000;

// A new draft's key: "d" and a unique id of letters and digits only.
function newDraftKey() {
  return "d" + uid().replace(/[^A-Za-z0-9]/g, "");
}

// The one-line description of a call for lists.
function draftLabel(form) {
  const f = form || {};
  const t = (v) => (typeof v === "string" ? v.trim() : "");
  return [t(f.customer) || "no customer yet", t(f.caller), t(f.type)].filter(Boolean).join(" \u00b7 ");
}

// The browser's copies with one copy put in: newest first, at most DRAFT_LOCAL_MAX.
function keepLocalDraft(list, copy) {
  const rest = (Array.isArray(list) ? list : []).filter((c) => c && c.key !== copy.key);
  return [copy, ...rest].sort((a, b) => String(b.savedAt).localeCompare(String(a.savedAt))).slice(0, DRAFT_LOCAL_MAX);
}

// The calls in progress to offer: the data folder's drafts, and a browser copy where it is newer
// than the data folder's or never reached it. The call on screen and drafts that became a work
// order (some order's fromDraft) are left out. Newest first.
function offeredDrafts(server, local, orders, currentKey) {
  const done = new Set((orders || []).map((o) => o && o.fromDraft).filter((k) => typeof k === "string" && k));
  const skip = (k) => !k || k === currentKey || done.has(k);
  const out = new Map();
  for (const d of Array.isArray(server) ? server : []) {
    if (d && !skip(d.key)) out.set(d.key, Object.assign({ from: "folder", when: d.at }, d));
  }
  for (const c of Array.isArray(local) ? local : []) {
    if (!c || skip(c.key) || c.synced) continue;
    const there = out.get(c.key);
    if (there && String(there.at) >= String(c.savedAt)) continue;
    out.set(c.key, { key: c.key, at: c.at || "", by: c.by || "", label: c.label, draft: c.draft, from: "browser", when: c.savedAt });
  }
  return [...out.values()].sort((a, b) => String(b.when).localeCompare(String(a.when)));
}

if (typeof module !== "undefined") {
  module.exports = { newDraftKey, draftLabel, keepLocalDraft, offeredDrafts, DRAFT_LOCAL_MAX };
}

if (typeof window !== "undefined") {
  // The call on screen: {key, base (the `at` of its last save), form, focus, sent (text of the last
  // save), typedAt}; `conflict` holds the 409 answer until the user chooses.
  const callDrafts = {
    server: [],
    cur: null,
    conflict: null,
    saving: false,

    local() {
      return lsGet(DRAFT_LOCAL_KEY, []);
    },
    keepLocal(copy) {
      lsSet(DRAFT_LOCAL_KEY, keepLocalDraft(callDrafts.local(), copy));
    },
    dropLocal(key) {
      lsSet(DRAFT_LOCAL_KEY, callDrafts.local().filter((c) => c && c.key !== key));
    },

    // Starts a call on screen: a new one, or a draft resumed.
    begin(d) {
      const draft = d && d.draft && typeof d.draft === "object" ? d.draft : {};
      const form = draft.form && typeof draft.form === "object" ? Object.assign({}, draft.form) : {};
      callDrafts.cur = { key: d ? d.key : newDraftKey(), base: d ? d.at || "" : "", form, focus: draft.focus || "",
        sent: d ? JSON.stringify({ form, focus: draft.focus || "" }) : JSON.stringify({ form: {}, focus: "" }), typedAt: 0,
        refocus: !!d };
      callDrafts.conflict = null;
    },
    content() {
      const c = callDrafts.cur;
      return { form: c.form, focus: c.focus };
    },
    changed() {
      const c = callDrafts.cur;
      return !!c && JSON.stringify(callDrafts.content()) !== c.sent;
    },
    typed(field, value) {
      if (!callDrafts.cur) callDrafts.begin(null);
      callDrafts.cur.form[field] = value;
      callDrafts.cur.focus = field;
      callDrafts.cur.typedAt = Date.now();
    },

    async save(force, keepalive) {
      const c = callDrafts.cur;
      if (!c || callDrafts.saving) return;
      const content = callDrafts.content();
      const text = JSON.stringify(content);
      const label = draftLabel(c.form);
      callDrafts.keepLocal({ key: c.key, at: c.base, savedAt: new Date().toISOString(), label, draft: content, by: myName(), synced: false });
      callDrafts.saving = true;
      try {
        const res = await api("/api/calldraft", { method: "POST", keepalive: !!keepalive,
          body: { key: c.key, base: c.base, force: !!force, label, draft: content } });
        if (res.status === 200) {
          const j = await res.json();
          if (callDrafts.cur !== c) return;
          c.base = j.at;
          c.sent = text;
          callDrafts.keepLocal({ key: c.key, at: j.at, savedAt: j.at, label, draft: content, by: j.by, synced: true });
        } else if (res.status === 409) {
          callDrafts.conflict = await res.json().catch(() => null);
          if (ui.tab === "call") renderKeepFocus();
        }
      } finally {
        callDrafts.saving = false;
      }
    },

    tick() {
      const c = callDrafts.cur;
      if (!c || callDrafts.conflict || !callDrafts.changed() || Date.now() - c.typedAt < DRAFT_QUIET_MS) return;
      callDrafts.save(false);
    },

    async loadList() {
      const res = await api("/api/calldrafts").catch(() => null);
      if (!res || res.status !== 200) return;
      const j = await res.json().catch(() => null);
      if (!j || !Array.isArray(j.drafts)) return;
      callDrafts.server = j.drafts;
      if (ui.tab === "board" || ui.tab === "call") shell.bgRender();
    },

    offered() {
      return offeredDrafts(callDrafts.server, callDrafts.local(), data.orders, callDrafts.cur && callDrafts.cur.key);
    },

    resume(d) {
      callDrafts.begin(d);
      ui.openOrderId = "";
      showTab("call");
    },

    async throwAway(d) {
      if (!confirm("Throw away the call \u201c" + (d.label || "") + "\u201d?")) return;
      const res = await api("/api/calldraft?key=" + encodeURIComponent(d.key), { method: "DELETE" });
      if (res.status !== 200) return toast(await errText(res), "bad");
      callDrafts.dropLocal(d.key);
      callDrafts.server = callDrafts.server.filter((x) => x.key !== d.key);
      render();
    },

    // The call was saved as a work order (its fromDraft names the key) or cancelled: the draft goes.
    async finish(key) {
      callDrafts.dropLocal(key);
      if (callDrafts.cur && callDrafts.cur.key === key) callDrafts.cur = null;
      const res = await api("/api/calldraft?key=" + encodeURIComponent(key), { method: "DELETE" });
      if (res.status !== 200) toast(await errText(res), "bad");
      callDrafts.loadList();
    },

    // "Calls in progress": drafts of other screens, each to resume or throw away.
    drawList(main) {
      const list = callDrafts.offered();
      if (!list.length) return;
      const rows = list.map((d) =>
        h("tr", { class: "draftrow", dataset: { key: d.key } },
          h("td", {}, d.label || ""),
          h("td", {}, d.by || ""),
          h("td", {}, fmtDT(d.when) + (d.from === "browser" ? " (this browser)" : "")),
          h("td", {},
            h("button", { class: "btn", onclick: () => callDrafts.resume(d) }, "Resume"), " ",
            h("button", { class: "btn", onclick: () => callDrafts.throwAway(d) }, "Throw away"))));
      main.appendChild(h("div", { class: "card calldrafts" },
        h("h2", {}, "\u{1F4DE} Calls in progress (" + list.length + ")"),
        h("table", { class: "grid" },
          h("thead", {}, h("tr", {}, ...["Call", "By", "Saved", ""].map((t) => h("th", {}, t)))),
          h("tbody", {}, rows))));
    },

    // The 409 answer: the call was changed on another screen.
    drawConflict(main) {
      const k = callDrafts.conflict;
      if (!k) return;
      main.appendChild(h("div", { class: "card msg bad draftconflict", role: "alert" },
        h("p", {}, "This call was changed on another screen" + (k.by ? " by " + k.by : "") + (k.at ? ", " + fmtDT(k.at) : "") + "."),
        h("button", { class: "btn", onclick: () => { callDrafts.begin(k.draft); render(); } }, "Open that copy"), " ",
        h("button", { class: "btn", onclick: () => { callDrafts.conflict = null; callDrafts.save(true); render(); } },
          "Go on with mine")));
    },
  };
  window.callDrafts = callDrafts;

  setInterval(callDrafts.tick, DRAFT_TICK_MS);
  setInterval(() => {
    if ((ui.tab === "board" || ui.tab === "call") && document.visibilityState === "visible") callDrafts.loadList();
  }, DRAFT_LIST_MS);
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "visible") callDrafts.loadList();
    else if (callDrafts.changed()) callDrafts.save(false, true);
  });
  window.addEventListener("pagehide", () => callDrafts.changed() && callDrafts.save(false, true));
  HOOKS.afterLoad.push(() => callDrafts.loadList());
}
