// Settings > Integration, after the card payments card: the sync program's connection, the start
// date, the items of invoice lines, the sales tax items and the payment methods. Every change saves
// through saveQBSettings.

// The price list as the items card last read it, and whether its fold-out is open (for this page only).
const qbSet = { prices: null, loadingPrices: false, pricingOpen: false };
const QB_ITEM_SKIP = ["SalesTax", "SalesTaxGroup", "Payment", "Subtotal", "Group"];

// Whether a stored reference names a list entry: by list id when both have one, else by name.
function qbSameRef(ref, id, name) {
  if (!ref) return false;
  return ref.listID && id ? ref.listID === id : ref.fullName === name;
}

// The item choices: blank first, then the items by name; a chosen item gone from the list is kept.
function qbItemOpts(selected, blank) {
  const items = ((QB.d && QB.d.items.items) || []).filter((i) => i && !QB_ITEM_SKIP.includes(i.type))
    .sort((a, b) => String(a.fullName).localeCompare(String(b.fullName)));
  const opts = [h("option", { value: "" }, blank)];
  for (const i of items) opts.push(h("option", { value: i.listID || i.fullName, selected: qbSameRef(selected, i.listID, i.fullName) }, i.fullName + " \u00b7 " + (i.type || "\u2014")));
  if (qbRefSet(selected) && !items.some((i) => qbSameRef(selected, i.listID, i.fullName))) {
    opts.push(h("option", { value: selected.listID || selected.fullName, selected: true }, qbRefTxt(selected) + " (not in " + acctN() + " list)"));
  }
  return opts;
}

function qbTaxOpts(selected) {
  const items = ((QB.d && QB.d.items.items) || []).filter((i) => i && (i.type === "SalesTax" || i.type === "SalesTaxGroup"));
  const opts = [h("option", { value: "" }, "\u2014 pick the " + acctA() + " sales tax item \u2014")];
  for (const i of items) {
    opts.push(h("option", { value: i.listID || i.fullName, selected: qbSameRef(selected, i.listID, i.fullName) },
      i.fullName + " \u00b7 " + qbRateText(i.taxRate) + (i.type === "SalesTaxGroup" ? " (group)" : "")));
  }
  return opts;
}

// The item of a choice's value, as a reference.
function qbItemRef(id) {
  const i = ((QB.d && QB.d.items.items) || []).find((x) => x && (x.listID || x.fullName) === id);
  return i ? { listID: i.listID || "", fullName: i.fullName } : null;
}

// "8.25" and the tax key of every taxable invoice, in number order.
function qbTaxRates() {
  const keys = new Set(["8.25"]);
  for (const o of data.orders) if (o && o.invoice && o.invoice.taxable) keys.add(qbTaxKey(o.invoice.taxRate));
  return [...keys].sort((a, b) => Number(a) - Number(b));
}

if (typeof document !== "undefined") {
  const drawPay = shell.drawIntegration;
  Object.assign(shell, {
    drawIntegration(el) {
      drawPay(el);
      if (!hasServer) return el.appendChild(h("p", { class: "msg warn" }, "Run TessaryZuriredu to change settings."));
      if (!QB.loaded) {
        el.appendChild(h("p", { class: QB.err ? "msg bad" : "msg" }, QB.err || "Loading\u2026"));
        if (!QB.loading && !QB.err) loadQB(false);
        return;
      }
      el.insertBefore(h("div", { class: "card" }, h("h2", {}, "Integration - " + (ACCT_NAMES[ACCT_P] || "accounting software")),
        h("p", { class: "hint" }, "How invoices, field payments and bills post to " + acctN() + " through Tessary Accounting Sync: the date posting starts, which item each kind of line posts to, and the sales tax. " +
          "Tessary works with QuickBooks Desktop, QuickBooks Online, Xero, Sage Accounting and Sage 50 - your accounting program is picked on Tessary Accounting Sync's own page. Shared by every dispatch computer. Changes save automatically.")), el.firstChild);
      const edit = can("qb", "edit");
      for (const card of [shell.qbConnCard(), shell.qbStartCard(edit), shell.qbItemsCard(edit), shell.qbTaxCard(edit), shell.qbPayCard(edit), shell.qbBillsCard()]) el.appendChild(card);
    },

    // Bills: how many categories post and whether new bills go by themselves; the dialog sets it up.
    qbBillsCard() {
      const card = h("div", { class: "card", id: "qbBillsCard" }, h("h3", {}, "Bills"));
      if (!QBB.loaded) {
        card.appendChild(h("p", { class: "muted" }, "Loading\u2026"));
        apPFLoad().then((ok) => ok && document.getElementById("qbBillsCard") && render());
        return card;
      }
      const s = QBB.s || {};
      const cats = Object.keys(s.accounts || {}).length;
      const pays = Object.keys(s.payFrom || {}).length;
      card.appendChild(h("p", { id: "qbBillsState" }, cats + " categor" + (cats === 1 ? "y" : "ies") + " with an account" + (s.other ? ", and one for bills without" : "") +
        " \u00b7 " + pays + " payment method" + (pays === 1 ? "" : "s") + " with a Paid from account \u00b7 " +
        (s.autoPost ? "new bills go to " + acctN() + " by themselves" : "new bills wait for \u{1F4D7} Post") + (s.start ? " \u00b7 bills dated on or after " + fmtD(s.start) : "")));
      card.appendChild(h("button", { class: "btn", id: "qbBillsSetUp", onclick: () => apQBSettingsDialog() }, "\u{1F4D7} Set up bills\u2026"));
      return card;
    },

    qbConnCard() {
      const c = qbConn(QB.d.status, Date.now(), ACCT_P, fmtDT);
      const when = acctIsQBD() ? "Both happen at the server's next check-in." : "Both happen within a minute.";
      const custs = QB.d.customers && Array.isArray(QB.d.customers.customers) ? QB.d.customers.customers.length : 0;
      const rows = qbSyncRows(QB.d.status, fmtDT, { customers: custs, items: QB.d.items.items.length }, ACCT_P);
      return h("div", { class: "card", id: "qbConnCard" }, h("h3", {}, "Connection"),
        h("div", { class: "msg " + c.cls, style: { whiteSpace: "pre-line" } }, c.text),
        rows.length ? h("table", { class: "list", id: "qbSyncTable" }, rows.map(([k, v]) => h("tr", {}, h("th", {}, k), h("td", {}, v)))) : "",
        h("div", { class: "row" }, h("button", { class: "btn", onclick: () => qbRequest("sync-now") }, "\u21bb Sync now"), " ",
          h("button", { class: "btn", onclick: () => qbRequest("refresh-lists") }, "Refresh " + acctA() + " lists"), " ", h("span", { class: "hint" }, when)),
        c.setup ? shell.qbSetupSteps() : "");
    },

    qbSetupSteps() {
      return h("div", { id: "qbSetup" }, h("p", {}, h("b", {}, "Setting up the sync (once):")), h("ol", {},
        h("li", {}, "Run Tessary Accounting Sync on a computer that is always on (Tessary Setup can install it): the computer with the accounting software for QuickBooks Desktop and Sage 50, " +
          "any computer that is always on for the online programs. Its page opens in the browser on port 47390 of that computer (http://<that computer>:47390)."),
        h("li", {}, "Pick your accounting program on that page."),
        h("li", {}, "Connect it there: for an online program sign in and click Allow; for a desktop program allow Tessary in it."),
        h("li", {}, "Click \"Start with Windows\" on that page and leave that Windows user logged in (locked is fine). The Connection box here turns green at its first check-in.")));
    },

    qbStartCard(edit) {
      const cut = QB.d.settings.cutover || "";
      const input = h("input", { type: "date", name: "qbCutover", value: cut, disabled: !edit,
        onchange: (e) => {
          const v = e.target.value;
          saveQBSettings((s) => (v ? (s.cutover = v) : delete s.cutover), v ? "Start date set to " + fmtD(v) + "." : "Start date cleared.");
        } });
      return h("div", { class: "card" }, h("h3", {}, "Start date"),
        h("p", { class: "hint" }, "Invoices dated before this day were already in " + acctN() + " (entered by hand or by the program you used before) - they're never listed to post. " +
          "On the start date, also stop anything else that posts these invoices to " + acctN() + " (an old program's connection, an import), so the two never post the same invoices."),
        h("label", {}, "Post invoices dated on or after ", input),
        cut ? "" : h("p", { class: "msg warn" }, "No start date - every invoice ever made in Zuriredu would be listed to post. Set one before you start."));
    },

    qbItemsCard(edit) {
      const card = h("div", { class: "card" }, h("h3", {}, "Items"),
        h("p", { class: "hint" }, "Every invoice line posts to " + acctAa() + " item, which decides the income account. Pick one for each section; any item in Pricing can post to its own " + acctA() + " item instead. A line that matches neither can't post."));
      if (!QB.d.items.items.length) {
        card.appendChild(h("p", { class: "msg warn" }, "The " + acctA() + " item list hasn't come in from the server yet - it arrives at the first sync."));
        return card;
      }
      for (const [cat, label] of Object.entries(QB_SECS)) {
        const sel = h("select", { name: "qbCat-" + cat, disabled: !edit,
          onchange: (e) => saveQBSettings((s) => {
            const ref = qbItemRef(e.target.value);
            if (ref) s.cat[cat] = ref;
            else delete s.cat[cat];
          }, label + " saved.") }, qbItemOpts((QB.d.settings.cat || {})[cat], "\u2014 pick " + acctAa() + " item \u2014"));
        card.appendChild(h("label", { class: "row" }, label + " ", sel));
      }
      card.appendChild(shell.qbPricingItems(edit));
      return card;
    },

    // The price list's entries, each of which may post to its own item instead of its section's.
    qbPricingItems(edit) {
      if (!qbSet.prices) {
        if (!qbSet.loadingPrices) shell.qbLoadPrices();
        return h("p", { class: "hint" }, "Loading the price list\u2026");
      }
      const st = QB.d.settings;
      const entries = qbPricingEntries(qbSet.prices, st.items);
      const fold = h("details", { id: "qbPricing", open: qbSet.pricingOpen, ontoggle: (e) => (qbSet.pricingOpen = e.target.open) },
        h("summary", {}, "Items in Pricing", h("span", { class: "hint" }, " (" + entries.length + " - optional, overrides the section)")));
      for (const e of entries) {
        const sec = (st.cat || {})[e.cat];
        const sel = h("select", { dataset: { item: e.key }, disabled: !edit, "aria-label": e.text,
          onchange: (ev) => saveQBSettings((s) => {
            const ref = qbItemRef(ev.target.value);
            if (ref) s.items[e.key] = ref;
            else delete s.items[e.key];
          }, e.text + " saved.") }, qbItemOpts((st.items || {})[e.key], qbRefSet(sec) ? "Section default: " + qbRefTxt(sec) : "\u2014 section default (not set) \u2014"));
        fold.appendChild(h("div", { class: "row" }, (QB_SECS[e.cat] || e.cat) + " \u00b7 " + e.text + (e.typed ? " (typed on an invoice)" : "") + " ", sel));
      }
      return fold;
    },

    async qbLoadPrices() {
      qbSet.loadingPrices = true;
      try {
        const res = await api("/api/parts");
        if (res.ok) qbSet.prices = ((await res.json()) || {}).data || {};
      } finally {
        qbSet.loadingPrices = false;
      }
      if (qbSet.prices && ui.tab === "settings" && !typing()) renderKeepFocus();
    },

    qbTaxCard(edit) {
      const card = h("div", { class: "card" }, h("h3", {}, "Sales tax"),
        h("p", { class: "hint" }, "Zuriredu works out the sales tax on its invoices; " + acctN() + " works it out again from its own sales tax item. Pick the item (or group) with the same rate so the two totals match - if they ever differ, the invoice is flagged \"total differs\". Tax exempt customers post as non-taxable."));
      if (!QB.d.items.items.some((i) => i && (i.type === "SalesTax" || i.type === "SalesTaxGroup"))) {
        card.appendChild(h("p", { class: "msg warn" }, "The " + acctA() + " sales tax items haven't come in from the server yet."));
        return card;
      }
      for (const key of qbTaxRates()) {
        const cur = (QB.d.settings.tax || {})[key];
        const item = (QB.d.items.items || []).find((i) => qbSameRef(cur, i.listID, i.fullName));
        const pill = item ? (qbRateDiffers(item.taxRate, key) ? h("span", { class: "pill warn" }, acctAC() + " rate is " + item.taxRate + "%") : h("span", { class: "pill ok" }, "rates match")) : "";
        const sel = h("select", { name: "qbTax-" + key, disabled: !edit, "aria-label": "Sales tax " + key + "%",
          onchange: (e) => saveQBSettings((s) => {
            const ref = qbItemRef(e.target.value);
            if (ref) s.tax[key] = ref;
            else delete s.tax[key];
          }, "Sales tax " + key + "% saved.") }, qbTaxOpts(cur));
        card.appendChild(h("div", { class: "row" }, key + "% ", sel, " ", pill));
      }
      return card;
    },

    qbPayCard(edit) {
      const methods = (QB.d.items.paymentMethods || []).slice().sort((a, b) => String(a.name).localeCompare(String(b.name)));
      const card = h("div", { class: "card" }, h("h3", {}, "Payment methods"),
        h("p", { class: "hint" }, "Invoices marked \u{1F4B5} Invoice paid (on a phone or here) post to " + acctN() + " as paid: a payment with the check # or card confirmation #, into " + acctDep() + ", applied to the invoice" +
          (acctIsQBD() ? " - then make the bank deposit in " + acctN() + " as usual" : " (the account is picked on Tessary Accounting Sync's page)") +
          ". Pick the " + acctA() + " payment method for each; left blank, its own Check / Cash / Credit Card are used." +
          (ACCT_P === "xero" || ACCT_P === "sage50" ? " " + acctN() + " has no payment methods: the way it was paid and the check # go in the payment's reference." : "")));
      if (!methods.length) {
        card.appendChild(h("p", { class: "msg warn" }, "The " + acctA() + " payment methods haven't come in from the server yet - click Refresh " + acctA() + " lists above."));
        return card;
      }
      for (const [method, { mark, label: name }] of Object.entries(PAY_NAMES)) {
        const label = mark + " " + name;
        const set = (QB.d.settings.pay || {})[method];
        const auto = qbRefSet(set) ? null : qbPayRef(QB.d, method);
        const opts = [h("option", { value: "" }, auto ? "\u2014 automatic: " + auto.fullName + " \u2014" : "\u2014 pick the " + acctA() + " payment method \u2014")];
        for (const m of methods) opts.push(h("option", { value: m.listID || m.name, selected: qbSameRef(set, m.listID, m.name) }, m.name + (m.type ? " \u00b7 " + m.type : "")));
        const sel = h("select", { name: "qbPay-" + method, disabled: !edit, "aria-label": name,
          onchange: (e) => saveQBSettings((s) => {
            const m = methods.find((x) => (x.listID || x.name) === e.target.value);
            s.pay = s.pay || {};
            if (m) s.pay[method] = { listID: m.listID || "", fullName: m.name };
            else delete s.pay[method];
          }, "Payment method saved.") }, opts);
        const needed = !qbRefSet(set) && !auto;
        card.appendChild(h("div", { class: "row" }, label + " ", sel, " ",
          needed ? h("span", { class: "pill bad" }, method === "register" ? "needed once the key shop marks an invoice paid at the register" : "needed") : ""));
      }
      return card;
    },
  });
}
