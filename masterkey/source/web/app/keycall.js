// "📞 New call" on the Calls / Orders tab: a customer's call transferred to the key shop, taken on
// the suite's call screen (shared/webui/callscreen.js) with the key shop's hooks. Nothing is kept
// while it is typed; the save claims a work order number, writes the order only when no order
// holds that number yet, and then the new customer, which names it.

const CALL_STATUS_WORDS = {
  new: "New", scheduled: "Scheduled", dispatched: "Sent to technician", enroute: "On the way", onsite: "On site", hold: "Needs follow-up",
  sent: "Sent to key shop", progress: "In progress", ready: "Ready for pickup / delivery", done: "Completed", cancel: "Cancelled",
};
const CALL_TAKEN = "Call taken in the key shop";
const CALL_VERIFIED = "ID / authorization checked by the key shop";
const callKey = (v) => str(v).trim().toLowerCase();

// The Bill To id for a company name: that of a record billed to (or being) a Bill To company of
// the same name, else a new one.
function callBtId(name) {
  const want = callKey(name);
  const hit = want && data.systems.find((o) => liveSys(o) && str(o.billToId) && billedTo(o) && callKey(billedTo(o).name) === want);
  return hit ? hit.billToId : "b" + uid();
}

// The master a typed Registration # attaches a new customer to, or null.
const callMaster = (regNo) => (str(regNo).trim() ? masterByRegNo(str(regNo).trim(), null, data.systems) || null : null);

// The new customer form's Registration # note and the key set-up choice (not for a customer put
// on a master's keys, nor its BILL TO tick when the master is billed elsewhere).
function callCustExtra(c) {
  const note = el("p", { class: "note", id: "callRegNote" });
  const kinds = [["none", "Customer only - no key system yet"], ["pending", "Key system - the keys are set up here in the key shop"]];
  const choice = el("fieldset", { class: "callkeysetup", id: "callKeySetup" }, el("legend", {}, "Keys"),
    kinds.map(([v, label]) => {
      const r = el("input", { type: "radio", name: "callKeySetup", value: v });
      r.checked = c.keySetup === v;
      r.addEventListener("change", () => (c.keySetup = v));
      return el("label", { class: "check" }, r, " " + label);
    }));
  const update = () => {
    const m = callMaster(c.regNo);
    note.textContent = !str(c.regNo).trim() ? "" : m ? "Attaches to the master key system of " + siteName(m) : "Not on file yet - saved with the customer for when the keys are set up.";
    choice.style.display = m ? "none" : "";
    const bt = note.closest(".newcust")?.querySelector('[name="cust.thirdParty"]')?.closest("label");
    if (bt) bt.style.display = m && billedTo(m) ? "none" : "";
    if (m && billedTo(m)) c.thirdParty = false;
  };
  setTimeout(update, 0);
  return { nodes: [note, choice, el("p", { class: "note" }, "Saving the call adds the customer to the customer list: on the master's system, waiting for keys, or as a customer only.")], update };
}

// A new customer's record as the key shop keeps it: keys by hand with none entered, the three
// phones of a new contact, the Bill To company's id and terms.
function callShapeSystem(sys, c) {
  const specs = specsNow();
  emptyKeying(sys, specs.biaxial ? "biaxial" : Object.keys(specs)[0], specs);
  sys.platform = MK.UNSET_PLATFORM;
  if (c.keySetup !== "none" && c.keySetup !== "pending" && str(c.regNo).trim()) sys.keySetup = "pending";
  const typed = (sys.sigCard.contact.phones || []).slice();
  const first = typed.shift();
  sys.sigCard.contact.phones = [{ type: "Office", num: first ? fmtPhone(first.num) : "" }, { type: "Mobile", num: "" }, { type: "After hours", num: "" }]
    .concat(typed.map((p) => ({ type: p.type, num: fmtPhone(p.num) })));
  if (sys.thirdParty && sys.billTo) {
    if (sys.billTo.state) sys.billTo.state = str(sys.billTo.state).toUpperCase();
    const same = data.systems.find((o) => liveSys(o) && o.billToId === sys.billToId && billedTo(o));
    sys.billTo.terms = str(same && billedTo(same).terms) || str(c.bt_terms) || str(c.terms) || "due";
    delete sys.terms;
  }
}

// What the key shop's order holds of the call (the rest as the screen built it).
function callShapeOrder(o) {
  const key = WCR.isKeyOrder(o.type);
  o.cust = {};
  o.newCust = false;
  if (o.caller) o.caller.phone = fmtPhone(str(o.caller.phone));
  o.verified = key && o.verified === true;
  if (o.verified && !o.createdSystem) o.verifyNote = CALL_VERIFIED;
  else delete o.verifyNote;
  o.keys = (o.keys || []).map((k) => ({ symbol: k.symbol, qty: k.qty, desc: str(k.note), note: "" }));
  if (key) o.delivery = str(o.delivery) || WCR.DELIVERY[0];
  else delete o.delivery;
  delete o.moreTechs;
  o.bitwell = !str(o.tech).trim() && o.bitwell === true;
  o.sales = salesClean(o.sales);
  o.po = str(o.po).slice(0, 60);
  o.notes = str(o.notes).slice(0, 4000);
  o.takenBy = SHOP_WHO;
}

// A customer on file on the call: where its keys stand, its details, its signature card, how it
// is billed, its type (saved at once) and its open calls.
function callCustInfo(sys, d) {
  const holder = keyHolderOf(sys);
  const c = sysContact(sys);
  const card = WCR.cardOf(sys, data.systems);
  const names = WCR.splitNames(card.authorized);
  const need = card.notRequired !== true;
  const out = [];
  if (sys.keySetup === "pending") out.push(el("p", { class: "msg" }, "New customer - ", el("b", {}, "the keys are not set up yet.")));
  else if (sys.keySetup === "none") out.push(el("p", { class: "muted" }, "Customer on file - ", el("b", {}, "no key system yet")));
  const phones = (Array.isArray(c.phones) ? c.phones : []).filter((p) => p && str(p.num).trim()).map((p) => str(p.type) + " " + str(p.num));
  const lock = holder && holder.platform && holder.platform !== MK.UNSET_PLATFORM ? MK.platformLabel(holder, specsNow()) + (holder.keyway ? " \u00b7 " + holder.keyway : "") : "";
  const rows = [
    ["Registration #", str(sys.regNo)],
    ["Lock system", lock],
    ["Contact", str(c.name)],
    ["Address", [c.addr1, c.addr2, c.city, [c.state, c.zip].map(str).filter(Boolean).join(" ")].map(str).filter(Boolean).join(", ")],
    ["Phone", phones.join(" \u00b7 ")],
    ["Email", str(c.email)],
    ["Signature card", !need ? "not required" : card.front ? "on file" + (card.date ? " (signed " + card.date + ")" : "") : "not on file"],
    ["Authorized", names.length || need ? names.join(", ") || "no names listed" : ""],
    ["Bill to", billedTo(sys) ? str(billedTo(sys).name) : ""],
  ].filter(([, v]) => v);
  out.push(el("div", { class: "custinfo", id: "callCustInfo" }, rows.map(([k, v]) => el("div", {}, el("b", {}, k + ": "), v))));
  const type = el("select", { name: "custType", "aria-label": "Customer type" }, [["", "not set"], ...WCR.CUST_TYPES.map((t) => [t, t])].map(([v, l]) => el("option", { value: v }, l)));
  type.value = WCR.CUST_TYPES.includes(sys.custType) ? sys.custType : "";
  type.addEventListener("change", () => {
    if (!type.value) return;
    sys.custType = type.value;
    touch(sys);
    shareDetails(sys);
    toast(esc((str(sys.customer) || "The customer") + " is a " + type.value + " customer now."));
  });
  out.push(el("label", { class: "field" }, "\u{1F3F7} Customer type ", type));
  if (sys.poRequired === true) out.push(el("p", { class: "note" }, "PO # required"));
  if (sys.taxExempt === true) out.push(el("p", { class: "note" }, "Tax exempt customer"));
  const open = data.orders.filter((o) => o && o.systemId === sys.id && o.id !== d.id && WCR.OPEN_STATUSES.includes(str(o.status) || "new"));
  if (open.length) {
    out.push(el("p", { class: "othercalls" }, "Open calls for this customer: ", open.map((o) =>
      el("button", { type: "button", class: "btn link", onclick: () => WCALL.hooks.openOrder(o.id) }, "#" + orderNo(o) + " " + WCR.typeShown(o.type) + " (" + orderLabel(o.status) + ")"))));
  }
  return out;
}

// A found customer: who and where, its Registration #, whom it is billed to, whom to ask for, the
// address and the first phone.
function callLookRow(sys) {
  const c = sysContact(sys);
  const bt = billedTo(sys);
  const phone = (Array.isArray(c.phones) ? c.phones : []).find((p) => p && str(p.num).trim());
  const parts = [
    el("b", {}, str(sys.customer) || "Untitled"),
    str(sys.site),
    str(sys.regNo).trim() ? "Reg " + str(sys.regNo).trim() : "",
    bt ? el("span", { class: "btmark" }, "Bill to " + str(bt.name)) : "",
    str(c.name),
    [c.addr1, c.city].map(str).filter(Boolean).join(", "),
    phone ? str(phone.num) : "",
  ].filter(Boolean);
  return parts.flatMap((p, i) => (i ? [" \u00b7 ", p] : [p]));
}

// Under the look-up: a search without a match said so, the number on file, and the way to add one.
function callLookFooter(typed, found, newCustomer) {
  const n = data.systems.filter(liveSys).length;
  return [
    typed.trim() && !found ? el("li", { class: "lookgroup", id: "callNoMatch" }, "No customer matches \"" + typed.trim() + "\".") : null,
    el("li", { class: "lookgroup" }, n + " customer" + (n === 1 ? "" : "s") + " on file \u00b7 ",
      el("button", { type: "button", class: "btn link", onclick: () => newCustomer(typed) }, "New customer")),
  ].filter(Boolean);
}

// A customer on file: its notes, saved on it at once.
function callNotesCard(d) {
  const s = d.systemId ? sysById(d.systemId) : null;
  if (!s) return null;
  const said = el("span", { class: "note", id: "callNotesSaved" });
  const box = el("textarea", { id: "callCustNotes", rows: 3, cols: 60, "aria-label": "Customer notes", value: str(s.custNotes) });
  box.addEventListener("change", async () => {
    s.custNotes = box.value.trim();
    said.textContent = "";
    touch(s);
    shareDetails(s);
    if (await saveSystemNow(s)) said.textContent = "\u2713 Saved";
  });
  return el("div", { class: "card callnotes" }, el("h3", {}, "Customer notes"), box, " ", said);
}

// Claims a number and writes the order as new, at most 6 numbers; then the new customer.
async function callWriteNew(o, made) {
  for (let i = 0; i < 6; i++) {
    let res;
    try {
      res = await api("/api/nextno?kind=wo", { method: "POST", body: {} });
      if (!res.ok) return { error: "The call was not saved: " + (await answerError(res)) };
      const { no } = (await answerJSON(res)) || {};
      if (!no) return { error: "The call was not saved: no work order number was given" };
      o.no = String(no);
      o.id = "o" + no;
      res = await api("/api/order?id=" + encodeURIComponent(o.id), { method: "PUT", body: { rev: "", data: o } });
      if (res.ok) {
        const j = (await answerJSON(res)) || {};
        putOrderCopy(j.data && typeof j.data === "object" ? j.data : o, j.rev);
        if (made) {
          made.fromZuriredu.order = o.no;
          data.systems.push(made);
          touch(made);
        }
        return { order: orderById(o.id) };
      }
      if (res.status !== 409) return { error: "The call was not saved: " + (await answerError(res)) };
      const j = await answerJSON(res);
      if (j && j.data && typeof j.data === "object") putOrderCopy(j.data, j.rev);
    } catch (e) {
      return { error: "The call was not saved: Tessary Bitwell did not answer" };
    }
  }
  return { error: "work order numbers keep being taken on another computer - try again" };
}

function callSavedToasts(o, send, made) {
  const tech = str(o.tech).trim();
  let t = "Call #" + o.no + " saved" + (send === "shop" ? " and sent to the key shop" : send === "tech" ? " and sent to " + tech + "'s phone" : " - it's on Tessary Zuriredu's board") + ".";
  if (made) t += " New customer " + made.customer + " added" + (made.keySetup === "pending" ? " - its keys are waiting to be set up." : " to the customer list.");
  return [[t, "good"]];
}

const closeCall = () => {
  ui.newCall = false;
  WCALL.reset();
};

WCALL.hooks = Object.assign(WCALL.hooks || {}, {
  h: el,
  systems: () => data.systems.filter(liveSys),
  orders: () => data.orders,
  specs: () => specsNow(),
  techs: () => (dlSalesState.people && dlSalesState.people.techs) || [],
  sales: () => (dlSalesState.people && dlSalesState.people.sales) || [],
  // The key shop's picker of several sales people, as on its quotes and invoices.
  salesPicker: (d) => {
    if (!Array.isArray(d.sales)) d.sales = [];
    return salesPickerEl("ncSales", d.sales, WCALL.hooks.sales(), { changed: () => {}, redraw: () => render() });
  },
  statusWords: () => CALL_STATUS_WORDS,
  sysById,
  orderById,
  currentId: () => "",
  me: () => SHOP_WHO,
  money,
  api,
  errText: (res) => answerError(res),
  search: (systems, text) => ({ rows: sysFind(text, systems).map((sys) => ({ kind: "sys", sys })) }),
  btIdFromName: callBtId,
  newSystemId: () => uid(),
  randomId: () => uid(),
  hasServer: () => hasServer,
  remote: () => false,
  offline: () => false,
  redraw: () => render(),
  goBoard: () => {
    closeCall();
    render();
  },
  openOrder: (id) => {
    closeCall();
    openOrder(id);
  },
  touchSys: (s) => touch(s),
  putSys: (s) => {
    data.systems.push(s);
    touch(s);
  },
  freshOrder: async () => null,
  pictureURL: (id) => "/api/image?id=" + encodeURIComponent(id),
  // Nothing of a call is kept while it is typed.
  draftKey: () => "",
  newDraft: () => {},
  draftTyped: () => {},
  draftFinish: () => {},
  deleteOffered: () => false,
  noPastDue: true,
  oneTech: true,
  shopChecks: true,
  sigNeedDefault: true,
  takenNote: CALL_TAKEN,
  cancelQuestion: "Throw this call away? Nothing in it is saved.",
  noServerText: "Run TessaryBitwell to take calls.",
  noTechsNote: "The technicians come from Tessary Zuriredu (Settings).",
  unsetKeysMark: "Keys not set up yet - the key shop will check this symbol",
  lookPlaceholder: "Find customer: name, phone, address, contact, authorized name or registration #",
  newRowNote: "Not on file - add them from this call",
  typePrompt: "Please select call type",
  needMarks: true,
  labels: {
    "Customer / business name": "Customer / business",
    "Reg. # (if they have one)": "Registration #",
    Site: "Site / building",
    Street: "Street address",
    Contact: "Contact person",
    "E-mail": "Email",
    "Authorized to request keys (one per line)": "People allowed to order keys",
    "Payment terms": "Net (payment terms)",
    "Customer type": "\u{1F3F7} Customer type",
    "Billed to another company (third party)": "BILL TO:",
    "Caller's name": "Caller name",
    Title: "Title / relationship",
    Notes: "Notes / problem description",
  },
  // The system's keys, or those of a job site's location.
  symbolChoices: (sys) => (sys ? draftHere(sys) || draftKnown(sys) || [] : []).map((k) => shownSym(keyHolderOf(sys), k)),
  extraCards: (d) => [callNotesCard(d)],
  custInfo: callCustInfo,
  lookFooter: callLookFooter,
  lookRow: callLookRow,
  btFields: [["attn", "Attention"], ["phone", "Phone"], ["addr1", "Street address"], ["addr2", "Address line 2"], ["city", "City"], ["state", "State"], ["zip", "ZIP"], ["email", "Email"]],
  dropNewQuestion: "Throw away the new customer typed in on this call?",
  findExisting: "Find existing customer",
  callerHint: "Pick a name from the signature card list, or type any name.",
  ticketLabel: "\u{1F5A8} Print ticket",
  techChoices: (techs) => [["", "\u2014 Unassigned \u2014"], ["\u{1F511} shop", "Key shop"], ...techs],
  custExtra: callCustExtra,
  shapeSystem: callShapeSystem,
  attachMaster(sys) {
    const m = callMaster(sys.regNo);
    if (m) attachSite(sys, m, specsNow());
    return m;
  },
  beforeSave: callShapeOrder,
  writeNew: callWriteNew,
  savedToasts: callSavedToasts,
  // A saved call for the key shop opens on its work order page; any other goes back to the list
  // (the office handles it on its board).
  whenSaved(o) {
    closeCall();
    if (!concernsShop(o)) return render();
    ui.orders.chip = "todo";
    openOrder(o.id);
  },
});

function openNewCall() {
  ui.openOrder = null;
  ui.newOrder = null;
  ui.newCall = true;
  WCALL.reset();
  WCALL.startCall("");
  if (!dlSalesState.people) dlLoadPeople().then(() => ui.newCall && render());
  showTab("orders");
}

function drawNewCall(main) {
  main.replaceChildren();
  const back = el("div", { class: "row" }, el("button", { type: "button", class: "btn", id: "callBack", onclick: () => {
    if (WCALL.unsaved() && !confirm(WCALL.hooks.cancelQuestion)) return;
    closeCall();
    render();
  } }, "\u2190 Calls / Orders"));
  main.append(back);
  const box = el("div", { id: "newCall" });
  main.append(box);
  WCALL.draw(box);
}

// Leaving the tab throws the call away after the question.
HOOKS.leaving.push(() => {
  if (!ui.newCall || ui.tab !== "orders") return true;
  if (WCALL.unsaved() && !confirm(WCALL.hooks.cancelQuestion)) return false;
  closeCall();
  return true;
});
