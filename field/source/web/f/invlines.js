  // --- What was done: the line editor ------------------------------------------------------------

  function linesOf(id) { return RvLines.readLines(lsJSON("wrvLines:" + id)); }
  function saveLines(id, lines) { lsSet("wrvLines:" + id, lines.length ? JSON.stringify(lines) : ""); }
  // The names typed on this phone per category; the older plain list is merged in once.
  function typedNames() {
    var old = lsJSON("wrvMyTasks");
    var merged = RvLines.mergeTyped(lsJSON("wrvMyTasks2"), Array.isArray(old) ? old : null);
    if (old) { lsSet("wrvMyTasks", ""); lsSet("wrvMyTasks2", JSON.stringify(merged)); }
    return merged;
  }
  function rememberTyped(cat, name) {
    var t = typedNames();
    t[cat] = (t[cat] || []).concat([name]);
    lsSet("wrvMyTasks2", JSON.stringify(RvLines.mergeTyped(t)));
  }
  var EMPTY_LIST = {
    part: "The office hasn't added any parts yet (Tessary Zuriredu > Settings > Pricing). Type the part to add it.",
    key: "The office hasn't priced any keys yet (Tessary Zuriredu > Settings > Pricing > Keys). Type the key to add it.",
  };

  // One section per category: its lines (quantity, remove) and a search over its pick list.
  function lineEditor(o) {
    var box = el("div", { id: "lineEd" }, el("p", "muted", "Add a line for each thing - search the list or type your own. Prices go on the invoice."));
    var typed = typedNames();
    RvLines.CATS.forEach(function (c) {
      var cat = c[0], list = RvLines.pickList(cat, S.data.tasks, typed);
      var sec = el("div", { class: "linecat", id: "lnCat-" + cat }, el("h4", "", c[2] + " " + c[1]));
      var ul = el("ul", "list");
      linesOf(o.id).forEach(function (l, i) {
        if (l.cat !== cat) return;
        var qty = el("input", { type: "number", min: "0", step: "any", inputmode: "decimal", class: "qty", "aria-label": "Quantity of " + l.text });
        qty.value = RvLines.qtyText(l.qty);
        var setQty = function (fix) {
          var all = linesOf(o.id), n = Number(qty.value);
          if (fix && !(n > 0)) { n = 1; qty.value = "1"; }
          all[i].qty = n > 0 ? n : 0;
          saveLines(o.id, all);
        };
        qty.addEventListener("input", function () { setQty(false); });
        qty.addEventListener("change", function () { setQty(true); });
        var rm = button("✕", function () { var all = linesOf(o.id); all.splice(i, 1); saveLines(o.id, all); drawRoute(true); }, "btn plain small");
        rm.setAttribute("aria-label", "Remove " + l.text);
        ul.appendChild(el("li", "line", el("span", "", l.text + (l.no ? " #" + l.no : "")), qty, rm));
      });
      sec.appendChild(ul);
      var find = el("input", { type: "search", id: "lnFind-" + cat, placeholder: c[3], "aria-label": c[3] });
      var hits = el("div", { class: "picks", id: "lnPicks-" + cat });
      var add = function (pick) {
        saveLines(o.id, RvLines.addPick(linesOf(o.id), cat, pick));
        if (pick.typed) rememberTyped(cat, pick.name);
        toast("Added to " + c[1] + ": " + pick.name);
        drawRoute(true);
      };
      var show = function () {
        hits.textContent = "";
        var q = find.value.trim(), found = RvLines.search(list, q);
        if (!list.length && !q) { hits.appendChild(el("p", "muted", EMPTY_LIST[cat] || "Nothing on the list yet - type to add one.")); return; }
        if (!q && document.activeElement !== find) return;
        found.shown.forEach(function (e) {
          var b = button(e.name + (e.no ? " #" + e.no : "") + (typeof e.price === "number" ? " · " + money(e.price) : ""), function () { add(e); }, "btn plain pick");
          hits.appendChild(b);
        });
        if (q && !found.exact) {
          hits.appendChild(button("➕ Add \u201c" + q + "\u201d as typed", function () { add({ name: q, typed: true }); }, "btn plain pick"));
          hits.appendChild(el("p", "muted", (found.shown.length ? "not one of the above - " : "not on the list - ") + "saved for the team (the office sees it under Pricing)"));
        }
      };
      find.addEventListener("input", show);
      find.addEventListener("focus", show);
      find.addEventListener("keydown", function (e) {
        if (e.key !== "Enter" || !find.value.trim()) return;
        e.preventDefault();
        add(RvLines.enterPick(list, find.value));
      });
      sec.appendChild(find);
      sec.appendChild(hits);
      show();
      box.appendChild(sec);
    });
    return box;
  }
