// The office's send-mail window: the shared dialog (WMAIL, wmail.js) with the office's requests,
// notices and sign-off. It fills the app's mail hooks (shell.mailWindow, shell.invoiceMail) and
// opens for every mailto: link in the app.

// The fill-ins of the invoice e-mail of a work order.
function invMailValues(order, sys, company, signature) {
  const inv = order && order.invoice && typeof order.invoice === "object" ? order.invoice : {};
  const contact = (sys && sys.sigCard && sys.sigCard.contact) || {};
  const first = String(contact.name || order.contact || "").trim().split(/\s+/)[0] || "";
  const customer = String((sys && sys.customer) || order.customer || "").trim();
  const site = String((sys && sys.site) || "").trim();
  return {
    "first name": first,
    "invoice title": "Invoice",
    "invoice words": "invoice",
    "invoice #": String(inv.no || "").trim(),
    total: typeof inv.total === "number" ? money(inv.total) : "",
    customer: customer && site ? customer + " - " + site : customer,
    "work order #": String(order.no || "").trim(),
    "paid note": "",
    note: "",
    company: String(company || "").trim(),
    signature,
  };
}

// The fill-ins of the purchase order e-mail.
function poMailValues(po, vendor, company, signature) {
  const v = vendor || {};
  const lines = Array.isArray(po.lines) ? po.lines : [];
  const parts = lines.map((l) => String((l && l.text) || "").trim()).filter(Boolean);
  return {
    "PO #": String(po.id || ""),
    "first name": String(v.contact || "").trim().split(/\s+/)[0] || "",
    "account #": String(v.account || "").trim(),
    parts: parts.length > 3 ? parts.slice(0, 3).join(", ") + " and " + (parts.length - 3) + " more" : parts.join(", "),
    "needed by note": /^\d{4}-\d{2}-\d{2}$/.test(String(po.neededBy || "")) ? "We need it by " + fmtD(po.neededBy) + "." : "",
    notes: String(po.notes || "").trim(),
    company: String(company || "").trim(),
    signature,
  };
}

if (typeof module !== "undefined") module.exports = { invMailValues, poMailValues };

if (typeof window !== "undefined" && typeof WMAIL !== "undefined") {
  const mailHooks = { api: (path, opts) => api(path, opts), toast: (text, kind) => toast(text, kind === "bad" ? "bad" : "", 9000) };
  const mailProfile = () => api("/api/company").then((r) => (r.ok ? r.json() : null)).then((j) => (j && j.data) || {}).catch(() => ({}));
  const myEmail = () => (typeof WD_ME !== "undefined" && WD_ME && WD_ME.email) || "";

  Object.assign(shell, {
    mailWindow(o) {
      return WMAIL.open(o, mailHooks);
    },

    // o: the invoice picker's {order, url, fileName, files (what can't go inside the PDF), note}.
    async invoiceMail(o) {
      const order = o.order;
      const sys = sysById(order.systemId) || null;
      const doc = await shell.loadMailTexts(false).catch(() => null);
      const profile = await mailProfile();
      const sign = MailText.mailSignature(profile, myEmail());
      const text = MailText.mailText(doc, "invoice", invMailValues(order, sys, sign.split("\n")[0], sign));
      const no = String((order.invoice && order.invoice.no) || "").trim();
      const contact = (sys && sys.sigCard && sys.sigCard.contact) || {};
      const choices = WMAIL.mailChoicesFor(sys);
      return shell.mailWindow({ title: "Email invoice" + (no ? " " + no : ""), to: choices.length ? "" : String(contact.email || ""),
        choices, subject: text.subject, body: text.body, attachments: [{ url: o.url, name: o.fileName }].concat(o.files || []),
        order: order.id, note: "Invoice " + no, info: o.note, sent: "Invoice" + (no ? " " + no : "") });
    },
  });

  // The vendors document as /api/vendors answers it: {data, rev}, or null.
  const loadVendors = () => api("/api/vendors").then((r) => (r.ok ? r.json() : null)).catch(() => null);

  // The purchase order window: the vendor's address, the "po" texts, and the address kept for a
  // vendor that has none yet. done() runs once the mail has gone (the screen reloads its list).
  Object.assign(shell, {
    async poMailWindow(po, done, closed) {
      const vdoc = await loadVendors();
      const list = vdoc && vdoc.data && Array.isArray(vdoc.data.vendors) ? vdoc.data.vendors : [];
      const vendor = list.find((v) => v && v.id && v.id === po.vendorId) || null;
      const doc = await shell.loadMailTexts(false).catch(() => null);
      const profile = await mailProfile();
      const sign = MailText.mailSignature(profile, myEmail());
      const text = MailText.mailText(doc, "po", poMailValues(po, vendor, sign.split("\n")[0], sign));
      const name = vendor ? String(vendor.name || "").trim() : "";
      return shell.mailWindow({
        title: "\u2709\uFE0F Email " + po.id + (name ? " to " + name : ""), to: vendor ? String(vendor.email || "") : "",
        subject: text.subject, body: text.body, attachments: [{ url: "/api/po.pdf?id=" + encodeURIComponent(po.id), name: po.id + ".pdf" }],
        poMail: { id: po.id, draft: po.status === "draft", vendor, saveVendor: (email) => shell.saveVendorEmail(po.vendorId, email) },
        onSent: () => { if (typeof done === "function") done(); },
        onClose: () => { if (typeof closed === "function") closed(); },
      });
    },

    // Writes the address into the vendor, only while it still has none.
    async saveVendorEmail(vendorId, email) {
      const vdoc = await loadVendors();
      const data = vdoc && vdoc.data && typeof vdoc.data === "object" ? vdoc.data : null;
      const v = data && Array.isArray(data.vendors) ? data.vendors.find((x) => x && x.id === vendorId) : null;
      if (!v || String(v.email || "").trim()) return;
      v.email = email;
      const res = await api("/api/vendors", { method: "PUT", body: { rev: vdoc.rev, data } });
      if (!res.ok) toast("The vendor's email address couldn't be saved - add it on the vendor.", "bad");
    },
  });

  // The work order history of a customer, as the history card shows it (pick: its period).
  Object.assign(shell, {
    async histMailOpen(sys, pick, count) {
      const profile = await mailProfile();
      const contact = (sys.sigCard && sys.sigCard.contact) || {};
      const m = histMail({ customer: sys.customer || "", site: sys.site || "", contactName: contact.name || "",
        contactEmail: contact.email || "", from: pick.from, to: pick.to, count, today: ymd(new Date()), dateText: fmtD,
        company: { name: profile.name, phone: profile.phone, email: myEmail() || profile.email } });
      return shell.mailWindow({ title: m.title, to: m.to, system: sys, subject: m.subject, body: m.body,
        attachments: [{ url: histPdfURL(sys.id, pick, false), name: m.attName }], sent: m.sent });
    },
  });

  // Every mailto: link of the app opens the window instead of the PC's mail program.
  document.addEventListener("click", (ev) => {
    const a = ev.target && ev.target.closest ? ev.target.closest("a[href]") : null;
    if (!a || ev.defaultPrevented || ev.button !== 0 || !/^mailto:/i.test(a.getAttribute("href") || "")) return;
    ev.preventDefault();
    mailProfile().then((profile) => {
      const m = WMAIL.parseMailto(a.getAttribute("href"), MailText.mailSignature(profile, myEmail()));
      shell.mailWindow({ title: "Email", to: m.to, subject: m.subject, body: m.body, sent: "The email" });
    });
  });
}
