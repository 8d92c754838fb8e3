// The Calls / Orders tab: saving a change to a work order with its revision, the list with its
// chips, search and badge. The order page and the new work order form draw under the same tab.

ui.orders = { chip: "todo", q: "" };
// The purchase orders and the orders' status from them, read 1.5 s after start and every 30 s
// while the page is shown; null until read (nothing waits for parts, overdue by the due day).
const shopPO = { pos: null, wostatus: null };
const shopPOs = () => shopPO.pos;
async function loadShopPOs() {
  if (!hasServer || document.hidden) return;
  const read = async (url, member) => {
    const res = await api(url).catch(() => null);
    const j = res && res.ok ? await answerJSON(res) : null;
    return j && j[member] && typeof j[member] === "object" ? j[member] : null;
  };
  const [pos, wo] = await Promise.all([read("/api/pos", "pos"), read("/api/po/wostatus", "wo")]);
  const before = JSON.stringify(shopPO);
  if (Array.isArray(pos)) shopPO.pos = pos.filter((p) => p && typeof p === "object");
  if (wo) shopPO.wostatus = wo;
  // The list is drawn again; an open order page keeps what is being typed on it and only its
  // purchase order list is filled in.
  if (JSON.stringify(shopPO) === before || ui.tab !== "orders" || ui.newOrder) return;
  if (!ui.openOrder) bgRender();
  else fillOrderPOs(orderById(ui.openOrder));
}
HOOKS.afterLoad.push(() => {
  setTimeout(loadShopPOs, 1500);
  setInterval(loadShopPOs, 30000);
});
const orderById = (id) => data.orders.find((o) => o && o.id === id) || null;
const orderNo = (o) => str(o && (o.no || o.id));
const nowISO = () => new Date().toISOString();
const orderSys = (o) => (o && o.systemId ? sysById(o.systemId) : null);

function putOrderCopy(o, rev) {
  const i = data.orders.findIndex((x) => x && x.id === o.id);
  if (i >= 0) data.orders[i] = o;
  else data.orders.push(o);
  store.orderRevs[o.id] = rev || "";
}

// Applies change(order) and writes it with the revision last seen. A 409 applies the change again
// on the copy the program answered, up to 4 tries. Gives the saved order, or null after saying why.
async function saveOrder(id, change) {
  let o = orderById(id);
  if (!o) return null;
  const no = orderNo(o);
  let rev = store.orderRevs[id] || "";
  for (let i = 0; i < 4; i++) {
    const copy = JSON.parse(JSON.stringify(o));
    change(copy);
    copy.updated = nowISO();
    let res;
    try {
      res = await api("/api/order?id=" + encodeURIComponent(id), { method: "PUT", body: { rev, data: copy } });
    } catch (e) {
      toast("Order #" + esc(no) + " was not saved: Tessary Bitwell did not answer", true);
      return null;
    }
    if (res.ok) {
      const j = (await answerJSON(res)) || {};
      const saved = j.data && typeof j.data === "object" ? j.data : copy;
      putOrderCopy(saved, j.rev);
      return saved;
    }
    if (res.status === 409) {
      const j = await answerJSON(res);
      if (j && j.data && typeof j.data === "object") {
        o = j.data;
        rev = j.rev || "";
        putOrderCopy(o, rev);
        continue;
      }
      toast("Order #" + esc(no) + " was not saved: " + esc((j && j.error) || "it can't be read"), true);
      return null;
    }
    toast("Order #" + esc(no) + " was not saved: " + esc(await answerError(res)), true);
    return null;
  }
  toast("Order #" + esc(no) + " keeps changing on another computer - try again.", true);
  return null;
}

// A system saved now, awaited: true once the program holds this copy.
async function saveSystemNow(s) {
  for (let i = 0; i < 100 && (sync.flushing || sync.waiting); i++) await sleep(100);
  clearTimeout(sync.timer);
  sync.waiting = false;
  sync.flushing = true;
  const clashes = [];
  const refused = [];
  let failed = "";
  try {
    await saveSystem(s, clashes, refused);
  } catch (e) {
    failed = e instanceof SaveError ? e.message : "Tessary Bitwell did not answer";
  }
  sync.flushing = false;
  if (!failed && (clashes.length || refused.length || dirty(s))) failed = refused.join(" ") || "it was changed on another computer";
  setSaveState(failed ? "Save failed: " + failed : "Saved", failed ? "bad" : "");
  if (failed) toast("The key records of " + esc(s.customer || "the system") + " were not saved: " + esc(failed), true);
  return !failed;
}

const PRIORITY_MARKS = { emergency: "\u{1F6A8} ", urgent: "\u26a1 " };
const needsCard = (s) => !!s && restrictedSys(s);
const cardNames = (s) => (s ? authorizedNames(cardOf(s.keySys && sysById(s.keySys) ? sysById(s.keySys) : s)) : []);

function neededBy(o) {
  const day = str(o.due);
  const late = orderOverdue(o, today(), shopPO.wostatus) ? ' <span class="tag bad">overdue</span>' : "";
  if (!day) return late.trim();
  const d = new Date(day + "T12:00:00");
  const shown = isNaN(d.getTime()) ? day : d.toLocaleDateString(undefined, { weekday: "short", month: "short", day: "numeric" });
  return esc(shown) + (o.window ? " " + esc(o.window) : "") + late;
}

function callerCell(o, s) {
  const c = o.caller && typeof o.caller === "object" ? o.caller : {};
  const keyed = orderKeys(o).length > 0 || isKeyOrder(o);
  return esc(str(c.name)) + (o.verified === true ? ' <span title="Identity verified">\u2713</span>' : "") +
    (o.verified !== true && needsCard(s) && keyed ? ' <span class="tag bad">not verified</span>' : "");
}

function orderRowHTML(o) {
  const s = orderSys(o);
  const name = s ? str(s.customer) || "Untitled" : str(o.cust && o.cust.name) || "(no customer)";
  const sub = s ? (s.regNo ? "Reg " + s.regNo : "") : "no key system on file";
  const work = [keysSummary(o, s), workSummary(o)].filter(Boolean).join("; ");
  const techs = assignedToShop(o) ? "" : [o.tech].concat(Array.isArray(o.moreTechs) ? o.moreTechs : []).map(str).filter((t) => t.trim()).join(", ");
  const waiting = partsPOs(o, shopPOs());
  return '<tr data-order="' + attr(o.id) + '"><td><a href="#" data-open-order="' + attr(o.id) + '">#' + esc(orderNo(o)) + "</a></td>" +
    "<td>" + esc(localDay(receivedAt(o))) + "</td><td><b>" + esc(name) + "</b>" + (sub ? '<div class="note">' + esc(sub) + "</div>" : "") + "</td>" +
    "<td>" + esc(work) + "</td><td>" + callerCell(o, s) + "</td><td>" + esc(str(o.delivery)) + "</td><td>" + neededBy(o) + "</td>" +
    "<td>" + (PRIORITY_MARKS[o.priority] || "") + esc(orderLabel(o.status)) + (techs ? '<div class="note">' + esc(techs) + "</div>" : "") +
    (waiting.length && waitsForParts(o, shopPOs()) ? '<div class="note">\u{1F4E6} Parts ordered ' + esc(waiting.map((p) => p.id).join(", ")) + "</div>" : "") +
    "</td></tr>";
}

function ordersListHTML() {
  const st = ui.orders;
  const counts = chipCounts(data.orders, shopPOs());
  const q = st.q.trim().toLowerCase();
  let rows = chipRows(st.chip, data.orders, shopPOs());
  if (q) rows = rows.filter((o) => orderSearchText(o, orderSys(o)).includes(q));
  const mine = data.orders.some((o) => o && concernsShop(o));
  let h = '<h2>Calls / Orders</h2><div class="row" id="ordersBar">' +
    '<button type="button" class="btn primary" id="woNew"' + (canChange("orders") ? "" : " disabled") + ">+ New work order</button> " +
    '<button type="button" class="btn" id="woCall"' + (canChange("orders") ? "" : " disabled") + ">\u{1F4DE} New call</button> " +
    '<button type="button" class="btn" id="woRefresh">\u21bb Refresh</button> ' +
    '<input id="woSearch" type="search" size="40" autocomplete="off" placeholder="Search order #, customer, caller, key" value="' + attr(st.q) + '"></div>' +
    '<div class="chips" id="orderChips">' + ORDER_CHIPS.map((c) => '<button type="button" class="chip' + (c.key === st.chip ? " on" : "") +
      '" data-chip="' + c.key + '">' + esc(c.label) + ' <span class="count">' + counts[c.key] + "</span></button>").join("") + "</div>";
  if (!rows.length) {
    const none = !mine && st.chip !== "all" ? "No key orders yet. Orders saved in Tessary Zuriredu with \"Save &amp; send to key shop\" appear here automatically" +
      (store.shared || store.database ? "" : " (Zuriredu must use the same data folder as this computer)") + "." : "No orders here.";
    return h + '<p class="note" id="ordersEmpty">' + none + "</p>";
  }
  return h + '<table class="list" id="ordersTable"><thead><tr><th>Order</th><th>Received</th><th>Customer</th><th>Keys / work</th><th>Caller</th>' +
    "<th>Delivery</th><th>Needed by</th><th>Status</th></tr></thead><tbody>" + rows.map(orderRowHTML).join("") + "</tbody></table>";
}

async function refreshOrders() {
  try {
    const d = await getJSON("/api/data");
    if (d && Array.isArray(d.orders)) {
      data.orders = d.orders.filter((o) => o && typeof o === "object" && o.id);
      store.orderRevs = Object.assign({}, d.orderRevs || {});
    }
  } catch (e) {
    toast("The work orders could not be read again: " + esc(e.message), true);
  }
  render();
}

function bindOrdersList(main) {
  $$("[data-chip]", main).forEach((b) => b.addEventListener("click", () => {
    ui.orders.chip = b.dataset.chip;
    render();
  }));
  const box = $("#woSearch", main);
  box?.addEventListener("input", () => {
    ui.orders.q = box.value;
    const at = box.selectionStart;
    render();
    const again = $("#woSearch");
    again?.focus();
    again?.setSelectionRange(at, at);
  });
  $("#woRefresh", main)?.addEventListener("click", refreshOrders);
  $("#woNew", main)?.addEventListener("click", () => openNewOrder());
  $("#woCall", main)?.addEventListener("click", () => openNewCall());
}

function openOrder(id) {
  ui.openOrder = id;
  ui.newOrder = null;
  ui.newCall = false;
  showTab("orders");
}

SCREENS.orders = {
  draw(main) {
    if (ui.newCall) drawNewCall(main);
    else if (ui.newOrder) {
      main.innerHTML = newOrderHTML();
      bindNewOrder(main);
    } else if (ui.openOrder && orderById(ui.openOrder)) {
      main.innerHTML = orderPageHTML(orderById(ui.openOrder));
      bindOrderPage(main, orderById(ui.openOrder));
    } else {
      ui.openOrder = null;
      main.innerHTML = ordersListHTML();
      bindOrdersList(main);
    }
    $$("[data-open-order]", main).forEach((a) => a.addEventListener("click", (ev) => {
      ev.preventDefault();
      openOrder(a.dataset.openOrder);
    }));
  },
  count: () => chipCounts(data.orders, shopPOs()).todo,
};

HOOKS.afterDraw.push(() => {
  const b = document.getElementById("orderBadge");
  if (b) b.textContent = String(SCREENS.orders.count() || "");
});
HOOKS.tabOpen.push((key) => {
  if (key !== "orders") return;
  ui.openOrder = null;
});
