// What goes with an invoice: every invoice button (📄 PDF, ✉️ Email, 🖨 Print) asks through
// shell.invoicePick, which offers the work order's job photos and filed documents before it opens,
// mails or prints the invoice. The e-mail window is a hook (shell.invoiceMail) that the office mail
// queue fills in; until then callers hide their ✉️ Email buttons (shell.invoiceMailReady()).

// ---- pure parts (node --test) ----
// In node (the tests) the kit comes by require; in the page it is loaded first.
if (typeof module !== "undefined") Object.assign(globalThis, require("../../../../shared/webui/kit.js"));

const INVPICK_ACTIONS = {
  pdf: "\u{1F4C4} Open PDF",
  mail: "\u2709\uFE0F Email",
  print: "\u{1F5A8} Print",
};

// The items split into the two groups of the window, each in list order.
function invPickGroups(atts) {
  const list = Array.isArray(atts) ? atts.filter((a) => a && typeof a.key === "string") : [];
  return { photos: list.filter((a) => a.kind === "photo"), docs: list.filter((a) => a.kind !== "photo") };
}

// A group box: "on", "off" or "mixed" for the keys checked.
function invPickGroupState(items, checked) {
  const n = items.filter((a) => checked.has(a.key)).length;
  return n === 0 ? "off" : n === items.length ? "on" : "mixed";
}

// The action button: "📄 Open PDF with 2".
function invPickActionLabel(action, n) {
  return INVPICK_ACTIONS[action] + " with " + n;
}

// The query part that asks for the chosen items ("" for none).
function invPickQuery(keys) {
  return keys.length ? "&att=" + encodeURIComponent(keys.join(",")) : "";
}

function invPdfURL(orderId, keys) {
  return "/api/invoice.pdf?id=" + encodeURIComponent(orderId) + invPickQuery(keys);
}

// The chosen items that can't go inside a PDF, each with its download link.
function invPickUnfit(atts, keys) {
  const chosen = new Set(keys);
  return (Array.isArray(atts) ? atts : [])
    .filter((a) => a && chosen.has(a.key) && a.fits !== true)
    .map((a) => ({
      name: String(a.name || ""),
      url: "/api/doc?id=" + encodeURIComponent(String(a.key).slice(2)) + "&ext=" + encodeURIComponent(String(a.ext || "")) +
        "&name=" + encodeURIComponent(String(a.name || "")) + "&download=1",
    }));
}

function invDocIcon(ext) {
  const e = String(ext || "").toLowerCase();
  if (e === "pdf") return "\u{1F4C4}";
  if (["jpg", "jpeg", "png", "gif"].includes(e)) return "\u{1F5BC}";
  return "\u{1F4CE}";
}

// The attachment's file name of a mailed invoice: "Invoice 25-1042.pdf", else the number (or
// "Invoice") and ".pdf".
function invMailFileName(no) {
  const n = String(no || "").trim();
  if (/^[0-9]{2}-[0-9]+$/.test(n)) return "Invoice " + n + ".pdf";
  return (n || "Invoice") + ".pdf";
}

if (typeof module !== "undefined") {
  module.exports = { invPickGroups, invPickGroupState, invPickActionLabel, invPickQuery, invPdfURL, invPickUnfit,
    invDocIcon, invMailFileName };
}

if (typeof window !== "undefined") {
  Object.assign(shell, {
    invoiceMail: null,
    invoiceMailReady() {
      return typeof shell.invoiceMail === "function";
    },

    // The attachable items of an order; none when the app isn't talking to the office program or
    // the answer fails.
    async invoiceAtts(orderId) {
      if (net.offline) return [];
      try {
        const res = await api("/api/invoice/atts?id=" + encodeURIComponent(orderId), { cache: "no-store" });
        if (res.status !== 200) return [];
        const j = await res.json().catch(() => null);
        return j && Array.isArray(j.atts) ? j.atts : [];
      } catch (e) {
        return [];
      }
    },

    // A notice that stays until it is clicked away: the text, then the download links.
    invLastingNotice(lines, links) {
      const box = document.getElementById("toasts");
      if (!box) return null;
      const t = h("div", { class: "toast invnotice", role: "status" },
        lines.map((l, i) => [i ? h("br") : null, l]),
        links.map((l, i) => [i ? ", " : "", h("a", { href: l.url, download: l.name, onclick: (ev) => ev.stopPropagation() }, l.name)]));
      t.addEventListener("click", () => t.remove());
      box.appendChild(t);
      return t;
    },

    // order: the work order; action: "pdf", "mail" or "print"; printPage: how the caller prints the
    // invoice from the page itself.
    async invoicePick(order, action, printPage) {
      if (!order || !recordIdOK(order.id) || !INVPICK_ACTIONS[action]) return;
      if (action === "mail" && !shell.invoiceMailReady()) return;
      const atts = await shell.invoiceAtts(order.id);
      if (!atts.length) return shell.invoiceAct(order, action, [], [], printPage);
      const keys = await shell.invoicePickWindow(order, action, atts);
      if (keys === null) return;
      return shell.invoiceAct(order, action, keys, atts, printPage);
    },

    invoiceAct(order, action, keys, atts, printPage) {
      const unfit = invPickUnfit(atts, keys);
      const inv = order.invoice && typeof order.invoice === "object" ? order.invoice : {};
      if (action === "mail") {
        return shell.invoiceMail({ order, url: invPdfURL(order.id, keys), fileName: invMailFileName(inv.no), files: unfit,
          note: keys.length ? "The photos / documents you checked are in the PDF." : "" });
      }
      if (action === "print" && !keys.length && typeof printPage === "function") return printPage(order);
      window.open(invPdfURL(order.id, keys), "_blank");
      if (action === "print") {
        const lines = ["\u{1F5A8} The invoice with its photos / documents opened as a PDF - print it from there (Ctrl+P)."];
        if (unfit.length) lines.push("Not included (can't go in a PDF): ");
        shell.invLastingNotice(lines, unfit);
      } else if (unfit.length) {
        shell.invLastingNotice(["Not in the PDF (can't go inside one) - click to download: "], unfit);
      }
    },

    // The "Include with invoice" window; gives the checked keys, or null for Cancel.
    invoicePickWindow(order, action, atts) {
      return new Promise((resolve) => {
        const inv = order.invoice && typeof order.invoice === "object" ? order.invoice : {};
        const { photos, docs } = invPickGroups(atts);
        const checked = new Set(atts.map((a) => a.key));
        let sheet = null;
        const done = (keys) => {
          document.removeEventListener("keydown", onKey, true);
          sheet.remove();
          resolve(keys);
        };
        const onKey = (ev) => {
          if (ev.key === "Escape") {
            ev.preventDefault();
            done(null);
          }
        };
        const go = h("button", { type: "button", class: "btn primary invgo", onclick: () => done(atts.map((a) => a.key).filter((k) => checked.has(k))) });
        const boxes = [];
        const refresh = () => {
          for (const b of boxes) b();
          go.textContent = invPickActionLabel(action, checked.size);
          go.disabled = checked.size === 0;
        };
        const itemRow = (a, main, sub) => {
          const box = h("input", { type: "checkbox", dataset: { key: a.key }, onchange: () => {
            if (box.checked) checked.add(a.key);
            else checked.delete(a.key);
            refresh();
          } });
          boxes.push(() => { box.checked = checked.has(a.key); });
          return h("label", { class: "invitem", style: { display: "flex", gap: "8px", alignItems: "center", padding: "4px 0" } },
            box, main, h("span", {}, h("div", {}, sub[0]), sub[1] ? h("div", { class: "muted small" }, sub[1]) : null));
        };
        const group = (title, items, row) => {
          if (!items.length) return null;
          const head = h("input", { type: "checkbox", class: "invgroup", onchange: () => {
            for (const a of items) {
              if (head.checked) checked.add(a.key);
              else checked.delete(a.key);
            }
            refresh();
          } });
          boxes.push(() => {
            const s = invPickGroupState(items, checked);
            head.checked = s === "on";
            head.indeterminate = s === "mixed";
          });
          return h("div", { class: "invgroupbox" },
            h("label", { style: { fontWeight: "600", display: "flex", gap: "8px", marginTop: "8px" } }, head, title + " (" + items.length + ")"),
            items.map(row));
        };
        const when = (a) => [str(a.by), str(a.at) ? new Date(a.at).toLocaleString() : ""].filter(Boolean).join(" \u00b7 ");
        const photoRow = (a) => itemRow(a,
          h("img", { src: shell.photoURL(order.id, a.key.slice(2), true), alt: "", style: { width: "56px", height: "42px", objectFit: "cover" } }),
          [str(a.caption) || str(a.name), when(a)]);
        const docRow = (a) => itemRow(a, h("span", { class: "invicon" }, invDocIcon(a.ext)),
          [str(a.name) + (str(a.type) ? " - " + a.type : ""),
            a.fits === true ? "" : action === "mail" ? "attached to the email on its own - can't go in a PDF" : "can't go in a PDF"]);
        const body = h("div", { class: "sheetbody invpick", style: { maxWidth: "560px", borderRadius: "12px", padding: "16px 20px" } },
          h("h3", {}, "Include with invoice " + str(inv.no) + "?"),
          h("p", {}, "This work order has job photos or documents. The checked ones go in the PDF after the invoice."),
          group("\u{1F4F7} Job photos", photos, photoRow),
          group("\u{1F4CE} Documents", docs, docRow),
          h("div", { style: { display: "flex", gap: "8px", justifyContent: "flex-end", marginTop: "14px" } },
            h("button", { type: "button", class: "btn invonly", onclick: () => done([]) }, "Invoice only"),
            h("button", { type: "button", class: "btn invcancel", onclick: () => done(null) }, "Cancel"),
            go));
        sheet = h("div", { class: "sheet invsheet", role: "dialog", "aria-label": "Include with invoice",
          style: { alignItems: "center", justifyContent: "center" }, onclick: (ev) => ev.target === sheet && done(null) }, body);
        document.addEventListener("keydown", onKey, true);
        refresh();
        document.body.appendChild(sheet);
      });
    },
  });
}
