// Phases of one location: a system that expands another at the same address is a phase of that
// location, and a rekeyed system is listed as its newest system. Shared by the dispatch web app and
// the field program's phone app, so both fold the key system list the same way. Its markup is
// escaped by the kit's esc (loaded before it in every page, and by testload.js for node).
var WPH =
  (typeof WPH !== "undefined" && WPH) ||
  (function () {
    "use strict";

    const WORDS = {
      street: "st", avenue: "ave", av: "ave", road: "rd", drive: "dr", boulevard: "blvd", lane: "ln", court: "ct",
      place: "pl", parkway: "pkwy", highway: "hwy", circle: "cir", north: "n", south: "s", east: "e", west: "w", suite: "ste",
    };

    function contactOf(s) {
      const c = (s && s.sigCard && s.sigCard.contact) || (s && s.contact) || {};
      return c && typeof c === "object" ? c : {};
    }
    function street(s) {
      return String(contactOf(s).addr1 || "")
        .toLowerCase()
        .split(/[^a-z0-9]+/)
        .filter(Boolean)
        .map((w) => (Object.prototype.hasOwnProperty.call(WORDS, w) ? WORDS[w] : w))
        .join(" ");
    }
    const zip = (s) => String(contactOf(s).zip || "").replace(/\D/g, "").slice(0, 5);

    function sameLoc(a, b) {
      const sa = street(a), sb = street(b);
      if (!sa || !sb) return true;
      if (sa !== sb) return false;
      const za = zip(a), zb = zip(b);
      return !za || !zb || za === zb;
    }

    const byId = (id, all) => (id ? (all || []).find((x) => x && x.id === id) : undefined);
    const live = (s) => !!s && !s.deleted;

    function origOf(s, all) {
      const id = s && s.expands && s.expands.id;
      if (!id || id === s.id) return null;
      const o = byId(id, all);
      return live(o) ? o : null;
    }

    function headOf(s, all) {
      let cur = s;
      for (let steps = 0; steps < 11; steps++) {
        const o = origOf(cur, all);
        if (!o) break;
        const linked = (cur.locId && cur.locId === o.locId) || sameLoc(cur, o);
        if (!linked) break;
        cur = o;
      }
      return cur;
    }

    const folded = (s, all) => headOf(s, all) !== s;

    function newest(s, all) {
      let cur = s;
      for (let steps = 0; steps < 20; steps++) {
        const t = byId(cur.rekeyedTo && cur.rekeyedTo.id, all);
        if (!live(t) || t === cur) break;
        cur = t;
      }
      return cur;
    }

    function fold(list, all) {
      const every = all || list;
      const out = [];
      for (const s of list || []) {
        if (!s) continue;
        const h = headOf(newest(s, every), every);
        if (!out.includes(h)) out.push(h);
      }
      return out;
    }

    function phases(s, all) {
      const head = headOf(s, all);
      const out = [head];
      for (let k = 0; k < out.length; k++) {
        const base = out[k];
        const kids = (all || []).filter((x) => live(x) && !out.includes(x) && x.expands && x.expands.id === base.id && x.id !== base.id &&
          headOf(x, all) === head);
        kids.sort((a, b) => (a.locNo || 0) - (b.locNo || 0) || String(a.created || "").localeCompare(String(b.created || "")));
        for (const x of kids) if (!out.includes(x)) out.push(x);
      }
      return out.length > 1 || out[0] === s ? out : [s];
    }

    function name(x, all) {
      const own = typeof x.sysName === "string" ? x.sysName.trim() : "";
      if (own) return own;
      return "Phase " + (phases(x, all).indexOf(x) + 1);
    }

    function barHtml(s, all, attr) {
      const list = phases(s, all);
      if (list.length < 2) return "";
      const head = list[0];
      const reg = typeof head.regNo === "string" ? head.regNo.trim() : "";
      let html = '<div class="phasebar noprint"><span class="phaselabel">' + esc("\u2795 " + list.length + " phases" + (reg ? " \u00b7 Reg # " + reg : "")) + "</span>";
      for (const x of list) {
        html += '<button type="button" class="phasetab' + (x === s ? " on" : "") + '" ' + esc(attr || "data-id") + '="' + esc(x.id) + '">' +
          esc(name(x, all)) + "</button>";
      }
      return html + "</div>";
    }

    return { sameLoc, origOf, headOf, folded, fold, phases, name, barHtml };
  })();

if (typeof module !== "undefined") module.exports = WPH;
