// The office's "💬 Customer" tab: the shared tab of shared/webui/capp.js with the office's hooks.
WCAPPTAB.mount("portal", {
  keyShop: false,
  canEdit: () => can("customers", "edit") || can("call", "edit"),
  me: () => myName(),
  orders: () => data.orders,
  openCall: (id) => openOrder(id),
  openCustomer: (id) => openCustomer(id),
  currentSystem: () => {
    const s = data.systems.find((x) => x.id === data.currentId);
    return s && String(s.customer || "").trim() ? { id: s.id, customer: String(s.customer).trim() } : null;
  },
  customers: () => data.systems,
  openQuote: (id) => {
    const o = orderById(id);
    if (o) quoteFromCall(o, false);
  },
  notify: (text, kind) => toast(text, kind),
  isOpen: () => ui.tab === "portal" && !!document.getElementById("main"),
  redraw: () => renderTabCounts(),
  redrawScreen: () => shell.bgRender(),
});
