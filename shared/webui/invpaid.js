// Invoice paid controls both desks run: how a payment reads in words, the paid pill of invoice
// lists, the paid box of an invoice, the dialog that marks one paid and taking a payment off. The
// payments live in their own records; the routes keep their history. Where the office and the key
// shop differ, the difference is a hook value (`PAIDUI.hooks("office" | "keyshop")`); what the
// box needs of its desk (requests, messages, the paid records, mail) comes in `PAIDUI.mount(env)`.

if (typeof module !== "undefined" && typeof isObj === "undefined") Object.assign(globalThis, require("./kit.js"));
if (typeof module !== "undefined" && typeof money === "undefined") Object.assign(globalThis, require("./money.js"));

// The words of payments are the server's (the PAID stamp and the accounting jobs say the same).
const PAY_NAMES = {
  check: { mark: "\u{1F9FE}", label: "Check" },
  card: { mark: "\u{1F4B3}", label: "Credit card" },
  cash: { mark: "\u{1F4B5}", label: "Cash" },
  register: { mark: "\u{1F3EA}", label: "Register" },
};

// How a payment was made, in words: "check #1042", "credit card, confirmation # A1", "cash".
function paidHow(p) {
  const r = p || {};
  const no = (v) => (typeof v === "string" ? v : "");
  if (r.method === "check") return no(r.checkNo) ? "check #" + r.checkNo : "check";
  if (r.method === "card") return no(r.confirmNo) ? "credit card, confirmation # " + r.confirmNo : "credit card";
  if (r.method === "register") return "register";
  return "cash";
}

const PAID_MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"];

// The day a payment was made, in words ("March 6, 2026"); a day that doesn't read is shown as it is.
function paidDay(p) {
  const v = p && p.date;
  if (typeof v !== "string") return "";
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(v.trim());
  if (!m || +m[2] < 1 || +m[2] > 12) return v;
  return PAID_MONTHS[+m[2] - 1] + " " + Number(m[3]) + ", " + m[1];
}

const PAIDUI = (() => {
  const R = typeof ARR !== "undefined" ? ARR : require("./arrules.js");
  const ALL = Object.freeze(["check", "card", "cash", "register"]);
  const HOOKS = {
    // The office offers the register only when changing a register payment: those are taken at the
    // key shop's counter.
    office: Object.freeze({
      desk: "office", methods: R.paidMethods, note: "check, credit card or cash",
      register: "Register - paid at the key shop counter, through the cash register. Nothing else to fill in.", promises: true,
    }),
    keyshop: Object.freeze({
      desk: "keyshop", methods: () => ALL.slice(), note: "check, credit card, cash or register",
      register: "Register - the customer paid at the counter and it went through the cash register. Nothing else to fill in.", promises: false,
    }),
  };
  const hooks = (desk) => HOOKS[desk] || HOOKS.office;

  // The paid record of a work order in `paid` (by order id): by its id, else by its invoice number;
  // a payment taken off is no payment.
  function paidFor(o, paid) {
    if (!o || !isObj(paid)) return null;
    const live = (p) => isObj(p) && !p.removed;
    if (live(paid[o.id])) return paid[o.id];
    const no = o.invoice && str(o.invoice.no);
    if (!no) return null;
    return Object.values(paid).find((p) => live(p) && str(p.invoiceNo) === no) || null;
  }

  // The paid line printed and mailed with a paid invoice.
  const paidLine = (p) => "Paid in full - " + money(p.amount) + " by " + paidHow(p) + " on " + paidDay(p) + ". Thank you!";

  // The screens of one desk. env: desk, api(path, opts), toast(text, bad), errText(res), redraw(),
  // online(), who() (the name sent as `by`), customer(o), paid() (the records by order id),
  // store(id, rec), reload(), orderById(id); mail {ready(), open(o)} when paid invoices can be
  // mailed; promise {row(id), dialog(id), pill(row)} on a desk with promises to pay.
  function mount(env) {
    const hk = hooks(env.desk);
    const h = el;
    const mine = (o) => paidFor(o, env.paid());
    const mailReady = () => !!(env.mail && env.mail.ready());

    const ui = {
      paidFor: mine,

      // The green pill of a paid invoice in a list.
      pill(o) {
        const p = mine(o);
        return p ? h("span", { class: "pill ok paidpill", title: "Paid by " + paidHow(p) + " \u00b7 " + paidDay(p) }, "\u{1F4B5} Paid") : null;
      },

      // The paid box of an invoice on its page.
      box(o) {
        const p = mine(o);
        const state = R.paidBoxState(o, p, env.online());
        if (state === "none") return null;
        const box = h("div", { class: "paidbox", id: "paidBox" });
        if (state === "open") {
          box.append(h("button", { type: "button", class: "btn", id: "paidOpen", onclick: () => ui.dialog(o, null) }, "\u{1F4B5} Invoice paid"),
            " ", h("span", { class: "muted" }, hk.note));
          const row = hk.promises && env.promise ? env.promise.row(o.id) : null;
          if (row) {
            box.append(" ", h("button", { type: "button", class: "btn", title: "The date the customer said to expect payment", onclick: () => env.promise.dialog(o.id) },
              "\u{1F4C5} " + (row.promise ? "Change promise date" : "Payment promise date")), " ", env.promise.pill(row));
          }
          return box;
        }
        const hist = Array.isArray(p.history) ? p.history.length : 0;
        box.append(h("div", {}, h("b", {}, "\u2705 Paid"), " \u00b7 " + paidHow(p) + " \u00b7 " + money(p.amount)),
          h("div", { class: "muted" }, [paidDay(p), str(p.by)].filter(Boolean).join(" \u00b7 ") + (hist > 1 ? " \u00b7 changed " + (hist - 1) + "\u00d7" : "")));
        if (p.method === "check" && p.photo) {
          const src = "/api/invoice/checkphoto?id=" + encodeURIComponent(o.id) + "&v=" + encodeURIComponent(str(p.at));
          box.appendChild(h("img", { class: "checkthumb", src, alt: "Picture of the check", style: { maxWidth: "160px", cursor: "zoom-in" }, onclick: () => ui.checkLarge(src) }));
        }
        box.appendChild(h("div", { class: "row" },
          mailReady() ? h("button", { type: "button", class: "btn", onclick: () => env.mail.open(o) }, "\u2709\uFE0F Email paid invoice") : null,
          h("button", { type: "button", class: "btn", onclick: () => ui.dialog(o, p) }, "Change"),
          h("button", { type: "button", class: "btn", id: "paidUndo", onclick: () => ui.undo(o, p) }, "Take payment off")));
        return box;
      },

      checkLarge(src) {
        const sheet = h("div", { class: "sheet", role: "dialog", "aria-label": "Picture of the check", onclick: (e) => e.target === sheet && sheet.remove() },
          h("div", { class: "sheetbody" }, h("img", { src, alt: "Picture of the check", style: { maxWidth: "100%" } }),
            h("p", {}, h("a", { href: src + "&download=1", download: "" }, "\u2B07 Save picture"), " ",
              h("button", { type: "button", class: "btn", onclick: () => sheet.remove() }, "Close"))));
        document.body.appendChild(sheet);
      },

      async undo(o, p) {
        const no = str(o.invoice && o.invoice.no);
        const reason = prompt("Take the payment off invoice " + no + " (" + paidHow(p) + ")?\n\nWhy? (e.g. check bounced, marked by mistake)");
        if (reason === null) return;
        const res = await env.api("/api/invoice/paid/undo", { method: "POST", body: { id: o.id, reason, by: env.who() } });
        if (!res.ok) return env.toast((await env.errText(res)) || "Not changed.", true);
        await env.reload();
        env.toast("Payment taken off invoice " + no + ". It's kept on record.");
        env.redraw();
      },

      // A picture file as a JPEG data address, its longer side at most 1600 pixels, on white.
      async checkPicture(file) {
        const img = await createImageBitmap(file);
        const s = R.fitSize(img.width, img.height, 1600);
        return onWhite(img, s.w, s.h).toDataURL("image/jpeg", 0.82);
      },

      async dialog(o, current) {
        if (current) {
          const res = await env.api("/api/invoice/paid?id=" + encodeURIComponent(o.id), { cache: "no-store" });
          const j = res.ok ? await res.json().catch(() => null) : null;
          if (j && str(j.lock)) return env.toast(j.lock, true);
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
          const fields = h("div", { class: "paidfields" });
          if (st.method === "check") {
            fields.append(h("label", {}, "Check #", h("input", { id: "paidCheckNo", maxlength: 20, placeholder: "e.g. 1042", value: st.checkNo, oninput: (e) => (st.checkNo = e.target.value) })),
              h("label", { class: "btn" }, "\u{1F4F7} " + (st.photo || st.had ? "Replace the picture of the check\u2026" : "Add a picture of the check\u2026"),
                h("input", { type: "file", id: "paidPhoto", accept: "image/*", hidden: true, onchange: async (e) => {
                  const f = e.target.files && e.target.files[0];
                  if (!f) return;
                  try {
                    st.photo = await ui.checkPicture(f);
                    draw();
                  } catch (err) {
                    env.toast("That file isn't a picture this computer can read.", true);
                  }
                } })),
              st.photo || st.had ? (st.photo ? h("span", { class: "ok" }, " \u2713 picture added") : "") : h("span", { class: "muted" }, " optional here - the phone asks for one"));
          } else if (st.method === "card") {
            fields.append(h("label", {}, "Credit card confirmation #", h("input", { id: "paidConfirm", maxlength: 40, value: st.confirmNo, oninput: (e) => (st.confirmNo = e.target.value) })));
          } else if (st.method === "cash") fields.append(h("p", {}, "Cash - nothing else to fill in."));
          else if (st.method === "register") fields.append(h("p", {}, hk.register));
          body.replaceChildren(h("h3", {}, "\u{1F4B5} Invoice " + no + " paid"),
            h("p", {}, env.customer(o) + " \u00b7 paid in full " + money(o.invoice.total)),
            h("div", { class: "chips" }, hk.methods(current).map((m) => h("button", { type: "button", class: "chip" + (st.method === m ? " on" : ""), dataset: { method: m },
              onclick: () => ((st.method = m), draw()) }, PAY_NAMES[m].mark + " " + PAY_NAMES[m].label))),
            fields, msg,
            h("div", { class: "row", style: { justifyContent: "flex-end" } }, h("button", { type: "button", class: "btn", onclick: close }, "Cancel"),
              h("button", { type: "button", class: "btn primary", id: "paidSave", disabled: !st.method, onclick: save }, "\u2713 Mark invoice paid")));
        };
        const save = async () => {
          const bad = R.paidCheck(st.method, st.checkNo, st.confirmNo);
          if (bad) return ((msg.textContent = bad), (msg.hidden = false));
          const b = { id: o.id, method: st.method, by: env.who(), rid: uid() };
          if (st.method === "check") {
            b.checkNo = st.checkNo.trim();
            if (st.photo) b.photo = st.photo;
            else if (st.had) b.keepPhoto = true;
          }
          if (st.method === "card") b.confirmNo = st.confirmNo.trim();
          const res = await env.api("/api/invoice/paid", { method: "POST", body: b });
          const j = res.ok ? await res.json().catch(() => null) : null;
          if (!j || !isObj(j.paid)) return ((msg.textContent = (!res.ok && (await env.errText(res))) || "Not saved."), (msg.hidden = false));
          env.store(o.id, j.paid);
          close();
          env.toast("\u{1F4B5} Invoice " + no + " marked paid - " + paidHow(j.paid) + ".");
          env.redraw();
          if (mailReady() && confirm("Invoice " + no + " is paid.\n\nEmail the paid invoice to the customer?")) env.mail.open(env.orderById(o.id) || o);
        };
        draw();
        document.addEventListener("keydown", onKey, true);
        document.body.appendChild(sheet);
      },
    };
    return ui;
  }

  return { hooks, paidFor, paidLine, mount };
})();

if (typeof module !== "undefined") module.exports = { PAY_NAMES, paidHow, paidDay, PAIDUI };
