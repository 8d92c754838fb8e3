// A customer's invoices in the groups Unpaid, Paid and Cancelled with their status, from that
// customer's receivables rows (read again when older than 30 seconds or when the paid records
// changed); for the office and the key shop alike, drawn with the kit's `el`. Where the desks
// differ the difference is a desk value (`WINVLIST.desk("office" | "keyshop")`); the key shop's list
// also holds every customer's invoices (a Customer column, no groups), the search, at most 300 rows
// drawn with the sentence under them, the count line and its CSV, all drawn here from its values.
// The app gives its records and actions in WINVLIST.hooks:
//   desk (the desk values), orders(), list(sys, only, q) (the rows in order, when the app filters
//   them itself), paidFor(o), paidDay(p), arDay(at), date(at), customer(o), custName(sys),
//   customerLink(o) (a click handler, or null when the order has no customer on file), openOrder(id),
//   pills(o), actions(o) (PDF and Email), print(o) (direct) or pickPrint(o) (through the attachment
//   picker), opened(o, where) (what an opened row shows), isLate(o), canReadAr(), readAr(sysId) (the
//   rows, or null), paidSig(), redraw(), bgRedraw(), csv({sys, only, full, entries}), title(sys),
//   and optionally isOpen(id)/flip(id) (when the app keeps which row is open), only()/setOnly(v),
//   query()/setQuery(q).
var WINVLIST =
  (typeof WINVLIST !== "undefined" && WINVLIST) ||
  (function () {
    "use strict";

    const D = typeof INVD !== "undefined" ? INVD : require("./invdoc.js");
    const R = typeof INVR !== "undefined" ? INVR : require("./invrules.js");
    const A = () => WINVLIST.hooks;
    const txt = (v) => (typeof v === "string" ? v : typeof v === "number" && Number.isFinite(v) ? String(v) : "");
    const cents = (v) => Number(v) || 0;

    // ---- pure rules ----
    const SHOWN = 300;
    // The sentence under the rows drawn, or "".
    const moreNote = (total, limit) => (limit && total > limit ? "Showing the newest " + limit + " of " + total + " - search to narrow it down (Export CSV has them all)." : "");

    // The count line's figures: the number of invoices, the total and the tax of those not cancelled.
    function sums(list, countVoid) {
      const live = list.filter((o) => !o.invoice.void);
      const add = (k) => live.reduce((t, o) => t + (Number.isFinite(Number(o.invoice[k])) ? Math.round(Number(o.invoice[k])) : 0), 0);
      return { count: countVoid ? list.length : live.length, total: add("total"), tax: add("tax") };
    }

    // The office's sentence for a customer without invoices, as [text, bold?] pieces.
    const officeEmpty = (q, customer) => [["No invoices for " + customer + " yet. They show up here when a technician uses \u{1F9FE} Complete to invoice on one of this customer's calls."]];

    // The key shop's: while searching, what was looked for (and how to look wider); else none yet.
    function shopEmpty(q, customer, only) {
      const query = txt(q).trim();
      if (query) {
        const out = [["No invoices match \u201c" + query + "\u201d"]];
        if (only && customer) out.push([" for " + customer + " - untick "], ["Only " + customer, true], [" to search every customer"]);
        out.push(["."]);
        return out;
      }
      if (only && customer) return [["No invoices for " + customer + " yet. Use "], ["+ New invoice", true], [" to make one."]];
      return [["No invoices yet."]];
    }

    // A group's heading row; `g` the group's [{o, st, row}].
    function officeHead(key, g, money) {
      if (key === "unpaid") {
        const owed = g.reduce((s, x) => s + (x.row ? cents(x.row.balance) : cents(x.o.invoice.total)), 0);
        const over = g.filter((x) => x.row && x.row.pastDue).length;
        return "\u{1F534} Unpaid (" + g.length + ") \u00b7 " + money(owed) + " owed \u00b7 " + (over ? over + " overdue" : "all current");
      }
      if (key === "paid") return "\u2705 Paid (" + g.length + ") \u00b7 " + money(g.reduce((s, x) => s + cents(x.o.invoice.total), 0));
      return "\u2298 Cancelled (" + g.length + ")";
    }

    // The status column of one row `x` ({o, st, row}); `f` gives {paid (the paid record or null),
    // paidDay(p), arDay(at), money}.
    function officeStatus(x, f) {
      const r = x.row;
      if (x.st === "cancelled") return "Cancelled";
      if (x.st === "checking") return "checking\u2026";
      if (x.st === "paid") return "Paid" + (f.paid ? " " + f.paidDay(f.paid) : "");
      if (r.pastDue) return "Overdue \u00b7 " + r.days + " days \u00b7 was due " + f.arDay(r.due) + (r.balance !== r.total ? " \u00b7 " + f.money(r.balance) + " still owed" : "");
      return "Current \u00b7 " + r.days + " days";
    }

    const DESK = {
      office: Object.freeze({
        desk: "office", tableId: "custInvTable", csvId: "custInvCsv", orderHead: "Work order", typeHead: D.hooks("office").typeLabel, printPick: true,
        search: false, everyCustomer: false, limit: 0, countVoid: false, empty: officeEmpty, groupHead: officeHead, status: officeStatus,
      }),
      keyshop: Object.freeze({
        desk: "keyshop", tableId: "invTable", csvId: "invCsv", orderHead: "Order", typeHead: D.hooks("keyshop").typeLabel, printPick: false,
        search: "Search invoice #, customer, order #, work, technician, PO", everyCustomer: true, limit: SHOWN, countVoid: true, empty: shopEmpty, groupHead: officeHead,
        status: officeStatus,
      }),
    };
    const desk = (name) => DESK[name] || DESK.office;

    // The table's column heads: with every customer a Customer column, for one their status.
    const heads = (d, grouped) => ["Invoice #", "Date"].concat(grouped ? [] : ["Customer"], [d.orderHead, d.typeHead, "Technician", "Subtotal", "Tax", "Total"], grouped ? ["Status"] : [], [""]);

    // What the list shows: one customer's rows in groups, or (the key shop) every customer's rows.
    // `full` is every row of the list in order (searched), `rowOf(id)` the receivables row.
    function model(d, full, sys, only, rowOf, loaded, paidOf) {
      const grouped = !!sys && (only || !d.everyCustomer);
      const shown = d.limit ? full.slice(0, d.limit) : full;
      const groups = grouped ? R.custGroups(shown, sys.id, rowOf, loaded, paidOf) : null;
      return { grouped, shown, groups, heads: heads(d, grouped), more: moreNote(full.length, d.limit) };
    }

    // ---- the receivables rows of the customer open ----
    const AR = { sys: "", rows: [], at: 0, sig: null, loading: false, loaded: false };
    async function arLoad(sysId) {
      const k = A();
      if (!k.canReadAr() || AR.loading) return;
      if (AR.sys === sysId && AR.loaded && Date.now() - AR.at < 30000 && AR.sig === k.paidSig()) return;
      if (AR.sys !== sysId) Object.assign(AR, { sys: sysId, rows: [], loaded: false });
      AR.loading = true;
      try {
        const rows = await k.readAr(sysId);
        if (Array.isArray(rows) && AR.sys === sysId) Object.assign(AR, { rows: rows.filter(isObj), at: Date.now(), sig: k.paidSig(), loaded: true });
      } catch (e) {
        /* shown as "checking…" until a load works */
      }
      AR.loading = false;
      k.bgRedraw();
    }
    const rowOf = (sys) => (id) => (sys && AR.sys === sys.id ? AR.rows.find((r) => r.id === id) || null : null);

    // ---- drawing ----
    const opened = new Set();
    const isOpen = (id) => (A().isOpen ? A().isOpen(id) : opened.has(id));
    const flip = (id) => (A().flip ? A().flip(id) : opened.has(id) ? opened.delete(id) : opened.add(id), A().redraw());
    const link = (attrs, text, fn) => el("a", { href: "#", ...attrs, onclick: (e) => (e.preventDefault(), fn()) }, text);
    const bits = (pieces) => (typeof pieces === "string" ? [pieces] : pieces.map(([t, b]) => (b ? el("b", {}, t) : t)));

    // One invoice's row (and its opened row), for this list and the statistics' alike. `c`: {d (the
    // desk values), mark ("inv" or "stat", naming the row's buttons), open, flip(), customer (a
    // Customer column), type (the type cell), status (text, or undefined for none), late, where,
    // cols}.
    function row(o, c) {
      const k = c.hooks;
      const i = o.invoice;
      const on = (name) => ({ [c.mark + name]: o.id });
      const cust = () => {
        const go = k.customerLink(o);
        return go ? link({ dataset: on("Cust") }, k.customer(o), go) : k.customer(o);
      };
      const print = () => (c.d.printPick ? k.pickPrint(o) : k.print(o));
      const tr = el("tr", { class: [c.late ? "late" : "", c.open ? "on" : ""].filter(Boolean).join(" "), dataset: { id: o.id } },
        el("td", {}, link({ dataset: on("Open") }, txt(i.no), c.flip), " ", k.pills(o)),
        el("td", {}, k.date(i.date)), c.customer ? el("td", {}, cust()) : null,
        el("td", {}, link({ dataset: { openOrder: o.id } }, txt(o.no), () => k.openOrder(o.id))), el("td", {}, c.type), el("td", {}, R.techOf(o)),
        el("td", { class: "num" }, money(i.subtotal)), el("td", { class: "num" }, i.taxExempt ? "exempt" : Number(i.tax) ? money(i.tax) : "\u2014"), el("td", { class: "num" }, money(i.total)),
        c.status === undefined ? null : el("td", { class: "custinvstatus" }, c.status),
        el("td", {}, el("button", { type: "button", class: "btn small", dataset: on("View"), onclick: c.flip }, c.open ? "Hide" : "View"),
          el("button", { type: "button", class: "btn small", dataset: on("Print"), onclick: print }, "\u{1F5A8} Print"), k.actions(o)));
      if (!c.open) return [tr];
      return [tr, el("tr", { class: "invOpen" }, el("td", { colspan: c.cols }, k.opened(o, c.where)))];
    }

    // The Only box and the search (the key shop's list).
    function filters(d, k, sys, only) {
      const name = sys ? k.custName(sys) : "";
      const search = el("input", { type: "search", id: "invSearch", size: 44, placeholder: d.search, value: k.query() });
      search.addEventListener("input", () => {
        k.setQuery(search.value);
        k.redraw();
        const again = document.getElementById("invSearch");
        if (again) {
          again.focus();
          again.setSelectionRange(again.value.length, again.value.length);
        }
      });
      return el("div", { class: "row" }, sys ? el("label", {}, el("input", { type: "checkbox", id: "invOnly", checked: only, onchange: (e) => (k.setOnly(e.target.checked), k.redraw()) }), " Only " + name) : null,
        " ", search);
    }

    // The list: for the office the card of the customer `sys`; for the key shop the list under the
    // statistics (`sys` the customer open, or null).
    function draw(sys) {
      const k = A();
      const d = k.desk;
      const only = !!sys && (d.search ? k.only() : true);
      const q = d.search ? txt(k.query()) : "";
      const full = k.list ? k.list(sys, only, q) : (k.orders() || []).filter((o) => isObj(o) && sys && o.systemId === sys.id && isObj(o.invoice));
      const loaded = !!sys && AR.loaded && AR.sys === sys.id;
      const m = model(d, full, sys, only, rowOf(sys), loaded, k.paidFor);
      if (m.grouped) arLoad(sys.id);
      const title = k.title(sys);
      const box = title ? el("div", { class: "card", id: "custInvoices" }, el("h2", {}, title)) : el("div", { id: "invList" });
      if (d.search) box.appendChild(filters(d, k, sys, only));
      const entries = m.grouped ? [...m.groups.unpaid, ...m.groups.paid, ...m.groups.cancelled] : m.shown.map((o) => ({ o }));
      if (!entries.length) {
        box.appendChild(el("p", { class: "muted", id: "invEmpty" }, bits(d.empty(q, sys ? k.custName(sys) : "", only))));
        return box;
      }
      const s = sums(full, d.countVoid);
      box.appendChild(el("p", { id: "invCountLine" }, s.count + (s.count === 1 ? " invoice" : " invoices") + (q.trim() ? " found" : "") + " \u00b7 " + money(s.total) + " \u00b7 sales tax " + money(s.tax) + " ",
        el("button", { type: "button", class: "btn small", id: d.csvId, onclick: () => k.csv({ sys, only, full, entries }) }, "Export CSV")));
      const tb = el("tbody", {});
      const cols = m.heads.length;
      const add = (x) => {
        const late = (x.row && x.row.pastDue) || (k.isLate ? k.isLate(x.o) : false);
        const f = { paid: k.paidFor(x.o), paidDay: k.paidDay, arDay: k.arDay, money };
        for (const tr of row(x.o, { hooks: k, d, mark: "inv", open: isOpen(x.o.id), flip: () => flip(x.o.id), customer: !m.grouped, type: txt(x.o.callType || x.o.type),
          status: m.grouped ? d.status(x, f) : undefined, late, where: "list", cols })) tb.appendChild(tr);
      };
      if (m.grouped) {
        for (const key of ["unpaid", "paid", "cancelled"]) {
          const g = m.groups[key];
          if (g.length) tb.appendChild(el("tr", { class: "grouphead", dataset: { invGroup: key } }, el("td", { colspan: cols }, el("b", {}, d.groupHead(key, g, money)))));
          g.forEach(add);
        }
      } else entries.forEach(add);
      box.appendChild(el("table", { class: "list", id: d.tableId }, el("thead", {}, el("tr", {}, m.heads.map((x) => el("th", {}, x)))), tb));
      if (m.more) box.appendChild(el("p", { class: "note", id: "invMore" }, m.more));
      return box;
    }

    return { hooks: null, desk, SHOWN, moreNote, sums, heads, model, row, draw, arLoad, AR };
  })();

if (typeof module !== "undefined") module.exports = WINVLIST;
