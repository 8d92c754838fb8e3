// The e-mail card: the shop's account the PC sends the phones' invoices from.
RV.cards.push((s) => {
  const m = s.mail || {};
  const f = {};
  const form = el("div", { class: "fields", oninput: () => { RV.mailDirty = true; } });
  const preset = el("select", { id: "mailPreset" }, MAIL_PRESETS.map((p) => el("option", { value: p.label }, p.label)));
  preset.value = presetFor(m.host).label;
  f.host = el("input", { type: "text", id: "mailHost", value: m.host || MAIL_PRESETS[0].host });
  f.port = el("input", { type: "number", id: "mailPort", value: String(m.port || 587) });
  f.user = el("input", { type: "text", id: "mailUser", value: m.user || "", placeholder: "the account's email address" });
  f.auth = el("select", { id: "mailAuth" }, el("option", { value: "ms" }, "Microsoft sign-in (recommended)"), el("option", { value: "" }, "Password"));
  f.auth.value = m.auth === "ms" || (!m.auth && !m.passSet) ? "ms" : "";
  f.pass = el("input", { type: "password", id: "mailPass", placeholder: m.passSet ? "saved - leave blank to keep it" : "xxxx-xxxx-xxxx-xxxx" });
  f.from = el("input", { type: "text", id: "mailFrom", value: m.from || "", placeholder: "same as sign-in email" });
  f.fromName = el("input", { type: "text", id: "mailFromName", value: m.fromName || "", placeholder: "the company name in Company info" });
  f.bcc = el("input", { type: "text", id: "mailBcc", value: m.bcc || "", placeholder: "bcc every emailed invoice to…" });
  const ms = () => isMsHost(f.host.value, preset.value) && f.auth.value === "ms";
  const authRow = el("label", null, el("span", null, "Sign in with"), f.auth);
  const passRow = el("label", null, el("span", null, "App password"), f.pass);
  const shape = () => {
    authRow.hidden = !isMsHost(f.host.value, preset.value);
    passRow.hidden = ms();
    if (RV.msPanelEl) RV.msPanelEl.hidden = !ms();
  };
  preset.addEventListener("change", () => {
    const p = MAIL_PRESETS.find((x) => x.label === preset.value);
    f.host.value = p.host;
    f.port.value = String(p.port);
    if (!p.host) f.host.focus();
    shape();
  });
  f.host.addEventListener("input", shape);
  f.auth.addEventListener("change", shape);
  form.append(
    el("label", null, el("span", null, "Email provider"), preset),
    el("label", null, el("span", null, "Mail server, Port"), f.host, " ", f.port),
    el("label", null, el("span", null, "Sign-in email"), f.user),
    authRow, passRow,
    el("label", null, el("span", null, "Send from (optional)"), f.from),
    el("label", null, el("span", null, "Name shown"), f.fromName),
    el("label", null, el("span", null, "Office copy (optional)"), f.bcc));
  shape();
  const note = el("p", { id: "mailNote" });
  const test = el("input", { type: "text", id: "mailTest", placeholder: "send a test to any address…",
    value: localStorage.getItem("wrvTestTo") || m.bcc || m.user || "" });
  test.addEventListener("input", () => localStorage.setItem("wrvTestTo", test.value.trim()));
  const save = async (wantTest) => {
    const problem = mailProblem({ wantTest, test: test.value, ms: ms(), host: f.host.value, user: f.user.value,
      pass: f.pass.value, passSet: m.passSet, signedIn: m.msSignedIn || RV.msDone });
    note.className = "err";
    if (problem) { note.textContent = problem; return; }
    note.className = "";
    note.textContent = wantTest ? "Saving and sending a test…" : "Saving…";
    const port = parseInt(f.port.value, 10);
    const body = { host: f.host.value.trim(), port: Number.isInteger(port) ? port : 587, user: f.user.value.trim(),
      pass: ms() ? "" : f.pass.value, from: f.from.value.trim(), fromName: f.fromName.value.trim(), bcc: f.bcc.value.trim(),
      auth: ms() ? "ms" : "", msClient: RV.msField("client"), msTenant: RV.msField("tenant"),
      test: wantTest ? test.value.trim() : "" };
    try {
      const data = await post("/admin/api/mail", body);
      RV.mailDirty = false;
      showMessage(data.tested ? "Email saved - a test was sent to " + data.tested + ". Check that inbox." : "Email for invoices saved.");
      await load();
    } catch (e) {
      note.className = "err";
      note.textContent = e.message;
    }
  };
  const status = m.ready
    ? el("p", { class: "ok" }, "Technicians can email invoices to customers from their phones. They come from ",
        el("b", null, m.fromAddr || m.from || m.user), " with the PDF attached", m.auth === "ms" ? " (Microsoft sign-in)" : "", ".")
    : el("p", { class: "warn" }, "Not set up yet. Until it is, ", el("b", null, "✉️ Email to customer"), " on the phone tells the technician to ask the office.");
  return card("Email for invoices", status,
    el("p", { class: "muted" }, "This PC sends the mail for the phones with the shop's own account. Outlook and Microsoft 365 (also when bought through GoDaddy): use Sign in with Microsoft; Microsoft no longer gives out app passwords. iCloud and Gmail need an app password made on the provider's account page. Passwords and sign-ins are kept on this PC only."),
    form,
    RV.msPanel(s, () => f.user.value.trim(), () => ms()),
    el("div", { class: "row" },
      el("button", { type: "button", id: "mailSave", onclick: () => save(false) }, "Save"), " ",
      test, " ",
      el("button", { type: "button", id: "mailSaveTest", onclick: () => save(true) }, "Save & send test"), " ",
      m.host ? el("button", { type: "button", class: "danger", onclick: async () => {
        RV.mailDirty = false;
        await change("/admin/api/mail", { clear: true }, "Email for invoices turned off.", note);
      } }, "Turn off") : null),
    note);
});
