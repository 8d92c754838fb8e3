// The e-mail window: an e-mail link on this page is sent from the office account, not the PC's
// mail program.
function openMailWindow(address) {
  const to = el("input", { type: "text", class: "wide", id: "mwTo", value: address });
  const subject = el("input", { type: "text", class: "wide", id: "mwSubject" });
  const body = el("textarea", { id: "mwBody", rows: 8, style: "width:100%" });
  const note = el("p", { class: "err", id: "mwNote" });
  const dlg = el("dialog", { id: "mailWindow" });
  const send = el("button", { type: "button", id: "mwSend", onclick: async () => {
    send.disabled = true;
    note.textContent = "";
    try {
      await post("/admin/api/mail/compose", { to: to.value.trim(), subject: subject.value, body: body.value });
      dlg.close();
      dlg.remove();
      showMessage("Email sent to " + to.value.trim());
    } catch (e) {
      note.textContent = "Not sent: " + e.message;
      send.disabled = false;
    }
  } }, "✉️ Send");
  dlg.append(el("h2", null, "✉️ Email"), el("p", { class: "muted" }, "Sent from the office email account (Email for invoices)."),
    el("div", { class: "fields" },
      el("label", null, el("span", null, "To"), to),
      el("label", null, el("span", null, "Subject"), subject),
      el("label", null, el("span", null, "Message"), body)),
    note,
    el("div", { class: "row" }, el("button", { type: "button", onclick: () => { dlg.close(); dlg.remove(); } }, "Cancel"), " ", send));
  document.body.appendChild(dlg);
  dlg.showModal();
  body.focus();
}

document.addEventListener("click", (e) => {
  const a = e.target.closest && e.target.closest("a[href^='mailto:']");
  if (!a) return;
  e.preventDefault();
  const raw = a.getAttribute("href").slice(7).split("?")[0];
  let address = raw;
  try { address = decodeURIComponent(raw); } catch (err) { /* kept as written */ }
  openMailWindow(address);
});
