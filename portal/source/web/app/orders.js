// The orders screen: what is open, with the visit's day once it is scheduled, and what closed in
// the last 60 days.

function orderRow(o) {
  const closed = o.status === "done" || o.status === "cancel";
  const day = o.due ? "📅 " + fmtDay(o.due) + (o.window ? " · " + o.window : "")
    : closed ? "" : "No day set yet - we'll schedule it and it will show here.";
  const when = o.status === "done" ? "Completed " + fmtDate(String(o.updated || "").slice(0, 10))
    : "Requested " + fmtDate(String(o.created || "").slice(0, 10));
  return '<div class="card"><div class="top"><span>#' + esc(o.no) + " · " + esc(o.type || "Work order") + "</span>" +
    ' <span class="pill ' + statusClass(o.status) + '">' + esc(o.statusText) + "</span></div>" +
    (day ? "<div>" + esc(day) + "</div>" : "") + (o.site ? "<div>📍 " + esc(o.site) + "</div>" : "") +
    (o.work ? '<div class="work">' + esc(o.work) + "</div>" : "") + '<div class="muted">' + esc(when) + "</div></div>";
}

screen("sched", {
  async draw(main, route, token) {
    head("Orders", true);
    const a = await loadInto(main, token, () => getC("/api/schedule"));
    if (!a) return;
    const open = Array.isArray(a.open) ? a.open : [];
    const past = Array.isArray(a.past) ? a.past : [];
    main.innerHTML = '<h2 class="section">Open</h2>' + (open.length ? open.map(orderRow).join("")
      : '<div class="card">Nothing is open right now.<p><a class="btn main" href="#/new/work">Request work</a></p></div>') +
      (past.length ? '<h2 class="section">Last 60 days</h2>' + past.map(orderRow).join("") : "");
  },
});
