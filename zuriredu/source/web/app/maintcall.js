// The maintenance report on the office's work order: "📋 Maintenance Report" on a saved government
// job opens the shared screen (maint.js) with the office's hooks: its requests, the PDF in a new
// tab, and the e-mail through the send dialog of the mail queue with the PDF attached.

// A form's PDF file name as the programs give it: the characters no file name may hold as "_".
function formPdfName(title) {
  return String(title).trim().replace(/[\u0000-\u001f\\/:*?"<>|]/g, "_") + ".pdf";
}
// The maintenance report's: the invoice number first, else the work order's.
function maintPdfName(info) {
  return formPdfName("Maintenance Report " + String((info && (info.invoiceNo || info.orderNo)) || "").trim());
}

if (typeof module !== "undefined") module.exports = { formPdfName, maintPdfName };

if (typeof window !== "undefined" && typeof WCALL !== "undefined" && WCALL.hooks) {
  const maintJSON = async (res) => {
    if (!res.ok) throw new Error(await errText(res));
    return res.json();
  };
  const maintOpen = (d) => MR.open({
    id: d.id, me: myName(),
    get: (addr) => api(addr).then(maintJSON),
    post: (addr, body) => api(addr, { method: "POST", body }).then(maintJSON),
    pdf: (id) => window.open("/api/maint.pdf?id=" + encodeURIComponent(id), "_blank"),
    email: async (id, to, subject, body) => {
      const a = await api("/api/maint?id=" + encodeURIComponent(id)).then(maintJSON);
      const info = (a && a.info) || {};
      const choices = Array.isArray(info.emailChoices) ? info.emailChoices : [];
      shell.mailWindow({ title: "\u2709\uFE0F Email the maintenance report", to, choices, subject, body,
        attachments: [{ url: "/api/maint.pdf?id=" + encodeURIComponent(id), name: maintPdfName(info) }],
        order: id, note: "Maintenance report", sent: "The maintenance report" });
      return "\u2709\uFE0F The send dialog has the report - it goes from the office email.";
    },
  });
  const before = WCALL.hooks.extraButtons;
  WCALL.hooks.extraButtons = (d, isNew) => {
    const list = before ? before(d, isNew) : [];
    if (isNew || !d.id || !hasServer || typeof MR === "undefined" || !MR.govJob(d, sysById(d.systemId))) return list;
    return list.concat([["\u{1F4CB} Maintenance Report", () => maintOpen(d)]]);
  };
}
