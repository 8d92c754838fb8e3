// Quotes on the call screen: the quote line of a work order, "📝 Save call and make quote", the
// "Quotes & purchase orders" card with "🔗 Link quote" and its dialog, and what a saved call does
// for the quote it was made from. Candidates and texts are pure (node-tested).

// The quotes that may be linked to work order o: not cancelled, not on it already, newest first;
// without all only this customer's; the search in number, id, name, title, customer or lines.
function linkCandidates(quotes, o, all, search, customerOf) {
  const t = qlStr(search).trim().toLowerCase();
  const oName = qlStr(o.cust && o.cust.name).trim().toLowerCase();
  return (quotes || []).filter((q) => {
    if (!q || q.status === "cancel" || q.orderId === o.id || q.fromOrder === o.id) return false;
    if (!all) {
      if (o.systemId || q.systemId) {
        if (q.systemId !== o.systemId) return false;
      } else if (qlStr(q.cust && q.cust.name).trim().toLowerCase() !== oName || !oName) return false;
    }
    if (!t) return true;
    const parts = [qlNo(q), q.id, q.name, q.title, customerOf(q), ...(Array.isArray(q.lines) ? q.lines.map((l) => l && l.text) : [])];
    return parts.some((p) => qlStr(p).toLowerCase().includes(t));
  }).sort((a, b) => qlStr(b.created).localeCompare(qlStr(a.created))).slice(0, 80);
}

function linkEmptyText(all, customer, search) {
  if (all) return "Nothing found.";
  return "No quotes for " + customer + " that can be linked" + (qlStr(search).trim() ? " match \"" + search.trim() + "\"" : "") + " - tick All customers to see the rest.";
}

// The quote line of a call: the work order's quote, or why it needs one.
function callQuoteLine(o, quotes) {
  const closed = o.status === "done" || o.status === "cancel";
  if (qlStr(o.quoteId)) {
    const q = (quotes || []).find((x) => x.id === o.quoteId);
    return { id: o.quoteId, text: "\u{1F4DD} From quote " + o.quoteId + (q ? " \u00B7 " + money(q.total) + " \u00B7 " + qlLabel(q) : "") };
  }
  const q = qlnQuoteOf(o, quotes);
  if (q) {
    return { id: q.id, text: "\u{1F4DD} Quote " + qlNo(q) + " for this work order \u00B7 " + money(q.total) + " \u00B7 " + qlLabel(q) +
      (q.status === "accepted" ? " - its lines are used for the invoice." : " - waiting for the customer to accept it.") };
  }
  if (o.type === "Quote needed" && !closed)
    return { id: "", text: "\u{1F4DD} Quote needed - the key shop or technician makes the quote with \u{1F4DD} Make Quote on the work order (or use \u{1F4DD} Save call and make quote here)." };
  return null;
}

if (typeof module !== "undefined") module.exports = { linkCandidates, linkEmptyText, callQuoteLine };

if (typeof window !== "undefined") {
  // The call saved first; false when that failed.
  const saveCall = async () => (await WCALL.save("")) && WCALL.state() ? orderById(WCALL.state().d.id) : null;

  function openLinkDialog(o) {
    let all = false;
    let search = "";
    const customer = orderCustomer(o);
    const list = h("div", { class: "qlinklist", id: "qlinkList" });
    const msg = h("p", { class: "msg bad", id: "qlinkMsg", role: "alert", hidden: true });
    const find = h("input", { type: "search", id: "qlinkSearch", placeholder: "Search quote #, name", "aria-label": "Search quote #, name", autocomplete: "off" });
    const tick = h("input", { type: "checkbox", id: "qlinkAll" });
    const close = () => dlg.remove();
    const draw = () => {
      const rows = linkCandidates(QL.quotes, o, all, search, qlCustOf);
      if (!rows.length) return list.replaceChildren(h("p", { class: "muted", id: "qlinkNone" }, linkEmptyText(all, customer, search)));
      list.replaceChildren(...rows.map((q) => {
        const stuck = !!q.fromOrder;
        const other = q.orderId ? orderById(q.orderId) : null;
        const sub = [all ? qlCustOf(q) : "", fmtDT(q.created),
          stuck ? "made for work order #" + qlStr((orderById(q.fromOrder) || {}).no || q.fromOrder) + " - can't be moved"
            : q.orderId ? "linked to work order #" + qlStr(q.orderNo || (other && other.no) || q.orderId) + " - linking moves it here" : ""].filter(Boolean).join(" \u00B7 ");
        return h("button", { type: "button", class: "qlinkrow" + (stuck ? " muted" : ""), disabled: stuck, "data-quote": q.id, onclick: () => pick(q) },
          h("b", {}, qlNo(q)), " \u00B7 " + (qlStr(q.name).trim() || qlStr(q.title).trim()) + " \u00B7 " + money(q.total) + " ",
          h("span", { class: "pill " + qlPill(q) }, qlLabel(q)), h("div", { class: "muted small" }, sub));
      }));
    };
    const pick = async (q) => {
      msg.hidden = true;
      let res = null;
      try {
        res = await fetch("/api/quote/link", requestInit({ method: "POST", body: { id: q.id, orderId: o.id, by: myName() } }));
      } catch (e) {
        msg.textContent = "Not linked: " + (e && e.message ? e.message : "no connection");
        msg.hidden = false;
        return;
      }
      const j = await res.json().catch(() => null);
      if (!res.ok || !j || !j.quote) {
        msg.textContent = (j && j.error) || "Not linked.";
        msg.hidden = false;
        return;
      }
      qlPut(j.quote, j.rev);
      close();
      const note = h("span", {}, "Quote ", h("b", {}, qlNo(j.quote)), " linked to work order #", h("b", {}, qlStr(o.no)), ".");
      toast(note, "good", 9000);
      renderKeepFocus();
    };
    find.addEventListener("input", () => {
      search = find.value;
      draw();
    });
    tick.addEventListener("change", () => {
      all = tick.checked;
      draw();
    });
    const dlg = h("div", { class: "sheet", id: "qlinkDialog", role: "dialog", "aria-labelledby": "qlinkTitle", onclick: (e) => e.target === dlg && close() },
      h("div", { class: "sheetbody", style: { maxWidth: "640px" } },
        h("h2", { id: "qlinkTitle" }, "\u{1F517} Link a quote to work order #" + qlStr(o.no)),
        h("p", {}, customer + " \u00B7 click one to link it."),
        h("div", { class: "row" }, find, h("label", { class: "check" }, tick, " All customers")), msg, list,
        h("button", { type: "button", class: "btn", onclick: close }, "Close")));
    dlg.addEventListener("keydown", (e) => e.key === "Escape" && close());
    document.body.appendChild(dlg);
    draw();
    find.focus();
  }

  // The work order's quotes and the link button (saved work orders of the server, not cancelled).
  function quotesCard(d) {
    if (!hasServer || !d.id || d.status === "cancel" || !can("quotes")) return null;
    const mine = (QL.quotes || []).filter((q) => q.orderId === d.id || q.fromOrder === d.id || q.id === d.quoteId);
    return h("div", { class: "card", id: "callQuotes" }, h("h3", {}, "Quotes & purchase orders"),
      mine.length ? h("ul", {}, mine.map((q) => h("li", {}, h("a", { href: "#", "data-quote": q.id, onclick: (e) => (e.preventDefault(), qeOpen(q.id)) }, qlNo(q)),
        " \u00B7 " + (qlStr(q.name).trim() || qlStr(q.title).trim()) + " \u00B7 " + money(q.total) + " \u00B7 " + qlLabel(q)))) : h("p", { class: "muted" }, "No quotes yet."),
      h("button", { type: "button", class: "btn", id: "qlinkOpen", title: "Link a quote that was already made for this customer to this work order", onclick: async () => {
        const o = await saveCall();
        if (!o) return;
        if (!QL.loaded) await qlLoad(false);
        openLinkDialog(o);
      } }, "\u{1F517} Link quote"),
      typeof woPOHalf === "function" ? woPOHalf(d, saveCall) : null);
  }

  Object.assign(WCALL.hooks, {
    extraCards(d) {
      const line = QL.loaded ? callQuoteLine(d, QL.quotes) : null;
      return [line ? h("p", { class: "msg", id: "callQuoteLine" }, line.id ? h("a", { href: "#", onclick: (e) => (e.preventDefault(), qeOpen(line.id)) }, line.text) : line.text) : null,
        quotesCard(d)];
    },
    extraButtons(d, isNew) {
      if (!can("quotes", "edit") || !hasServer) return [];
      return [[isNew ? "\u{1F4DD} Save call and make quote" : "Save call and open quote", async () => {
        const o = await saveCall();
        if (o) quoteFromCall(o, false);
      }]];
    },
    afterSave: (o, fresh) => quoteAfterCallSave(o, fresh),
  });
}
