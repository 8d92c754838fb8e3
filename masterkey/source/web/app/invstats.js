// The Invoices tab's statistics over every invoice (the shared rules of invrules.js, the key shop's
// hook values of invdoc.js): the period boxes, the technicians, the period's invoices with their
// details in place, direct printing and the CSV. The week starts Sunday.

ui.stats = { tech: "", period: "day", open: [] };

function invStatsHTML() {
  const st = ui.stats;
  const orders = INVR.counted(data.orders);
  const techs = INVR.techList([], data.orders);
  const mine = st.tech ? orders.filter((o) => INVR.techKey(INVR.techOf(o)) === INVR.techKey(st.tech)) : orders;
  const periods = INVR.periods(Date.now());
  const period = periods.find((p) => p.key === st.period) || periods[0];
  const dash = (v, f) => (v === null ? "\u2014" : f(v));
  let h = '<section class="card" id="invStats"><h3>Invoice statistics</h3><label>Technician <select id="statsTech"><option value="">All technicians</option>' +
    techs.map((t) => '<option value="' + esc(t) + '"' + (INVR.techKey(t) === INVR.techKey(st.tech) ? " selected" : "") + ">" + esc(t) + "</option>").join("") + "</select></label>";
  h += '<div class="statboxes">' + periods.map((p) => {
    const f = INVR.figures(INVR.inPeriod(mine, p));
    return '<button type="button" class="statbox' + (p === period ? " on" : "") + '" data-period="' + esc(p.key) + '"><div><b>' + esc(p.label) + "</b>" + (p.sub ? " " + esc(p.sub) : "") + "</div>" +
      "<div><b>" + f.count + "</b> \u00b7 " + esc(money(f.total)) + '</div><div class="note">' + esc(money(f.subtotal)) + " before tax</div><div>Average ticket " + esc(dash(f.avg, money)) +
      "</div><div>Average time on site " + esc(dash(f.site, INVR.siteText)) + "</div></button>";
  }).join("") + "</div>";
  const list = INVR.inPeriod(mine, period).sort((a, b) => new Date(b.invoice.date) - new Date(a.invoice.date));
  const row = (name, f, link) => "<tr><td>" + (link ? '<a href="#" data-stat-tech="' + esc(name) + '">' + esc(name) + "</a>" : "<b>" + esc(name) + "</b>") + '</td><td class="num">' + f.count +
    '</td><td class="num">' + esc(money(f.total)) + '</td><td class="num">' + esc(dash(f.avg, money)) + '</td><td class="num">' + esc(dash(f.site, INVR.siteText)) + "</td></tr>";
  if (!st.tech) {
    const rows = techs.map((t) => [t, INVR.figures(list.filter((o) => INVR.techKey(INVR.techOf(o)) === INVR.techKey(t)))]).filter(([, f]) => f.count > 0);
    h += '<h4>By technician</h4><table class="list" id="statsTechs"><tbody>' + rows.map(([t, f]) => row(t, f, true)).join("") + row("All technicians", INVR.figures(list), false) + "</tbody></table>";
  }
  const sums = INVR.figures(list);
  const tax = list.reduce((t, o) => t + (Number(o.invoice.tax) || 0), 0);
  h += "<h4>Invoices \u2014 " + esc(period.label + (st.tech ? " \u00b7 " + st.tech : "") + " (" + list.length + ")") + "</h4><p>" + esc(money(sums.total) + " \u00b7 sales tax " + money(tax)) +
    ' <button type="button" class="btn small" id="statsCsv">Export CSV</button></p><table class="list" id="statsList"><thead><tr>' +
    ["Invoice #", "Date", "Customer", "Work order", INV_HOOKS.typeLabel, "Technician", "Subtotal", "Tax", "Total", ""].map((x) => "<th>" + esc(x) + "</th>").join("") + "</tr></thead><tbody>";
  for (const o of list) {
    const i = o.invoice;
    const open = st.open.includes(o.id);
    h += '<tr data-stat="' + esc(o.id) + '"><td><a href="#" data-stat-open="' + esc(o.id) + '">' + esc(str(i.no)) + "</a> " + invPillsHTML(o) + "</td><td>" + esc(invDay(i.date)) + "</td><td>" +
      esc(invCustomer(o)) + '</td><td><a href="#" data-open-order="' + esc(o.id) + '">' + esc(str(o.no)) + "</a></td><td>" + esc(str(o.type || o.callType)) + "</td><td>" + esc(INVR.techOf(o)) +
      '</td><td class="num">' + esc(money(i.subtotal)) + '</td><td class="num">' + esc(i.taxExempt ? "exempt" : Number(i.tax) ? money(i.tax) : "\u2014") + '</td><td class="num">' + esc(money(i.total)) +
      '</td><td><button type="button" class="btn small" data-stat-print="' + esc(o.id) + '">\u{1F5A8} Print</button></td></tr>';
    if (open) h += '<tr><td colspan="10">' + invBlockHTML(o) + "</td></tr>";
  }
  return h + '</tbody></table><p class="note" id="statsNote">' + INV_HOOKS.statsNote.map(([t, b]) => (b ? "<b>" + esc(t) + "</b>" : esc(t))).join("") + "</p></section>";
}

function bindInvStats(main) {
  const st = ui.stats;
  $("#statsTech", main)?.addEventListener("change", (ev) => {
    st.tech = ev.target.value;
    render();
  });
  $$("[data-period]", main).forEach((b) => b.addEventListener("click", () => {
    st.period = b.dataset.period;
    render();
  }));
  $$("[data-stat-tech]", main).forEach((a) => a.addEventListener("click", (ev) => {
    ev.preventDefault();
    st.tech = a.dataset.statTech;
    render();
  }));
  $$("[data-stat-open]", main).forEach((a) => a.addEventListener("click", (ev) => {
    ev.preventDefault();
    const id = a.dataset.statOpen;
    st.open = st.open.includes(id) ? st.open.filter((x) => x !== id) : st.open.concat([id]);
    render();
  }));
  $$("[data-stat-print]", main).forEach((b) => b.addEventListener("click", () => invPrint(orderById(b.dataset.statPrint))));
  $("#statsCsv", main)?.addEventListener("click", () => {
    const periods = INVR.periods(Date.now());
    const period = periods.find((p) => p.key === st.period) || periods[0];
    const mine = INVR.counted(data.orders).filter((o) => !st.tech || INVR.techKey(INVR.techOf(o)) === INVR.techKey(st.tech));
    const list = INVR.inPeriod(mine, period).sort((a, b) => new Date(b.invoice.date) - new Date(a.invoice.date));
    downloadCSV("invoices_" + period.key + (st.tech ? "_" + INVR.csvName(st.tech) : "") + "_" + today() + ".csv",
      INVD.statsCsv(list, { customer: invCustomer, tech: INVR.techOf }, money, INV_HOOKS));
  });
}
