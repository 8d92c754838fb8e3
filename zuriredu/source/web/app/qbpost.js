// The Invoices tab's "Post to <accounting program>" list and the review of one invoice: which
// invoices can go, what stops the others, and posting or taking back invoices and field payments.

const QB_BADGE = ["ready", "needs", "failed", "paypost", "payfailed"];
const qbView = { filter: "todo", timer: 0 };

// The Invoices tab's folder tabs, in order: the statistics and cost views put themselves in front
// of the posting view when their screens come ({key, label(), count?(), draw(main)}).
const INV_VIEWS = [{ key: "qb", label: () => "\u{1F9FE} Post to " + acctN(), count: () => shell.qbBadge(), draw: (main) => shell.drawQBPost(main), server: true }];

if (typeof document !== "undefined") {
  SCREENS.invoices = { draw: (main) => shell.drawInvoices(main), count: () => (hasServer ? shell.qbBadge() : 0) };

  Object.assign(shell, {
    // The chosen folder tab is kept on this computer; the statistics are the first view.
    drawInvoices(main) {
      const views = INV_VIEWS.filter((v) => hasServer || !v.server);
      const want = lsGet("wdInvView", "stats");
      const view = views.find((v) => v.key === want) || views.find((v) => v.key === "stats") || views[0];
      if (!view) return shell.drawPlaceholder(main);
      if (hasServer) {
        main.appendChild(h("div", { class: "subtabs", id: "invViews" }, views.map((v) => {
          const n = v.count ? Number(v.count()) || 0 : 0;
          return h("button", { class: "btn" + (v === view ? " on" : ""), dataset: { view: v.key }, onclick: () => (lsSet("wdInvView", v.key), render()) },
            v.label(), n > 0 ? h("span", { class: "badge" }, String(n)) : "");
        })));
      }
      view.draw(main);
    },

    qbBadge() {
      if (!QB.loaded) return 0;
      return data.orders.filter((o) => o && o.invoice && QB_BADGE.includes(qbStateOf(o).key)).length;
    },

    // The one handler of "Review & post", "Details", invoice numbers and "Link…" buttons.
    qbOpen(kind, id) {
      if (!QB.loaded) return loadQB(false);
      if (kind === "review") shell.qbReview(id);
      if (kind === "link") shell.qbLinkPicker(qbKey(orderById(id)), orderById(id));
    },

    drawQBPost(main) {
      const card = h("div", { class: "card" });
      main.appendChild(card);
      card.appendChild(h("h2", {}, "Post invoices to " + acctN()));
      if (!QB.loaded) {
        card.appendChild(h("p", { class: QB.err ? "msg bad" : "msg" }, QB.err || "Loading " + acctN() + "\u2026"));
        if (!QB.loading && !QB.err) loadQB(true);
        return;
      }
      card.appendChild(h("p", { class: "hint" }, "Review each invoice and click Post to " + acctN() + ". It posts at the server's next check-in (every couple of minutes) to the linked " + acctA() +
        " customer, and its paid / balance comes back from " + acctN() + ". Invoices in " + acctN() + " can't be edited here - corrections are made in " + acctN() + "."));
      const conn = qbConn(QB.d.status, Date.now(), ACCT_P, fmtDT);
      card.appendChild(h("div", { class: "msg " + conn.cls, id: "qbConn", style: { whiteSpace: "pre-line" } }, conn.text));

      const rows = data.orders.filter((o) => o && o.invoice).map((o) => ({ o, st: qbStateOf(o), date: String(o.invoice.date || ""),
        find: () => [o.invoice.no, orderCustomer(o), o.no, o.po, qbRefTxt(qbLinkOf(qbKey(o)))] }));
      const counts = {};
      for (const [key] of QB_FILTERS) counts[key] = qbListRows(rows, key, "").total;
      const chips = h("div", { class: "chips" });
      for (const [key, label] of QB_FILTERS) {
        chips.appendChild(h("button", { class: "chip" + (qbView.filter === key ? " on" : ""), onclick: () => ((qbView.filter = key), render()) }, label + " (" + counts[key] + ")"));
      }
      const search = h("input", { type: "search", id: "qbSearch", placeholder: "Search invoice #, customer, order #, PO", value: QB.q,
        oninput: (e) => {
          QB.q = e.target.value;
          clearTimeout(qbView.timer);
          qbView.timer = setTimeout(renderKeepFocus, 250);
        } });
      card.appendChild(chips);

      const q = QB.q.trim().toLowerCase();
      const { shown, total } = qbListRows(rows, qbView.filter, q);
      const ready = new Set(shown.filter((r) => r.st.key === "ready").map((r) => r.o.id));
      for (const id of [...QB.sel]) if (!ready.has(id)) QB.sel.delete(id);
      const selTotal = shown.filter((r) => QB.sel.has(r.o.id)).reduce((t, r) => t + (Number(r.o.invoice.total) || 0), 0);
      const postSel = h("button", { class: "btn primary", id: "qbPostSel", disabled: QB.sel.size === 0, title: QB.sel.size ? null : "Tick the invoices to post first",
        onclick: () => {
          const n = QB.sel.size;
          if (!confirm("Post " + n + " invoice" + (n === 1 ? "" : "s") + " (" + money(selTotal) + ") to " + acctN() + "?")) return;
          qbPost([...QB.sel]);
        } }, "Post selected to " + acctN() + " (" + QB.sel.size + ")");
      card.appendChild(h("div", { class: "row" }, search, " ",
        h("button", { class: "btn", onclick: () => qbRequest("sync-now") }, "\u21bb Sync now"), " ",
        QB.sel.size
          ? h("button", { class: "btn", onclick: () => (QB.sel.clear(), render()) }, "Clear selection")
          : h("button", { class: "btn", onclick: () => (ready.forEach((id) => QB.sel.add(id)), render()) }, "Select all ready (" + ready.size + ")"),
        " ", postSel));

      if (!shown.length) {
        card.appendChild(h("p", { class: "msg" }, qbView.filter === "todo" && !q ? "Nothing to post - every invoice is in " + acctN() + " or waiting." : "No invoices here."));
      } else {
        const table = h("table", { class: "list", id: "qbList" },
          h("tr", {}, h("th", {}, ""), h("th", {}, "Invoice"), h("th", {}, "Date"), h("th", {}, "Customer"), h("th", {}, acctNC() + " customer"),
            h("th", {}, "Total"), h("th", {}, "Status"), h("th", {}, "")));
        for (const { o, st } of shown) table.appendChild(shell.qbRow(o, st));
        card.appendChild(table);
        if (total > shown.length) card.appendChild(h("p", { class: "hint" }, "Showing the newest " + shown.length + " of " + total + " - search to narrow it down."));
      }
      const cut = QB.d.settings.cutover;
      if (cut) card.appendChild(h("p", { class: "hint" }, "Invoices dated before " + cut + " (the " + acctN() + " start date) aren't listed - KVT handled those."));
    },

    qbRow(o, st) {
      const key = qbKey(o);
      const link = qbLinkOf(key);
      const cust = qbCust(key);
      const tick = st.key === "ready"
        ? h("input", { type: "checkbox", "aria-label": "Invoice " + (o.invoice.no || ""), checked: QB.sel.has(o.id), onchange: (e) => (e.target.checked ? QB.sel.add(o.id) : QB.sel.delete(o.id), render()) })
        : "";
      let detail = "";
      if (st.key === "failed" || st.key === "payfailed") detail = st.error;
      if (st.key === "needs") detail = st.problems[0] + (st.problems.length > 1 ? " (+" + (st.problems.length - 1) + " more)" : "");
      const acctCust = qbRefSet(link) ? qbRefTxt(link) : cust.pending ? "Creating in " + acctN() + "\u2026"
        : h("button", { class: "btn", "data-qblink": o.id, onclick: () => shell.qbOpen("link", o.id) }, "Link\u2026");
      const actions = [];
      if (st.key === "paypost" || st.key === "payfailed") {
        actions.push(h("button", { class: "btn", onclick: (e) => ((e.target.disabled = true), qbPostPay([o.id])) }, "Post payment"));
      }
      const review = ["ready", "needs", "failed"].includes(st.key);
      actions.push(h("button", { class: "btn", "data-qbreview": o.id, onclick: () => shell.qbOpen("review", o.id) }, review ? "Review & post" : "Details"));
      return h("tr", { "data-id": o.id }, h("td", {}, tick),
        h("td", {}, h("a", { href: "#", onclick: (e) => (e.preventDefault(), shell.qbOpen("review", o.id)) }, o.invoice.no || "")),
        h("td", {}, fmtDT(o.invoice.date)),
        h("td", {}, orderCustomer(o), h("div", { class: "hint" },
          h("a", { href: "#", onclick: (e) => (e.preventDefault(), openOrder(o.id)) }, "order #" + (o.no || "")), o.po ? " \u00b7 PO " + o.po : "")),
        h("td", {}, acctCust),
        h("td", {}, money(o.invoice.total)),
        h("td", {}, qbPill(st), detail ? h("div", { class: "hint" }, detail) : ""),
        h("td", {}, actions));
    },

    // The review of one invoice: where it stands, its field payment, its lines' items and tax, what
    // stops it, and its buttons. A settings change or a new link draws it again in place.
    qbReview(id) {
      const o = orderById(id);
      if (!o || !o.invoice) return;
      shell.qbReviewClose();
      const inv = o.invoice;
      const st = qbStateOf(o);
      const res = QB.d.invoiceResults[id] || {};
      const key = qbKey(o);
      const editable = ["ready", "needs", "failed"].includes(st.key);
      const probs = editable ? qbProblems(o, QB.d, key, ACCT_P) : [];
      const box = h("div", { class: "sheet qbreview", role: "dialog", "aria-label": "Invoice " + inv.no, id: "qbReview", dataset: { id },
        style: { alignItems: "center", justifyContent: "center" } });
      const close = () => shell.qbReviewClose();
      qbView.reviewKey = (e) => e.key === "Escape" && close();
      document.addEventListener("keydown", qbView.reviewKey);
      const again = () => document.getElementById("qbReview") && shell.qbReview(id);
      const card = h("div", { class: "card", style: { width: "min(980px, 96vw)", maxHeight: "94vh", overflow: "auto" } });
      box.appendChild(card);
      card.appendChild(h("div", { class: "row" },
        h("h3", {}, acctNC() + " \u00b7 invoice " + inv.no + " \u00b7 " + orderCustomer(o) + " \u00b7 order #" + (o.no || "")), " ", qbPill(st), " ",
        h("button", { class: "btn", onclick: close, "aria-label": "Close" }, "\u2715")));
      const fp = QB.d.paid[id];
      const payRef = fp ? qbPayRef(QB.d, fp.method) : null;
      if (fp) card.appendChild(shell.qbFieldPayBox(fp, payRef, st));
      const status = shell.qbReviewStatus(o, st, res);
      if (status.length) card.appendChild(h("div", { class: "msg", id: "qbReviewStatus", style: { whiteSpace: "pre-line" } }, status.join("\n")));
      card.appendChild(h("div", { class: "row", style: { alignItems: "flex-start", gap: "16px" } }, invoiceTable(inv), shell.qbReviewCustomer(o, key, editable)));
      card.appendChild(shell.qbReviewItems(o, editable, again));
      const save = (change) => saveQBSettings(change).then(again);
      if (Number(inv.tax) || inv.taxable) {
        const tkey = qbTaxKey(inv.taxRate);
        const cur = (QB.d.settings.tax || {})[tkey];
        const item = QB.d.items.items.find((i) => i && qbSameRef(cur, i.listID, i.fullName));
        const choice = editable && QB.d.items.items.length
          ? h("select", { name: "qbReviewTax", "aria-label": "Sales tax " + tkey + "%", onchange: (e) => save((s) => {
            const ref = qbItemRef(e.target.value);
            if (ref) s.tax[tkey] = ref;
            else delete s.tax[tkey];
          }) }, qbTaxOpts(cur))
          : qbRefTxt(cur) || "\u2014";
        card.appendChild(h("div", { class: "row" }, "Sales tax " + tkey + "% ", choice));
        if (item && qbRateDiffers(item.taxRate, tkey)) {
          card.appendChild(h("p", { class: "msg warn", id: "qbTaxWarn" }, "That " + acctA() + " item is " + item.taxRate + "%, not " + tkey + "% - the totals won't match."));
        }
      }
      if (inv.taxExempt) card.appendChild(h("p", { class: "hint" }, "Tax exempt customer - posted as non-taxable."));
      if (probs.length) {
        card.appendChild(h("p", {}, "Before it can post:"));
        card.appendChild(h("ul", { id: "qbProblems" }, probs.map((p) => h("li", {}, p))));
      }
      if (!QB.d.items.items.length) card.appendChild(h("p", { class: "msg warn" }, "The " + acctA() + " item list hasn't come in from the server yet."));
      card.appendChild(shell.qbReviewButtons(id, st, editable && !probs.length, fp && payRef));
      document.body.appendChild(box);
    },

    qbReviewClose() {
      document.getElementById("qbReview")?.remove();
      if (qbView.reviewKey) document.removeEventListener("keydown", qbView.reviewKey);
      qbView.reviewKey = null;
    },

    // What was paid in the field and how it goes to the ledger.
    qbFieldPayBox(fp, ref, st) {
      const head = "\u{1F4B5} Paid in the field - " + paidHow(fp) + " on " + paidDay(fp) + (fp.by ? " (" + fp.by + ")" : "") + ". ";
      if (!ref) {
        const name = (PAY_NAMES[fp.method] || PAY_NAMES.cash).label;
        return h("p", { class: "msg warn", id: "qbFieldPay" }, head + "Pick the " + acctA() + " payment method for " + name + " under Settings > Integration.");
      }
      const how = " as a payment (" + qbRefTxt(ref) + ") into " + acctDep() + ", applied to this invoice";
      return h("p", { class: "msg", id: "qbFieldPay" }, head +
        (["paid", "partly", "payqueued"].includes(st.key) ? "Sent to " + acctN() + how + "." : "Posts to " + acctN() + how + ", so it shows paid."));
    },

    // The lines of the status box.
    qbReviewStatus(o, st, res) {
      const A = acctN();
      const post = QB.d.posts[o.id];
      if (st.key === "queued") return ["Waiting for the server's next check-in" + (post ? " - sent by " + post.by + " \u00b7 " + fmtDT(post.at) : "") + "."];
      if (st.key === "failed") return ["Didn't post: " + (res.error || "")];
      if (st.key === "payqueued") return ["The invoice is in " + A + " as #" + (res.qbRefNumber || "") + ". Its payment is waiting for the server's next check-in."];
      if (st.key === "paypost" || st.key === "payfailed") {
        return ["The invoice is in " + A + " as #" + (res.qbRefNumber || "") + " but its field payment isn't yet." + (st.key === "payfailed" ? " The payment didn't post: " + st.error : "")];
      }
      if (res.status === "posted") {
        // The ledger's results are dollars.
        const cents = (v) => money(dollarsAsCents(v));
        const out = ["In " + A + " as invoice #" + (res.qbRefNumber || "") + " \u00b7 " + A + " total " + cents(res.qbTotal) + (Number(res.qbTax) ? " (tax " + cents(res.qbTax) + ")" : "")];
        if (res.totalDiffers) {
          out.push("The " + A + " total differs from this invoice (" + money(o.invoice.total) + "). Usually the sales tax rate in " + A + " isn't " + qbTaxKey(o.invoice.taxRate) + "%. Fix the invoice in " + A + ".");
        }
        if (res.alreadyInQB) out.push("It was already in " + A + " from an earlier try - it wasn't posted twice.");
        out.push(st.text);
        const pay = QB.d.payments[o.id] || {};
        for (const p of Array.isArray(pay.payments) ? pay.payments : []) {
          out.push((p.type === "ReceivePayment" ? "Payment" : p.type || "Payment") + " " + cents(p.amount) + (p.date ? " on " + fmtD(p.date) : "") + (p.ref ? " \u00b7 ref " + p.ref : ""));
        }
        if (pay.checkedAt) out.push("Checked " + fmtDT(pay.checkedAt));
        return out;
      }
      if (st.key === "before") return ["Dated before the " + A + " start date (" + QB.d.settings.cutover + ") - KVT handled it."];
      if (st.key === "void") return ["This invoice was cancelled, so it isn't posted."];
      return [];
    },

    // Which ledger customer the invoice goes to.
    qbReviewCustomer(o, key, editable) {
      const link = qbLinkOf(key);
      const cust = qbCust(key);
      const pick = (label) => h("button", { class: "btn", onclick: () => shell.qbOpen("link", o.id) }, label);
      if (qbRefSet(link)) {
        return h("div", { class: "card", id: "qbReviewCust" }, "\u2192 " + qbRefTxt(link), link.by ? h("div", { class: "hint" }, "linked by " + link.by) : "", editable ? pick("Change") : "");
      }
      if (cust.pending) return h("div", { class: "card", id: "qbReviewCust" }, "Being created in " + acctN() + " as \"" + (cust.pending.name || "") + "\" at the next check-in.");
      return h("div", { class: "card", id: "qbReviewCust" }, "Not linked yet. ", pick("Link to " + acctA() + " customer\u2026"));
    },

    // Each line with the item it posts to: a choice while the invoice can still post.
    qbReviewItems(o, editable, again) {
      const t = h("table", { class: "list", id: "qbReviewItems" }, h("tr", {}, h("th", {}, "Line"), h("th", {}, "Section"), h("th", {}, "Amount"), h("th", {}, acctAC() + " item")));
      const st = QB.d.settings;
      for (const line of Array.isArray(o.invoice.lines) ? o.invoice.lines : []) {
        const cat = line.cat || "labor";
        const lkey = cat + "|" + String(line.text || "").trim().toLowerCase();
        let item;
        if (editable && QB.d.items.items.length) {
          const sec = (st.cat || {})[cat];
          item = h("select", { dataset: { line: lkey }, onchange: (e) => saveQBSettings((s) => {
            const ref = qbItemRef(e.target.value);
            if (ref) s.items[lkey] = ref;
            else delete s.items[lkey];
          }).then(again) }, qbItemOpts((st.items || {})[lkey], qbRefSet(sec) ? "Section default: " + qbRefTxt(sec) : "\u2014 pick " + acctAa() + " item \u2014"));
        } else item = qbRefTxt(qbLineItem(st, line)) || "\u2014";
        t.appendChild(h("tr", {}, h("td", {}, String(line.text || ""), line.no ? " #" + line.no : ""), h("td", {}, QB_SECS[cat] || QB_SECS.labor),
          h("td", {}, money(invLineAmount(line))), h("td", {}, item)));
      }
      return t;
    },

    qbReviewButtons(id, st, canPost, canPay) {
      const buttons = h("div", { class: "row" });
      const act = (fn) => async () => {
        shell.qbReviewClose();
        await fn();
      };
      if (st.key === "queued") {
        buttons.appendChild(h("button", { class: "btn", onclick: () => confirm("Take this invoice back? It won't be posted to " + acctN() + ".") && act(() => qbUnqueue(id))() }, "Cancel posting"));
      }
      if (st.key === "payqueued") {
        buttons.appendChild(h("button", { class: "btn", onclick: () => confirm("Take the payment back? It won't be posted to " + acctN() + ".") && act(async () => {
          const r = await api("/api/qb/unqueuepay", { method: "POST", body: { id } });
          const j = await r.json().catch(() => null);
          if (!r.ok) toast((j && j.error) || "Not changed.", "bad");
          loadQB(true);
        })() }, "Cancel posting the payment"));
      }
      if (st.key === "paypost" || st.key === "payfailed") {
        buttons.appendChild(h("button", { class: "btn primary", disabled: !canPay, onclick: act(() => qbPostPay([id])) },
          st.key === "paypost" ? "Post the payment to " + acctN() : "Try again - post the payment"));
      }
      buttons.appendChild(h("button", { class: "btn", onclick: () => shell.qbReviewClose() }, "Close"));
      if (["ready", "needs", "failed"].includes(st.key)) {
        buttons.appendChild(h("button", { class: "btn primary", id: "qbPostOne", disabled: !canPost, onclick: act(() => qbPost([id])) },
          st.key === "failed" ? "Try again - post to " + acctN() : "Post to " + acctN()));
      }
      return buttons;
    },
  });
}
