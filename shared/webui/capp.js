// The "💬 Customer" tab of both desk apps: the inbox of what came in from the customers' app, the
// message threads, the shared documents and, in the office, customers & phones and the ready
// replies and updates. An app mounts it with its hooks:
//   WCAPPTAB.mount(key, {keyShop, canEdit(), me(), orders(), openCall(id), openCustomer(systemId),
//     currentSystem() -> {id, customer} | null, notify(text, kind), isOpen(), redraw() (the badges),
//     redrawScreen() (the tab drawn again keeping the text typed and not saved, when the user lets it),
//     and in the office customers() -> [{id, customer}] and openQuote(orderId); quoteLabel, the
//     quote request's button when the desk names it its own way})
// The rules without the page are capprules.js.
var WCAPPTAB =
  (typeof WCAPPTAB !== "undefined" && WCAPPTAB) ||
  (function () {
    const S = { hooks: null, key: "", ov: null, inbox: null, docSum: null, view: "inbox", filter: "attn", thread: "",
      msgs: null, customerRead: "", docsFor: "", docs: null, linkFor: "", phones: "", lastAt: 0, known: null,
      unread: 0, main: null, error: "", pick: null, picking: false, pickQ: "", acctQ: "", agreement: null };
    const H = () => S.hooks;
    const post = (path, body) => request(path, { method: "POST", body });

    async function getJSON(path) {
      const res = await request(path);
      if (!res.ok) throw new Error(await answerError(res));
      return res.json();
    }

    async function load(forced) {
      const now = Date.now();
      if (!WCAPP.loadDue(S.lastAt, now, forced)) return;
      S.lastAt = now;
      try {
        const q = !H().keyShop && S.linkFor ? "?qr=" + encodeURIComponent(S.linkFor) : "";
        const ov = await getJSON("/api/portal" + q);
        if (S.ov && ov.unread > S.ov.unread) H().notify("💬 New message from a customer - 💬 Customer.");
        S.ov = ov;
        S.inbox = await getJSON("/api/portal/inbox");
        S.docSum = await getJSON("/api/portal/docs/summary").catch(() => null);
        const items = inboxItems();
        const n = WCAPP.notices(items, S.known, (S.inbox.settings || {}).remindHrs);
        S.known = n.known;
        for (const t of n.out) H().notify(t);
        S.error = "";
        if (S.thread) await loadThread();
      } catch (e) {
        S.error = e.message;
      }
      if (S.main && H().isOpen()) {
        // A reload nobody asked for is drawn by the desk, which keeps what is being typed.
        if (forced) draw(S.main);
        else H().redrawScreen();
      }
      H().redraw();
    }

    const inboxItems = () => WCAPP.inboxItems(S.ov, S.inbox, H().orders(), Date.now());
    const account = (id) => ((S.ov && S.ov.accounts) || []).find((a) => a.id === id);

    async function loadThread() {
      try {
        const t = await getJSON("/api/portal/msgs?a=" + encodeURIComponent(S.thread));
        S.msgs = t.msgs || [];
        S.customerRead = t.customerRead || "";
        if (S.msgs.some((m) => m.from === "customer")) {
          await post("/api/portal/read", { a: S.thread });
          const th = ((S.ov && S.ov.threads) || []).find((x) => x.account === S.thread);
          if (th && th.unread) {
            S.ov.unread -= th.unread;
            th.unread = 0;
          }
        }
      } catch (e) {
        S.msgs = null;
        S.error = "Messages not loaded: " + e.message;
      }
    }

    async function change(path, body, done) {
      const res = await post(path, body).catch(() => null);
      if (!res || !res.ok) {
        H().notify(res ? await answerError(res) : "Not saved.", "bad");
        return null;
      }
      const j = await res.json().catch(() => ({}));
      if (done) H().notify(done);
      S.lastAt = 0;
      await load(true);
      return j;
    }

    // ---- views ----
    function viewTabs() {
      const views = [["inbox", "📥 Inbox", S.inbox ? WCAPP.badge(inboxItems()).n : 0], ["msgs", "💬 Messages", (S.ov && S.ov.unread) || 0],
        ["docs", "📎 Documents", (S.docSum && S.docSum.new) || 0]];
      if (!H().keyShop) views.push(["people", "📱 Customers & phones", 0], ["replies", "⚙ Replies & updates", 0]);
      return el("div", "capp-views", views.map(([id, label, n]) =>
        el("button", { class: "btn" + (S.view === id ? " on" : ""), "data-view": id, onclick: () => { S.view = id; draw(S.main); } },
          label, n ? el("span", "badge", String(n)) : null)));
    }

    function intro() {
      if (!S.ov) return null;
      if (H().keyShop) {
        return el("p", "muted", S.ov.publicUrl ? "Customers are set up in Tessary Zuriredu (💬 Customer > 📱 Customers & phones); requests arrive as new calls under Calls / Orders."
          : "The customers' app isn't reachable - run the portal program on the office PC and turn on its public address.");
      }
      return S.ov.publicUrl ? null : el("p", "warn", "The customers' app isn't reachable yet - turn on the portal program's public address on its set-up page on the office PC (2 · Public address, \"Turn on the public address\"). You can set customers up meanwhile.");
    }

    function drawInbox(box) {
      // Until the inbox file is read, a request would show without its stored status and lateness.
      if (!S.inbox) return box.append(el("p", "muted", "Loading…"));
      const items = inboxItems();
      const me = H().me();
      box.append(el("div", "capp-filters", WCAPP.FILTERS.filter((f) => f.id !== "mine" || me).map((f) =>
        el("button", { class: "btn" + (S.filter === f.id ? " on" : ""), onclick: () => { S.filter = f.id; draw(S.main); } },
          f.label + " (" + WCAPP.filterItems(items, f.id, me).length + ")"))));
      const shown = WCAPP.filterItems(items, S.filter, me);
      if (!shown.length) return box.append(el("p", "muted", S.filter === "attn" ? "✓ Nothing waiting on you." : "Nothing here."));
      const people = (S.inbox && S.inbox.people) || [];
      const rows = shown.map((it) => {
        const text = it.kind === "thread" ? (it.thread.lastFrom === "office" ? "You: " : "") + (it.thread.lastText || "")
          : (it.order.fromPortal.kind === "quote" ? "Quote request" : "Work request") + ": " +
            String(it.order.notes || "").split("\n").filter((l, i) => !(i === 0 && l.startsWith("📱"))).join(" ");
        const status = el("select", { "data-key": it.key, "aria-label": "Status", onchange: (e) => change("/api/portal/inbox/set", { key: it.key, status: e.target.value === "sched" ? "" : e.target.value }) },
          [["new", "New"], ["us", "Waiting on us"], ["cust", "Waiting on customer"], ["sched", "Scheduled / in progress"], ["done", "Done"]]
            .filter(([v]) => v !== "sched" || it.kind === "request")
            .map(([v, l]) => el("option", { value: v, selected: v === it.status }, l)));
        const who = el("select", { "aria-label": "Assigned to", onchange: (e) => change("/api/portal/inbox/set", { key: it.key, assignee: e.target.value }) },
          el("option", { value: "" }, "👤 Nobody yet"),
          people.map((p) => el("option", { value: p, selected: !!(it.stored && it.stored.assignee === p) }, p)));
        return el("tr", { class: it.late ? "late" : "", "data-key": it.key, "data-status": it.status },
          el("td", null, it.name, el("div", "muted", it.kind === "thread" ? it.thread.lastName || "" : "#" + (it.order.no || "") + " " + (it.order.status || ""))),
          el("td", null, text, it.late ? el("div", "warn", "⏰ waiting " + WCAPP.ageText(it.waited)) : null),
          el("td", null, H().canEdit() ? el("div", "capp-acts", status, who) : it.status),
          el("td", null, el("div", "capp-acts",
            it.kind === "thread" ? el("button", { class: "btn", onclick: () => openThread(it.account) }, "💬 Open")
              : el("button", { class: "btn", onclick: () => H().openCall(it.order.id) }, "📞 Open the call"),
            it.kind === "request" && it.order.fromPortal.kind === "quote" && H().openQuote && H().canEdit()
              ? el("button", { class: "btn", onclick: () => H().openQuote(it.order.id) }, H().quoteLabel || "📝 Make/open the quote") : null,
            H().canEdit() && it.status !== "done" ? el("button", { class: "btn", onclick: () => change("/api/portal/inbox/set", { key: it.key, status: "done" }) }, "✓ Done") : null)));
      });
      box.append(el("table", "capp-inbox", el("tbody", null, rows)));
      if (H().keyShop) box.append(el("p", "muted", "Requests from the app are calls too (📱 under Calls / Orders). Ready replies, reminders and automatic updates are set in Tessary Zuriredu."));
    }

    function openThread(id) {
      S.view = "msgs";
      S.thread = id;
      S.msgs = null;
      loadThread().then(() => draw(S.main));
      draw(S.main);
    }

    function drawMsgs(box) {
      const threads = (S.ov && S.ov.threads) || [];
      const list = el("div", "capp-threads", threads.length ? threads.map((t) =>
        el("button", { class: "capp-thread" + (t.account === S.thread ? " on" : ""), "data-account": t.account, onclick: () => openThread(t.account) },
          el("b", null, t.name), t.unread ? el("span", "badge", String(t.unread)) : null,
          el("div", "muted", (t.lastFrom === "office" ? "You: " : "") + (t.lastText || "")))) :
        el("p", "muted", H().keyShop ? "No messages yet. To write to a customer first, find them under 📎 Documents and click 💬 Message." : "No messages yet."));
      const pane = el("div", "capp-thread-pane");
      if (S.thread) {
        const acc = account(S.thread) || { devices: [] };
        pane.append(el("h3", null, acc.name || S.thread,
          el("button", { class: "btn", onclick: () => { S.view = "docs"; S.docsFor = S.thread; loadDocs(); } }, "📎 Documents"),
          acc.systemIds && acc.systemIds.length ? el("button", { class: "btn", onclick: () => H().openCustomer(acc.systemIds[0]) }, "Open the customer") : null));
        for (const m of S.msgs || []) {
          const seen = m.from === "office" && S.customerRead && m.at <= S.customerRead;
          pane.append(el("div", "capp-msg " + (m.from === "office" ? "mine" : "theirs"),
            el("div", "capp-text", m.text),
            (m.photos || []).map((p) => el("a", { href: "/api/portal/photo?a=" + encodeURIComponent(S.thread) + "&p=" + encodeURIComponent(p), target: "_blank" },
              el("img", { src: "/api/portal/photo?a=" + encodeURIComponent(S.thread) + "&p=" + encodeURIComponent(p) + "&t=1", alt: "Picture" }))),
            el("div", "muted", (m.by || "") + " · " + String(m.at || "").replace("T", " ").slice(0, 16), seen ? el("span", "seen", " ✓ seen") : null)));
        }
        if (acc.off) pane.append(el("p", "warn", "This customer's account is turned off - they can't read messages until it's back on."));
        else if (!(acc.devices || []).some((d) => !d.off)) pane.append(el("p", "warn", "No phone is set up for this customer yet - they'll see the message once one is."));
        if (H().canEdit()) {
          const replies = (S.inbox && S.inbox.replies) || [];
          const th = threads.find((t) => t.account === S.thread);
          const box2 = el("textarea", { maxlength: 2000, rows: 3, class: "capp-write", "aria-label": "Message", dataset: { k: "capp-msg" } });
          const send = async () => {
            const text = box2.value.trim();
            if (!text) return;
            const res = await post("/api/portal/msg", { a: S.thread, text, by: H().me() }).catch(() => null);
            if (!res || !res.ok) return H().notify("Not sent: " + (res ? await answerError(res) : "the office PC didn't answer"), "bad");
            box2.value = "";
            await loadThread();
            draw(S.main);
          };
          box2.addEventListener("keydown", (e) => {
            if (e.key === "Enter" && !e.shiftKey) {
              e.preventDefault();
              send();
            }
          });
          pane.append(el("div", "capp-replies", replies.map((r) => el("button", { class: "btn", title: r.text,
            onclick: () => { box2.value = WCAPP.fillReply(r.text, (th && th.lastName) || acc.name); box2.focus(); } }, r.title))),
          box2, el("button", { class: "btn primary", onclick: send }, "Send"));
        }
      }
      box.append(el("div", "capp-split", list, pane));
    }

    async function loadDocs() {
      if (!S.docsFor) return draw(S.main);
      try {
        S.docs = (await getJSON("/api/portal/docs?a=" + encodeURIComponent(S.docsFor) + "&seen=1")).docs || [];
      } catch (e) {
        S.docs = null;
        S.error = e.message;
      }
      S.docSum = await getJSON("/api/portal/docs/summary").catch(() => S.docSum);
      draw(S.main);
    }

    function size(n) {
      return n >= 1048576 ? (n / 1048576).toFixed(1) + " MB" : Math.max(1, Math.round(n / 1024)) + " KB";
    }

    function drawDocs(box) {
      const accts = ((S.ov && S.ov.accounts) || []).slice();
      if (!accts.length && H().keyShop) return box.append(el("p", "muted", "No customer has the app yet - set one up in Tessary Zuriredu (💬 Customer > 📱 Customers & phones)."));
      const sum = (S.docSum && S.docSum.accounts) || {};
      accts.sort((a, b) => ((sum[b.id] || {}).new || 0) - ((sum[a.id] || {}).new || 0) ||
        String((sum[b.id] || {}).last || "").localeCompare(String((sum[a.id] || {}).last || "")) || a.name.localeCompare(b.name));
      const left = el("div", "capp-threads", accts.map((a) => {
        const s = sum[a.id];
        return el("button", { class: "capp-thread" + (a.id === S.docsFor ? " on" : ""), "data-account": a.id, onclick: () => { S.docsFor = a.id; loadDocs(); } },
          el("b", null, a.name), s && s.new ? el("span", { class: "badge", title: "Added by the customer - not opened yet" }, s.new + " new") : null,
          el("div", "muted", s ? s.n + (s.n === 1 ? " document" : " documents") + " · last " + String(s.last).replace("T", " ").slice(0, 16) : "No documents"));
      }));
      const right = el("div", "capp-thread-pane");
      if (S.docsFor) {
        right.append(el("p", "muted", "What the customer adds in their app (📎 Documents) shows here, and what you add here shows in their app - they get a message about it. Authorization letters, tax-exempt certificates, product information… PDF, pictures, Word, Excel or text, up to 25 MB."),
          el("button", { class: "btn", onclick: () => openThread(S.docsFor) }, "💬 Message"));
        const q = (d, extra) => "/api/portal/docs/file?a=" + encodeURIComponent(S.docsFor) + "&id=" + encodeURIComponent(d.id) + (extra || "");
        const remove = (d) => async () => {
          if (!confirm("Take away " + d.name + "? The customer won't see it any more.")) return;
          if (await change("/api/portal/docs/del", { a: S.docsFor, id: d.id }, "Removed.")) loadDocs();
        };
        const docRow = (d) => el("tr", { "data-doc": d.id },
          el("td", null, el("a", { href: q(d), target: "_blank" }, d.name), d.note ? el("div", "muted", d.note) : null),
          el("td", null, d.from === "customer" ? el("span", "pill", "Customer") : "Office", " ", d.by),
          el("td", null, String(d.at).replace("T", " ").slice(0, 16)),
          el("td", null, size(d.size)),
          el("td", null, el("a", { class: "btn", href: q(d, "&download=1") }, "⬇"),
            H().canEdit() ? el("button", { class: "btn", onclick: remove(d) }, "🗑") : null));
        right.append(el("table", "capp-docs", el("tbody", null, (S.docs || []).map(docRow))));
        if (H().canEdit()) {
          const note = el("input", { maxlength: 500, placeholder: "e.g. Product sheet for the new locks", "aria-label": "Note", dataset: { k: "capp-docnote" } });
          const files = el("input", { type: "file", multiple: true, "aria-label": "Documents to add", accept: ".pdf,image/*,.heic,.doc,.docx,.xls,.xlsx,.txt,.csv,.rtf", hidden: true,
            onchange: async () => {
              let added = 0;
              for (const f of files.files) {
                const url = "/api/portal/docs/up?a=" + encodeURIComponent(S.docsFor) + "&name=" + encodeURIComponent(f.name) +
                  "&note=" + encodeURIComponent(note.value) + "&by=" + encodeURIComponent(H().me());
                const res = await request(url, { method: "POST", body: f, type: "application/octet-stream" }).catch(() => null);
                if (res && res.ok) added++;
                else H().notify(f.name + ": " + (res ? await answerError(res) : "not sent"), "bad");
              }
              if (added) H().notify(added + (added === 1 ? " document added" : " documents added") + " - the customer gets a message about it.");
              S.lastAt = 0;
              await load(true);
              loadDocs();
            } });
          right.append(note, el("button", { class: "btn", onclick: () => files.click() }, "📎 Add a document for them"), files);
        }
      }
      box.append(el("div", "capp-split", left, right));
    }

    function drawPeople(box) {
      const sys = S.pick || H().currentSystem();
      const accts = ((S.ov && S.ov.accounts) || []).slice().sort((a, b) => a.name.localeCompare(b.name));
      if (H().canEdit()) {
        const has = sys && accts.find((a) => (a.systemIds || []).includes(sys.id));
        const card = el("div", "card capp-setup", el("h3", null, "Set up a customer"),
          sys ? el("p", null, has ? sys.customer + " has the app." : sys.customer) : el("p", "muted", "Open a customer at the top, or pick one."),
          sys ? el("button", { class: "btn primary", onclick: async () => {
            const j = await change("/api/portal/account", { systemId: sys.id, by: H().me() }, has ? null : "Set up - give the customer the link and the PIN.");
            if (j && j.id) { S.linkFor = j.id; S.lastAt = 0; await load(true); }
          } }, has ? "↻ Update its job sites" : "📱 Set up the customer app for " + sys.customer) : null,
          el("button", { class: "btn", "aria-expanded": String(S.picking), onclick: () => { S.picking = !S.picking; draw(S.main); } }, "⇄ Change customer"));
        if (S.picking) {
          const list = el("ul", "capp-pick");
          const fill = () => list.replaceChildren(...WCAPP.customerPick(H().customers(), accts, find.value).map((c) =>
            el("li", null, el("button", { class: "btn", "data-system": c.id, onclick: () => { S.pick = c; S.picking = false; S.pickQ = ""; draw(S.main); } },
              c.customer, c.hasApp ? el("span", "pill", "📱 has the app") : null))));
          const find = el("input", { type: "search", value: S.pickQ, placeholder: "Search the customers", "aria-label": "Search the customers", dataset: { k: "capp-pickq" },
            oninput: () => { S.pickQ = find.value; fill(); } });
          fill();
          card.append(find, list);
        }
        box.append(card);
      }
      let shown = accts;
      if (accts.length > 6) {
        const find = el("input", { type: "search", value: S.acctQ, placeholder: "Search the accounts", "aria-label": "Search the accounts", dataset: { k: "capp-acctq" },
          oninput: () => { S.acctQ = find.value; const at = find.selectionStart; draw(S.main); const again = S.main.querySelector(".capp-acctfind");
            if (again) { again.focus(); again.setSelectionRange(at, at); } } });
        find.classList.add("capp-acctfind");
        box.append(find);
        shown = WCAPP.accountsMatching(accts, S.acctQ);
      }
      box.append(el("table", "capp-accounts", el("tbody", null, shown.map((a) => el("tr", { "data-account": a.id },
        el("td", null, a.name), el("td", null, (a.systemIds || []).length + " job sites"),
        el("td", null, (a.devices || []).filter((d) => !d.off).length + " phones"),
        el("td", null, a.off ? "Turned off" : "On"),
        el("td", null, el("button", { class: "btn", onclick: () => { S.linkFor = S.linkFor === a.id ? "" : a.id; S.lastAt = 0; load(true); } }, "Link, PIN and phones"),
          el("button", { class: "btn", onclick: () => openThread(a.id) }, "💬 Message"),
          el("button", { class: "btn", onclick: () => { S.view = "docs"; S.docsFor = a.id; loadDocs(); } }, "📎 Documents")))))));
      const a = account(S.linkFor);
      if (a) box.append(linkSection(a));
      box.append(agreementCard());
    }

    // The key holder agreement the customers' employees sign; saving an empty text goes back to
    // the standard one.
    function agreementCard() {
      const card = el("div", "card capp-agreement", el("h3", null, "🔑 Key holder agreement"));
      if (!S.agreement) {
        getJSON("/api/portal/agreement").then((j) => { S.agreement = j; draw(S.main); }, (e) => { S.agreement = { error: e.message }; draw(S.main); });
        return card.append(el("p", "muted", "Loading…")), card;
      }
      if (S.agreement.error) return card.append(el("p", "warn", S.agreement.error)), card;
      const text = el("textarea", { rows: 12, maxlength: 8000, "aria-label": "Key holder agreement", dataset: { k: "capp-agreement" } }, S.agreement.text || "");
      const save = async (value) => {
        const res = await post("/api/portal/agreement", { text: value }).catch(() => null);
        if (!res || !res.ok) return H().notify(res ? await answerError(res) : "Not saved.", "bad");
        S.agreement = await res.json().catch(() => null);
        H().notify("🔑 Key holder agreement saved - it's what employees sign from now on.");
        draw(S.main);
      };
      card.append(el("p", "muted", S.agreement.custom ? "Your own wording is in force." : "The standard text is in force."), text);
      // The DOM's append writes a null as the text "null": only real buttons go in.
      if (H().canEdit()) card.append(el("button", { class: "btn primary", onclick: () => save(text.value) }, "Save"));
      if (H().canEdit() && S.agreement.custom) {
        card.append(el("button", { class: "btn", onclick: () => confirm("Go back to the standard key holder agreement?") && save("") }, "↺ Back to the standard text"));
      }
      return card;
    }

    function linkSection(a) {
      const act = (body, ask, done) => async () => {
        if (ask && !confirm(ask)) return;
        await change("/api/portal/account", Object.assign({ id: a.id, by: H().me() }, body), done);
      };
      const phones = (a.devices || []).slice().sort((x, y) => String(y.last || "").localeCompare(String(x.last || "")));
      return el("div", "card capp-link",
        a.qr ? el("img", { src: a.qr, alt: "QR code of the link" }) : null,
        a.link ? el("p", null, el("code", null, a.link), el("button", { class: "btn", onclick: () =>
          navigator.clipboard.writeText(a.link).then(() => H().notify("Link copied."), () => H().notify("Select the link and press Ctrl+C.")) }, "Copy"))
          : el("p", "muted", "The link will show here once the portal's public address is on."),
        el("p", null, "PIN: ", el("b", null, a.pin || ""), el("span", "muted", " - give it by phone or text, not in the same e-mail as the link.")),
        el("button", { class: "btn", onclick: act({ newPin: true }, "Make a new PIN? Phones already set up keep working; the next phone needs the new PIN.", "Done - give the customer the new PIN.") }, "New PIN"),
        el("button", { class: "btn", onclick: act({ newLink: true }, "Make a new link and PIN? The old link stops working for new phones. Phones already set up keep working.", "Done - give the customer the new link and PIN.") }, "New link and PIN"),
        a.off ? el("button", { class: "btn", onclick: act({ on: true }, null, "Account turned back on.") }, "Turn the account back on")
          : el("button", { class: "btn", onclick: act({ off: true }, "Turn this customer's whole account off? None of their phones can use the app until you turn it back on.", "Account turned off.") }, "Turn the whole account off"),
        el("table", "capp-phones", el("tbody", null, phones.map((d) => el("tr", { "data-device": d.id },
          el("td", null, d.name || ""), el("td", null, d.phone || ""), el("td", null, d.label || ""), el("td", null, d.created || ""), el("td", null, d.last || ""),
          el("td", null, d.off ? el("button", { class: "btn", onclick: () => change("/api/portal/device", { id: d.id, by: H().me() }, "Phone turned back on.") }, "Turn on")
            : el("button", { class: "btn", onclick: () => confirm("Turn this phone off? It can't use the customer app any more. (To let that person back in, turn it on again or have them set up with the link and PIN.)") &&
              change("/api/portal/device", { id: d.id, off: true, by: H().me() }, "Phone turned off.") }, "Turn off")))))),
        el("button", { class: "btn", onclick: async () => {
          const j = await getJSON("/api/portal/keylog?a=" + encodeURIComponent(a.id)).catch(() => null);
          if (!j || !(j.events || []).length) return H().notify("No keys have been issued in the app by that customer yet.");
          const blob = new Blob([WCAPP.keyLogCSV(j.events)], { type: "text/csv" });
          const link = el("a", { href: URL.createObjectURL(blob), download: WCAPP.keyLogName(a.name, ymd(new Date())) });
          link.click();
        } }, "⬇ Key issue log"));
    }

    function drawReplies(box) {
      const s = (S.inbox && S.inbox.settings) || { notify: true, events: {}, remindHrs: 4 };
      const kinds = [["sched", "📅 Scheduled (and when the day or time changes)"], ["enroute", "🚗 Technician on the way"], ["hold", "Needs a follow-up visit"],
        ["ready", "Ready for pickup / delivery"], ["done", "✅ Completed"], ["cancel", "Cancelled"]];
      const notify = el("input", { type: "checkbox", checked: !!s.notify });
      const boxes = kinds.map(([k, l]) => [k, el("input", { type: "checkbox", checked: !!(s.events || {})[k] }), l]);
      const hrs = el("input", { type: "number", min: 0, max: 720, step: 0.5, value: String(typeof s.remindHrs === "number" ? s.remindHrs : 4), dataset: { k: "capp-remindhrs" } });
      box.append(el("div", "card", el("label", null, notify, " Send automatic updates"),
        boxes.map(([, b, l]) => el("label", null, b, " " + l)), el("label", null, "Remind after (hours) ", hrs),
        el("button", { class: "btn primary", onclick: async () => {
          const events = {};
          for (const [k, b] of boxes) events[k] = b.checked;
          await change("/api/portal/inbox/settings", { notify: notify.checked, events, remindHrs: Number(hrs.value) },
            notify.checked ? "🔔 Saved - customers get automatic updates about their requests." : "Saved - no automatic updates.");
        } }, "Save")));
      const replies = ((S.inbox && S.inbox.replies) || []).map((r) => Object.assign({}, r));
      const rows = el("div", "capp-replylist");
      const row = (r) => {
        const n = rows.children.length;
        const t = el("input", { value: r.title, maxlength: 60, "aria-label": "Title", dataset: { k: "capp-reply-title-" + n } });
        const x = el("textarea", { maxlength: 2000, rows: 2, "aria-label": "Reply text", dataset: { k: "capp-reply-text-" + n } }, r.text);
        const d = el("div", "capp-reply", t, x);
        d.get = () => ({ id: r.id || "", title: t.value, text: x.value });
        return d;
      };
      replies.forEach((r) => rows.append(row(r)));
      box.append(el("div", "card", el("p", "muted", "{name} becomes the customer's first name."), rows,
        el("button", { class: "btn", onclick: () => rows.append(row({ id: "", title: "", text: "" })) }, "+ Reply"),
        el("button", { class: "btn primary", onclick: () => change("/api/portal/inbox/replies", { replies: [...rows.children].map((c) => c.get()) }, "💬 Ready replies saved.") }, "Save replies")));
    }

    function draw(main) {
      S.main = main;
      main.replaceChildren();
      // el leaves out the intro when there is none (append would write "null").
      const box = el("div", "capp", el("h2", null, "💬 Customer"), intro(), viewTabs(), S.error ? el("p", "warn", S.error) : null);
      const view = el("div", "capp-view");
      ({ inbox: drawInbox, msgs: drawMsgs, docs: drawDocs, people: drawPeople, replies: drawReplies }[S.view] || drawInbox)(view);
      box.append(view);
      main.append(box);
    }

    function mount(key, hooks) {
      S.hooks = hooks;
      S.key = key;
      SCREENS[key] = {
        draw: (main) => {
          draw(main);
          load(true);
        },
        count: () => (S.ov && S.inbox ? WCAPP.badge(inboxItems()).n : 0),
      };
      setTimeout(() => load(false), 3000);
      setInterval(() => {
        if (document.visibilityState === "visible") load(false);
      }, 10000);
    }

    return { mount, state: S };
  })();
