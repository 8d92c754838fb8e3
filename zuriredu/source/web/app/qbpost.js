// The Invoices tab's "Post to <accounting program>" list and the review of one invoice: which
// invoices can go, what stops the others, and posting or taking back invoices and field payments.

const QB_FILTERS = [
  ["todo", "To post", ["ready", "needs", "paypost"]],
  ["waiting", "Waiting", ["queued", "payqueued"]],
  ["unpaid", "Unpaid", ["posted", "partly"]],
  ["paid", "Paid", ["paid"]],
  ["problems", "Problems", ["failed", "voided", "missing", "payfailed"]],
  ["all", "All", null],
];
const QB_BADGE = ["ready", "needs", "failed", "paypost", "payfailed"];
const QB_MAX_ROWS = 400;
const qbView = { filter: "todo", timer: 0 };

if (typeof document !== "undefined") {
  // The Invoices tab's views; the statistics and cost views come with their own screens.
  if (!SCREENS.invoices) SCREENS.invoices = { draw: (main) => shell.drawQBPost(main), count: () => shell.qbBadge() };

  Object.assign(shell, {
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

      const rows = data.orders.filter((o) => o && o.invoice).map((o) => ({ o, st: qbStateOf(o) })).filter((r) => r.st.key !== "before");
      const counts = {};
      for (const [key, , keys] of QB_FILTERS) {
        counts[key] = rows.filter((r) => (keys ? keys.includes(r.st.key) || (key === "problems" && / total differs$/.test(r.st.text)) : true)).length;
      }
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

      const keys = QB_FILTERS.find((f) => f[0] === qbView.filter)[2];
      const q = QB.q.trim().toLowerCase();
      let shown = rows.filter((r) => !keys || keys.includes(r.st.key) || (qbView.filter === "problems" && / total differs$/.test(r.st.text)));
      if (q) {
        shown = shown.filter(({ o }) => [o.invoice.no, orderCustomer(o), o.no, o.po, qbRefTxt(qbLinkOf(qbKey(o)))]
          .some((v) => String(v || "").toLowerCase().includes(q)));
      }
      shown.sort((a, b) => String(b.o.invoice.date || "").localeCompare(String(a.o.invoice.date || "")));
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
        for (const { o, st } of shown.slice(0, QB_MAX_ROWS)) table.appendChild(shell.qbRow(o, st));
        card.appendChild(table);
        if (shown.length > QB_MAX_ROWS) card.appendChild(h("p", { class: "hint" }, "Showing the newest " + QB_MAX_ROWS + " of " + shown.length + " - search to narrow it down."));
      }
      const cut = QB.d.settings.cutover;
      if (cut) card.appendChild(h("p", { class: "hint" }, "Invoices dated before " + cut + " (the " + acctN() + " start date) aren't listed - KVT handled those."));
    },

    qbRow(o, st) {
      const key = qbKey(o);
      const link = qbLinkOf(key);
      const cust = qbCust(key);
      const tick = st.key === "ready"
        ? h("input", { type: "checkbox", checked: QB.sel.has(o.id), onchange: (e) => (e.target.checked ? QB.sel.add(o.id) : QB.sel.delete(o.id), render()) })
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
        h("td", {}, orderCustomer(o), h("div", { class: "hint" }, "order #" + (o.no || ""), o.po ? " \u00b7 PO " + o.po : "")),
        h("td", {}, acctCust),
        h("td", {}, money(o.invoice.total)),
        h("td", {}, qbPill(st), detail ? h("div", { class: "hint" }, detail) : ""),
        h("td", {}, actions));
    },

    // The review of one invoice: where it stands, what stops it, and its buttons.
    qbReview(id) {
      const o = orderById(id);
      if (!o || !o.invoice) return;
      document.getElementById("qbReview")?.remove();
      const st = qbStateOf(o);
      const res = QB.d.invoiceResults[id] || {};
      const close = () => {
        box.remove();
        document.removeEventListener("keydown", onKey);
      };
      const onKey = (e) => e.key === "Escape" && close();
      document.addEventListener("keydown", onKey);
      const box = h("div", { class: "docview", role: "dialog", id: "qbReview" });
      const card = h("div", { class: "card" });
      box.appendChild(card);
      card.appendChild(h("div", { class: "row" },
        h("h3", {}, acctNC() + " \u00b7 invoice " + o.invoice.no + " \u00b7 " + orderCustomer(o) + " \u00b7 order #" + (o.no || "")), " ", qbPill(st), " ",
        h("button", { class: "btn", onclick: close, "aria-label": "Close" }, "\u2715")));
      let status = "";
      const post = QB.d.posts[id];
      if (st.key === "queued") status = "Waiting for the server's next check-in" + (post ? " - sent by " + post.by + " \u00b7 " + fmtDT(post.at) : "") + ".";
      else if (st.key === "failed") status = "Didn't post: " + (res.error || "");
      else if (st.key === "payqueued") status = "The invoice is in " + acctN() + " as #" + (res.qbRefNumber || "") + ". Its payment is waiting for the server's next check-in.";
      else if (st.key === "paypost" || st.key === "payfailed") {
        status = "The invoice is in " + acctN() + " as #" + (res.qbRefNumber || "") + " but its field payment isn't yet." + (st.key === "payfailed" ? " The payment didn't post: " + st.error : "");
      } else if (res.status === "posted") status = "In " + acctN() + " as invoice #" + (res.qbRefNumber || "") + " \u00b7 " + st.text;
      else if (st.key === "before") status = "Dated before the " + acctN() + " start date (" + QB.d.settings.cutover + ") - KVT handled it.";
      else if (st.key === "void") status = "This invoice was cancelled, so it isn't posted.";
      if (status) card.appendChild(h("p", { class: "msg", id: "qbReviewStatus" }, status));
      const editable = ["ready", "needs", "failed"].includes(st.key);
      if (editable && st.problems && st.problems.length) {
        card.appendChild(h("p", {}, "Before it can post:"));
        card.appendChild(h("ul", {}, st.problems.map((p) => h("li", {}, p))));
      }
      const link = qbLinkOf(qbKey(o));
      card.appendChild(h("p", {}, qbRefSet(link) ? "\u2192 " + qbRefTxt(link) + (link.by ? " (linked by " + link.by + ")" : "")
        : ["Not linked yet. ", h("button", { class: "btn", onclick: () => (close(), shell.qbOpen("link", id)) }, "Link to " + acctA() + " customer\u2026")]));
      const buttons = h("div", { class: "row" });
      const act = (fn) => async () => {
        close();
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
        const fp = QB.d.paid[id];
        buttons.appendChild(h("button", { class: "btn primary", disabled: !(fp && qbPayRef(QB.d, fp.method)), onclick: act(() => qbPostPay([id])) },
          st.key === "paypost" ? "Post the payment to " + acctN() : "Try again - post the payment"));
      }
      buttons.appendChild(h("button", { class: "btn", onclick: close }, "Close"));
      if (editable) {
        buttons.appendChild(h("button", { class: "btn primary", id: "qbPostOne", disabled: st.key === "needs", onclick: act(() => qbPost([id])) },
          st.key === "failed" ? "Try again - post to " + acctN() : "Post to " + acctN()));
      }
      card.appendChild(buttons);
      document.body.appendChild(box);
    },
  });
}
