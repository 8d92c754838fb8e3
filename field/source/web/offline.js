// Work done with no signal: requests that can't reach the office wait in the outbox (kind "req")
// and are laid over the phone's data so the technician sees them at once; an order made offline
// is known as "p" + its request id until the office numbers it.
var RvOffline = (function () {
  "use strict";

  var ACTS = { enroute: "On the way", onsite: "Arrived on site", hold: "Needs follow-up", done: "Completed",
    note: "Note", scope: "Work to be done changed", invoice: "🧾 Invoice made" };
  var ACT_STATUS = { enroute: "enroute", onsite: "onsite", hold: "hold", done: "done" };

  // A request id: the time in base 36 and six random base-36 characters.
  function newRid(now, random) {
    var s = "";
    for (var i = 0; i < 6; i++) s += Math.floor(random() * 36).toString(36);
    return now.toString(36) + s;
  }

  // "#26-1001 Note", or the action's label alone for an order not numbered yet.
  function actLabel(order, action) {
    var label = ACTS[action] || "Update";
    var no = order && order.no && order.no !== "⏳" ? "#" + order.no + " " : "";
    return no + label;
  }

  // The order id a request is about: from its address (?id=) or its body.
  function orderOf(item) {
    var m = /[?&]id=([^&]*)/.exec(item.url || "");
    if (m) return decodeURIComponent(m[1]);
    return (item.body && (item.body.workOrder || item.body.orderId)) || "";
  }

  // Lays the waiting requests over freshly loaded data. ctx: {tech, toShop}.
  function layOver(data, items, ctx) {
    data.orders = data.orders || [];
    function find(id) { return data.orders.filter(function (o) { return o.id === id; })[0]; }
    items.forEach(function (it) {
      if (it.kind !== "req") return;
      var b = it.body || {};
      if (it.rk === "workorder" || it.rk === "keyorder") {
        var id = "p" + b.rid;
        if (find(id)) return;
        var key = it.rk === "keyorder";
        data.orders.push({
          id: id, no: "⏳", _pending: true,
          status: key ? (ctx.toShop ? "sent" : "new") : b.start === "later" ? "dispatched" : "onsite",
          type: b.type || "", priority: b.priority || "normal", systemId: b.systemId || "", caller: b.caller || {},
          po: b.po || "", notes: key ? b.notes || "" : b.work || "", keys: key ? b.keys || [] : undefined,
          delivery: key ? b.delivery : undefined, due: b.due || "", window: b.window || "", tech: ctx.tech,
          takenBy: ctx.tech + " (field)", fromField: { tech: ctx.tech, workOrder: b.workOrder || "", rid: b.rid },
          history: [{ at: it.at, by: ctx.tech, note: "⏳ " + it.label + " - saved on this phone, waiting to reach the office" }],
        });
      } else if (it.rk === "woact") {
        var o = find(orderOf(it));
        if (!o) return;
        o._laid = o._laid || {};
        if (o._laid[b.rid]) return;
        o._laid[b.rid] = true;
        if (ACT_STATUS[b.action]) o.status = ACT_STATUS[b.action];
        if (b.action === "invoice") o._invoicePending = true;
        if (b.action === "scope" && b.work) o.notes = b.work;
        o.history = (o.history || []).concat([{ at: it.at, by: ctx.tech, status: o.status,
          note: "⏳ " + (ACTS[b.action] || "Update") + (b.note ? " - " + b.note : "") + " (waiting to reach the office)" }]);
      } else if (it.rk === "customer") {
        layCustomer(data, b);
      } else if (it.rk === "contact") {
        var c = findSystem(data, b.id);
        if (!c) return;
        c.sigCard = Object.assign({}, c.sigCard);
        c.sigCard.contact = Object.assign({}, c.sigCard.contact, b.contact || {});
        ["taxExempt", "poRequired", "thirdParty", "billTo", "billToId", "terms"].forEach(function (k) {
          if (k in b) c[k] = b[k];
        });
      } else if (it.rk === "paid") {
        var p = find(b.id);
        if (p) p._paidPending = { method: b.method || "cash", checkNo: b.checkNo || "", confirmNo: b.confirmNo || "",
          photo: !!b.photo, date: it.at, by: ctx.tech };
      } else if (it.rk === "docsign") {
        var d = find(orderOf(it)), docId = b.doc || b.docId;
        (d && d.docs || []).forEach(function (doc) {
          if (doc.id === docId && !doc.signed) doc._signedPending = { name: b.name || "", at: it.at };
        });
      }
    });
    return data;
  }

  function findSystem(data, id) {
    return (data.systems || []).filter(function (s) { return s.id === id; })[0];
  }
  // A customer added with no signal, as the office would make it (no keys yet), linked to the work
  // order it was added for when that has no customer.
  function layCustomer(data, b) {
    data.systems = data.systems || [];
    if (!b.id || findSystem(data, b.id)) return;
    var ct = b.contact || {}, none = b.keySetup === "none";
    var reg = function (v) { return String(v || "").trim().toUpperCase().replace(/\s+/g, ""); };
    var master = reg(b.regNo) && !none ? data.systems.filter(function (s) { return !s.keySys && s.keySetup !== "none" && reg(s.regNo) === reg(b.regNo); })[0] : null;
    var phones = [["Office", ct.phone], ["Mobile", ct.cell], ["After hours", ct.after]].filter(function (p) { return p[1]; })
      .map(function (p) { return { type: p[0], num: p[1] }; });
    data.systems.push({
      id: b.id, customer: b.customer || "", site: b.site || "", _pending: true,
      platform: master ? master.platform : b.platform || "", keyway: master ? master.keyway : b.keyway || "",
      cfg: Object.assign({}, b.cfg, { tmk: [] }), mode: "manual", manualKeys: [], keySetup: master ? undefined : none ? "none" : "pending",
      keySys: master ? master.id : undefined,
      regNo: b.regNo || "", taxExempt: !!b.taxExempt, poRequired: !!b.poRequired, terms: b.terms || null,
      thirdParty: !!b.thirdParty, billTo: b.billTo || {}, billToId: b.billToId || null,
      sigCard: { contact: Object.assign({}, ct, { phones: phones }), authorized: b.authorized || "", notes: b.notes || "" },
    });
    var o = (data.orders || []).filter(function (x) { return x.id === b.orderId; })[0];
    if (o && !o.systemId) o.systemId = b.id;
  }

  // The office numbered an order made offline: its id replaces "p" + rid in the data, in every
  // waiting request's address and body, and in the ids the phone keeps (seen list, address bar).
  function replaceId(data, items, oldId, newId) {
    (data.orders || []).forEach(function (o) { if (o.id === oldId) o.id = newId; });
    var enc = encodeURIComponent;
    items.forEach(function (it) {
      if (it.url) it.url = it.url.replace(/([?&]id=)([^&]*)/, function (all, head, v) {
        return decodeURIComponent(v) === oldId ? head + enc(newId) : all;
      });
      if (it.o === oldId) it.o = newId;
      var b = it.body;
      if (b) ["workOrder", "orderId", "id"].forEach(function (k) { if (b[k] === oldId) b[k] = newId; });
    });
  }
  function replaceInList(list, oldId, newId) { return list.map(function (x) { return x === oldId ? newId : x; }); }
  function replaceInHash(hash, oldId, newId) {
    var enc = encodeURIComponent(oldId);
    return hash.split("/").map(function (p) { return p === enc || p === oldId ? encodeURIComponent(newId) : p; }).join("/");
  }

  return { ACTS: ACTS, newRid: newRid, actLabel: actLabel, orderOf: orderOf, layOver: layOver, replaceId: replaceId,
    replaceInList: replaceInList, replaceInHash: replaceInHash };
})();
if (typeof module !== "undefined") module.exports = RvOffline;
