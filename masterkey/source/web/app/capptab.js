// The key shop's "💬 Customer" tab: the shared tab of shared/webui/capp.js with the desk's hooks
// (inbox, messages and documents only; customers are set up at the office).
WCAPPTAB.mount("capp", {
  keyShop: true,
  canEdit: () => canChange("capp"),
  me: () => (bw() && bw().who) || "",
  orders: () => data.orders,
  openCall: (id) => openOrder(id),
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
});
