// Settings > Integration: the card "Tessary Payments" first. The office connects the shop's Stripe
// account through Tessary's payment service, watches its state, turns pay links on unpaid invoices
// on or off and looks for payments now. Texts from the service and the answers go in as text.

const ST_DEFAULT_BPS = 50;
const ST_DEFAULT_CAP = 1500;

// The state pill: its words and whether it is good, bad or plain news.
function stPill(s) {
  if (!s.account) return { text: "Not connected", tone: "" };
  if (!s.ready) return { text: "Stripe needs more", tone: "bad" };
  if (s.on) return { text: "On", tone: "good" };
  return { text: "Connected - off", tone: "" };
}

// Tessary's fee per payment: "0.5% (at most $15.00)".
function stFeeText(s) {
  const bps = Number(s.feeBps) > 0 ? Number(s.feeBps) : ST_DEFAULT_BPS;
  const missing = s.feeCap === undefined || s.feeCap === null;
  const cap = missing || (!Number(s.feeCap) && !Number(s.feeBps)) ? ST_DEFAULT_CAP : Number(s.feeCap) || 0;
  return bps / 100 + "%" + (cap ? " (at most " + money(cap) + ")" : "");
}

function stDueText(s) {
  const due = Array.isArray(s.due) ? s.due.length : 0;
  return "Stripe needs a few more details before you can take cards" + (s.status ? " (" + s.status + ")" : "") +
    (due ? " - " + due + (due === 1 ? " item" : " items") + " to finish" : "") + ".";
}

// "3 pay links made · 1 paid · saved 3/5/2026 2:05 PM by Ann"; fmt writes the local date and time.
function stLinksLine(s, fmt) {
  const made = Number(s.made) || 0;
  let line = made ? made + (made === 1 ? " pay link" : " pay links") + " made \u00b7 " + (Number(s.paid) || 0) + " paid"
    : "No pay links yet";
  if (s.at) line += " \u00b7 saved " + fmt(s.at) + (s.by ? " by " + s.by : "");
  return line;
}

function stPaidText(n) {
  return n > 0 ? "\u{1F4B5} " + n + (n === 1 ? " invoice" : " invoices") + " marked paid." : "No new payments.";
}

function stSavedText(on) {
  return "\u{1F4BE} Saved." + (on ? " Unpaid invoices get a Tessary Payments pay link from now on."
    : " Tessary Payments is off - invoices go out without a pay link.");
}

if (typeof module !== "undefined") module.exports = { stPill, stFeeText, stDueText, stLinksLine, stPaidText, stSavedText };

if (typeof document !== "undefined") {
  SETTINGS_PAGES.push({ key: "integration", label: "Integration", icon: "\u{1F517}", section: "qb", draw: (el) => shell.drawIntegration(el) });

  Object.assign(shell, {
    drawIntegration(el) {
      if (!can("qb", "edit")) el.appendChild(shell.viewOnly("Settings > Integration"));
      el.appendChild(shell.stPayCard());
    },

    // The card keeps its own state (ui.stpay) and draws itself again as answers come.
    stPayCard() {
      const st = (ui.stpay = ui.stpay || { s: null, loading: false, warn: "", error: "", msg: "", bad: false });
      const card = h("div", { class: "card", id: "stPayCard" });
      const draw = () => shell.drawStPay(card, st, load);
      const load = async (refresh) => {
        st.loading = true;
        draw();
        try {
          const res = await api("/api/stpay" + (refresh ? "?refresh=1" : ""));
          if (!res.ok) throw new Error(await errText(res));
          st.s = await res.json();
          st.warn = st.s.warn || "";
          st.error = "";
        } catch (e) {
          st.error = e.message || "It didn't work.";
        }
        st.loading = false;
        draw();
      };
      if (!st.s) load(true);
      else draw();
      return card;
    },

    drawStPay(card, st, load) {
      const s = st.s || {};
      const edit = can("qb", "edit");
      const pill = stPill(s);
      const tones = { good: { background: "#dff3e4", color: "#1b6b34" }, bad: { background: "#fde2e1", color: "#9b1c1c" } };
      const say = (text, bad) => {
        st.msg = text;
        st.bad = !!bad;
        shell.drawStPay(card, st, load);
      };
      // Runs a request; its JSON answer, or a failure said with the route's error or the fallback.
      const call = async (path, body, fallback) => {
        const res = await api(path, { method: "POST", body });
        const j = await res.clone().json().catch(() => null);
        if (!res.ok) throw new Error((j && j.error) || (await errText(res).catch(() => "")) || fallback);
        return j || {};
      };
      card.replaceChildren(h("h3", {}, "\u{1F4B3} Tessary Payments - take cards on invoices with Stripe",
        st.s ? h("span", { class: "pill", id: "stPill", style: tones[pill.tone] }, pill.text) : null));
      if (st.loading && !st.s) {
        card.append(h("p", { class: "muted" }, "Loading\u2026"));
        return;
      }
      if (!st.s) {
        card.append(h("p", { class: "msgline bad", role: "alert" }, st.error));
        return;
      }
      card.append(h("p", {}, "Customers pay invoices by card (Apple Pay, Google Pay too) on Stripe's secure checkout page: from the pay link in an emailed invoice, the ",
        h("b", {}, "PAY ONLINE BY CARD"),
        " button on its PDF, or \u{1F4B3} Pay in the customer app. Tessary marks the invoice \u{1F4B5} paid by itself within a few minutes. The money goes to your own Stripe account and on to your bank. Fees per payment: Stripe's card fees, plus Tessary's " +
        stFeeText(s) + "."));

      const connect = async (email) => {
        // The tab opens at once, inside the click, so the browser doesn't block it.
        const tab = window.open("", "_blank");
        try {
          const j = await call("/api/stpay/connect", { email }, "It didn't work.");
          if (tab) {
            tab.opener = null;
            tab.location.href = j.url;
          }
          say("Stripe's page opened in a new tab. When you're done there, come back and press \u21bb Check again.");
        } catch (e) {
          if (tab) tab.close();
          say(e.message || "It didn't work.", true);
        }
      };

      if (!s.account) {
        if (edit) {
          const email = h("input", { id: "stEmail", type: "email", placeholder: "the shop's email", autocomplete: "off" });
          card.append(h("label", {}, "Email for your Stripe account", email),
            h("div", { class: "row" }, h("button", { class: "btn primary", type: "button", id: "stConnect", onclick: () => connect(email.value.trim()) }, "Connect with Stripe\u2026")),
            h("p", { class: "muted" }, "Stripe asks for your business, your bank account for payouts and who owns the business. Already have a Stripe account? Sign in with it on Stripe's page."));
        } else {
          card.append(h("p", { class: "muted" }, "Someone who may change Accounting settings can connect the shop's Stripe account."));
        }
      } else if (!s.ready) {
        card.append(h("p", { class: "warn" }, stDueText(s)));
        if (edit) {
          card.append(h("div", { class: "row" },
            h("button", { class: "btn primary", type: "button", id: "stContinue", onclick: () => connect("") }, "Continue with Stripe\u2026"),
            h("button", { class: "btn", type: "button", id: "stRecheck", onclick: () => load(true) }, "\u21bb Check again")));
        }
      } else {
        const box = h("input", { type: "checkbox", id: "stOn", checked: !!s.on, disabled: !edit });
        const check = h("button", { class: "btn", type: "button", id: "stCheck" }, "\u21bb Check for payments now");
        check.addEventListener("click", async () => {
          check.disabled = true;
          check.textContent = "Checking\u2026";
          try {
            const j = await call("/api/stpay/check", {}, "It didn't work.");
            st.msg = stPaidText(Number(j.paid) || 0);
            st.bad = false;
          } catch (e) {
            st.msg = e.message || "It didn't work.";
            st.bad = true;
          }
          load(false);
        });
        const save = async () => {
          try {
            const j = await call("/api/stpay", { on: box.checked }, "Not saved.");
            st.s = j;
            say(stSavedText(!!j.on));
          } catch (e) {
            say(e.message || "Not saved.", true);
          }
        };
        card.append(h("label", { class: "check" }, box, " Put a Tessary Payments pay link on unpaid invoices"),
          h("div", { class: "row" },
            edit ? h("button", { class: "btn primary", type: "button", id: "stSave", onclick: save }, "\u{1F4BE} Save") : null,
            check,
            h("a", { href: "https://dashboard.stripe.com/", target: "_blank", rel: "noopener noreferrer" }, "Stripe Dashboard \u2197")),
          h("p", { class: "muted", id: "stLinks" }, stLinksLine(s, fmtDT)));
      }
      if (st.msg) card.append(h("p", { class: "msgline" + (st.bad ? " bad" : ""), id: "stMsg", role: st.bad ? "alert" : "status" }, st.msg));
      if (st.error) card.append(h("p", { class: "msgline bad", role: "alert" }, st.error));
      if (st.warn) card.append(h("p", { class: "warn", id: "stWarn" }, st.warn));
    },
  });
}
