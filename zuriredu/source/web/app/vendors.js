// Settings > Vendors: the shop's vendors (zuriredu/vendors.json through /api/vendors) with the
// vendor each price-list part and key type is bought from. Every change is applied to the loaded
// document and saved with its revision; a newer file gets the same change again, three tries.

// In node (the tests) the kit comes by require; in the page it is loaded first.
if (typeof module !== "undefined") Object.assign(globalThis, require("../../../../shared/webui/kit.js"));

const VD_TERMS = [["due", "Due on Receipt"], ["net10", "Net 10"], ["net15", "Net 15"], ["net30", "Net 30"], ["net45", "Net 45"]];
const VD_NO_SERVER = "Run TessaryZuriredu to set up vendors.";

// The document in the form every screen reads: `vendors` a list, `part` and `key` objects.
function vdNorm(doc) {
  const d = isObj(doc) ? doc : {};
  if (!Array.isArray(d.vendors)) d.vendors = [];
  if (!isObj(d.part)) d.part = {};
  if (!isObj(d.key)) d.key = {};
  return d;
}

// The web app's phone format: ten digits (eleven with a leading 1) as "(512) 555-0100".
function vdPhone(v) {
  const d = String(v || "").replace(/\D/g, "");
  if (d.length === 10) return "(" + d.slice(0, 3) + ") " + d.slice(3, 6) + "-" + d.slice(6);
  if (d.length === 11 && d[0] === "1") return "(" + d.slice(1, 4) + ") " + d.slice(4, 7) + "-" + d.slice(7);
  return String(v || "").trim();
}

// A pay link as it is stored: "https://" in front when it has no scheme; null when it doesn't
// look like a web address (blanks, quotes, brackets, no point after the scheme).
function vdPayUrl(v) {
  let s = String(v || "").trim();
  if (!s) return "";
  if (!/^https?:\/\//i.test(s)) s = "https://" + s;
  if (/[\s"<>]/.test(s) || s.indexOf(".", 8) < 0) return null;
  return s;
}

// How many parts and key types are bought from the vendor.
function vdAssigned(doc, id) {
  const d = vdNorm(doc);
  return Object.values(d.part).filter((v) => v === id).length + Object.values(d.key).filter((v) => v === id).length;
}

// Adds a vendor, keeping the list sorted by name; an error sentence when the name is taken.
function vdAdd(doc, name, id) {
  const d = vdNorm(doc);
  const n = String(name || "").trim();
  if (!n) return "";
  if (d.vendors.some((v) => String((v && v.name) || "").toLowerCase() === n.toLowerCase())) return n + " is already a vendor.";
  d.vendors.push({ id, name: n });
  d.vendors.sort((a, b) => String((a && a.name) || "").localeCompare(String((b && b.name) || ""), undefined, { sensitivity: "base" }));
  return "";
}

// Removes the vendor and every part and key type assignment that names it.
function vdRemove(doc, id) {
  const d = vdNorm(doc);
  d.vendors = d.vendors.filter((v) => !v || v.id !== id);
  for (const m of [d.part, d.key]) for (const k of Object.keys(m)) if (m[k] === id) delete m[k];
}

// "Remove <name>?" with what goes back to no vendor.
function vdRemoveQuestion(name, n) {
  return "Remove " + name + "?" + (n > 0 ? " Its " + n + " part(s) / key(s) go back to \"No vendor\"." : "") +
    " Purchase orders already made keep the vendor's name.";
}

// Sets one member of a vendor; an empty value removes it.
function vdSet(doc, id, member, value) {
  const v = vdNorm(doc).vendors.find((x) => x && x.id === id);
  if (!v) return;
  if (value === "" && member !== "name") delete v[member];
  else v[member] = value;
}

if (typeof module !== "undefined") module.exports = { vdNorm, vdPhone, vdPayUrl, vdAssigned, vdAdd, vdRemove, vdRemoveQuestion, vdSet };

if (typeof document !== "undefined") {
  const VD = { doc: null, rev: "", error: "", loading: null, needsDraw: false };
  const canSee = () => ["vendors", "povendors", "accounting"].some((s) => can(s));
  const canEdit = () => ["vendors", "povendors", "accounting"].some((s) => can(s, "edit"));
  const onPage = () => ui.tab === "settings" && ui.settingsPage === "vendors";

  SETTINGS_PAGES.push({ key: "vendors", label: "Vendors", icon: "\u{1F3EA}", section: "", show: canSee, draw: (el) => shell.drawVendors(el) });

  const VD_COLUMN_NAMES = { name: "Name", contact: "Contact", phone: "Phone", email: "E-mail", account: "Our account #", notes: "Notes",
    payUrl: "Pay online link" };
  Object.assign(shell, {
    // One load at a time; the screen draws again when it ends, unless someone is typing.
    loadVendors() {
      if (!hasServer) {
        VD.error = VD_NO_SERVER;
        return Promise.resolve();
      }
      if (VD.loading) return VD.loading;
      VD.loading = (async () => {
        try {
          const res = await api("/api/vendors");
          const j = res.ok ? await res.clone().json().catch(() => null) : null;
          if (j && typeof j.rev === "string") Object.assign(VD, { doc: vdNorm(j.data), rev: j.rev, error: "" });
          else VD.error = "Could not load the vendors: " + (await errText(res));
        } finally {
          VD.loading = null;
        }
        if (onPage() && !typing()) renderKeepFocus();
      })();
      return VD.loading;
    },

    // Applies change to a copy of the loaded document and saves it; on a newer file the change is
    // made again on that one. True when saved.
    changeVendors(change, message, quiet) {
      return saveSettingsDoc({
        route: "/api/vendors", norm: vdNorm, get: () => VD.doc, rev: () => VD.rev, set: (doc, rev) => Object.assign(VD, { doc, rev }),
        stamp: (d) => Object.assign(d, { updated: new Date().toISOString(), by: myName() }),
        done: (q) => (q ? (VD.needsDraw = true) : onPage() && renderKeepFocus()),
        failed: "Not saved: ", again: "Not saved - try again.",
      }, change, message, quiet);
    },

    vendorsDoc: () => VD.doc,

    vdName(id) {
      const v = VD.doc && id ? VD.doc.vendors.find((x) => x && x.id === id) : null;
      return v ? v.name || "" : "";
    },

    drawVendors(el) {
      el.appendChild(h("h2", {}, "Vendors"));
      el.appendChild(h("p", { class: "muted" }, "Everyone the shop buys parts from. New purchase orders go to the vendor a part or key type is bought from."));
      if (!hasServer) {
        el.appendChild(h("p", { class: "warn" }, VD_NO_SERVER));
        return;
      }
      if (VD.error) {
        el.appendChild(h("div", { class: "card" }, h("p", { class: "msgline bad", id: "vdError" }, VD.error),
          h("button", { type: "button", class: "btn", onclick: () => { VD.error = ""; shell.loadVendors(); renderKeepFocus(); } }, "Try again")));
        return;
      }
      if (!VD.doc) {
        el.appendChild(h("p", { class: "muted" }, "Loading\u2026"));
        shell.loadVendors();
        return;
      }
      const edit = canEdit();
      if (!edit) el.appendChild(shell.viewOnly("Settings > Vendors"));
      const vendors = VD.doc.vendors.filter((v) => v && typeof v === "object");
      const name = h("input", { id: "vdNew", type: "text", placeholder: "e.g. Lockwood Supply", disabled: !edit, autocomplete: "off" });
      const add = async () => {
        const n = name.value.trim();
        if (!n) return;
        const taken = vdAdd(JSON.parse(JSON.stringify(VD.doc)), n, "v");
        if (taken) return toast(taken, "bad");
        if (await shell.changeVendors((d) => vdAdd(d, n, "v" + uid()), n + " added.")) name.value = "";
      };
      name.addEventListener("keydown", (e) => { if (e.key === "Enter") add(); });
      const rows = [];
      for (const v of vendors) rows.push(...shell.vendorRows(v, edit));
      el.appendChild(h("div", { class: "card" }, h("h3", {}, "Vendors (" + vendors.length + ")"),
        h("div", { class: "row" }, name, h("button", { type: "button", class: "btn primary", id: "vdAdd", disabled: !edit, onclick: add }, "+ Add vendor")),
        vendors.length ? h("table", { class: "grid", id: "vdTable" },
          h("thead", {}, h("tr", {}, ...["Name", "Contact", "Phone", "E-mail", "Our account #", "Terms", "Notes", "parts / keys", ""].map((t) => h("th", {}, t)))),
          h("tbody", {}, rows))
          : h("p", { class: "muted", id: "vdNone" }, "No vendors yet. Add the suppliers you buy parts from.")));
    },

    // A vendor's two rows: its members, then its pay link. Each box is named by its column.
    vendorRows(v, edit) {
      const input = (member, type, fmt) => {
        const box = h("input", { type, value: v[member] || "", disabled: !edit, "data-k": "vd-" + v.id + "-" + member, "data-member": member, autocomplete: "off",
          "aria-label": VD_COLUMN_NAMES[member] || member });
        box.addEventListener("change", async () => {
          let value = fmt ? fmt(box.value) : box.value.trim();
          if (member === "name" && !value) {
            toast("A vendor needs a name.", "bad");
            box.value = v.name || "";
            return;
          }
          if (member === "payUrl") {
            value = vdPayUrl(box.value);
            if (value === null) {
              toast("That pay online link doesn't look right - copy it from the browser's address bar.", "bad");
              return;
            }
          }
          box.value = value;
          await shell.changeVendors((d) => vdSet(d, v.id, member, value), "", true);
        });
        return box;
      };
      const terms = h("select", { disabled: !edit, "data-k": "vd-" + v.id + "-terms", "data-member": "terms", "aria-label": "Terms" },
        h("option", { value: "" }, "\u2014 Not set \u2014"), ...VD_TERMS.map(([k, l]) => h("option", { value: k, selected: v.terms === k }, l)));
      terms.addEventListener("change", async () => {
        const label = (VD_TERMS.find(([k]) => k === terms.value) || [])[1];
        await shell.changeVendors((d) => vdSet(d, v.id, "terms", terms.value),
          label ? v.name + ": " + label + " - new bills from them get these terms." : "", true);
      });
      const n = vdAssigned(VD.doc, v.id);
      const remove = h("button", { type: "button", class: "btn", title: "Remove", disabled: !edit, "data-remove": v.id, onclick: async () => {
        if (!confirm(vdRemoveQuestion(v.name, vdAssigned(VD.doc, v.id)))) return;
        await shell.changeVendors((d) => vdRemove(d, v.id), v.name + " removed.");
      } }, "\u2715");
      const open = /^https?:\/\//i.test(v.payUrl || "") ? h("button", { type: "button", class: "btn", onclick: () => window.open(v.payUrl, "_blank", "noopener,noreferrer") }, "Open") : null;
      return [
        h("tr", { "data-vendor": v.id }, h("td", {}, input("name", "text")), h("td", {}, input("contact", "text")),
          h("td", {}, input("phone", "tel", vdPhone)), h("td", {}, input("email", "email")), h("td", {}, input("account", "text")),
          h("td", {}, terms), h("td", {}, input("notes", "text")), h("td", { class: "num" }, String(n)), h("td", {}, remove)),
        h("tr", { "data-pay": v.id }, h("td", { colspan: 9 }, "\u{1F310} Pay online link ", input("payUrl", "url"), open)),
      ];
    },
  });

  // A quiet save draws the screen again at the next moment nobody is typing.
  setInterval(() => {
    if (VD.needsDraw && onPage() && !typing()) {
      VD.needsDraw = false;
      renderKeepFocus();
    }
  }, 1000);
}
