// Accounting > 🧾 Receipts: every receipt technicians send and the office enters, reviewed before it
// reaches accounts payable. "✔ Review & post" hands the receipt to the bill editor (HOOKS.newBillFromReceipt),
// whose save calls RCPT.markDone; the bill and purchase order editors are reached through HOOKS.openBill
// and HOOKS.openPO. A button whose hook is not there is not drawn.

const RCPT_NO_SERVER = "Receipts need the program's server - open it from the desktop shortcut.";
// The post button of each receipt being read ("reading") or read ("read"), by id: a redraw meanwhile
// draws the button as it stands.
const RCPT_POSTING = {};
const rcptPostLabel = (state) => (state === "reading" ? "\u23f3 Reading\u2026" : state === "read" ? "Enter as a bill" : "\u2714 Review & post");

ACCT_PAGES.push({ key: "receipts", label: "\u{1F9FE} Receipts", draw: (body) => shell.drawReceipts(body) });

Object.assign(shell, {
  // The warning line of the Accounts payable page while receipts wait, or null.
  rcptApWarning() {
    const line = rcptApLine(RCPT.pending(), money);
    if (!line) return null;
    return h("p", { class: "msg warn", id: "rcptApWarn" }, line.before,
      h("a", { href: "#", onclick: (e) => (e.preventDefault(), (ui.acctPage = "receipts"), showTab("accounting")) }, line.link), line.after);
  },

  drawReceipts(body) {
    if (!hasServer) {
      body.appendChild(h("div", { class: "card" }, h("h2", {}, "\u{1F9FE} Receipts"), h("p", { class: "warn", id: "rcptNoServer" }, RCPT_NO_SERVER)));
      return;
    }
    const see = RCPT.seeOK();
    const edit = RCPT.editOK();
    if (see) {
      RCPT.load(false);
      // The vendor column needs the list: drawn again once it is there.
      if (!shell.vendorsDoc()) shell.loadVendors().then(() => shell.vendorsDoc() && RCPT.onPage() && shell.bgRender());
      if (HOOKS.apLoad) HOOKS.apLoad(false);
    }
    body.appendChild(h("div", { class: "card", id: "rcptHead" }, h("h2", {}, "\u{1F9FE} Receipts"),
      h("p", { class: "muted" }, "Every new receipt - sent from a phone or entered here - comes here first. \u201c\u2714 Review & post\u201d opens it as a bill filled in from the receipt; " +
        "Save puts it on Accounts payable. A paid receipt is posted paid on its date; one on account gets the vendor's terms."),
      h("div", { class: "row" },
        edit ? h("button", { type: "button", class: "btn primary", id: "rcptNew", onclick: () => RCPTD.open({}) }, "\uFF0B New receipt") : null,
        see ? h("button", { type: "button", class: "btn", id: "rcptRefresh", title: "Load it again", onclick: () => {
          RCPT.load(true);
          if (HOOKS.apLoad) HOOKS.apLoad(true);
        } }, "\u21bb Refresh") : null)));
    const kept = RCQ.card();
    if (kept) body.appendChild(kept);
    if (see) body.appendChild(shell.rcptReviewCard(edit));
  },

  rcptReviewCard(edit) {
    const s = RCPT.s;
    const pending = RCPT.pending();
    const n = pending.length;
    const sw = (key, label) => h("button", { type: "button", class: "chip" + (s.show === key ? " on" : ""), "aria-pressed": String(s.show === key), dataset: { show: key },
      onclick: () => ((s.show = key), render()) }, label);
    const card = h("div", { class: "card", id: "rcptReview" },
      h("div", { class: "row" }, h("span", { class: "pill" + (n ? " warn" : ""), id: "rcptCount" }, n ? n + " to review" : "nothing waiting"), " ",
        h("span", { class: "chips", role: "group", "aria-label": "Which receipts" }, sw("new", "To review (" + n + ")"), sw("done", "Posted / sent back"))),
      s.err ? h("p", { class: "msg bad", id: "rcptErr" }, s.err) : null);
    const rows = rcptShown(s.list, s.show);
    if (!rows.length) {
      card.appendChild(h("p", { class: "muted", id: "rcptEmpty" }, s.show === "done" ? "None yet." : s.at ? "Nothing to review. \u{1F389}" : "Loading\u2026"));
      return card;
    }
    card.appendChild(h("table", { class: "grid", id: "rcptTable" },
      h("thead", {}, h("tr", {}, ...["Entered", "Type", "Date", "Vendor", "Amount", "Note", ""].map((t) => h("th", {}, t)))),
      h("tbody", {}, rows.map((r) => shell.rcptRow(r, edit))),
      s.show === "new" && n > 1 ? h("tfoot", {}, h("tr", {}, h("td", { colspan: 4, id: "rcptFoot" }, n + " receipts"), h("td", { class: "num" }, money(rcptSum(pending))), h("td", { colspan: 2 }))) : null));
    return card;
  },

  rcptRow(r, edit) {
    const kind = rcptKind(r.kind);
    const vendors = (shell.vendorsDoc() || {}).vendors || [];
    const line = (...kids) => h("div", { class: "muted" }, ...kids);
    const isNew = r.status === "new";
    const pf = isObj(r.payFrom) ? str(r.payFrom.fullName) || str(r.payFrom.name) : "";
    const vendor = [h("b", {}, str(r.vendor) || "\u2014")];
    if (rcptNewVendor(r, vendors)) {
      vendor.push(h("div", {}, h("span", { class: "pill warn", title: "Typed in - not on Settings > Vendors yet" }, "new vendor"),
        isNew && edit ? h("button", { type: "button", class: "btn small", dataset: { addVendor: r.id }, onclick: (e) => shell.rcptAddVendor(e.currentTarget, r.vendor) }, "\uFF0B Add to vendors") : null));
    }
    if (str(r.category)) vendor.push(line("\u{1F3F7} " + r.category + " (picked when entered)"));
    if (str(r.orderId)) vendor.push(line("\u{1F6E0} Job ", h("a", { href: "#", onclick: (e) => (e.preventDefault(), openOrder(r.orderId)) }, "#" + (textOf(r.orderNo) || r.orderId)), " " + str(r.job)));
    if (str(r.poId)) {
      vendor.push(line("\u{1F4E6} For purchase order ", HOOKS.openPO
        ? h("a", { href: "#", class: "rcptPO", onclick: (e) => (e.preventDefault(), shell.rcptOpenPO(r.poId)) }, r.poId) : r.poId));
    } else if (str(r.po)) vendor.push(line("PO # " + r.po));
    if (pf) vendor.push(line("\u{1F3E6} Paid from " + pf));
    if (r.kind === "account" && str(r.dueDate)) vendor.push(line("\u{1F4C5} Due " + fmtD(r.dueDate)));
    if (r.manual) vendor.push(line("\u270D\uFE0F typed in by hand - no picture"));

    const acts = [];
    if (rcptHasPicture(r)) acts.push(h("button", { type: "button", class: "btn small", dataset: { view: r.id },
      onclick: () => openTab("/api/receipt/file?id=" + encodeURIComponent(r.id)) }, "\u{1F4CE} View"));
    if (isNew) {
      if (edit && HOOKS.newBillFromReceipt) {
        const posting = RCPT_POSTING[r.id];
        acts.push(h("button", { type: "button", class: "btn small primary", dataset: { post: r.id }, disabled: posting === "reading", onclick: () => shell.rcptPost(r) },
          rcptPostLabel(posting)));
      }
      if (edit) acts.push(h("button", { type: "button", class: "btn small", dataset: { back: r.id }, onclick: () => shell.rcptSendBack(r) }, "Send back"));
      else acts.push(h("span", { class: "pill" }, "To review"));
    } else if (r.status === "done") {
      acts.push(h("span", { class: "pill ok" }, "Posted"));
      if (str(r.billId) && HOOKS.openBill) acts.push(" ", h("a", { href: "#", onclick: (e) => (e.preventDefault(), shell.rcptOpenBill(r.billId)) }, "open the bill"));
      acts.push(line([fmtDT(r.doneAt), str(r.doneBy)].filter(Boolean).join(" \u00b7 ")));
    } else if (r.status === "returned") {
      acts.push(h("span", { class: "pill bad" }, "Sent back"), line(str(r.reason)));
      if (edit) acts.push(h("button", { type: "button", class: "btn small", dataset: { reopen: r.id }, onclick: () => shell.rcptPutBack(r) }, "Put back"));
    }
    return h("tr", { dataset: { rcpt: r.id } },
      h("td", {}, fmtDT(r.at), line(str(r.tech) || str(r.by))),
      h("td", { title: kind.hint }, kind.icon + " " + kind.label),
      h("td", {}, fmtD(r.date)),
      h("td", {}, vendor),
      h("td", { class: "num" }, Number(r.amount) ? money(r.amount) : "\u2014"),
      h("td", {}, str(r.note)),
      h("td", { class: "acts" }, acts));
  },

  async rcptAddVendor(btn, name) {
    btn.disabled = true;
    if (!shell.vendorsDoc()) await shell.loadVendors();
    const n = String(name || "").trim();
    const doc = shell.vendorsDoc();
    if (!doc) return (btn.disabled = false);
    if (doc.vendors.some((v) => v && String(v.name || "").trim().toLowerCase() === n.toLowerCase())) return render();
    const ok = await shell.changeVendors((d) => vdAdd(d, n, "v" + uid()), n + " added to \u2699 Settings > \u{1F3EA} Vendors - add its terms, account # and pay online link there.");
    if (!ok) btn.disabled = false;
    else render();
  },

  async rcptPost(r) {
    if (!rcptHasPicture(r)) return HOOKS.newBillFromReceipt(r, null);
    // The button of the row drawn now, whichever draw made it.
    const show = (state) => {
      RCPT_POSTING[r.id] = state;
      const btn = document.querySelector('#rcptTable [data-post="' + CSS.escape(r.id) + '"]');
      if (!btn) return;
      btn.disabled = state === "reading";
      btn.textContent = rcptPostLabel(state);
    };
    show("reading");
    const res = await api("/api/receipt/scan", { method: "POST", body: { id: r.id } });
    const j = res.ok ? await res.json().catch(() => null) : null;
    if (!j) toast((await errText(res)) || "The receipt couldn't be opened.", "bad");
    show("read");
    if (j) HOOKS.newBillFromReceipt(r, j);
  },

  async rcptReview(route, body, done) {
    const res = await api(route, { method: "POST", body: Object.assign({ by: myName() }, body) });
    if (!res.ok) return toast((await errText(res)) || "Not done.", "bad");
    await RCPT.load(true);
    render();
    toast(done);
  },

  rcptSendBack(r) {
    const reason = prompt("Send this receipt back to the technician? Tell them why (they see it on the phone):", "");
    if (reason === null) return;
    return shell.rcptReview("/api/receipt/return", { id: r.id, reason: reason.trim() }, "Sent back - the technician sees why on the phone.");
  },

  rcptPutBack(r) {
    return shell.rcptReview("/api/receipt/reopen", { id: r.id }, "It's back on the list to enter.");
  },

  async rcptOpenBill(id) {
    if (!(await HOOKS.openBill(id))) toast("That bill isn't in the list - it may have been voided.", "bad");
  },

  async rcptOpenPO(id) {
    if (!(await HOOKS.openPO(id))) toast("Purchase order " + id + " isn't on file.", "bad");
  },
});
