// What a purchase order is linked to, drawn in its editor: the flag of a received PO no bill or
// receipt covers, the "🔗 Links" card (work order, bills and receipts), the bills card, the
// receipts card and "🧾 Post to bills", and the dialogs that link it to a bill or receipt and to
// a work order. Each takes `opts` so another program can leave out what it doesn't have
// (`acct`, `acctEdit`, `woButton`).

const poAcct = () => hasServer && can("accounting");
const poAcctEdit = () => hasServer && can("accounting", "edit");

// The flag's sentence for a received PO, "" when none (or before the bills are loaded).
function poFlagText(p) {
  if (!poAcct() || !APS.loaded || !isObj(p)) return "";
  return APR.poFlag(p, { bills: APS.bills, receipts: typeof RCPT !== "undefined" ? RCPT.list() || [] : [], vendors: apVendors(), asOf: APS.asOf || ymd(), fmt: histShortDay });
}
function poFlagHtml(p) {
  const t = poFlagText(p);
  return t ? h("p", { class: "msg" + (t.startsWith("\u26A0") ? " bad" : ""), dataset: { poFlag: str(p.id) } }, t) : null;
}

const poLiveReceipts = (p) => (typeof RCPT !== "undefined" ? RCPT.list() || [] : []).filter((r) => isObj(r) && str(r.poId) === str(p.id) && r.status !== "returned");

function poLinksCardHtml(p, opts) {
  const o = Object.assign({ acct: poAcct(), acctEdit: poAcctEdit(), woButton: null }, opts);
  if (!isObj(p) || !str(p.id) || p.status === "cancel") return null;
  const hasCust = !!(str(p.systemId) || (isObj(p.cust) && str(p.cust.name)));
  const wo = str(p.orderId) ? orderById(p.orderId) : null;
  const woRow = p.forStock === true ? h("div", {}, "\u{1F3EC} For stock - no work order needed")
    : str(p.orderId) ? h("div", {}, "\u2713 Linked", " work order #" + (wo ? str(wo.no) || wo.id : str(p.orderNo) || p.orderId) + (wo ? " \u00b7 " + str(wo.type) + " \u00b7 " + orderCustomer(wo) : ""), " ", o.woButton ? o.woButton("Change work order") : null)
      : h("div", {}, h("span", { class: "warn" }, "\u26A0 Not linked yet"), " - which job are these parts for? ", o.woButton ? o.woButton("\u{1F517} Link to work order") : null);
  let billRow = null;
  if (o.acct) {
    const bills = APR.poBillsOf(p, APS.bills);
    const rcpts = poLiveReceipts(p);
    const can = o.acctEdit && (p.status === "ordered" || p.status === "received");
    billRow = h("div", { id: "poBillRow" },
      bills.map((b) => h("div", {}, "\u{1F4E4} Bill " + (str(b.billNo) || "(no #)") + " " + money(b.amount) + " \u00b7 " + (b.paid ? "paid" : "not paid yet"))),
      rcpts.map((r) => h("div", {}, "\u{1F9FE} " + (r.kind === "account" ? "Vendor invoice" : "Paid receipt") + " " + money(r.amount) + " \u00b7 " + histShortDay(str(r.date)))),
      bills.length || rcpts.length ? null : h("div", {}, h("span", { class: "warn" }, "\u26A0 Not linked yet"), p.status === "received" ? " - link it by " + histShortDay(APR.poDeadline(p, apVendors())) : " - link it once the bill or receipt is entered"),
      can ? h("button", { type: "button", class: "btn small", id: "poLinkBill", onclick: () => poLinkBillDlg(p) }, bills.length || rcpts.length ? "Link another bill" : "\u{1F517} Link to bill") : null);
  }
  return h("div", { class: "card noprint", id: "poLinks" }, h("h3", {}, "\u{1F517} Links"), poFlagHtml(p),
    p.status === "received" && p.forStock !== true && !POR.poOrderIds(p).length && hasCust
      ? h("p", { class: "msg bad" }, "\u26A0 Not linked to a work order. The parts were received - link it to the job they're for.") : null,
    h("p", { class: "hint" }, "Every purchase order is linked to the work order it's for (unless it's for stock) and to the bill or receipt it was paid with."),
    woRow, billRow);
}

// The bills card, or "🧾 Post to bills" when no bill names the PO yet.
function poBillsCardHtml(p, w, dirty) {
  if (!poAcct() || !str(p.id)) return null;
  const bills = APR.poBillsOf(p, APS.bills);
  const c = POR.poCost(p.lines, PC.doc, PC.costs);
  if (bills.length) {
    const sum = bills.reduce((s, b) => s + (Number(b.amount) || 0), 0);
    const diff = sum - c.cents;
    return h("div", { class: "card noprint", id: "poBills" }, h("h3", {}, "\u{1F4E4} Bills"),
      bills.map((b) => h("div", { class: "link", dataset: { bill: b.id }, onclick: () => HOOKS.openBill(b.id) }, (str(b.billNo) || "(no #)") + " \u00b7 " + str(b.vendor) + " \u00b7 " + histShortDay(str(b.date)) +
        " \u00b7 " + money(b.amount) + " \u00b7 " + (b.paid ? "Paid " + histShortDay(str(b.paid.date)) : "Due " + histShortDay(str(b.due || b.dueDate || b.date))))),
      h("p", { class: "muted" }, "Billed " + money(sum) + " \u00b7 PO total (our cost) " + money(c.cents) + (diff ? " \u00b7 " + money(Math.abs(diff)) + (diff > 0 ? " more" : " less") + " than the PO" : "")));
  }
  if (!poAcctEdit() || (p.status !== "ordered" && p.status !== "received")) return null;
  const v = APR.vendorOf({ vendorId: p.vendorId, vendor: p.vendorName }, apVendors());
  const known = !(c.cents === 0 && c.unknown);
  return h("div", { class: "card noprint", id: "poPostBills" }, h("h3", {}, "\u{1F9FE} Post to bills"),
    known ? h("p", {}, "Our cost: " + money(c.cents) + (c.unknown ? " + " + c.unknown + " without a cost" : "") + " \u00b7 the bill will be from " + (str(p.vendorName) || "the vendor you pick") +
      (v && str(v.terms) ? " \u00b7 the due date comes from the vendor's terms." : " \u00b7 no terms for this vendor - the bill takes its last bill's terms, or you pick them."))
      : h("p", { class: "muted" }, "No line has a cost yet - add our costs on \u2699 Settings > Pricing, or type the amount on the bill."),
    h("button", { type: "button", class: "btn", id: "poPostBill", onclick: async () => {
      if (dirty || !w.id) return toast("Save the purchase order first, then post it to bills.", "bad");
      if (!shell.vendorsDoc()) await shell.loadVendors();
      await apLoad(true);
      shell.apBillDialog(null, { po: POT.list.find((x) => x.id === p.id) || p });
    } }, "\u{1F9FE} Post to bills"));
}

function poReceiptsCardHtml(p) {
  const att = (Array.isArray(p.receipts) ? p.receipts : []).filter(isObj);
  if (!att.length) return null;
  const live = new Map((typeof RCPT !== "undefined" ? RCPT.list() || [] : []).map((r) => [r.id, r]));
  const rows = att.map((a) => Object.assign({}, a, live.get(a.id) || {}));
  const state = (r) => (r.status === "done" ? "Posted" : r.status === "returned" ? "Sent back" : "To review");
  return h("div", { class: "card noprint", id: "poReceipts" }, h("h3", {}, "\u{1F9FE} Receipts on this PO (" + rows.length + ")"),
    rows.map((r) => h("div", {}, (r.kind === "account" ? "\u{1F9FE} Vendor invoice" : "\u{1F4B3} Paid receipt") + " \u00b7 " + str(r.vendor) + (r.manual ? " \u00b7 \u270D\uFE0F by hand" : "") +
      " \u00b7 " + histShortDay(str(r.date)) + " \u00b7 " + str(r.tech || r.by) + (poAcct() ? " \u00b7 " + money(r.amount) : "") + " \u00b7 " + state(r))),
    poAcct() ? h("p", { class: "muted" }, "Total " + money(rows.filter((r) => r.status !== "returned").reduce((s, r) => s + (Number(r.amount) || 0), 0))) : null);
}

// A small dialog: a sheet with a body the caller fills; closed by its "Close" or Escape.
function poSheet(label) {
  const body = h("div", { class: "sheetbody", style: { maxWidth: "720px" } });
  const sheet = h("div", { class: "sheet", role: "dialog", "aria-label": label }, body);
  const onKey = (e) => e.key === "Escape" && (e.preventDefault(), close());
  const close = () => (document.removeEventListener("keydown", onKey, true), sheet.remove());
  document.addEventListener("keydown", onKey, true);
  document.body.appendChild(sheet);
  return { body, close, sheet };
}

// Links the PO to one of its vendor's bills or live receipts (/api/ap/linkpo).
async function poLinkBillDlg(p) {
  const d = poSheet("Link " + p.id + " to a bill");
  const st = { q: "", open: "", msg: "" };
  d.body.replaceChildren(h("p", { class: "muted" }, "Loading\u2026"));
  await Promise.all([apLoad(true), typeof RCPT !== "undefined" ? RCPT.load(true) : null]);
  const all = () => APR.poBillCands(p, APS.bills, RCPT.list(), "");
  const link = async (c) => {
    const ask = APR.poMoveAsk(c, p);
    if (ask && !confirm(ask)) return;
    const res = await api("/api/ap/linkpo", { method: "POST", body: Object.assign({ po: p.id, by: myName() }, c.kind === "bill" ? { billId: c.id } : { receiptId: c.id }) });
    const j = await res.json().catch(() => null);
    if (!res.ok) return (st.msg = (j && str(j.error)) || "Not linked."), draw();
    d.close();
    toast("\u{1F517} " + p.id + " linked to " + (c.kind === "bill" ? "bill " + (c.no || "(no #)") : "the receipt") + " - " + c.vendor + " " + money(c.amount), "good");
    await Promise.all([apLoad(true), RCPT.load(true), loadPOs(true)]);
    render();
  };
  const draw = () => {
    const many = all().length > 6;
    const rows = APR.poBillCands(p, APS.bills, RCPT.list(), many ? st.q : "");
    const empty = !str(p.vendorId) && !str(p.vendorName) ? "Pick the vendor on the purchase order first - only that vendor's bills and receipts can be linked."
      : !all().length ? "No bills or receipts from " + str(p.vendorName) + " to link - enter it on \u{1F4E4} Accounts payable or \u{1F9FE} Receipts first, or use \u{1F9FE} Post to bills." : "";
    d.body.replaceChildren(...liveKids(h("h3", {}, "\u{1F517} Link " + p.id + " to a bill or receipt"),
      many ? h("input", { type: "search", id: "poLinkBillSearch", placeholder: "Search bill #, amount, date, memo", value: st.q, oninput: (e) => ((st.q = e.target.value), draw(), document.getElementById("poLinkBillSearch").focus()) }) : null,
      empty ? h("p", { class: "muted", id: "poLinkBillEmpty" }, empty) : h("div", { id: "poLinkBillList" }, rows.map((c) => h("div", { class: "row", dataset: { cand: c.id } },
        h("button", { type: "button", class: "btn small", title: "Details", onclick: () => ((st.open = st.open === c.id ? "" : c.id), draw()) }, "\u25B8"),
        h("button", { type: "button", class: "btn", dataset: { linkCand: c.id }, onclick: () => link(c) }, (c.kind === "bill" ? "\u{1F4E4} Bill " + (c.no || "(no #)") : "\u{1F9FE} Receipt") + " \u00b7 " + money(c.amount) + " \u00b7 " + histShortDay(c.date)),
        st.open === c.id ? h("div", { class: "muted small" }, [c.memo, c.on ? "on " + c.on : "", c.kind === "bill" ? (c.paid ? "paid" : "not paid yet") : c.rkind === "account" ? "on account" : "paid"].filter(Boolean).join(" \u00b7 ")) : null))),
      st.msg ? h("p", { class: "msg bad", role: "alert" }, st.msg) : null,
      h("div", { class: "row", style: { justifyContent: "flex-end" } }, h("button", { type: "button", class: "btn", onclick: d.close }, "Close"))));
  };
  draw();
}
