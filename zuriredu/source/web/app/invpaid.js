// Invoice paid controls: the list of paid records (kept current by the revision feed's paidRev),
// the paid pill of invoice lists, the paid box of an invoice, the dialog that marks one paid and
// taking a payment off. The payments live in their own records; the routes keep their history.

const PAIDLIST = { rev: null, at: 0, loading: false };

// The paid record of a work order: by its id, else by its invoice number.
function paidFor(o) {
  if (!o) return null;
  if (PAID[o.id]) return PAID[o.id];
  const no = o.invoice && str(o.invoice.no);
  if (!no) return null;
  return Object.values(PAID).find((p) => p && str(p.invoiceNo) === no) || null;
}

// The paid line printed and mailed with a paid invoice.
function paidLine(p) {
  return "Paid in full - " + money(p.amount) + " by " + paidHow(p) + " on " + paidDay(p) + ". Thank you!";
}

async function paidLoad() {
  if (!hasServer || PAIDLIST.loading) return;
  PAIDLIST.loading = true;
  try {
    const res = await api("/api/invoice/paidall", { cache: "no-store" });
    const j = res.ok ? await res.json().catch(() => null) : null;
    if (j && isObj(j.paid)) {
      PAID = j.paid;
      PAIDLIST.rev = str(j.rev);
      PAIDLIST.at = Date.now();
    }
  } catch (e) {
    /* the next revision change loads it again */
  }
  PAIDLIST.loading = false;
  shell.bgRender();
}

if (typeof document !== "undefined") {
  HOOKS.afterLoad.push(() => setTimeout(paidLoad, 300));
  HOOKS.revs.paidRev = () => paidLoad();

  Object.assign(shell, {
    // The green pill of a paid invoice in a list.
    paidPill(o) {
      const p = paidFor(o);
      return p ? h("span", { class: "pill ok paidpill", title: "Paid by " + paidHow(p) + " \u00b7 " + paidDay(p) }, "\u{1F4B5} Paid") : null;
    },

    // The paid box of an invoice on its page.
    paidBox(o) {
      const p = paidFor(o);
      const state = ARR.paidBoxState(o, p, hasServer);
      if (state === "none") return null;
      const box = h("div", { class: "paidbox", id: "paidBox" });
      if (state === "open") {
        box.append(h("button", { type: "button", class: "btn", id: "paidOpen", onclick: () => shell.paidDialog(o, null) }, "\u{1F4B5} Invoice paid"),
          " ", h("span", { class: "muted" }, "check, credit card or cash"));
        const row = typeof arRowOf === "function" ? arRowOf(o.id) : null;
        if (row) {
          box.append(" ", h("button", { type: "button", class: "btn", title: "The date the customer said to expect payment", onclick: () => shell.promiseDialog(o.id) },
            "\u{1F4C5} " + (row.promise ? "Change promise date" : "Payment promise date")), " ", shell.promisePill(row));
        }
        return box;
      }
      const hist = Array.isArray(p.history) ? p.history.length : 0;
      box.append(h("div", {}, h("b", {}, "\u2705 Paid"), " \u00b7 " + paidHow(p) + " \u00b7 " + money(p.amount)),
        h("div", { class: "muted" }, [paidDay(p), str(p.by)].filter(Boolean).join(" \u00b7 ") + (hist > 1 ? " \u00b7 changed " + (hist - 1) + "\u00d7" : "")));
      if (p.method === "check" && p.photo) {
        const src = "/api/invoice/checkphoto?id=" + encodeURIComponent(o.id) + "&v=" + encodeURIComponent(str(p.at));
        box.appendChild(h("img", { class: "checkthumb", src, alt: "Picture of the check", style: { maxWidth: "160px", cursor: "zoom-in" }, onclick: () => shell.checkLarge(src) }));
      }
      box.appendChild(h("div", { class: "row" },
        shell.invoiceMailReady() ? h("button", { type: "button", class: "btn", onclick: () => shell.invoicePick(o, "mail") }, "\u2709\uFE0F Email paid invoice") : null,
        h("button", { type: "button", class: "btn", onclick: () => shell.paidDialog(o, p) }, "Change"),
        h("button", { type: "button", class: "btn", id: "paidUndo", onclick: () => shell.paidUndo(o, p) }, "Take payment off")));
      return box;
    },

    checkLarge(src) {
      const sheet = h("div", { class: "sheet", role: "dialog", "aria-label": "Picture of the check", onclick: (e) => e.target === sheet && sheet.remove() },
        h("div", { class: "sheetbody" }, h("img", { src, alt: "Picture of the check", style: { maxWidth: "100%" } }),
          h("p", {}, h("a", { href: src + "&download=1", download: "" }, "\u2B07 Save picture"), " ",
            h("button", { type: "button", class: "btn", onclick: () => sheet.remove() }, "Close"))));
      document.body.appendChild(sheet);
    },

    async paidUndo(o, p) {
      const no = str(o.invoice && o.invoice.no);
      const reason = prompt("Take the payment off invoice " + no + " (" + paidHow(p) + ")?\n\nWhy? (e.g. check bounced, marked by mistake)");
      if (reason === null) return;
      const res = await api("/api/invoice/paid/undo", { method: "POST", body: { id: o.id, reason, by: myName() } });
      if (!res.ok) return toast((await errText(res)) || "Not changed.", "bad");
      await paidLoad();
      toast("Payment taken off invoice " + no + ". It's kept on record.");
      render();
    },

    // A picture file as a JPEG data address, its longer side at most 1600 pixels, on white.
    async checkPicture(file) {
      const img = await createImageBitmap(file);
      const s = ARR.fitSize(img.width, img.height, 1600);
      const c = document.createElement("canvas");
      c.width = s.w;
      c.height = s.h;
      const g = c.getContext("2d");
      g.fillStyle = "#fff";
      g.fillRect(0, 0, s.w, s.h);
      g.drawImage(img, 0, 0, s.w, s.h);
      return c.toDataURL("image/jpeg", 0.82);
    },

    async paidDialog(o, current) {
      if (current) {
        const res = await api("/api/invoice/paid?id=" + encodeURIComponent(o.id), { cache: "no-store" });
        const j = res.ok ? await res.json().catch(() => null) : null;
        if (j && str(j.lock)) return toast(j.lock, "bad");
      }
      const no = str(o.invoice.no);
      const st = { method: current ? current.method : "", checkNo: str(current && current.checkNo), confirmNo: str(current && current.confirmNo), photo: "", had: !!(current && current.photo) };
      const body = h("div", { class: "sheetbody paiddlg", style: { maxWidth: "480px" } });
      const close = () => {
        document.removeEventListener("keydown", onKey, true);
        sheet.remove();
      };
      const onKey = (e) => e.key === "Escape" && (e.preventDefault(), close());
      const sheet = h("div", { class: "sheet", role: "dialog", "aria-label": "Invoice " + no + " paid", onclick: (e) => e.target === sheet && close() }, body);
      const msg = h("p", { class: "msg bad", role: "alert", hidden: true });
      const draw = () => {
        const names = { check: "Check", card: "Credit card", cash: "Cash", register: "Register" };
        const fields = h("div", { class: "paidfields" });
        if (st.method === "check") {
          fields.append(h("label", {}, "Check #", h("input", { id: "paidCheckNo", maxlength: 20, placeholder: "e.g. 1042", value: st.checkNo, oninput: (e) => (st.checkNo = e.target.value) })),
            h("label", { class: "btn" }, "\u{1F4F7} " + (st.photo || st.had ? "Replace the picture of the check\u2026" : "Add a picture of the check\u2026"),
              h("input", { type: "file", id: "paidPhoto", accept: "image/*", hidden: true, onchange: async (e) => {
                const f = e.target.files && e.target.files[0];
                if (!f) return;
                try {
                  st.photo = await shell.checkPicture(f);
                  draw();
                } catch (err) {
                  toast("That file isn't a picture this computer can read.", "bad");
                }
              } })),
            st.photo || st.had ? (st.photo ? h("span", { class: "ok" }, " \u2713 picture added") : "") : h("span", { class: "muted" }, " optional here - the phone asks for one"));
        } else if (st.method === "card") {
          fields.append(h("label", {}, "Credit card confirmation #", h("input", { id: "paidConfirm", maxlength: 40, value: st.confirmNo, oninput: (e) => (st.confirmNo = e.target.value) })));
        } else if (st.method === "cash") fields.append(h("p", {}, "Cash - nothing else to fill in."));
        else if (st.method === "register") fields.append(h("p", {}, "Register - paid at the key shop counter, through the cash register. Nothing else to fill in."));
        body.replaceChildren(...liveKids(h("h3", {}, "\u{1F4B5} Invoice " + no + " paid"),
          h("p", {}, orderCustomer(o) + " \u00b7 paid in full " + money(o.invoice.total)),
          h("div", { class: "chips" }, ARR.paidMethods(current).map((m) => h("button", { type: "button", class: "chip" + (st.method === m ? " on" : ""), dataset: { method: m },
            onclick: () => ((st.method = m), draw()) }, PAY_NAMES[m].mark + " " + names[m]))),
          fields, msg,
          h("div", { class: "row", style: { justifyContent: "flex-end" } }, h("button", { type: "button", class: "btn", onclick: close }, "Cancel"),
            h("button", { type: "button", class: "btn primary", id: "paidSave", disabled: !st.method, onclick: save }, "\u2713 Mark invoice paid"))));
      };
      const save = async () => {
        const bad = ARR.paidCheck(st.method, st.checkNo, st.confirmNo);
        if (bad) return ((msg.textContent = bad), (msg.hidden = false));
        const b = { id: o.id, method: st.method, by: myName(), rid: uid() };
        if (st.method === "check") {
          b.checkNo = st.checkNo.trim();
          if (st.photo) b.photo = st.photo;
          else if (st.had) b.keepPhoto = true;
        }
        if (st.method === "card") b.confirmNo = st.confirmNo.trim();
        const res = await api("/api/invoice/paid", { method: "POST", body: b });
        const j = res.ok ? await res.json().catch(() => null) : null;
        if (!j || !isObj(j.paid)) return ((msg.textContent = (!res.ok && (await errText(res))) || "Not saved."), (msg.hidden = false));
        PAID[o.id] = j.paid;
        close();
        toast("\u{1F4B5} Invoice " + no + " marked paid - " + paidHow(j.paid) + ".");
        render();
        if (shell.invoiceMailReady() && confirm("Invoice " + no + " is paid.\n\nEmail the paid invoice to the customer?")) shell.invoicePick(orderById(o.id) || o, "mail");
      };
      draw();
      document.addEventListener("keydown", onKey, true);
      document.body.appendChild(sheet);
    },
  });
}
