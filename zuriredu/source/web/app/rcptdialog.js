// "＋ New receipt": the office enters a receipt the way a technician does, from a picture the office
// PC reads or typed in. When the office PC can't be reached the receipt (and its picture) is kept
// on this computer (rcptqueue.js) and sent later with the same rid.

const RCPTD = { f: null, o: null, cats: [], pos: null, msg: null, busy: false, box: null };

const RCPTD_OFFLINE = "\u{1F4F4} No connection to the office - the picture is kept on this computer. Type in the vendor, amount and date; the receipt is sent as soon as the connection is back.";

Object.assign(RCPTD, {
  // opts: start values of the form, and fromPO, onDone, fixK, fixHold.
  open(opts) {
    const o = opts || {};
    RCPTD.o = o;
    RCPTD.f = Object.assign({ kind: "paid", tok: "", ext: "", file: null, fname: "", rid: "", date: today(), amount: "", vendor: "", category: "", orderId: "",
      po: "", forPO: false, poId: "", note: "", ocr: null, reading: false, payFrom: null, dueDate: "" }, o);
    for (const k of ["fromPO", "onDone", "fixK", "fixHold"]) delete RCPTD.f[k];
    RCPTD.cats = Array.isArray(QBB.cats) ? QBB.cats.filter((c) => typeof c === "string" && c) : [];
    RCPTD.pos = null;
    RCPTD.busy = false;
    RCPTD.msg = o.fixHold ? { text: "The office didn't take it: " + o.fixHold + " - fix it and Add receipt again.", bad: true } : null;
    const { box, card } = apSheet("rcptDlg", "New receipt");
    RCPTD.box = box;
    RCPTD.card = card;
    box.addEventListener("keydown", (e) => e.key === "Escape" && RCPTD.close());
    RCPTD.draw();
    api("/api/receipt/lists", { cache: "no-store" }).then(async (res) => {
      const j = res.ok ? await res.json().catch(() => null) : null;
      if (!j || RCPTD.box !== box) return;
      if (Array.isArray(j.categories) && j.categories.length) RCPTD.cats = j.categories.filter((c) => typeof c === "string");
      RCPTD.pos = Array.isArray(j.pos) ? j.pos.filter(isObj) : [];
      const f = RCPTD.take();
      const hit = !f.poId && rcptPoMatch(f.po, RCPTD.pos);
      if (hit) rcptTakePO(Object.assign(f, { forPO: true, poId: hit.id }), hit, RCPTD.cats);
      RCPTD.draw();
    });
    if (!shell.vendorsDoc()) shell.loadVendors().then(() => RCPTD.box === box && RCPTD.redraw());
    if (!QBB.loaded) apPFLoad().then(() => RCPTD.box === box && RCPTD.redraw());
  },

  close() {
    if (RCPTD.box) RCPTD.box.remove();
    RCPTD.box = null;
  },

  vendors: () => ((shell.vendorsDoc() || {}).vendors || []).filter((v) => v && str(v.name)),
  orders: () => rcptOrderChoices(data.orders, Date.now()),
  poById: (id) => (RCPTD.pos || []).find((p) => p.id === id) || null,

  // What was typed, taken into the form.
  take() {
    const f = RCPTD.f;
    const c = RCPTD.card;
    const val = (n) => {
      const e = c && c.querySelector('[name="' + n + '"]');
      return e ? e.value : undefined;
    };
    for (const n of ["amount", "date", "note", "dueDate", "orderId"]) if (val(n) !== undefined) f[n] = val(n);
    const tick = c && c.querySelector('[name="forPO"]');
    if (tick) f.forPO = tick.checked;
    return f;
  },

  redraw() {
    RCPTD.take();
    RCPTD.draw();
  },

  poLabel(p) {
    const cust = p.forStock ? "\u{1F3EC} For stock" : str(p.customer) || "(no customer)";
    const st = { draft: " \u00b7 not ordered yet", ordered: " \u00b7 \u{1F6D2} ordered", received: " \u00b7 \u2705 received" }[p.status] || "";
    return [p.id, str(p.vendor) || "no vendor", cust].join(" \u00b7 ") + (textOf(p.orderNo) ? " \u00b7 job #" + textOf(p.orderNo) : "") + st;
  },

  draw() {
    const f = RCPTD.f;
    const card = RCPTD.card;
    if (!card) return;
    const field = (label, ...kids) => h("label", { class: "field" }, h("span", {}, label), ...kids);
    const change = (fn) => (e) => {
      RCPTD.take();
      fn(e);
      RCPTD.draw();
    };
    const kindBtn = (k) => h("button", { type: "button", class: "btn" + (f.kind === k ? " on" : ""), "aria-pressed": String(f.kind === k), title: RCPT_KINDS[k].hint,
      dataset: { kind: k }, onclick: change(() => (f.kind = k)) }, RCPT_KINDS[k].icon + " " + RCPT_KINDS[k].label);

    const fileIn = h("input", { type: "file", accept: "application/pdf,image/*", hidden: true, "aria-label": "Picture or PDF", onchange: (e) => e.target.files[0] && RCPTD.upload(e.target.files[0]) });
    const pic = h("div", { class: "row" }, fileIn,
      h("button", { type: "button", class: "btn", id: "rcptPic", disabled: f.reading, onclick: () => fileIn.click() },
        f.reading ? "\u23f3 Reading\u2026" : "\u{1F4F7} " + (f.fname ? "Use another picture / PDF" : "Add a picture / PDF of it")), " ",
      f.fname ? [h("span", { class: "pill", id: "rcptFname" }, f.fname + (f.file && !f.tok ? " - on this computer" : "")), " ",
        h("a", { href: "#", onclick: (e) => (e.preventDefault(), RCPTD.take(), Object.assign(f, { tok: "", ext: "", file: null, fname: "", ocr: null }), RCPTD.draw()) }, "remove")]
        : h("span", { class: "muted" }, "optional - without one it's saved as typed in by hand"));

    const vendors = RCPTD.vendors();
    const vname = String(f.vendor || "").trim();
    const listed = vendors.find((v) => v.name.trim().toLowerCase() === vname.toLowerCase());
    const vsel = h("select", { name: "vendor", "aria-label": "Vendor / store" },
      h("option", { value: "" }, "\u2014 Pick the vendor \u2014"),
      vendors.slice().sort((a, b) => a.name.localeCompare(b.name)).map((v) => h("option", { value: v.name, selected: listed === v }, v.name)),
      vname && !listed ? h("option", { value: vname, selected: true }, vname + " (not in the vendor list)") : null,
      h("option", { value: "\u0000type" }, "+ Type a vendor that isn't listed\u2026"));
    vsel.addEventListener("change", change(() => {
      if (vsel.value !== "\u0000type") return (f.vendor = vsel.value);
      const typed = String(prompt("Vendor / store name:", "") || "").trim();
      if (typed) f.vendor = typed;
    }));

    const cats = RCPTD.cats.length ? RCPTD.cats : ["Parts"];
    const csel = h("select", { name: "category", "aria-label": "Category", onchange: change((e) => (f.category = e.target.value)) },
      h("option", { value: "" }, "\u2014 Pick the category \u2014"), cats.map((c) => h("option", { value: c, selected: c === f.category }, c)));

    let job = null;
    if (rcptJobCat(f.category)) {
      const parts = String(f.category).trim().toLowerCase() === "parts";
      job = field(["\u{1F6E0} Work order the parts were for", parts ? h("small", { class: "muted" }, " (optional - when they were for a job)") : null],
        h("select", { name: "orderId" }, h("option", { value: "" }, parts ? "\u2014 Not for a job \u2014" : "\u2014 Pick the work order \u2014"),
          RCPTD.orders().map((o) => h("option", { value: o.id, selected: o.id === f.orderId }, "#" + textOf(o.no) + " \u00b7 " + orderCustomer(o)))));
    }

    const acct = f.kind === "account";
    const pfOpts = apPFOpts(f.payFrom, QBB.accounts || [], (QBB.s && QBB.s.payAccounts) || []);
    pfOpts[0] = Object.assign({}, pfOpts[0], { label: "\u2014 Not picked \u2014" });
    const pf = h("select", { name: "payFrom", "aria-label": "Paid from", onchange: (e) => (f.payFrom = apPFFrom(e.target.value, f.payFrom, QBB.accounts || [])) },
      apOptEls(pfOpts, apPFKey(f.payFrom)));

    let due = null;
    if (acct) {
      const terms = listed ? str(listed.terms) : "";
      due = h("div", {}, field(["\u{1F4C5} Due date", h("small", { class: "muted" }, " (on the Accounts payable calendar)")],
        h("input", { type: "date", name: "dueDate", value: f.dueDate, onchange: change(() => {}) })),
        f.dueDate ? null : h("p", { class: "hint", id: "rcptDueHint" }, rcptDueHint(vname, terms, f.date, fmtD)));
    }

    const tick = h("input", { type: "checkbox", name: "forPO", checked: !!f.forPO, onchange: change(() => {}) });
    let poBox = null;
    if (f.forPO) {
      const offered = RCPTD.pos || [];
      if (!offered.length && !f.poId) poBox = h("p", { class: "muted", id: "rcptNoPO" }, RCPTD.pos ? "Every purchase order already has a receipt on it (or there are none yet)." : "Loading the purchase orders\u2026");
      else {
        const chosen = RCPTD.poById(f.poId);
        const fromPO = RCPTD.o.fromPO && (RCPTD.o.fromPO.id || RCPTD.o.fromPO);
        const sel = h("select", { name: "poId", onchange: change((e) => {
          f.poId = e.target.value;
          rcptTakePO(f, RCPTD.poById(f.poId), RCPTD.cats);
        }) }, h("option", { value: "" }, "\u2014 Pick the PO # \u2014"),
        f.poId && !chosen ? h("option", { value: f.poId, selected: true }, f.poId + " " + (f.poId === fromPO ? "(the purchase order you came from)" : "(already has a receipt or was cancelled)")) : null,
        offered.map((p) => h("option", { value: p.id, selected: p.id === f.poId }, RCPTD.poLabel(p))));
        const n = chosen ? Number(chosen.lines) || 0 : 0;
        poBox = h("div", {}, field(["\u{1F4E6} Purchase order", h("small", { class: "muted" }, " (the ones without a receipt yet)")], sel),
          chosen ? h("p", { class: "hint" }, n + (n === 1 ? " line" : " lines") + (str(chosen.first) ? ": " + chosen.first + (n > 1 ? " \u2026" : "") : "") +
            (str(chosen.orderedAt) ? " \u00b7 ordered " + fmtD(chosen.orderedAt) : "")) : null);
      }
    }

    const msg = RCPTD.msg;
    card.replaceChildren(
      h("div", { class: "row" }, h("h3", {}, "\uFF0B New receipt"), " ", h("button", { type: "button", class: "btn", "aria-label": "Close", onclick: () => RCPTD.close() }, "\u2715")),
      h("p", { class: "hint" }, "It goes on the \u{1F9FE} Receipts list to be reviewed and posted to Accounts payable, the same as one a technician sends."),
      h("div", { class: "row" }, kindBtn("paid"), " ", kindBtn("account")),
      pic,
      field("Vendor / store", vsel),
      field(["\u{1F3F7} Category", h("small", { class: "muted" }, " (what the money was spent on)")], csel),
      job,
      h("div", { class: "row" }, field("Amount", h("input", { type: "text", name: "amount", inputmode: "decimal", placeholder: "0.00", value: f.amount, autocomplete: "off" })),
        field("Date on the receipt", h("input", { type: "date", name: "date", value: f.date, onchange: acct ? change(() => {}) : null }))),
      field(["\u{1F3E6} Paid from", h("small", { class: "muted" }, " (the account it " + (acct ? "will be" : "was") + " paid from)")], pf),
      due,
      h("label", { class: "check" }, tick, " \u{1F4E6} " + RCPT_PO_WORDS + " ", h("small", { class: "muted" }, "- attach it to a PO that doesn't have a receipt yet")),
      poBox,
      field("Note (optional)", h("textarea", { name: "note", maxlength: 500, rows: 2, value: f.note })),
      h("p", { class: "msgline" + (msg && msg.bad ? " bad" : ""), id: "rcptMsg", role: "status" }, msg ? msg.text : ""),
      h("div", { class: "row" }, h("button", { type: "button", class: "btn", onclick: () => RCPTD.close() }, "Cancel"), " ",
        h("button", { type: "button", class: "btn primary", id: "rcptAdd", disabled: f.reading || RCPTD.busy, onclick: () => RCPTD.save() }, "Add receipt")));
  },

  say(text, bad) {
    RCPTD.msg = { text, bad: !!bad };
    const m = RCPTD.card && RCPTD.card.querySelector("#rcptMsg");
    if (m) {
      m.textContent = text;
      m.className = "msgline" + (bad ? " bad" : "");
    }
  },

  async upload(file) {
    const f = RCPTD.take();
    f.reading = true;
    RCPTD.draw();
    let res = null;
    try {
      res = await api("/api/receipt/upload", { method: "POST", body: file, type: "application/octet-stream" });
    } catch (e) {
      res = null;
    }
    f.reading = false;
    const offline = res && (res.status === 503 || res.headers.get("X-WD-Offline") || res.headers.get("X-WD-Cached"));
    const j = res && res.ok && !offline ? await res.json().catch(() => null) : null;
    if (offline) {
      Object.assign(f, { file, fname: file.name || "receipt", tok: "", ext: "", ocr: null });
      RCPTD.msg = { text: RCPTD_OFFLINE, bad: true };
    } else if (!j) {
      RCPTD.msg = { text: res ? (await errText(res)) || "The picture couldn't be read." : "The picture couldn't be sent.", bad: true };
    } else {
      Object.assign(f, { file, fname: file.name || "receipt", tok: str(j.tok), ext: str(j.ext), ocr: isObj(j.fields) ? j.fields : {} });
      const had = f.poId;
      rcptTakeFields(f, f.ocr, RCPTD.pos);
      if (!had && f.poId) rcptTakePO(f, RCPTD.poById(f.poId), RCPTD.cats);
      RCPTD.msg = j.readError ? { text: "The picture is attached, but it couldn't be read (" + j.readError + ") - type in the amount, date and vendor.", bad: true }
        : { text: "Read from the picture - check the vendor, amount and date." };
    }
    RCPTD.draw();
  },

  async save() {
    const f = RCPTD.take();
    const err = rcptFormError(f, data.orders);
    if (err) return RCPTD.say(err, true);
    RCPTD.busy = true;
    const add = RCPTD.card.querySelector("#rcptAdd");
    if (add) add.disabled = true;
    if (!f.rid) f.rid = rcptRid(Date.now(), randBase36(6));
    const order = f.orderId ? orderById(f.orderId) : null;
    const body = rcptBody(f, RCPTD.vendors(), order, orderCustomer);
    const fixK = RCPTD.o.fixK;
    if (f.file && !f.tok) return RCPTD.keep(body, f, fixK);
    const res = await api("/api/receipt", { method: "POST", body });
    const offline = res.status === 503 || res.headers.get("X-WD-Offline") || res.headers.get("X-WD-Cached");
    if (offline) return RCPTD.keep(body, f, fixK);
    if (!res.ok) {
      RCPTD.busy = false;
      if (add) add.disabled = false;
      return RCPTD.say((await errText(res)) || "Not saved.", true);
    }
    if (fixK) await RCQ.del(fixK);
    RCPTD.close();
    RCPT.s.show = "new";
    await RCPT.load(true);
    if (ui.tab === "accounting" && ui.acctPage === "receipts") render();
    toast("Receipt added - " + body.vendor + " " + money(body.amount) + (body.poId ? ", attached to " + body.poId : "") + ". It's on \u{1F9FE} Receipts to review and post.");
    if (body.poId) {
      if (HOOKS.poReload) await HOOKS.poReload();
      if (RCPTD.o.onDone) RCPTD.o.onDone();
    }
  },

  async keep(body, f, fixK) {
    await RCQ.keep(body, f.file, f.fname, fixK);
    RCPTD.close();
    if (ui.tab === "accounting" && ui.acctPage === "receipts") render();
    toast("\u23f3 Receipt saved on this computer - " + body.vendor + " " + money(body.amount) + ". It's sent to the office as soon as the connection is back.");
  },
});
