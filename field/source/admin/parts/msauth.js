// The Microsoft panel of the e-mail card: the sign-in by code on Microsoft's device login page.
RV.msValues = { client: null, tenant: null };
RV.msField = (k) => (RV.msValues[k] !== null ? RV.msValues[k] : ((RV.status.mail || {})[k === "client" ? "msClient" : "msTenant"] || "")).trim();
RV.msTimer = null;
RV.msDone = false;
RV.msLast = null;  // the sign-in flow as last seen, drawn again after a redraw

function msFlowBox(box, st) {
  RV.msLast = st;
  if (st.state === "waiting") {
    const uri = st.uri || "https://microsoft.com/devicelogin";
    box.replaceChildren(
      el("p", null, "On this PC (or any phone / computer) open ", el("a", { href: uri, target: "_blank" }, uri.replace(/^https?:\/\//, "")),
        " and type this code:"),
      el("p", { class: "mscode" }, el("code", { style: "font-size:1.6em" }, st.code || "")),
      el("p", null, "Then sign in with the ", el("b", null, "shop's email account"), " and click Continue / Accept. This page updates by itself."),
      el("button", { type: "button", onclick: async () => {
        clearInterval(RV.msTimer);
        try { await post("/admin/api/msauth", { cancel: true }); } catch (e) { /* shown by the next status */ }
        msFlowBox(box, {});
      } }, "Cancel"));
  } else if (st.state === "error") {
    box.replaceChildren(el("p", { class: "err" }, st.error || ""));
  } else if (st.state === "done") {
    box.replaceChildren(el("p", null, "Signed in as ", el("b", null, st.account || "(Microsoft account)"), ". Click ",
      el("b", null, "Save & send test"), " below to check it."));
  } else {
    box.replaceChildren();
  }
}

async function msPoll(box) {
  let st = {};
  try { st = await (await fetch("/admin/api/msauth", { cache: "no-store" })).json(); } catch (e) { return; }
  msFlowBox(box, st);
  if (st.state !== "waiting") {
    clearInterval(RV.msTimer);
    RV.msTimer = null;
    if (st.state === "done") {
      RV.msDone = true;
      await load();
    }
  }
}

RV.msPanel = (s, userOf, inUse) => {
  const m = s.mail || {};
  const box = el("div", { id: "msBox" });
  if (RV.msLast) msFlowBox(box, RV.msLast);
  const client = el("input", { type: "text", class: "wide", id: "msClient", placeholder: "from the app registration's Overview",
    value: RV.msValues.client !== null ? RV.msValues.client : m.msClient || "", oninput: (e) => { RV.msValues.client = e.target.value; } });
  const tenant = el("input", { type: "text", class: "wide", id: "msTenant", placeholder: "from the same Overview page",
    value: RV.msValues.tenant !== null ? RV.msValues.tenant : m.msTenant || "", oninput: (e) => { RV.msValues.tenant = e.target.value; } });
  const signIn = async () => {
    box.replaceChildren(el("p", null, "Asking Microsoft for a sign-in code…"));
    try {
      const st = await post("/admin/api/msauth", { clientId: client.value.trim(), tenant: tenant.value.trim(), user: userOf() });
      msFlowBox(box, st);
      window.open(st.uri || "https://microsoft.com/devicelogin", "_blank");
      clearInterval(RV.msTimer);
      RV.msTimer = setInterval(() => msPoll(box), 2500);
    } catch (e) {
      box.replaceChildren(el("p", { class: "err" }, e.message));
    }
  };
  const status = m.msSignedIn
    ? [el("p", null, "Signed in as ", el("b", null, m.msAccount || "(Microsoft account)"),
        ". Emails are sent with this Microsoft sign-in - no password is kept on this PC. It renews itself every day."),
       m.msErr ? el("p", { class: "err" }, "Last renewal: " + m.msErr) : null]
    : [el("p", null, "Not signed in to Microsoft yet. Do the one-time setup below (first time only), then click ",
        el("b", null, "Sign in with Microsoft"), ".")];
  const panel = el("div", { class: "card", id: "msPanel" }, el("h3", null, "Sign in with Microsoft"), ...status,
    el("div", { class: "fields" },
      el("label", null, el("span", null, "Application (client) ID"), client),
      el("label", null, el("span", null, "Directory (tenant) ID"), tenant)),
    el("div", { class: "row" },
      el("button", { type: "button", id: "msSignIn", onclick: signIn }, m.msSignedIn ? "Sign in again" : "Sign in with Microsoft"), " ",
      m.msSignedIn ? el("button", { type: "button", class: "danger", onclick: async () => {
        if (!confirm("Sign this PC out of Microsoft? Emailing from the phones stops until someone signs in again.")) return;
        await change("/admin/api/msauth", { signOut: true });
      } }, "Sign out of Microsoft") : null),
    box,
    el("details", { open: !m.msClient },
      el("summary", null, "One-time setup in Microsoft ", el("span", { class: "muted" }, "(about 10 minutes, first time only)")),
      el("ol", null,
        el("li", null, "Sign in to the Microsoft Entra admin center with an admin account."),
        el("li", null, "Register a new application named \"Tessary Rovarin email\", for accounts in this organizational directory only, with no redirect address."),
        el("li", null, "Copy the Application (client) ID and the Directory (tenant) ID from its Overview into the two fields above."),
        el("li", null, "Under Authentication, allow public client flows."),
        el("li", null, "Add the delegated permissions SMTP.Send and offline_access, and grant admin consent."),
        el("li", null, "In the Microsoft 365 admin center, check that the shop's mailbox has Authenticated SMTP ticked."),
        el("li", null, "Click Sign in with Microsoft, type the code on Microsoft's device login page and sign in with the shop's e-mail account; two-step sign-in is fine.")),
      el("p", { class: "muted" }, "Microsoft 365 bought through GoDaddy: the admin account there, or GoDaddy's support, is needed to register the application; the password option keeps working meanwhile.")));
  panel.hidden = !inUse();
  RV.msPanelEl = panel;
  return panel;
};
