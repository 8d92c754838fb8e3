// The dialog that links a customer (or a Bill To company) to a customer of the accounting software,
// or asks for a new one to be made there.

const QB_CUT = (v, n) => [...String(v || "").trim()].slice(0, n).join("");

// The new customer's fields from the key system of the key, else the work order.
function qbNewCustDefaults(key, order) {
  const s = qbKeySys(key) || {};
  const third = isThird(s);
  const bt = third ? s.billTo : {};
  const c = (s.sigCard && s.sigCard.contact) || s.contact || {};
  const phones = [c.phone, c.phone2, c.cell].filter(Boolean);
  const orderName = order ? orderCustomer(order) : "";
  const own = s.customer ? s.customer + (s.site ? " - " + s.site : "") : orderName;
  const from = third ? bt : c;
  return {
    name: QB_CUT(third ? bt.name : own, 41),
    companyName: QB_CUT(third ? bt.name : s.customer || orderName, 41),
    contact: third ? bt.attn || "" : c.name || "",
    phone: third ? bt.phone || phones[0] || "" : phones[0] || "",
    altPhone: third ? "" : phones[1] || "",
    email: (third ? bt.email : c.email) || "",
    addr1: from.addr1 || "", addr2: from.addr2 || "", city: from.city || "", state: from.state || "", zip: from.zip || "",
    exempt: s.taxExempt === true,
  };
}

if (typeof document !== "undefined") {
  const drawStrip = shell.drawStrip;
  Object.assign(shell, {
    // The open customer's strip with its ledger link chip on the customer tabs.
    drawStrip() {
      drawStrip();
      const strip = document.getElementById("custStrip");
      const sys = sysById(data.currentId);
      if (!strip || strip.hidden || !sys || !QB.loaded || !["customers", "keyinfo"].includes(ui.tab)) return;
      const key = qbSysKey(sys);
      const btID = sysBtId(sys);
      const viaBT = !!btID && (key.startsWith("billto:") || key !== "sys:" + sys.id);
      const linkKey = viaBT ? "billto:" + btID : key;
      const link = qbLinkOf(key);
      let text = "\u{1F9FE}";
      let title = viaBT ? "Link the Bill To company to " + acctAa() + " customer" : "Link the customer to " + acctAa() + " customer";
      if (qbRefSet(link)) {
        text = "\u{1F9FE} QB: " + qbRefTxt(link) + (viaBT ? " (Bill To)" : "");
        title = acctA() + " customer this customer's invoices post to" + (viaBT ? " (through its Bill To company " + sys.billTo.name.trim() + ")" : "") + " - click to change";
      } else if (qbCust(key).pending) text = "\u{1F9FE} QB: being created\u2026";
      const chip = h("button", { class: "pill", id: "qbChip", title, onclick: () => shell.qbLinkPicker(linkKey, null) }, text);
      strip.insertBefore(chip, strip.lastChild);
    },

    qbLinkPicker(key, order) {
      document.getElementById("qbPicker")?.remove();
      const sys = qbKeySys(key);
      const group = key.startsWith("billto:") ? btGroup(key.slice(7)) : null;
      const sites = group ? group.sites : [];
      const label = group && sys ? "\u{1F3E2} " + sys.billTo.name + " (Bill To for " + sites.length + " job site" + (sites.length === 1 ? "" : "s") + ")"
        : sys ? sysLabel(sys) : order ? orderCustomer(order) : "this customer";
      const words = qbWords(sys && isThird(sys) ? sys.billTo.name : sys ? sys.customer : order ? orderCustomer(order) : "");
      const customers = (QB.d.customers && Array.isArray(QB.d.customers.customers) ? QB.d.customers.customers : Array.isArray(QB.d.customers) ? QB.d.customers : []);
      const box = h("div", { class: "docview", role: "dialog", id: "qbPicker" });
      const card = h("div", { class: "card" });
      box.appendChild(card);
      // An open review shows the new link at once.
      const close = () => {
        box.remove();
        const review = document.getElementById("qbReview");
        if (review) shell.qbReview(review.dataset.id);
      };
      const list = h("div", { class: "qbpick" });
      let timer = 0;
      const drawList = (q) => {
        list.replaceChildren();
        if (!customers.length) {
          list.appendChild(h("p", { class: "msg warn" }, "The " + acctA() + " customer list hasn't come in from the server yet. ",
            h("a", { href: "#", onclick: (e) => (e.preventDefault(), qbRequest("refresh-lists")) }, "Ask for it now")));
          return;
        }
        const found = qbPickList(customers, q, words);
        if (!found.length) list.appendChild(h("p", { class: "hint" }, q.trim() ? "No " + acctA() + " customer matches \"" + q.trim() + "\"." : "Type to search the " + customers.length + " " + acctA() + " customers."));
        for (const c of found) {
          list.appendChild(h("div", { class: "row" },
            h("b", {}, c.fullName || ""), c.companyName && c.companyName !== c.fullName ? " (" + c.companyName + ")" : "", " ",
            h("span", { class: "hint" }, [c.contact, c.phone, [(c.billTo || {}).addr1, (c.billTo || {}).city].filter(Boolean).join(" ")].filter(Boolean).join(" \u00b7 ")), " ",
            c.balance ? money(dollarsAsCents(c.balance)) : "", " ",
            h("button", { class: "btn", onclick: async () => {
              if (!(await qbSetLink(key, { listID: c.listID || "", fullName: c.fullName }))) return;
              toast("Linked to " + c.fullName + " in " + acctN() + ".");
              close();
            } }, "Link")));
        }
      };
      const link = qbLinkOf(key);
      const cust = qbCust(key);
      card.appendChild(h("div", { class: "row" }, h("h3", {}, label), " ", h("button", { class: "btn", onclick: close, "aria-label": "Close" }, "\u2715")));
      card.appendChild(h("p", {}, "Pick the " + acctA() + " customer (or job) " + (group ? "the invoices of every job site billed to this company should post to" + (sites.length ? " (" + sites.slice(0, 6).map(sysLabel).join(", ") + ")" : "")
        : "this customer's invoices should post to") + ". ",
        qbRefSet(link) ? ["Now linked to " + qbRefTxt(link) + ". ", h("button", { class: "btn", onclick: async () => {
          if (!confirm("Unlink " + label + " from " + acctN() + "? Invoices already posted stay where they are.")) return;
          if (await qbSetLink(key, null)) close();
        } }, "Unlink")] : ""));
      if (cust.result && cust.result.status === "name-in-use") {
        card.appendChild(h("p", { class: "msg warn" }, cust.result.error || "", cust.result.fullName
          ? [" ", h("button", { class: "btn", onclick: async () => (await qbSetLink(key, { listID: cust.result.listID || "", fullName: cust.result.fullName })) && close() }, "Link to \"" + cust.result.fullName + "\"")] : ""));
      } else if (cust.result && cust.result.status === "failed") {
        card.appendChild(h("p", { class: "msg bad" }, "Creating the customer in " + acctN() + " failed: " + (cust.result.error || "")));
      }
      if (cust.pending) card.appendChild(h("p", { class: "msg" }, "\"" + cust.pending.name + "\" will be created in " + acctN() + " at the next check-in, then linked automatically."));
      card.appendChild(h("input", { type: "search", id: "qbPickQ", placeholder: "Search " + acctA() + " customers: name, company, contact, phone, address",
        oninput: (e) => {
          clearTimeout(timer);
          timer = setTimeout(() => drawList(e.target.value), 200);
        } }));
      card.appendChild(list);
      drawList("");
      if (!cust.pending) card.appendChild(h("button", { class: "btn", onclick: (e) => (e.target.remove(), card.appendChild(shell.qbNewCustForm(key, order, customers, close))) },
        "+ Not in " + acctN() + " - create a new customer"));
      document.body.appendChild(box);
    },

    qbNewCustForm(key, order, customers, close) {
      const d = qbNewCustDefaults(key, order);
      const f = {};
      const field = (name, label, value) => h("label", { class: "row" }, label + " ", (f[name] = h("input", { name: "qbNew-" + name, value })));
      const exempt = h("input", { type: "checkbox", checked: d.exempt });
      const form = h("div", { class: "card", id: "qbNewCust" },
        field("name", "Customer name in " + acctN() + " (41 characters max, must be unique)", d.name),
        field("companyName", "Company", d.companyName), field("contact", "Contact", d.contact), field("phone", "Phone", d.phone),
        field("altPhone", "Alt. phone", d.altPhone), field("email", "Email", d.email), field("addr1", "Street address", d.addr1),
        field("addr2", "Address line 2", d.addr2), field("city", "City", d.city), field("state", "State", d.state), field("zip", "ZIP", d.zip),
        h("label", { class: "check" }, exempt, " Tax exempt (" + acctA() + " tax code Non)"));
      const send = async () => {
        const name = f.name.value.trim();
        const problem = qbNewNameProblem(name, ACCT_P);
        if (problem) return toast(problem, "bad");
        const same = customers.find((c) => String(c.fullName || "").toLowerCase() === name.toLowerCase());
        if (same) {
          if (confirm("\"" + name + "\" is already " + acctAa() + " customer. Link to it instead?")) {
            if (await qbSetLink(key, { listID: same.listID || "", fullName: same.fullName })) close();
          }
          return;
        }
        const v = (k) => f[k].value.trim();
        const hasAddr = v("addr1") || v("city") || v("zip");
        const customer = { name, companyName: v("companyName"), contact: v("contact"), phone: v("phone"), altPhone: v("altPhone"), email: v("email"),
          taxCode: exempt.checked ? "Non" : "Tax",
          billTo: hasAddr ? { addr1: v("addr1"), addr2: v("addr2"), city: v("city"), state: v("state"), postalCode: v("zip") } : null };
        const r = await qbPostJSON("/api/qb/customer", { key, customer, by: myName() });
        if (!r.ok) return toast("Couldn't send it: " + r.text, "bad");
        toast(name + " will be created in " + acctN() + " at the next check-in and linked automatically.");
        close();
        loadQB(true);
      };
      form.appendChild(h("div", { class: "row" }, h("button", { class: "btn", onclick: close }, "Cancel"), " ",
        h("button", { class: "btn primary", id: "qbCreate", onclick: send }, "Create in " + acctN())));
      return form;
    },
  });
}

if (typeof module !== "undefined") module.exports = { qbNewCustDefaults };
