// A work order's invoice on its screen: the lines and totals, the status and pills, sent to the
// customer with its mark and undo, the automatic reminders, cancel and restore, the editor, and the
// paid box. Every change is made on the order as the office PC holds it now and saved with that
// revision; when another computer saved first, the change is made again on the newer order.

const INVB = { mailTexts: null };

// The nodes given without the empty ones (null, undefined, false): replaceChildren would write
// those as text.
const liveKids = (...kids) => kids.flat(Infinity).filter((k) => k !== null && k !== undefined && k !== false);

// The history entry of an invoice change.
function invHistory(o, note, at, by) {
  if (!Array.isArray(o.history)) o.history = [];
  o.history.push({ at, by, status: str(o.status), note });
  o.updated = at;
}

if (typeof document !== "undefined") {
  Object.assign(shell, {
    // change(o, at, by) edits the fresh order and gives "" or the sentence that stops it.
    async invChange(id, change) {
      for (let round = 0; round < 5; round++) {
        const got = await shell.fetchRec("/api/order", id).catch(() => null);
        if (!got || !isObj(got.data)) return { error: "This work order couldn't be read from the office PC." };
        const o = JSON.parse(JSON.stringify(got.data));
        const at = new Date().toISOString();
        const stop = change(o, at, myName());
        if (stop) return { error: stop };
        const res = await api("/api/order?id=" + encodeURIComponent(id), { method: "PUT", body: { rev: got.rev || "", data: o } });
        if (res.status === 409) continue;
        if (!res.ok) return { error: (await errText(res)) || "Not saved." };
        const j = await res.json().catch(() => ({}));
        shell.takeOrder(o, j.rev || "", id);
        const st = WCALL.state();
        if (st && st.d.id === id && !WCALL.unsaved()) WCALL.openOrder(id);
        return { order: o };
      }
      return { error: "This work order keeps changing on another computer - try again." };
    },

    async invDo(o, change, done) {
      const r = await shell.invChange(o.id, change);
      if (r.error) {
        toast(r.error, "bad");
        return false;
      }
      if (done) toast(done);
      render();
      return true;
    },

    invMarkSent(o) {
      const no = str(o.invoice.no);
      return shell.invDo(o, (x, at, by) => {
        if (!isObj(x.invoice)) return "This work order has no invoice.";
        x.invoice.sent = { at, by, how: "manual" };
        invHistory(x, "\u{1F4E8} Invoice " + no + " marked as sent to the customer", at, by);
        return "";
      }, "\u{1F4E8} Invoice " + no + " marked as sent to the customer.");
    },

    invUnsend(o) {
      const no = str(o.invoice.no);
      if (!confirm("Mark invoice " + no + " as NOT sent to the customer yet?")) return;
      return shell.invDo(o, (x, at, by) => {
        if (!isObj(x.invoice)) return "This work order has no invoice.";
        delete x.invoice.sent;
        invHistory(x, "\u{1F4E8} Invoice " + no + " marked as not sent yet", at, by);
        return "";
      });
    },

    invCancel(o) {
      const no = str(o.invoice.no);
      const total = money(o.invoice.total);
      const reason = prompt(INVD.fix.cancelAsk(no, total));
      if (reason === null) return;
      if (!reason.trim()) return toast(INVD.fix.noReason, "bad");
      return shell.invDo(o, (x, at, by) => {
        if (!isObj(x.invoice)) return "This work order has no invoice.";
        invHistory(x, INVD.fix.cancel(x.invoice, no, total, reason, at, by), at, by);
        return "";
      }, "Invoice " + no + " cancelled.");
    },

    invRestore(o) {
      const no = str(o.invoice.no);
      if (!confirm(INVD.fix.restoreAsk(no))) return;
      return shell.invDo(o, (x, at, by) => {
        if (!isObj(x.invoice)) return "This work order has no invoice.";
        invHistory(x, INVD.fix.restore(x.invoice, no), at, by);
        return "";
      }, "Invoice " + no + " restored.");
    },

    invReminders(o, stop) {
      const no = str(o.invoice.no);
      if (stop && !confirm("Stop the automatic reminders for invoice " + no + "?")) return;
      return shell.invDo(o, (x, at, by) => {
        if (!isObj(x.invoice)) return "This work order has no invoice.";
        if (stop) x.invoice.remindersOff = { at, by };
        else delete x.invoice.remindersOff;
        invHistory(x, stop ? "\u23F8 Automatic reminders stopped for invoice " + no : "\u25B6 Automatic reminders resumed for invoice " + no, at, by);
        return "";
      });
    },

    // The sentence that refuses a correction: the invoice is with the accounting program.
    invLockedText(o) {
      const lock = typeof qbLock === "function" && QB.loaded ? qbLock(o) : null;
      return lock ? "This invoice is in " + acctN() + " (or waiting to post) - corrections are made in " + acctN() + "." : "";
    },

    invReminderLine(o) {
      const p = paidFor(o);
      const doc = INVB.mailTexts;
      if (!doc && hasServer) {
        INVB.mailTexts = {};
        shell.loadMailTexts(false).then((d) => ((INVB.mailTexts = d || {}), shell.bgRender())).catch(() => {});
      }
      const set = (doc && isObj(doc.reminders) && doc.reminders) || {};
      const s = INVR.reminderState(o.invoice, set, p);
      if (s.kind === "none") return null;
      const head = "\u23F0 " + (s.count ? s.count + (s.count === 1 ? " reminder" : " reminders") + " sent, the last " + fmtDT(new Date(s.last)) : "No reminders sent yet");
      const line = h("div", { class: "invremind" }, head, " \u00b7 ");
      if (s.kind === "paid") line.append("stopped - paid");
      else if (s.kind === "stopped") {
        line.append("\u23F8 stopped by " + str(s.off.by) + " " + fmtDT(s.off.at));
        if (set.on) line.append(" ", h("button", { type: "button", class: "btn small", onclick: () => shell.invReminders(o, false) }, "\u25B6 Resume reminders"));
      } else if (s.kind === "off") line.append("automatic reminders are turned off (Settings > Email messages)");
      else {
        line.append(s.kind === "before" ? "this invoice was emailed before reminders were turned on, so it doesn't get them"
          : s.kind === "over" ? "no more - the reminder period is over" : "next about " + fmtD(new Date(s.at)));
        line.append(" ", h("button", { type: "button", class: "btn small", onclick: () => shell.invReminders(o, true) }, "\u23F8 Stop reminders"));
      }
      return line;
    },

    // The invoice card of a work order's screen.
    invCard(o) {
      const i = o.invoice;
      const p = paidFor(o);
      const card = h("div", { class: "card invcard", id: "invCard" },
        h("h3", {}, "\u{1F9FE} Invoice " + str(i.no) + " ", shell.invPills(o)));
      if (i.void) {
        card.appendChild(h("p", { class: "msg bad", id: "invVoid" }, h("b", {}, "CANCELLED"), " by " + (str(i.void.by) || "zuriredu") + " " + fmtDT(i.void.at) + " - " + str(i.void.reason), h("br"), "Not counted in totals."));
      } else if (isObj(i.edited)) {
        card.appendChild(h("p", { class: "muted", id: "invEdited" }, "\u270E Edited by " + str(i.edited.by) + " " + fmtDT(i.edited.at) + (str(i.edited.note) ? " - " + i.edited.note : ""),
          typeof i.edited.signedTotal === "number" ? " - the customer signed for " + money(i.edited.signedTotal) + " before the edit" : ""));
      }
      card.appendChild(h("p", { class: "muted" }, INV_DESK.madeBy(i)));
      card.appendChild(invoiceTable({ ...i, lines: INVR.groupedLines(i.lines) }));
      if (isObj(i.signature)) {
        card.appendChild(h("div", { class: "invsig" }, h("div", {}, "Customer signature"), i.signature.image && /^data:image\//.test(str(i.signature.image)) ? h("img", { src: i.signature.image, alt: "Customer signature", style: { maxHeight: "60px" } }) : null,
          h("div", { class: "muted" }, str(i.signature.name) + " \u00b7 " + fmtDT(i.signature.at))));
      }
      if (!i.void) {
        if (isObj(i.sent)) {
          const s = i.sent;
          card.appendChild(h("p", { id: "invSent" }, "\u{1F4E8} Sent to the customer " + fmtDT(s.at) + (s.how === "manual" ? " - marked by " + (str(s.by) || "zuriredu")
            : " - emailed" + (Array.isArray(s.to) && s.to.length ? " to " + s.to.join(", ") : "")), " ", h("a", { href: "#", id: "invUnsend", onclick: (e) => (e.preventDefault(), shell.invUnsend(o)) }, "undo")));
        } else if (!p) {
          const late = invIsLate(o);
          card.appendChild(h("p", {}, h("button", { type: "button", class: "btn" + (late ? " danger" : ""), id: "invMarkSent", onclick: () => shell.invMarkSent(o) }, "\u{1F4E8} Mark as sent to the customer"),
            late ? h("span", { class: "bad" }, " Not sent to the customer yet - made " + fmtDT(i.date) + ".") : null));
        }
        const rl = shell.invReminderLine(o);
        if (rl) card.appendChild(rl);
      }
      const acts = h("div", { class: "row" },
        h("button", { type: "button", class: "btn", onclick: () => shell.invoicePick(o, "pdf") }, "\u{1F4C4} PDF"),
        !i.void && shell.invoiceMailReady() ? h("button", { type: "button", class: "btn", id: "invMail", onclick: () => shell.invoicePick(o, "mail") }, "\u2709\uFE0F Email") : null,
        h("button", { type: "button", class: "btn", onclick: () => shell.invoicePick(o, "print", (x) => shell.invPrintPage(x)) }, "\u{1F5A8} Print"));
      card.appendChild(acts);
      if (hasServer) {
        const locked = shell.invLockedText(o);
        if (locked) card.appendChild(h("p", { class: "msg", id: "invLocked" }, qbLock(o).text));
        else if (i.void) acts.appendChild(h("button", { type: "button", class: "btn", id: "invRestore", onclick: () => shell.invRestore(o) }, "\u21BA Restore invoice"));
        else {
          acts.append(h("button", { type: "button", class: "btn", id: "invEdit", onclick: () => shell.invEditor(o) }, "\u270E Edit invoice"),
            h("button", { type: "button", class: "btn", id: "invCancel", onclick: () => shell.invCancel(o) }, "\u2298 Cancel invoice"));
        }
        const box = shell.paidBox(o);
        if (box) card.appendChild(box);
      }
      return card;
    },

    // Prints the invoice from the page: the letterhead, the work order facts and the parties with
    // the paid stamp, the lines, the paid line.
    async invPrintPage(o) {
      const w = window.open("", "_blank");
      if (!w) return toast("The print window was blocked - allow pop-ups for this page.", "bad");
      const i = o.invoice;
      const p = paidFor(o);
      const E = (tag, attrs, ...kids) => elIn(w.document, tag, attrs, ...kids);
      w.document.title = "Invoice " + str(i.no);
      const profile = await api("/api/company").then((r) => (r.ok ? r.json() : null)).then((j) => (j && isObj(j.data) ? j.data : {})).catch(() => ({}));
      const m = INVD.printModel(o, sysById(o.systemId), !!p, { date: fmtD, day: fmtD });
      const cell = { verticalAlign: "top", padding: "4px 12px 4px 0" };
      const party = (x) => E("td", { style: cell, class: "party" }, E("h3", {}, x.label), ...x.lines.map((l) => E("div", {}, l)));
      const facts = E("table", { class: "facts" }, E("tbody", {}, m.facts.map(([k, v]) => E("tr", {}, E("td", { style: { color: "#666", paddingRight: "8px" } }, k), E("td", {}, E("b", {}, v))))));
      const stamp = p ? E("td", { style: cell }, E("div", { class: "stamp", style: { color: "rgb(194,31,31)", border: "3px double rgb(194,31,31)", display: "inline-block", padding: "6px 14px", transform: "rotate(-9deg)", textAlign: "center" } },
        E("b", {}, "PAID"), E("br"), paidDay(p).toUpperCase(), E("br"), money(p.amount) + " \u00b7 " + paidHow(p).replace(/^./, (c) => c.toUpperCase()))) : null;
      const body = w.document.body;
      body.append(E("table", { style: { width: "100%" } }, E("tbody", {}, E("tr", {},
        E("td", { style: cell }, E("img", { src: new URL("company/logo_print.jpg", location.href).href, alt: "", style: { maxHeight: "60px" } }),
          E("div", {}, E("b", {}, str(profile.name).trim() || "Your Company Name")), ...qpCompanyLines(profile).map((l) => E("div", {}, l))),
        E("td", { style: { ...cell, textAlign: "right" } }, E("h1", {}, "Invoice " + str(i.no)), E("p", {}, fmtD(i.date)))))));
      const parts = m.billed ? [party(m.parties[0]), stamp, party(m.parties[1])] : [party(m.parties[0]), stamp, E("td", { style: cell }, facts)];
      if (m.billed) body.appendChild(facts);
      body.appendChild(E("table", { class: "parties", style: { width: "100%" } }, E("tbody", {}, E("tr", {}, parts))));
      body.appendChild(E("h3", {}, "Work performed"));
      body.appendChild(w.document.importNode(invoiceTable({ ...i, lines: INVR.groupedLines(i.lines) }), true));
      if (p) body.appendChild(E("p", { style: { color: "rgb(194,31,31)" } }, E("b", {}, "PAID "), paidLine(p)));
      body.appendChild(E("p", {}, "Thank you for your business."));
      setTimeout(() => w.print(), 300);
    },
  });
}
