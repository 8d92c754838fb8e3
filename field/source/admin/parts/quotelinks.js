// The customer quote links card: on and off, Tailscale Funnel or the shop's own tunnel address,
// the office notice, and the result of the last action for 90 seconds.
RV.qlMsg = null; // { text, kind, link, until }

RV.cards.push((s) => {
  const q = s.quoteLinks || {};
  const msgArea = el("div", { id: "qlMsg" });
  const buttons = [];
  const button = (id, label, onclick, extra) => {
    const b = el("button", Object.assign({ type: "button", id, onclick }, extra || {}), label);
    buttons.push(b);
    return b;
  };
  const shown = RV.qlMsg && RV.qlMsg.until > Date.now() ? RV.qlMsg : null;
  if (shown) {
    msgArea.append(el("p", { class: shown.kind }, shown.text,
      shown.link ? [" ", el("a", { href: shown.link, target: "_blank", rel: "noopener" }, "Enable Funnel for my Tailscale network")] : null));
  }
  const urlField = el("input", { type: "text", id: "qlUrl", class: "wide", value: q.url || "",
    placeholder: "https://quotes.example.com" });

  const act = async (action, body) => {
    for (const b of buttons) b.disabled = true;
    msgArea.replaceChildren(el("p", { class: "muted" }, action === "on" ? "Turning on… this can take up to 30 seconds." : "Working…"));
    let next;
    try {
      const data = await post("/admin/api/quotelinks", Object.assign({ action }, body || {}));
      const st = data.status || {};
      if (data.msg) {
        const good = action === "test" || (st.base && !data.enableLink);
        next = { text: data.msg, kind: good ? "ok" : "warn", link: data.enableLink || "" };
      } else if (action === "on") {
        next = { text: "Customer quote links are on - the next quote email will have Accept / Decline buttons.", kind: "ok" };
      }
    } catch (e) {
      next = { text: e.message, kind: "err" };
    }
    RV.qlMsg = next ? Object.assign(next, { until: Date.now() + 90000 }) : null;
    await load();
  };

  let state;
  if (q.on && q.base) {
    state = el("p", { class: "ok", id: "qlState" }, "On. Customers answer at " + q.base,
      q.last ? [el("br"), "Last answer: " + q.last] : null);
  } else if (q.on) {
    state = el("p", { class: "warn", id: "qlState" },
      "On, but the public address isn't working yet" + (q.funnelMsg ? ": " + q.funnelMsg : "") +
      ". Quote emails go out without the buttons until it is. Click Turn on again or Check again.");
  } else {
    state = el("p", { id: "qlState" }, "Off. Quote emails ask the customer to reply or call, as before.");
  }
  const own = (q.url || "").trim() !== "";
  const notify = el("input", { type: "checkbox", id: "qlNotify", checked: q.notify !== false,
    onchange: (e) => act("notify", { notify: e.target.checked }) });

  const row = el("div", { class: "row" });
  if (!q.on) {
    row.append(button("qlOn", "Turn on", () => act("on", { url: urlField.value.trim() })));
  } else {
    row.append(
      button("qlTest", "Test", () => act("test"), { disabled: !q.base }), " ",
      button("qlCheck", "Check again", () => act("check")), " ",
      button("qlOn", "Turn on again", () => act("on", { url: urlField.value.trim() })), " ",
      button("qlOff", "Turn off", () => {
        if (!confirm("Turn off customer quote links? Quote emails go back to asking the customer to reply or call, and the links already sent stop working.")) return;
        act("off");
      }, { class: "danger" }));
  }

  return card("✅ Customer quote links (Accept / Decline)",
    el("p", { class: "muted" }, "Quote emails from the dispatch program and from the phones get Accept and Decline buttons, in the mail and on the PDF. The customer checks the quote on a secure page and confirms; the quote is then marked Accepted or Declined everywhere, with the customer's name in its history, and the office gets an email."),
    state,
    q.listenErr ? el("p", { class: "err" }, q.listenErr) : null,
    !q.tailscale && !own ? el("p", { class: "warn" }, "Tailscale isn't installed on this PC. Tailscale is what puts the quote page on the internet (or set a public address below).") : null,
    !(s.mail && s.mail.ready) ? el("p", { class: "warn" }, "Set up Email for invoices first: quote emails are sent through it.") : null,
    el("label", { class: "sw" }, notify, "Email the office when a customer accepts or declines"),
    q.on && !own ? el("p", { class: "warn" }, "While Tailscale Funnel is on, this PC's Tailscale name points at Tailscale's Funnel relay on the internet, so iPhones and iPads with iCloud Private Relay, or without Tailscale's DNS, show Offline in the field app and can't open the dispatch program. An address of a Cloudflare Tunnel is recommended instead.") : null,
    el("details", { open: true },
      el("summary", null, "Public address - Cloudflare Tunnel (recommended) or another tunnel"),
      el("p", { class: "muted" }, "An https address that forwards to http://127.0.0.1:" + (q.port || "") + ". Leave it blank to use Tailscale Funnel."),
      el("label", null, el("span", null, "Public address "), urlField),
      el("p", { class: "muted" }, "Turning on with an address here turns Tailscale Funnel off.")),
    row,
    msgArea,
    el("p", { class: "muted" }, "Only the quote page is reachable from the internet. Each link is for one quote and is answered once; links stop working when the quote expires, is cancelled or is answered. This PC has to be on, with the field program running, for customers to answer."));
});
