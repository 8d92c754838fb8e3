// The office's invoice paid controls: the list of paid records (kept current by the revision feed's
// paidRev) and the shared paid pill, box and dialog (shared/webui/invpaid.js) on it.

const PAIDLIST = { rev: null, at: 0, loading: false };

// The shared paid controls in the office's form, with its promises to pay and its mail.
const OFFICE_PAID = PAIDUI.mount({
  desk: "office", api, toast: (text, bad) => toast(text, bad ? "bad" : undefined), errText, redraw: () => render(), online: () => hasServer, who: myName,
  customer: orderCustomer, paid: () => PAID, store: (id, rec) => (PAID[id] = rec), reload: () => paidLoad(), orderById: (id) => orderById(id),
  mail: { ready: () => shell.invoiceMailReady(), open: (o) => shell.invoicePick(o, "mail") },
  promise: { row: (id) => (typeof arRowOf === "function" ? arRowOf(id) : null), dialog: (id) => shell.promiseDialog(id), pill: (row) => shell.promisePill(row) },
});

// The paid record of a work order: by its id, else by its invoice number.
function paidFor(o) {
  return OFFICE_PAID.paidFor(o);
}
// The paid line printed and mailed with a paid invoice.
const paidLine = PAIDUI.paidLine;

async function paidLoad() {
  if (!hasServer || PAIDLIST.loading) return;
  PAIDLIST.loading = true;
  try {
    const res = await api("/api/invoice/paidall", { cache: "no-store" });
    const j = res.ok ? await res.json().catch(() => null) : null;
    if (j && isObj(j.paid)) {
      PAID = j.paid;
      PAIDLIST.rev = str(j.rev);
      PAIDLIST.at = Date.now();
    }
  } catch (e) {
    /* the next revision change loads it again */
  }
  PAIDLIST.loading = false;
  shell.bgRender();
}

if (typeof document !== "undefined") {
  HOOKS.afterLoad.push(() => setTimeout(paidLoad, 300));
  HOOKS.revs.paidRev = () => paidLoad();

  Object.assign(shell, {
    paidPill: (o) => OFFICE_PAID.pill(o),
    paidBox: (o) => OFFICE_PAID.box(o),
    checkLarge: (src) => OFFICE_PAID.checkLarge(src),
    paidUndo: (o, p) => OFFICE_PAID.undo(o, p),
    checkPicture: (file) => OFFICE_PAID.checkPicture(file),
    paidDialog: (o, current) => OFFICE_PAID.dialog(o, current),
  });
}
