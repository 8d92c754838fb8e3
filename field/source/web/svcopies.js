// The phone's own copies of door-and-lock surveys. The screens edit these copies, never the
// office's record: every change goes to the outbox as a whole-survey save with the office copy it
// was made from (its base), so the office's merge decides. Office edits come back into the open copy
// by a three-way adopt that keeps what the technician typed. Storage, the outbox, the sender, the
// clock and the random source are handed in, so node's tests run the same rules as the page.
var RvSurveys = (function () {
  "use strict";

  var TYPE_MS = 700, LIST_RETRY_MS = 30000, PULL_MS = 10000;
  var ID_RE = /^[a-z0-9]{6,40}$/;
  var SURVEY_FIELDS = ["title", "notes", "custNotes", "systemId", "orderId", "status", "incRec", "incLabor"];
  var CUST_FIELDS = ["name", "site", "addr1", "addr2", "city", "state", "zip", "contact", "phone", "email"];
  // The opening fields the office's merge knows; only these decide whether the phone changed one.
  var OPENING_FIELDS = ("door location floor doorType doorMaterial frameMaterial hand width height thickness lockType " +
    "lockBrand lockFunction finish cylinder keyway existingKey newKey qty backset closer exitDevice hinges access condition " +
    "action newHardware notes stileWidth acSystem acLock acFail acVoltage acPower acRex acDps acNotes lockModel closerMfr " +
    "closerModel closerAdjust recLockType recLockBrand recLockModel recLockFunction recFinish recBackset recCloserMfr " +
    "recCloserModel recAccess recAcSystem recAcLock recAcFail recAcVoltage recAcPower recAcRex recAcDps recAcNotes addParts " +
    "labor extraLocks stcNo rfDb codeMeets codeNotes recCylinder recQty recKeyway exterior weatherStrip recExtraLocks " +
    "doorAdjust lockNotes recLockNotes keyNotes recKeyNotes").split(" ");
  var IMPORT_MARKS = ["imported", "importedAt", "importedDoor"];

  var TEXTS = {
    gone404: "This survey isn't in the office data folder.",
    noSignal: "Couldn't open the survey - no connection to the office.",
  };

  function arr(v) { return Array.isArray(v) ? v : []; }
  function obj(v) { return v && typeof v === "object" && !Array.isArray(v) ? v : null; }
  function copy(v) { return v === undefined ? undefined : JSON.parse(JSON.stringify(v)); }
  // Values compared as text: missing is empty, a list or object by its JSON text.
  function txt(v) {
    if (v === undefined || v === null) return "";
    if (typeof v === "string") return v;
    if (typeof v === "number" || typeof v === "boolean") return String(v);
    return JSON.stringify(v);
  }
  function byId(list) {
    var m = {};
    arr(list).forEach(function (x) { if (obj(x) && x.id) m[x.id] = x; });
    return m;
  }

  // What a save sends: every photo and floor plan reduced to {id, caption}.
  function sentForm(s) {
    var c = copy(s || {});
    function pic(p) { return { id: String((p && p.id) || ""), caption: String((p && p.caption) || "") }; }
    if (Array.isArray(c.plans)) c.plans = c.plans.map(pic);
    arr(c.openings).forEach(function (o) { if (obj(o) && Array.isArray(o.photos)) o.photos = o.photos.map(pic); });
    return c;
  }

  // A phone-made id: now in base 36 and up to six random base-36 characters.
  function newId(now, rand) {
    var s = Math.floor(now).toString(36);
    for (var i = 0; i < 6; i++) s += Math.floor(rand() * 36).toString(36);
    return s.slice(0, 40);
  }

  function countPhotos(s) {
    var n = 0;
    arr(s.openings).forEach(function (o) { if (obj(o)) n += arr(o.photos).filter(obj).length; });
    return n;
  }
  function summaryOf(s) {
    var c = obj(s.customer) || {};
    var out = { customer: txt(c.name), openings: arr(s.openings).filter(obj).length, photos: countPhotos(s),
      plans: arr(s.plans).filter(obj).length, quotes: arr(s.quotes).map(function (q) { return obj(q) ? q.id : q; }) };
    ["id", "title", "systemId", "orderId", "status", "created", "createdBy", "updated", "updatedBy", "submittedAt"]
      .forEach(function (k) { out[k] = txt(s[k]); });
    return out;
  }

  // Photos of one list merged: the office's entries (with the phone's caption where the phone has
  // the photo), then the phone's pending ones the office doesn't list yet. Answers whether an id
  // or a caption changed. The list object itself is kept.
  function mergePics(mine, office, isPending, isGone) {
    var before = JSON.stringify(mine.map(function (p) { return [p.id, txt(p.caption)]; }));
    var phone = byId(mine), at = byId(office), out = [];
    arr(office).forEach(function (p) {
      if (!obj(p) || isGone(p.id)) return;
      var e = copy(p);
      if (phone[p.id]) e.caption = phone[p.id].caption;
      out.push(e);
    });
    mine.forEach(function (p) { if (isPending(p.id) && !at[p.id]) out.push(p); });
    mine.length = 0;
    Array.prototype.push.apply(mine, out);
    return JSON.stringify(mine.map(function (p) { return [p.id, txt(p.caption)]; })) !== before;
  }

  function mergePhotos(phone, office, isPending, isGone) {
    var changed = false, at = byId(office.openings);
    arr(phone.openings).forEach(function (o) {
      var theirs = obj(o) && at[o.id];
      if (!theirs) return;
      if (!Array.isArray(o.photos)) o.photos = [];
      if (mergePics(o.photos, arr(theirs.photos), isPending, isGone)) changed = true;
      IMPORT_MARKS.forEach(function (k) { if (theirs[k] === undefined) delete o[k]; else o[k] = copy(theirs[k]); });
    });
    if (!Array.isArray(phone.plans)) phone.plans = [];
    if (mergePics(phone.plans, arr(office.plans), isPending, isGone)) changed = true;
    if (office.submittedAt) phone.submittedAt = office.submittedAt;
    return changed;
  }

  // Captions the phone left as they were take the office's.
  function takeCaptions(mine, ref, office) {
    var r = byId(ref), at = byId(office);
    arr(mine).forEach(function (p) {
      if (!obj(p) || !r[p.id] || !at[p.id]) return;
      if (txt(p.caption) === txt(r[p.id].caption) && txt(at[p.id].caption) !== txt(r[p.id].caption)) p.caption = txt(at[p.id].caption);
    });
  }

  function sameOpening(a, b) {
    return OPENING_FIELDS.every(function (k) { return txt(a[k]) === txt(b[k]); });
  }

  // The three-way adopt of an office copy into the phone's copy (changed in place; the screen being
  // typed on holds it). ref is what the phone last sent or got. Answers whether anything changed.
  function adopt(phone, office, ref, isPending, isGone) {
    isPending = isPending || function () { return false; };
    isGone = isGone || function () { return false; };
    office = obj(office);
    if (!office || !obj(ref)) {
      if (office) mergePhotos(phone, office, isPending, isGone);
      return false;
    }
    var changed = false;
    function take(into, from, base, k) {
      if (txt(into[k]) === txt(base[k]) && txt(from[k]) !== txt(base[k])) {
        into[k] = from[k] === undefined ? "" : copy(from[k]);
        changed = true;
      }
    }
    SURVEY_FIELDS.forEach(function (k) { take(phone, office, ref, k); });
    var pc = obj(phone.customer) || {}, oc = obj(office.customer) || {}, rc = obj(ref.customer) || {};
    var custBefore = JSON.stringify(pc);
    CUST_FIELDS.forEach(function (k) { take(pc, oc, rc, k); });
    if (JSON.stringify(pc) !== custBefore) phone.customer = Object.assign(obj(phone.customer) || pc, pc);

    if (!Array.isArray(phone.openings)) phone.openings = [];
    var refO = byId(ref.openings), offO = byId(office.openings);
    // Deleted at the office and untouched here: dropped.
    var kept = phone.openings.filter(function (o) {
      if (!obj(o) || !refO[o.id] || offO[o.id]) return true;
      if (sameOpening(o, refO[o.id])) { changed = true; return false; }
      return true;
    });
    // Fields the phone left as they were take the office's.
    kept.forEach(function (o) {
      var r = refO[o.id], f = obj(o) && offO[o.id];
      if (!r || !f) return;
      OPENING_FIELDS.forEach(function (k) {
        if (txt(o[k]) === txt(r[k]) && txt(f[k]) !== txt(r[k])) {
          if (f[k] === undefined) delete o[k]; else o[k] = copy(f[k]);
          changed = true;
        }
      });
      takeCaptions(o.photos, r.photos, f.photos);
    });
    // Added at the office: after the nearest preceding office opening that the phone has.
    var mine = byId(kept);
    arr(office.openings).forEach(function (f, i) {
      if (!obj(f) || mine[f.id] || refO[f.id]) return;
      var at = 0;
      for (var j = i - 1; j >= 0; j--) {
        var prev = office.openings[j];
        var pos = obj(prev) ? kept.indexOf(mine[prev.id]) : -1;
        if (pos >= 0) { at = pos + 1; break; }
      }
      var added = copy(f);
      kept.splice(at, 0, added);
      mine[f.id] = added;
      changed = true;
    });
    phone.openings.length = 0;
    Array.prototype.push.apply(phone.openings, kept);
    if (Array.isArray(phone.plans)) takeCaptions(phone.plans, ref.plans, office.plans);

    if (mergePhotos(phone, office, isPending, isGone)) changed = true;
    if (changed && txt(office.updated) > txt(phone.updated)) {
      phone.updated = office.updated;
      phone.updatedBy = office.updatedBy;
    }
    return changed;
  }

  // The customer shown in lists: the key system's, else the survey's own name.
  function listName(sum, systems) {
    var sys = arr(systems).filter(function (x) { return x && x.id && x.id === sum.systemId; })[0];
    return (sys && sys.customer) || sum.customer || "(no customer yet)";
  }

  // opts: kv {get(k), put(k, v)}, outbox (RvOutbox.Outbox), call(method, path, body), now(), rand(),
  // tech(), later(fn, ms), cancel(h), urlOf(blob), release(url), and hooks: toast(text, kind),
  // redraw(id, why), gone(id), typing().
  function make(opts) {
    var H = opts.hooks || {};
    function hook(name) {
      var f = H[name];
      return f ? f.apply(null, Array.prototype.slice.call(arguments, 1)) : undefined;
    }
    var M = {
      list: null, copies: {}, pending: {}, timers: {}, deletedHere: {},
      listStale: true, listRetryAt: 0, pulledAt: {},
    };
    var box = opts.outbox;
    function me() { return String(opts.tech() || ""); }
    function iso() { return new Date(opts.now()).toISOString(); }
    function surveyOf(i) { return i.kind === "survey" ? i.id : (i.kind === "photo" || i.kind === "photodel") ? i.s : null; }
    function outboxHas(id, kinds) {
      return box.has(function (i) { return surveyOf(i) === id && (!kinds || kinds.indexOf(i.kind) >= 0); });
    }
    function isPending(pid) { return !!M.pending[pid]; }
    function goneHere(id) {
      return function (pid) { return box.has(function (i) { return i.kind === "photodel" && i.s === id && i.p === pid; }); };
    }
    function listKey() { return "svlist:" + me().toLowerCase(); }
    function kvPut(k, v) { return Promise.resolve().then(function () { return opts.kv.put(k, v); }).catch(function () {}); }
    function kvGet(k) { return Promise.resolve().then(function () { return opts.kv.get(k); }).catch(function () { return null; }); }

    function putSummary(id) {
      var c = M.copies[id];
      if (!c || !M.list) return;
      var s = summaryOf(c.data);
      var at = M.list.findIndex(function (x) { return x.id === id; });
      if (at >= 0) M.list[at] = s; else M.list.unshift(s);
    }

    // The office list with every copy on the phone in its place (or in front), newest first.
    function summaries() {
      var out = arr(M.list).slice(), seen = {};
      out = out.map(function (s) {
        seen[s.id] = true;
        return M.copies[s.id] ? summaryOf(M.copies[s.id].data) : s;
      });
      Object.keys(M.copies).forEach(function (id) { if (!seen[id]) out.unshift(summaryOf(M.copies[id].data)); });
      return out.sort(function (a, b) { return txt(a.updated) < txt(b.updated) ? 1 : txt(a.updated) > txt(b.updated) ? -1 : 0; });
    }
    // Whether a save, photo or timer of the survey still waits on the phone.
    function waits(id) { return !!M.timers[id] || outboxHas(id); }

    function needsList() { return !M.list || (M.listStale && opts.now() >= M.listRetryAt); }
    function markStale() { M.listStale = true; }

    // The list from the office; a copy the office no longer lists is forgotten only when nothing
    // of it waits here, checked after the answer came.
    function refresh() {
      var started = opts.now();
      return opts.call("GET", "/api/surveys").then(function (ans) {
        var list = arr(ans && ans.surveys).slice();
        M.list = list;
        M.listStale = false;
        kvPut(listKey(), list);
        var listed = byId(list);
        Object.keys(M.copies).forEach(function (id) {
          var c = M.copies[id];
          if (!c.office || c.office > started || listed[id] || waits(id)) return;
          forget(id);
        });
        return summaries();
      }, function (err) {
        M.listRetryAt = opts.now() + LIST_RETRY_MS;
        if (err && err.status === 401) throw err;
        if (M.list) return summaries();
        return kvGet(listKey()).then(function (cached) {
          if (!M.list) M.list = arr(cached);
          return summaries();
        });
      });
    }

    function pendingInto(id, data) {
      Object.keys(M.pending).forEach(function (pid) {
        var p = M.pending[pid];
        if (p.s !== id) return;
        if (p.o === "plans") {
          if (!Array.isArray(data.plans)) data.plans = [];
          if (!byId(data.plans)[pid]) data.plans.push({ id: pid, at: p.at, by: me(), caption: p.caption || "", type: p.type, name: p.name });
          return;
        }
        var o = arr(data.openings).filter(function (x) { return obj(x) && x.id === p.o; })[0];
        if (!o) return;
        if (!Array.isArray(o.photos)) o.photos = [];
        if (!byId(o.photos)[pid]) o.photos.push({ id: pid, at: p.at, by: me(), caption: p.caption || "" });
      });
    }

    // A copy from memory, from a save still waiting, from the office, or from the phone's cache.
    function open(id) {
      if (M.copies[id]) return Promise.resolve(M.copies[id]);
      var waiting = box.list().filter(function (i) { return i.kind === "survey" && i.id === id; }).pop();
      var made;
      if (waiting) {
        made = Promise.resolve({ data: copy(waiting.body), base: waiting.base ? copy(waiting.base) : null, seq: waiting.seq || 1, office: 0 });
      } else {
        made = opts.call("GET", "/api/survey?id=" + encodeURIComponent(id)).then(function (ans) {
          var data = (ans && ans.data) || {};
          kvPut("sv:" + id, data);
          return { data: copy(data), base: sentForm(data), seq: 0, office: opts.now() };
        }, function (err) {
          if (err && err.status) throw err;
          return kvGet("sv:" + id).then(function (cached) {
            if (!obj(cached)) throw err;
            return { data: copy(cached), base: sentForm(cached), seq: 0, office: 0 };
          });
        });
      }
      return made.then(function (c) {
        if (M.copies[id]) return M.copies[id];
        pendingInto(id, c.data);
        M.copies[id] = c;
        return c;
      });
    }
    function openError(err) {
      if (err && err.status === 410) return err.message;
      if (err && err.status === 404) return TEXTS.gone404;
      return (err && err.status && err.message) || TEXTS.noSignal;
    }

    // A survey started here; from = {} (the list), {systemId} (a customer), or {order, label,
    // orderCust} (a work order).
    function create(id, from) {
      from = from || {};
      var now = iso(), t = me();
      var s = { id: id, created: now, updated: now, createdBy: t, updatedBy: t, status: "draft", title: "", notes: "",
        systemId: "", orderId: "", customer: {}, openings: [], plans: [] };
      if (from.order) {
        s.orderId = String(from.order.id || "");
        s.systemId = String(from.order.systemId || "");
        s.title = (from.label || "Survey") + " · #" + (from.order.no || from.order.id);
        if (!s.systemId) {
          var c = from.orderCust || {};
          ["name", "site", "addr1", "city", "state", "zip", "contact", "phone", "email"].forEach(function (k) { s.customer[k] = txt(c[k]); });
        }
      } else if (from.systemId) {
        s.systemId = String(from.systemId);
        s.title = "Survey";
      }
      M.copies[id] = { data: s, base: null, seq: 0, office: 0 };
      if (!M.list) M.list = [];
      putSummary(id);
      changed(id, false);
      return M.copies[id];
    }

    function queue(id) {
      var c = M.copies[id];
      if (!c) return;
      box.add({ kind: "survey", id: id, body: sentForm(c.data), base: c.base ? copy(c.base) : null, seq: c.seq });
    }
    // A change: counted and stamped; queued at once, or 700 ms after the last key when typed.
    function changed(id, typed) {
      var c = M.copies[id];
      if (!c) return;
      c.seq += 1;
      c.data.updated = iso();
      c.data.updatedBy = me();
      putSummary(id);
      if (M.timers[id]) { opts.cancel(M.timers[id]); delete M.timers[id]; }
      if (!typed) return queue(id);
      M.timers[id] = opts.later(function () { delete M.timers[id]; queue(id); }, TYPE_MS);
    }
    function flushNow(id) {
      if (!M.timers[id]) return;
      opts.cancel(M.timers[id]);
      delete M.timers[id];
      queue(id);
    }

    // Office or other phones' edits into the open copy, only when nothing of it waits here.
    function pull(id) {
      var c = M.copies[id];
      if (!c || M.timers[id] || outboxHas(id)) return Promise.resolve(false);
      var seq = c.seq;
      M.pulledAt[id] = opts.now();
      return opts.call("GET", "/api/survey?id=" + encodeURIComponent(id)).then(function (ans) {
        if (M.copies[id] !== c || M.timers[id] || c.seq !== seq || outboxHas(id)) return false;
        var office = (ans && ans.data) || {};
        var ch = adopt(c.data, office, c.base || sentForm(c.data), isPending, goneHere(id));
        c.base = sentForm(office);
        c.office = opts.now();
        kvPut("sv:" + id, office);
        putSummary(id);
        if (ch) hook("redraw", id, "pulled");
        return ch;
      }, function (err) {
        var st = err && err.status;
        if (st === 410) { hook("toast", err.message, "bad"); forget(id); }
        else if (st === 404 && c.office && M.copies[id] === c) forget(id);
        return false;
      });
    }
    // A screen drawn pulls at most every 10 s; `now` pulls at once (the surveys' revision moved).
    function pullIfDue(id, now) {
      if (!now && M.pulledAt[id] && opts.now() - M.pulledAt[id] < PULL_MS) return Promise.resolve(false);
      return pull(id);
    }

    // The office's answer to a save (body = what was sent) or to a photo take-off (no body).
    function saved(id, data, seq, body) {
      var c = M.copies[id];
      if (!c || !obj(data)) return;
      c.office = opts.now();
      var ch = body ? adopt(c.data, data, body, isPending, goneHere(id)) :
        adopt(c.data, data, null, isPending, goneHere(id));
      if (!c.data.created && data.created) { c.data.created = data.created; c.data.createdBy = data.createdBy; }
      c.base = sentForm(data);
      kvPut("sv:" + id, data);
      putSummary(id);
      if (ch && !hook("typing")) hook("redraw", id, "saved");
    }
    function photoSaved(id, pid, data) {
      var p = M.pending[pid];
      delete M.pending[pid];
      var c = M.copies[id];
      if (c && obj(data)) adopt(c.data, data, null, isPending, goneHere(id));
      if (c && obj(data)) { c.base = c.base ? mergeBase(c.base, data) : c.base; putSummary(id); }
      if (p) opts.later(function () { release(p); }, 60000);
      hook("redraw", id, "photo");
    }
    // The base learns the photos the office now has, so the next save's reference lists them.
    function mergeBase(base, data) {
      var b = copy(base);
      mergePhotos(b, sentForm(data), function () { return false; }, function () { return false; });
      return sentForm(b);
    }
    function release(p) {
      if (p.full) opts.release(p.full);
      if (p.thumb) opts.release(p.thumb);
    }
    // A photo upload found in the outbox when the app starts again.
    function notePending(item) {
      if (item.kind !== "photo" || M.pending[item.p]) return;
      M.pending[item.p] = { s: item.s, o: item.o, at: item.at, caption: item.caption || "", type: item.type, name: item.name,
        full: item.full ? opts.urlOf(item.full) : "", thumb: item.thumb ? opts.urlOf(item.thumb) : "" };
    }
    function picsOf(data) {
      var all = arr(data.plans).slice();
      arr(data.openings).forEach(function (o) { if (obj(o)) all = all.concat(arr(o.photos)); });
      return all;
    }
    // The caption a waiting upload carries: the one on the phone now.
    function captionOf(item) {
      var c = item && M.copies[item.s];
      if (!c) return undefined;
      var p = picsOf(c.data).filter(function (x) { return obj(x) && x.id === item.p; })[0];
      return p ? txt(p.caption) : undefined;
    }

    function forget(id) {
      if (M.timers[id]) { opts.cancel(M.timers[id]); delete M.timers[id]; }
      box.removeWhere(function (i) { return surveyOf(i) === id; });
      Object.keys(M.pending).forEach(function (pid) {
        if (M.pending[pid].s === id) { release(M.pending[pid]); delete M.pending[pid]; }
      });
      delete M.copies[id];
      if (M.list) M.list = M.list.filter(function (s) { return s.id !== id; });
      hook("gone", id);
    }
    function wasDeleted(id) { return !!M.deletedHere[id]; }
    function removeSurvey(id) {
      M.deletedHere[id] = true;
      return opts.call("DELETE", "/api/survey?id=" + encodeURIComponent(id)).then(function () {
        forget(id);
      }, function (err) {
        delete M.deletedHere[id];
        throw err;
      });
    }
    // A work order made without signal got its real id.
    function remapOrder(old, real) {
      Object.keys(M.copies).forEach(function (id) {
        var d = M.copies[id].data;
        if (d.orderId === old) d.orderId = real;
        var b = M.copies[id].base;
        if (b && b.orderId === old) b.orderId = real;
      });
      arr(M.list).forEach(function (s) { if (s.orderId === old) s.orderId = real; });
      box.list().forEach(function (i) {
        if (i.kind !== "survey" || !i.body || i.body.orderId !== old) return;
        i.body.orderId = real;
        if (i.base && i.base.orderId === old) i.base.orderId = real;
        box.touch(i);
      });
    }

    // A door photo or floor plan: shown at once with ⏳; the waiting save goes first, then the upload.
    function addPic(id, where, pic) {
      var c = M.copies[id];
      if (!c) return null;
      var pid = newId(opts.now(), opts.rand), at = iso();
      var entry = { id: pid, at: at, by: me(), caption: "" };
      if (where === "plans") {
        entry.type = pic.type;
        entry.name = pic.name;
        if (!Array.isArray(c.data.plans)) c.data.plans = [];
        c.data.plans.push(entry);
      } else {
        var o = arr(c.data.openings).filter(function (x) { return obj(x) && x.id === where; })[0];
        if (!o) return null;
        if (!Array.isArray(o.photos)) o.photos = [];
        o.photos.push(entry);
      }
      M.pending[pid] = { s: id, o: where, at: at, caption: "", type: pic.type, name: pic.name,
        full: pic.full ? opts.urlOf(pic.full) : "", thumb: pic.thumb ? opts.urlOf(pic.thumb) : "" };
      flushNow(id);
      var item = { kind: "photo", s: id, o: where, p: pid, at: at, caption: "", full: pic.full, thumb: pic.thumb };
      if (where === "plans") { item.type = pic.type; item.name = pic.name; }
      box.add(item);
      putSummary(id);
      return entry;
    }
    function addPhoto(id, oid, pic) { return addPic(id, oid, pic); }
    function addPlan(id, pic) { return addPic(id, "plans", pic); }
    function removePhoto(id, pid) {
      var c = M.copies[id];
      if (!c) return;
      function off(list) { return arr(list).filter(function (p) { return !(obj(p) && p.id === pid); }); }
      c.data.plans = off(c.data.plans);
      arr(c.data.openings).forEach(function (o) { if (obj(o) && Array.isArray(o.photos)) o.photos = off(o.photos); });
      if (M.pending[pid]) {
        box.removeWhere(function (i) { return i.kind === "photo" && i.p === pid; });
        release(M.pending[pid]);
        delete M.pending[pid];
      } else {
        box.add({ kind: "photodel", s: id, p: pid });
      }
      putSummary(id);
    }
    function removeOpening(id, oid) {
      var c = M.copies[id];
      if (!c) return;
      var o = arr(c.data.openings).filter(function (x) { return obj(x) && x.id === oid; })[0];
      arr(o && o.photos).forEach(function (p) {
        if (!obj(p) || !M.pending[p.id]) return;
        box.removeWhere(function (i) { return i.kind === "photo" && i.p === p.id; });
        release(M.pending[p.id]);
        delete M.pending[p.id];
      });
      c.data.openings = arr(c.data.openings).filter(function (x) { return !(obj(x) && x.id === oid); });
      changed(id, false);
    }
    function pendingPic(pid) { return M.pending[pid] || null; }

    return {
      M: M, summaries: summaries, refresh: refresh, needsList: needsList, markStale: markStale, open: open,
      openError: openError, create: create, changed: changed, flushNow: flushNow, pull: pull, pullIfDue: pullIfDue,
      saved: saved, photoSaved: photoSaved, notePending: notePending, captionOf: captionOf, forget: forget,
      wasDeleted: wasDeleted, removeSurvey: removeSurvey, remapOrder: remapOrder, addPhoto: addPhoto, addPlan: addPlan,
      removePhoto: removePhoto, removeOpening: removeOpening, waits: waits, pendingPic: pendingPic,
      newId: function () { return newId(opts.now(), opts.rand); }, copyOf: function (id) { return M.copies[id] || null; },
    };
  }

  return { make: make, adopt: adopt, sentForm: sentForm, newId: newId, summaryOf: summaryOf, listName: listName,
    ID_RE: ID_RE, TEXTS: TEXTS, OPENING_FIELDS: OPENING_FIELDS, TYPE_MS: TYPE_MS };
})();
if (typeof module !== "undefined") module.exports = RvSurveys;
