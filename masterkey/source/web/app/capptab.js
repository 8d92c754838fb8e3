// The key shop's "💬 Customer" tab: the shared tab of shared/webui/capp.js with the desk's hooks
// (inbox, messages and documents only; customers are set up at the office).
// Without a desk sign-in, "me" is the person picked on this computer for document e-mails, read
// again each time the tab opens.
const cappOperator = { name: "" };
HOOKS.tabOpen.push((key) => {
  if (key !== "capp") return;
  request("/api/docemail")
    .then((res) => (res.ok ? res.json() : null))
    .then((j) => {
      const name = str(j && j.pick).trim();
      if (name === cappOperator.name) return;
      cappOperator.name = name;
      if (ui.tab === "capp") render();
    })
    .catch(() => {});
});

WCAPPTAB.mount("capp", {
  keyShop: true,
  canEdit: () => canChange("capp"),
  me: () => (bw() && bw().who) || cappOperator.name,
  orders: () => data.orders,
  openCall: (id) => openOrder(id),
  openQuote: (id) => {
    const o = orderById(id);
    if (o) kqQuoteForOrder(o);
  },
  quoteLabel: "\u{1F4DD} Make the quote",
  openCustomer: (id) => openSystem(id),
  currentSystem: () => null,
  notify: (text, kind) => toast(esc(text), kind === "bad"),
  isOpen: () => ui.tab === "capp",
  redraw: () => {
    const b = document.getElementById("cappCount");
    if (!b) return;
    const n = SCREENS.capp.count();
    b.textContent = n > 0 ? String(n) : "";
  },
  redrawScreen: () => bgRender(),
});
