// The printed ticket of a call or work order: the company, the customer, the job box, the caller,
// for a key order the key table with the ID reminder and the confidentiality line, notes,
// documents and two signature lines. Every outside text goes in as text (the kit's elIn, in the
// print window's document). Part of WCALL.
(function () {
  "use strict";

  const STYLE = "body{font:13px/1.35 system-ui,sans-serif;margin:18px;color:#000}h1{font-size:20px;margin:0}" +
    ".top{display:flex;justify-content:space-between;align-items:flex-start;gap:12px}.top img{max-height:60px;max-width:220px}" +
    ".box{border:1px solid #000;padding:6px 8px;margin:8px 0}.box div{margin:1px 0}.prio{font-size:28px;font-weight:bold;margin:6px 0}" +
    "table{border-collapse:collapse;width:100%;margin:6px 0}td,th{border:1px solid #000;padding:3px 5px;text-align:left}" +
    ".sign{display:flex;gap:30px;margin-top:30px}.sign div{flex:1;border-top:1px solid #000;padding-top:3px}" +
    ".conf{margin-top:14px;font-weight:bold;text-align:center}.notes{white-space:pre-wrap}";

  // Fills the ticket into a document. ctx: {sys, company (profile data), me, statusWords, logo (URL
  // or ""), now (Date)}.
  function fill(doc, d, ctx) {
    const e = (...a) => elIn(doc, ...a);
    const sys = ctx.sys;
    const co = isObj(ctx.company) ? ctx.company : {};
    const contact = sys ? WCR.contactOf(sys) : { name: textOf(d.cust && d.cust.contact), addr1: textOf(d.cust && d.cust.addr1),
      city: textOf(d.cust && d.cust.city), state: textOf(d.cust && d.cust.state), zip: textOf(d.cust && d.cust.zip), email: textOf(d.cust && d.cust.email),
      phones: Array.isArray(d.cust && d.cust.phones) ? d.cust.phones : [] };
    const custName = sys ? textOf(sys.customer) : textOf(d.cust && d.cust.name);
    const site = sys ? textOf(sys.site) : textOf(d.cust && d.cust.site);
    const phones = sys ? WCR.phonesOf(sys) : (contact.phones || []).map((p) => textOf(p && p.num)).filter(Boolean);
    const key = WCR.isKeyOrder(d.type);
    const techs = WCR.techsOf(d);
    const who = WCR.withKeyShop(d) ? "Key shop" : techs.length ? techs.join(", ") : d.quoteWait === true ? "Quotes - waiting to hear back on the quote" : "";
    const line = (label, v) => (textOf(v).trim() ? e("div", {}, e("b", {}, label + ": "), textOf(v)) : null);
    doc.title = d.no ? "Work order " + d.no : "Call";
    doc.head.append(e("style", {}, STYLE));
    const body = doc.body;
    body.replaceChildren();
    // append writes a null as the text "null": the parts a ticket hasn't got are left out first.
    body.append(...[
      e("div", { class: "top" },
        e("div", {}, ctx.logo ? e("img", { src: ctx.logo, alt: "" }) : null, e("div", {}, e("b", {}, textOf(co.name))),
          e("div", {}, [co.addr1, co.city, co.state, co.zip].map(str).filter(Boolean).join(", ")), e("div", {}, textOf(co.phone))),
        e("div", {}, e("h1", {}, d.no ? "Work order " + d.no : "Call (not saved yet)"), e("div", {}, new Date(d.created || ctx.now).toLocaleDateString()))),
      e("div", { class: "box cust" }, e("div", {}, e("b", {}, custName)), line("Site", site), line("Attention", contact.name),
        e("div", {}, [contact.addr1, contact.city, [contact.state, contact.zip].map(str).filter(Boolean).join(" ")].map(str).filter(Boolean).join(", ")),
        line("Phone", phones.join(" \u00b7 ")), line("E-mail", contact.email)),
      e("div", { class: "box job" }, line("Work order", d.no), line("Call type", WCR.typeShown(d.type)),
        d.priority && d.priority !== "normal" ? line("Priority", d.priority) : null, line("Status", ctx.statusWords[d.status] || d.status),
        line("Needed by", [d.due, d.window].map(str).filter(Boolean).join(" ")), line("Technician", who),
        key ? line("Delivery", WCR.deliveryShown(d.delivery)) : null, line("PO / job #", d.po),
        line("Sales", Array.isArray(d.sales) ? d.sales.join(", ") : ""), line("Reg. #", sys && sys.regNo), line("Keyway", sys && sys.keyway)),
      d.priority && d.priority !== "normal" ? e("div", { class: "prio" }, textOf(d.priority).toUpperCase()) : null,
      e("div", { class: "box caller" }, line("Caller", [d.caller && d.caller.name, d.caller && d.caller.title].map(str).filter(Boolean).join(", ")),
        line("Call-back", d.caller && d.caller.phone), line("Received", [d.created ? new Date(d.created).toLocaleString() : "", d.takenBy ? "by " + d.takenBy : ""].filter(Boolean).join(" ")),
        line("Printed", ctx.now.toLocaleString() + (ctx.me ? " by " + ctx.me : ""))),
    ].filter(Boolean));
    if (key) {
      const names = sys ? (WCR.cardOf(sys, ctx.systems).authorized || "") : textOf(d.cust && d.cust.authorized);
      const keyNames = sys && isObj(sys.keyNames) ? sys.keyNames : {};
      body.append(...[
        e("table", { class: "keys" }, e("thead", {}, e("tr", {}, ["Key symbol", "Qty", "Key name", "Notes", "Key #'s stamped"].map((t) => e("th", {}, t)))),
          e("tbody", {}, WCR.keptKeyRows(d.keys).map((k) => e("tr", {}, e("td", {}, WCR.normSymbol(k.symbol)), e("td", {}, textOf(k.qty)),
            e("td", {}, textOf(keyNames[WCR.normSymbol(k.symbol)])), e("td", {}, textOf(k.note)), e("td", {}, ""))))),
        e("p", {}, e("b", {}, "Check ID / authorization when the keys are picked up or delivered.")),
        WCR.splitNames(names).length ? e("div", {}, e("b", {}, "Authorized: "), WCR.splitNames(names).join(", ")) : null,
      ].filter(Boolean));
    }
    if (textOf(d.notes).trim()) body.append(e("div", { class: "box notes" }, e("b", {}, "Notes"), e("div", {}, textOf(d.notes))));
    const docs = Array.isArray(d.docs) ? d.docs : [];
    if (docs.length) body.append(e("div", { class: "box docs" }, e("b", {}, "Attached: "), docs.map((x) => textOf(x && (x.name || x.id))).join(", ")));
    body.append(e("div", { class: "sign" }, e("div", {}, "Keys cut / work done by \u00b7 date"), e("div", {}, "Received by (print and sign) \u00b7 date")));
    if (key) body.append(e("div", { class: "conf" }, "CONFIDENTIAL - customer key records. Store securely."));
  }

  // Opens the ticket in its own window and prints it once its pictures loaded (at most 3 s).
  async function printTicket(d) {
    const A = WCALL.hooks;
    const w = window.open("", "_blank");
    if (!w) return A.toast("The ticket window was blocked - allow pop-ups for this page.", "bad");
    const company = await A.company().catch(() => null);
    fill(w.document, d, { sys: d.systemId ? A.sysById(d.systemId) : null, systems: A.systems(), company, me: A.me(),
      statusWords: A.statusWords(), logo: A.logo(), now: new Date() });
    const imgs = [...w.document.images].filter((i) => !i.complete);
    await Promise.race([Promise.all(imgs.map((i) => new Promise((r) => { i.onload = r; i.onerror = r; }))), new Promise((r) => setTimeout(r, 3000))]);
    w.focus();
    w.print();
  }

  WCALL.fillTicket = fill;
  WCALL.printTicket = printTicket;
})();
