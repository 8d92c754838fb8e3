// Test keys of a customer location: the rules of a move, the reminder line and the "🔑 Test keys"
// box. One file for the office and the key shop web apps; each app gives the box its own hooks
// (who may change it, the technicians, and how a move is made: through the office program's route,
// or locally on the key shop's copy of the record). Stored values are read and the box built with
// the kit's helpers; in node (the tests) the kit comes by require, in a page it is loaded first.
if (typeof module !== "undefined") Object.assign(globalThis, require("./kit.js"));
var WTK =
  (typeof WTK !== "undefined" && WTK) ||
  (function () {
    "use strict";

    const LOG_KEPT = 200;
    const DESC_MAX = 300;
    const clone = (v) => JSON.parse(JSON.stringify(v));
    const cut = (s, n) => Array.from(s).slice(0, n).join("");

    function state(sys) {
      const tk = sys && isObj(sys.testKeys) ? sys.testKeys : {};
      const has = tk.has === true;
      const out = has && isObj(tk.out) ? tk.out : null;
      return { tk, has, out };
    }

    // One move on the key shop's own copy: {tk} (the new testKeys, or the old one unchanged) and
    // {note} for a quiet no-op, or {error} when refused. `now` is a Date.
    function apply(testKeys, move, now) {
      const tk = isObj(testKeys) ? clone(testKeys) : {};
      const out = isObj(tk.out) ? tk.out : null;
      const tech = str(move.tech).trim();
      const order = str(move.order).trim();
      const by = str(move.by);
      const at = now.toISOString();
      const log = (act, who, ord) => {
        const list = Array.isArray(tk.log) ? tk.log.slice() : [];
        list.push({ act, tech: who, at, order: ord, by });
        tk.log = list.slice(-LOG_KEPT);
      };
      if (move.act === "set") {
        if (typeof move.has === "boolean") tk.has = move.has;
        if (typeof move.desc === "string") tk.desc = cut(move.desc.trim(), DESC_MAX);
        return { tk };
      }
      if (move.act === "out") {
        if (tk.has !== true) return { error: "There are no test keys on file for this location." };
        if (!tech) return { error: "Pick the technician taking the test keys." };
        if (out) {
          const holder = str(out.tech).trim();
          if (holder.toLowerCase() === tech.toLowerCase()) return { tk: testKeys };
          return { error: "The test keys are already signed out to " + holder + " - sign them back in first." };
        }
        tk.out = { tech, at, order, by };
        log("out", tech, order);
        return { tk };
      }
      if (move.act === "in") {
        // Keys recorded as out can always come back, even after the tick was taken off meanwhile.
        if (!out) return { tk: testKeys };
        delete tk.out;
        log("in", tech || str(out.tech).trim(), order || str(out.order).trim());
        return { tk };
      }
      return { error: "bad request" };
    }

    const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
    // "Nov 5 3:20 PM" in local time; "" for a time that doesn't read.
    function when(iso) {
      const d = new Date(str(iso));
      if (!iso || isNaN(d.getTime())) return "";
      const h = d.getHours() % 12 || 12;
      return MONTHS[d.getMonth()] + " " + d.getDate() + " " + h + ":" + String(d.getMinutes()).padStart(2, "0") + " " +
        (d.getHours() < 12 ? "AM" : "PM");
    }

    // The reminder line: where the keys are.
    function line(sys) {
      const { tk, has, out } = state(sys);
      if (!has) return "";
      if (out) {
        return "Test keys signed out to " + str(out.tech) + " since " + when(out.at) +
          (str(out.order) ? " (work order #" + str(out.order) + ")" : "");
      }
      const desc = str(tk.desc).trim();
      return "Test keys in the key shop" + (desc ? " - " + desc : "");
    }

    // A technician list without the key shop itself.
    const isShop = (t) => /^key[\s-]?shop$/i.test(str(t).trim());
    const techsOf = (list) => (Array.isArray(list) ? list : []).filter((t) => typeof t === "string" && t.trim() && !isShop(t));

    // The box. hooks: {may (changing allowed), techs (names), move(move) (makes the change and
    // redraws)}. A sign-out without a technician is refused in the box, before any move.
    function box(sys, hooks) {
      const { tk, has, out } = state(sys);
      const may = !!hooks.may;
      const card = el("div", { class: "card testkeys" }, el("h3", {}, "\u{1F511} Test keys"));
      const tick = el("input", { type: "checkbox", id: "tkHas", disabled: !may });
      tick.checked = has;
      tick.addEventListener("change", () => hooks.move({ act: "set", has: tick.checked, desc: str(tk.desc) }));
      card.append(el("label", { class: "check" }, tick, " We keep test keys for this location in the key shop",
        el("span", { class: "muted" }, " - the technician takes them on a job here and brings them back")));
      if (!has) return card;
      const desc = el("input", { type: "text", id: "tkDesc", value: str(tk.desc), disabled: !may, maxlength: DESC_MAX,
        placeholder: "e.g. Hook 14 - AA, 1AA, 2AA" });
      desc.addEventListener("change", () => hooks.move({ act: "set", desc: desc.value }));
      card.append(el("label", { class: "field" }, "What keys / where they're kept", desc));
      if (out) {
        card.append(el("p", { class: "tkstate" }, "\u{1F511} Signed out to " + str(out.tech),
          el("span", { class: "muted" }, " since " + when(out.at) + (str(out.order) ? " \u00b7 work order #" + str(out.order) : ""))));
        if (may) {
          card.append(el("button", { type: "button", class: "btn tkIn", title: "The test keys are back in the key shop",
            onclick: () => hooks.move({ act: "in" }) }, "\u2713 Signed back in"));
        }
      } else {
        card.append(el("p", { class: "tkstate" }, "\u{1F511} In the key shop"));
        if (may) {
          const tech = el("select", { id: "tkTech" }, el("option", { value: "" }, "- Technician -"),
            techsOf(hooks.techs).map((t) => el("option", { value: t }, t)));
          const order = el("input", { type: "text", id: "tkOrder", placeholder: "optional", maxlength: 30 });
          const why = el("p", { class: "msg bad", hidden: true });
          const go = () => {
            if (!tech.value) {
              why.textContent = "Pick the technician taking the test keys.";
              why.hidden = false;
              return;
            }
            hooks.move({ act: "out", tech: tech.value, order: order.value });
          };
          card.append(el("div", { class: "row" }, el("label", {}, "Sign out to ", tech), " ",
            el("label", {}, "Work order # ", order), " ", el("button", { type: "button", class: "btn tkOut", onclick: go }, "Sign out")), why);
        }
      }
      const log = Array.isArray(tk.log) ? tk.log.filter(isObj) : [];
      if (log.length) {
        const moves = log.slice(-15).reverse().map((e) => el("li", {},
          [when(e.at), e.act === "in" ? "\u2199 Signed back in" + (str(e.tech) ? " (" + str(e.tech) + ")" : "") : "\u2197 Signed out to " + str(e.tech)]
            .filter(Boolean).join(" ") + (str(e.order) ? " \u00b7 work order #" + str(e.order) : "") + (str(e.by) ? " \u00b7 " + str(e.by) : "")));
        card.append(el("details", { class: "tklog" }, el("summary", {}, "History (" + log.length + ")"), el("ul", {}, moves)));
      }
      return card;
    }

    // The reminder when a technician is put on a work order: only for a real technician (not the
    // key shop) newly on an order whose site keeps test keys, and not when that technician holds
    // them already. "" when nothing needs saying.
    function reminder(sys, tech, before) {
      const who = str(tech).trim();
      const { has, out } = state(sys);
      if (!has || !who || isShop(who) || who.toLowerCase() === str(before).trim().toLowerCase()) return "";
      const name = str(sys.customer).trim() || "this customer";
      if (out && str(out.tech).trim().toLowerCase() === who.toLowerCase()) return "";
      return "\u{1F511} " + name + " has test keys - " + (out
        ? "they are signed out to " + str(out.tech).trim() + ". Have them handed to " + who + "."
        : "have " + who + " take them from the key shop (" + line(sys) + ").");
    }

    return { LOG_KEPT, apply, line, when, techsOf, box, state, reminder };
  })();

// The reminder line under its own name, as both apps call it.
var tkLine = (typeof tkLine !== "undefined" && tkLine) || WTK.line;

if (typeof module !== "undefined") module.exports = WTK;
