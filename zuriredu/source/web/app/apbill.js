// The bill editor: a new bill or one of the list, its vendor, category, amount, dates and terms,
// repeats, the pay-online line, voiding, and saving through /api/ap/bill (a duplicate bill # asks
// first). A failed save keeps the window open with everything typed.

if (typeof document !== "undefined") {
  // A bill by id (loading the list when it isn't there yet), or a new one without an id. False when
  // no bill has that id, so the caller can say so instead of opening an empty editor.
  HOOKS.openBill = async (id) => {
    if (!id) return shell.apBillDialog(null), true;
    if (!APS.bills.some((b) => b.id === id)) await apLoad(true);
    const b = APS.bills.find((x) => x.id === id);
    if (!b) return false;
    shell.apBillDialog(b);
    return true;
  };
  // A technician's receipt entered as a bill; `scan` is what was read off its picture.
  HOOKS.newBillFromReceipt = (rcpt, scan) => shell.apBillDialog(null, { rcpt, scan });

  // A new bill's form from a receipt: what was read first, then the receipt's own values.
  const apFromReceipt = (f, rc, scan, vendorTerms) => {
    if (scan) apApplyScan(f, scan, true);
    if (str(rc.vendor)) Object.assign(f, { vendor: str(rc.vendor), vendorId: str(rc.vendorId) });
    if (str(rc.category)) f.category = str(rc.category).trim().toLowerCase() === "parts for a job" ? "Parts" : str(rc.category);
    if (Number(rc.amount) > 0) f.amount = (Math.round(Number(rc.amount)) / 100).toFixed(2);
    if (str(rc.date)) f.date = str(rc.date);
    if (str(rc.po)) f.po = str(rc.po);
    const own = vendorTerms(f.vendor);
    if (rc.kind === "paid") Object.assign(f, { terms: "due", dueDate: "" });
    else if (own) Object.assign(f, { terms: own, dueDate: "" });
    if (rc.kind === "account" && str(rc.dueDate)) f.dueDate = rc.dueDate === APR.addDays(f.date, APR.term(f.terms)[2]) ? "" : rc.dueDate;
    if (isObj(rc.payFrom)) f.payFrom = rc.payFrom;
    const who = str(rc.tech) || "a technician";
    f.memo = "Receipt from " + who + (str(rc.note) ? " - " + str(rc.note) : "");
    if (str(rc.orderId) || str(rc.orderNo)) {
      Object.assign(f, { orderId: str(rc.orderId), orderNo: str(rc.orderNo), job: str(rc.job) });
      f.memo += " - job #" + (str(rc.orderNo) || str(rc.orderId)) + (str(rc.job) ? " " + str(rc.job) : "");
    }
    Object.assign(f, { paidNow: rc.kind === "paid", payM: "card", payRef: "" });
  };

  Object.assign(shell, {
    apBillDialog(bill, pre) {
      const b = bill || null;
      const rc = pre && isObj(pre.rcpt) ? pre.rcpt : null;
      const fromPO = !bill && pre && isObj(pre.po) ? pre.po : null;
      const dollars = (c) => (Number(c) > 0 ? (Math.round(Number(c)) / 100).toFixed(2) : "");
      const f = b ? { vendor: str(b.vendor), vendorId: str(b.vendorId), billNo: str(b.billNo), date: str(b.date), terms: str(b.terms) || "due", amount: dollars(b.amount), po: str(b.po),
        memo: str(b.memo), repeat: str(b.repeat), payUrl: str(b.payUrl), autoDraft: !!b.autoDraft, dueDate: str(b.dueDate), category: str(b.category) }
        : { vendor: "", vendorId: "", billNo: "", date: APS.asOf || ymd(), terms: "net30", amount: "", po: "", memo: "", repeat: "", payUrl: "", autoDraft: false, dueDate: "",
          category: APS.catF && APS.catF !== "-" ? APS.catF : "" };
      // What the invoice reader needs of the form: the bill, its kept file, the vendor's last bill and terms.
      Object.assign(f, { id: b ? b.id : "", file: b ? str(b.file) : "", void: !!(b && b.void), scan: "", lastBill: (name) => APR.lastFor(APS.bills, name), vendorTerms: (name) => vendorTerms(name), payFrom: b ? b.payFrom || null : null,
        orderId: b ? str(b.orderId) : "", orderNo: b ? str(b.orderNo) : "", job: b ? str(b.job) : "", fromPO: null, termsFrom: "" });
      const locked = !!(b && b.void);
      const body = h("div", { class: "sheetbody apBill", style: { maxWidth: "680px" } });
      const onKey = (e) => e.key === "Escape" && (e.preventDefault(), close());
      const close = () => {
        document.removeEventListener("keydown", onKey, true);
        sheet.remove();
      };
      const sheet = h("div", { class: "sheet", role: "dialog", "aria-label": b ? "Bill " + str(b.billNo) : "New bill" }, body);
      const msg = h("p", { class: "msg bad", role: "alert", hidden: true });
      const fail = (t) => ((msg.textContent = t), (msg.hidden = false));
      const termDue = () => APR.addDays(f.date, APR.term(f.terms)[2]);
      const vendors = () => apVendors().slice().sort((x, y) => str(x.name).localeCompare(str(y.name)));
      const vendorTerms = (name) => str((APR.vendorOf({ vendor: name }, apVendors()) || {}).terms);
      const pickVendor = (name) => {
        f.vendor = name;
        f.vendorId = str((APR.vendorOf({ vendor: name }, apVendors()) || {}).id);
        if (b) return;
        const last = APR.lastFor(APS.bills, name);
        if (last) Object.assign(f, { terms: str(last.terms) || f.terms, autoDraft: !!last.autoDraft, category: f.category || str(last.category) });
        const own = vendorTerms(name);
        if (own) Object.assign(f, { terms: own, dueDate: "" });
      };
      const input = (key, attrs) => h("input", { value: f[key], disabled: locked, oninput: (e) => (f[key] = e.target.value), ...attrs });
      const field = (label, control) => h("label", {}, label, control);
      if (rc) apFromReceipt(f, rc, pre.scan, vendorTerms);
      if (fromPO) apPOPrefill(f, fromPO);
      const importPO = async () => {
        const r = await poImportDialog();
        if (!r || !sheet.isConnected) return;
        APR.poImportApply(f, r, { bills: APS.bills, vendors: apVendors(), cats: APS.cats, isNew: !b, paid: !!(b && b.paid) });
        draw();
      };

      const draw = () => {
        const vlist = vendors();
        const known = vlist.some((v) => str(v.name).toLowerCase() === f.vendor.toLowerCase());
        const vendorSel = h("select", { id: "apBillVendor", "data-ap": "vendor", disabled: locked, onchange: async (e) => {
          if (e.target.value !== "+") return pickVendor(e.target.value), draw();
          const name = (prompt("New vendor's name:") || "").trim();
          if (name && (await shell.changeVendors((d) => vdAdd(d, name, "v" + uid()), "", true))) {
            pickVendor(name);
            toast(name + " added to \u2699 Settings > \u{1F3EA} Vendors - add its pay online link there.");
          }
          draw();
        } },
        h("option", { value: "", selected: !f.vendor }, "\u2014 Pick the vendor \u2014"),
        vlist.map((v) => h("option", { value: str(v.name), selected: str(v.name).toLowerCase() === f.vendor.toLowerCase() && !!f.vendor }, str(v.name))),
        f.vendor && !known ? h("option", { value: f.vendor, selected: true }, f.vendor + " (not in the vendor list)") : null,
        h("option", { value: "+" }, "+ Add a new vendor\u2026"));
        const cats = [...APS.cats];
        if (f.category && !cats.includes(f.category)) cats.push(f.category);
        const catSel = h("select", { id: "apBillCat", "data-ap": "category", disabled: locked, onchange: async (e) => {
          apFieldChanged(f, "category");
          if (e.target.value !== "+") return (f.category = e.target.value);
          const name = (prompt("New category (e.g. Shop cleaning, Uniforms):") || "").replace(/\s+/g, " ").trim();
          if (name) {
            const res = await api("/api/ap/category", { method: "POST", body: { name } });
            const j = await res.json().catch(() => null);
            if (!res.ok || !j || !Array.isArray(j.categories)) toast((j && str(j.error)) || "Not added.", "bad");
            else {
              APS.cats = j.categories.map(str);
              f.category = APS.cats.find((c) => c.toLowerCase() === name.toLowerCase()) || name;
            }
          }
          draw();
        } }, h("option", { value: "" }, "\u2014 No category \u2014"), cats.map((c) => h("option", { value: c, selected: c === f.category }, c)), h("option", { value: "+" }, "+ Add a category\u2026"));
        const next = f.repeat && f.date ? APR.nextBill(f.date, f.repeat) : "";
        const link = APR.vLink(f, apVendors());
        const hist = b && Array.isArray(b.history) ? b.history.slice().reverse() : [];
        body.replaceChildren(...liveKids(
          h("h3", {}, !b ? "+ New bill" : b.void ? "Voided bill " + str(b.billNo) : "\u270F\uFE0F Bill " + str(b.billNo),
            b && b.paid ? h("span", { class: "muted" }, " Paid " + apDay(b.paid.date) + " \u00b7 " + APR.payText(b.paid)) : null),
          locked ? h("p", { class: "msg bad" }, "Voided: " + str(b.voidReason)) : null,
          rc ? h("div", { class: "card", id: "apBillRcpt" }, "\u{1F9FE} " + (rc.kind === "paid" ? "Paid receipt" : "Vendor invoice on account") + " from " + (str(rc.tech) || "a technician"),
            str(rc.note) ? h("div", { class: "muted" }, rc.note) : null,
            apRcptNewVendor(rc, f, draw),
            h("div", { class: "hint" }, (f.category ? "Check the \u{1F3F7} category, vendor, amount and date." : "Pick the \u{1F3F7} category and check the vendor, amount and date.") +
              (rc.manual || !str(rc.file) ? " \u270D\uFE0F Typed in by hand - there's no picture." : " The picture is saved with the bill."))) : null,
          f.orderId || f.orderNo ? h("p", { class: "hint" }, "\u{1F6E0} For job #" + (f.orderNo || f.orderId) + (f.job ? " " + f.job : "") + " - kept with the bill, so the job's costs can be added up.") : null,
          apPOBox(f),
          apReadArea(f, { isNew: !b, primary: !b && !f.file, redraw: draw }),
          !locked && !(b && b.paid) ? h("button", { type: "button", class: "btn", id: "apBillImportPO", onclick: importPO }, "\u{1F4E6} Import from purchase order") : null,
          !locked && !f.scan ? h("p", { class: "hint" }, f.file ? "\u{1F4CE} An invoice is saved with this bill." : "PDF or picture of the vendor's invoice - or drag it here. The amount, due date and the rest are filled in for you.") : null,
          field("Vendor", vendorSel), field("\u{1F3F7} Category", catSel),
          field("Bill / invoice #", input("billNo", { id: "apBillNo", "data-ap": "billNo", maxlength: 40 })),
          field("Amount", input("amount", { id: "apBillAmount", "data-ap": "amount", inputmode: "decimal" })),
          field("Bill date", h("input", { type: "date", id: "apBillDate", "data-ap": "date", value: f.date, disabled: locked, onchange: (e) => ((f.date = e.target.value), draw()) })),
          field("Terms", h("select", { id: "apBillTerms", "data-ap": "terms", disabled: locked, onchange: (e) => ((f.terms = e.target.value), (f.dueDate = ""), draw()) },
            APR.TERMS.map(([k, l]) => h("option", { value: k, selected: f.terms === k }, l)))),
          h("label", {}, "Due date ", h("span", { class: "muted", id: "apBillDueHow" }, f.dueDate ? "(not from the terms \u00b7 " : "(bill date + terms)"),
            f.dueDate ? h("a", { href: "#", onclick: (e) => (e.preventDefault(), (f.dueDate = ""), draw()) }, "use the terms") : null, f.dueDate ? h("span", { class: "muted" }, ")") : null,
            h("input", { type: "date", id: "apBillDue", "data-ap": "due", value: f.dueDate || termDue(), disabled: locked, onchange: (e) => ((f.dueDate = e.target.value === termDue() ? "" : e.target.value), draw()) })),
          apPOField(f, { locked, redraw: draw, close, pickVendor }),
          apPFField(f, locked),
          field("Repeats", h("select", { id: "apBillRepeat", disabled: locked, onchange: (e) => ((f.repeat = e.target.value), draw()) }, APR.REPEATS.map(([k, l]) => h("option", { value: k, selected: f.repeat === k }, l)))),
          next ? h("p", { class: "hint", id: "apBillNext" }, "The next one is made by itself on " + apDay(next) + ", with the same amount" + (f.autoDraft ? " - and marked paid on its due date (auto draft)" : "") + ".") : null,
          b && b.repeat && !f.repeat ? h("p", { class: "hint" }, "The series stops - no more bills are made.") : null,
          h("p", { class: "hint", id: "apBillLink" }, link.url ? [h("a", { href: link.url, target: "_blank", rel: "noopener" }, link.url), " ", h("a", { href: link.url, target: "_blank", rel: "noopener" }, "Open"), " \u00b7 "] : "",
            link.text, link.add ? [" ", h("button", { type: "button", class: "btn small", onclick: async () => {
              if (await shell.changeVendors((d) => vdAdd(d, f.vendor, "v" + uid()), "", true)) toast(f.vendor + " added to the vendors - add its pay online link in \u2699 Settings > \u{1F3EA} Vendors.");
              pickVendor(f.vendor);
              draw();
            } }, link.add)] : null),
          h("label", {}, h("input", { type: "checkbox", id: "apBillAuto", checked: f.autoDraft, disabled: locked, onchange: (e) => ((f.autoDraft = e.target.checked), draw()) }),
            " \u26A1 Auto drafted - the vendor takes the money on its own; the bill is marked paid by itself on its due date"),
          rc ? h("label", {}, h("input", { type: "checkbox", id: "apBillPaidNow", checked: f.paidNow, onchange: (e) => {
            f.paidNow = e.target.checked;
            if (f.paidNow) Object.assign(f, { terms: "due", dueDate: "" });
            else if (vendorTerms(f.vendor)) f.terms = vendorTerms(f.vendor);
            draw();
          } }), " Already paid on the bill date - paid with a card / cash; it shows as paid that day") : null,
          rc && f.paidNow ? h("div", { class: "row" }, h("select", { id: "apBillPayM", onchange: (e) => (f.payM = e.target.value) },
            [["card", "Credit card"], ["cash", "Cash"], ["check", "Check"], ["ach", "Bank transfer"], ["online", "Paid online"]].map(([k, l]) => h("option", { value: k, selected: f.payM === k }, l))),
            field("Card last 4 / check # (optional)", h("input", { id: "apBillPayRef", maxlength: 40, value: f.payRef, oninput: (e) => (f.payRef = e.target.value) }))) : null,
          field("Memo (optional)", h("textarea", { id: "apBillMemo", maxlength: 500, disabled: locked, oninput: (e) => (f.memo = e.target.value) }, f.memo)),
          b && isObj(b.qb) && typeof apQBBox === "function" ? apQBBox(b, () => apLoad(true)) : null,
          hist.length ? h("details", {}, h("summary", {}, "History"), hist.map((x) => h("div", { class: "small" }, fmtDT(x.at) + " \u00b7 " + str(x.by) + " \u00b7 " + str(x.note)))) : null,
          msg,
          h("div", { class: "row", style: { justifyContent: "flex-end" } },
            b && !b.void && !b.paid ? h("button", { type: "button", class: "btn", id: "apBillVoid", title: "A bill entered by mistake, or one the vendor took back", onclick: voidIt }, "Void bill") : null,
            h("button", { type: "button", class: "btn", onclick: close }, locked ? "Close" : "Cancel"),
            locked ? null : h("button", { type: "button", class: "btn primary", id: "apBillSave", onclick: () => save(false) }, b ? "Save changes" : "Save bill"))));
        apMarkGot(body, f);
      };

      const voidIt = async () => {
        const posted = isObj(b.qb) && b.qb.state === "posted";
        const reason = prompt("Void this bill" + (b.repeat ? " (just this one - the series keeps going; turn Repeats off to stop it)" : "") + "?" +
          (posted ? "\n\nIt's in " + acctN() + " - void or delete it there too." : "") + "\n\nWhy? (e.g. entered twice, vendor credited it)");
        if (reason === null) return;
        const res = await api("/api/ap/void", { method: "POST", body: { id: b.id, reason: reason.trim(), by: myName() } });
        if (!res.ok) return fail((await errText(res)) || "Not voided.");
        close();
        await apLoad(true);
        toast("Bill voided. It's kept under Voided.");
        render();
      };

      const save = async (dupOk) => {
        msg.hidden = true;
        const cents = dollarsAsCents(f.amount);
        if (!f.vendor.trim()) return fail("Pick or type the vendor.");
        if (!(cents > 0)) return fail("Type the amount of the bill.");
        if (!f.date) return fail("Type the bill date.");
        const v = APR.vendorOf({ vendor: f.vendor }, apVendors());
        const btn = body.querySelector("#apBillSave");
        if (btn) btn.disabled = true;
        const sent = { id: b ? b.id : "", vendorId: v ? str(v.id) : "", vendor: f.vendor.trim(), billNo: f.billNo.trim(), date: f.date, terms: f.terms, dueDate: f.dueDate, scan: f.scan || "",
          category: f.category, amount: cents, po: f.po.trim(), memo: f.memo, repeat: f.repeat, payUrl: f.payUrl, autoDraft: f.autoDraft, payFrom: f.payFrom,
          orderId: f.orderId, orderNo: f.orderNo, job: f.job, receipt: rc ? str(rc.id) : b ? str(b.receipt) : "", dupOk, by: myName() };
        const res = await api("/api/ap/bill", { method: "POST", body: sent });
        const j = await res.clone().json().catch(() => null);
        if (btn) btn.disabled = false;
        if (!res.ok) {
          if (j && j.dup) return confirm(str(j.error) + "\n\nSave this one anyway?") ? save(true) : undefined;
          return fail((j && str(j.error)) || (await errText(res)) || "Not saved.");
        }
        close();
        const saved = j && isObj(j.bill) ? j.bill : {};
        if (rc) {
          // The receipt's bill: paid on its date when it was paid, then the receipt is done.
          if (f.paidNow) {
            const pr = await api("/api/ap/pay", { method: "POST", body: { id: saved.id, date: sent.date, method: f.payM || "card", ref: f.payRef.trim().slice(0, 40),
              note: "Receipt from " + (str(rc.tech) || "a technician"), by: myName() } }).catch(() => null);
            if (!pr || !pr.ok) toast("The bill is saved, but it couldn't be marked paid - use \u{1F4B5} Pay on it.", "bad");
          }
          const dr = await api("/api/receipt/done", { method: "POST", body: { id: rc.id, billId: saved.id, by: myName() } }).catch(() => null);
          if (!dr || !dr.ok) toast("The bill is saved, but the receipt still waits on the receipts list - mark it done there.", "bad");
          if (typeof RCPT !== "undefined" && RCPT.load) RCPT.load(true);
        }
        await apLoad(true);
        toast((b ? "Bill changed" : "Bill saved") + " - " + sent.vendor + " " + money(cents) + (sent.category ? " \u00b7 \u{1F3F7} " + sent.category : "") + (sent.scan ? " \u00b7 \u{1F4CE} invoice saved with it" : "") +
          (sent.repeat ? " \u00b7 \u{1F501} " + APR.repeatLabel(sent.repeat).toLowerCase() : "") + (sent.autoDraft ? " \u00b7 \u26A1 auto drafted" : "") + ".");
        render();
      };

      draw();
      apBillLoads(() => sheet.isConnected && draw());
      if (!shell.vendorsDoc()) shell.loadVendors().then(() => sheet.isConnected && draw());
      document.addEventListener("keydown", onKey, true);
      document.body.appendChild(sheet);
    },
  });
}
