// The start: the header's buttons, the first load and the refresh every 15 seconds.
document.getElementById("stop").addEventListener("click", async () => {
  if (!confirm("Stop field access? Technicians' phones and iPads won't be able to connect until TessaryRovarin is started again.")) return;
  try { await post("/admin/api/quit", {}); } catch (e) { /* the program ends while answering */ }
  document.getElementById("cards").replaceChildren(card("Field access stopped", el("p", null, "Start TessaryRovarin again to let phones connect.")));
});
// The first load waits for the page's later scripts (the survey viewer) to be there.
if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", load);
else load();
setInterval(() => { if (refreshDue()) load(); }, 15000);
