// The work orders card under an open system.

const WO_FIRST = 25;
const KEY_SHOP_STATUS = ["sent", "progress", "ready"];

function woTechs(o) {
  if (o.bitwell || KEY_SHOP_STATUS.includes(o.status)) return "Key shop";
  return [o.tech].concat(Array.isArray(o.moreTechs) ? o.moreTechs : []).filter((t) => typeof t === "string" && t.trim()).join(", ");
}

function woDone(o) {
  const inv = o.invoice && typeof o.invoice === "object" ? o.invoice : null;
  const lines = inv && !inv.void && Array.isArray(inv.lines) ? inv.lines.filter((l) => l && l.text) : [];
  if (lines.length) return lines.map((l) => l.text + (Number(l.qty) !== 1 && l.qty !== undefined ? " x" + l.qty : "")).join(", ");
  const keys = Array.isArray(o.keys) ? o.keys.filter((k) => k && (k.symbol || k.desc)) : [];
  return keys.map((k) => String(k.symbol || k.desc) + (Number(k.qty) > 1 ? " x" + k.qty : "")).join(", ");
}

function woCardHTML(s) {
  const all = (data.orders || []).filter((o) => o && o.systemId === s.id);
  const shown = all.filter((o) => ui.woCancelled || o.status !== "cancel")
    .sort((a, b) => String(b.created || "").localeCompare(String(a.created || "")) || (Number(String(b.no).replace(/\D/g, "")) || 0) - (Number(String(a.no).replace(/\D/g, "")) || 0));
  let h = '<section class="card" id="woCard"><h3>\u{1F4CB} Work orders (' + all.length + " on file)</h3>" +
    '<label class="check"><input type="checkbox" id="woCancelled"' + (ui.woCancelled ? " checked" : "") + "> Include cancelled</label>";
  if (!shown.length) {
    return h + '<p class="note">' + (all.length ? "Only cancelled work orders - tick Include cancelled to see them." : "No work orders for this customer yet.") + "</p></section>";
  }
  const rows = ui.woAll ? shown : shown.slice(0, WO_FIRST);
  h += '<table class="list"><thead><tr><th>Work order</th><th>Date</th><th>Type</th><th>Technician</th><th>Status</th><th>What was done</th><th>Invoice</th></tr></thead><tbody>' +
    rows.map((o) => {
      const inv = o.invoice && typeof o.invoice === "object" ? o.invoice : null;
      return "<tr><td>" + (SCREENS.orders ? '<a href="#" data-wo="' + attr(o.id) + '">#' + esc(o.no || o.id) + "</a>" : "#" + esc(o.no || o.id)) + "</td>" +
        "<td>" + esc(localDay(o.created)) + "</td><td>" + esc(o.type || "") + "</td><td>" + esc(woTechs(o)) + "</td><td>" + esc(o.status || "") + "</td>" +
        "<td>" + esc(woDone(o)) + "</td><td>" + (inv ? esc(inv.no || "") + " " + (inv.void ? "void" : esc(money(inv.total))) : "") + "</td></tr>";
    }).join("") + "</tbody></table>";
  if (!ui.woAll && shown.length > WO_FIRST) h += '<button type="button" class="btn small" id="woAll">Show all ' + shown.length + "</button>";
  const invoiced = shown.filter((o) => o.invoice && typeof o.invoice === "object" && !o.invoice.void);
  h += '<p class="note">' + shown.length + " work order" + (shown.length === 1 ? "" : "s") + " \u00b7 " + invoiced.length + " invoiced, " +
    money(invoiced.reduce((n, o) => n + (Number(o.invoice.total) || 0), 0)) + " in all.</p>";
  return h + "</section>";
}

function bindWoCard(main) {
  $("#woCancelled", main)?.addEventListener("change", (ev) => {
    ui.woCancelled = ev.target.checked;
    render();
  });
  $("#woAll", main)?.addEventListener("click", () => {
    ui.woAll = true;
    render();
  });
  $$("[data-wo]", main).forEach((a) => a.addEventListener("click", (ev) => {
    ev.preventDefault();
    ui.openOrder = a.dataset.wo;
    showTab("orders");
  }));
}
