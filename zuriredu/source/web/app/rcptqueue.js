// The office's receipts kept on this computer while the office PC can't be reached: IndexedDB
// "wd-rcq" (store "q", keyed by k), in memory when the browser has none. A pass sends them in key
// order; each keeps its rid, so a receipt whose answer was lost is not entered twice.

const RCQ = { items: [], db: null, opened: null, running: false, timer: null };

Object.assign(RCQ, {
  open() {
    if (RCQ.opened) return RCQ.opened;
    RCQ.opened = new Promise((resolve) => {
      let req;
      try {
        req = indexedDB.open("wd-rcq", 1);
      } catch (e) {
        return resolve(null);
      }
      req.onupgradeneeded = () => req.result.createObjectStore("q", { keyPath: "k" });
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => resolve(null);
      req.onblocked = () => resolve(null);
    }).then(async (db) => {
      RCQ.db = db;
      if (db) RCQ.items = await RCQ.tx("readonly", (st) => st.getAll()).catch(() => RCQ.items);
      return db;
    });
    return RCQ.opened;
  },

  // One request in a transaction of the store; its result when the transaction is done.
  tx(mode, op) {
    return new Promise((resolve, reject) => {
      const t = RCQ.db.transaction("q", mode);
      const req = op(t.objectStore("q"));
      t.oncomplete = () => resolve(req.result);
      t.onerror = () => reject(t.error);
      t.onabort = () => reject(t.error);
    });
  },

  async put(item) {
    await RCQ.open();
    RCQ.items = [...RCQ.items.filter((i) => i.k !== item.k), item].sort((a, b) => a.k - b.k);
    if (RCQ.db) await RCQ.tx("readwrite", (st) => st.put(item)).catch(() => {});
  },

  async del(k) {
    await RCQ.open();
    RCQ.items = RCQ.items.filter((i) => i.k !== k);
    if (RCQ.db) await RCQ.tx("readwrite", (st) => st.delete(k)).catch(() => {});
  },

  // Keeps a receipt the office couldn't be reached for; a fixed one replaces its old item.
  async keep(body, file, fname, fixK) {
    if (fixK) await RCQ.del(fixK);
    const item = { k: rcqKey(Date.now(), Math.random()), body: Object.assign({}, body, { tok: "", offline: true }), file: file || null, fname: fname || "", at: new Date().toISOString() };
    await RCQ.put(item);
    RCQ.later(1500);
  },

  later(ms) {
    clearTimeout(RCQ.timer);
    RCQ.timer = setTimeout(() => RCQ.pass(), ms);
  },

  async answer(res) {
    const offline = !!(res.headers.get("X-WD-Offline") || res.headers.get("X-WD-Cached"));
    const j = res.ok && !offline ? await res.clone().json().catch(() => null) : null;
    return { status: res.status, offline, ok: !!j, tok: j ? str(j.tok) : "", error: j ? "" : await errText(res) };
  },

  async pass() {
    await RCQ.open();
    if (RCQ.running || !hasServer || !rcqSendable(RCQ.items).length) return;
    RCQ.running = true;
    let out;
    try {
      out = await rcqPass(RCQ.items, {
        upload: async (file) => RCQ.answer(await api("/api/receipt/upload", { method: "POST", body: file, type: "application/octet-stream" })),
        save: async (body) => RCQ.answer(await api("/api/receipt", { method: "POST", body })),
        keep: (item) => RCQ.put(item),
        drop: (k) => RCQ.del(k),
      });
    } finally {
      RCQ.running = false;
    }
    if (out.sent) {
      toast(rcqSentText(out.sent));
      RCPT.load(true);
    }
    if (out.held) toast("\u{1F9FE} A receipt saved on this computer wasn't taken by the office - fix it on Accounting > \u{1F9FE} Receipts.", "bad", 12000);
    if (ui.tab === "accounting" && ui.acctPage === "receipts" && !typing() && !document.querySelector(".sheet")) render();
    if (out.stopped || rcqSendable(RCQ.items).length) RCQ.later(30000);
  },

  // The card on the receipts page; null while nothing is kept.
  card() {
    if (!RCQ.items.length) return null;
    const waiting = rcqSendable(RCQ.items).length > 0;
    return h("div", { class: "card", id: "rcqCard" },
      h("h3", {}, "\u23f3 Saved on this computer - not sent to the office yet"),
      h("p", { class: "muted" }, "They are sent by themselves as soon as the office answers again, as long as this window stays open or the program is opened again on this computer."),
      h("ul", { class: "plain" }, RCQ.items.map((it) => {
        const b = isObj(it.body) ? it.body : {};
        const kind = rcptKind(b.kind);
        return h("li", { dataset: { k: String(it.k) } },
          kind.icon + " ", h("b", {}, str(b.vendor) || kind.label), " " + money(b.amount) + " \u00b7 " + fmtD(b.date) + " \u00b7 " + str(b.category) + " \u00b7 " +
            (it.file ? "\u{1F4CE} " + str(it.fname) : "\u270D\uFE0F by hand") + " ",
          it.hold ? [h("span", { class: "msg bad rcqHold" }, "\u26a0 The office didn't take it: " + it.hold), " ",
            h("button", { type: "button", class: "btn small", dataset: { fix: String(it.k) }, onclick: () => RCPTD.open(Object.assign(rcptFormOfItem(it), { fixK: it.k, fixHold: it.hold })) }, "\u270F\uFE0F Fix")]
            : h("span", { class: "pill" }, "\u23f3 Waiting for a connection"), " ",
          h("button", { type: "button", class: "btn small", title: "Delete", "aria-label": "Delete", dataset: { del: String(it.k) }, onclick: async () => {
            if (!confirm("Delete this receipt from this computer? It hasn't reached the office.")) return;
            await RCQ.del(it.k);
            render();
          } }, "\u{1F5D1}"));
      })),
      waiting ? h("button", { type: "button", class: "btn", id: "rcqNow", onclick: async () => {
        await RCQ.pass();
        render();
      } }, "\u21bb Try sending now") : null);
  },
});

if (typeof window !== "undefined") {
  HOOKS.afterLoad.push(() => RCQ.open().then(() => RCQ.later(4000)));
  window.addEventListener("online", () => RCQ.later(2000));
}
