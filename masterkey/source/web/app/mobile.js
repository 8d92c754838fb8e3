// The Phones & iPads card of Settings: whether this PC serves the phone companion, its start with
// Windows and its set-up page.
const mobileCard = (function () {
  function post(body) {
    return request("/api/mobile", { method: "POST", body: body }).then(function (r) {
      return r.json().catch(function () { return null; }).then(function (j) {
        if (r.ok && j) return j;
        var e = new Error((j && typeof j.error === "string" && j.error) || "HTTP " + r.status);
        e.refused = r.status === 403;
        throw e;
      });
    });
  }
  function box(id, text, checked, disabled) {
    var label = el("label");
    var input = el("input");
    input.type = "checkbox";
    input.id = id;
    input.checked = !!checked;
    input.disabled = !!disabled;
    label.appendChild(input);
    label.appendChild(document.createTextNode(" " + text));
    return { label: label, input: input };
  }
  function draw(card, s, refusal) {
    card.textContent = "";
    card.appendChild(el("h3", null, "📱 Phones & iPads"));
    if (refusal) {
      var no = el("p", null, "Not changed: " + refusal);
      no.id = "mobileRefused";
      no.className = "msg bad";
      card.appendChild(no);
    }
    if (!s.available) {
      card.appendChild(el("p", null, "Bitwell Mobile isn't included in this copy."));
      return;
    }
    var status = el("div");
    status.id = "mobileStatus";
    status.style.cssFloat = "right";
    if (s.running) {
      status.appendChild(el("b", null, "● Serving phones & iPads"));
      status.appendChild(el("span", null, " version " + s.running));
    } else {
      status.textContent = s.on ? "Starting…" : "Off on this PC";
    }
    card.appendChild(status);
    var p = el("p");
    p.appendChild(document.createTextNode("Lets phones and iPads open Bitwell Mobile (key systems, key orders, signature cards) from "));
    p.appendChild(el("b", null, "this PC"));
    p.appendChild(document.createTextNode(". Turn it on only on the office PC the phones connect to - leave it off on a laptop or any other computer."));
    card.appendChild(p);
    var main = box("mobileOn", "Allow phone & iPad connections from this PC", s.on, false);
    card.appendChild(main.label);
    function send(input, body) {
      input.disabled = true;
      // A refusal (no right to change settings) leaves the card as it was and says why; any other
      // failure is most likely the companion still starting.
      post(body).then(function (n) { draw(card, n); }, function (e) {
        if (e.refused) draw(card, s, e.message);
        else draw(card, { available: true, on: true, running: "" });
      });
    }
    main.input.addEventListener("change", function () {
      if (!main.input.checked && !confirm("Turn off phone & iPad connections from this PC? Phones and iPads that connect to " +
        "this PC stop working until it's turned back on.")) {
        main.input.checked = true;
        return;
      }
      send(main.input, { on: main.input.checked });
    });
    if (!s.on) {
      card.appendChild(el("p", null, "Off: this PC doesn't serve phones and doesn't start the phone service when Windows starts."));
      return;
    }
    if (s.autostartSupported) {
      var auto = box("mobileAutostart", "Start it when Windows starts (in the background), so phones work even before " +
        "anyone opens Bitwell here", s.autostart, !s.running);
      card.appendChild(el("div")).appendChild(auto.label);
      auto.input.addEventListener("change", function () { send(auto.input, { autostart: auto.input.checked }); });
    }
    var open = el("button", null, "Open phone & iPad setup");
    open.type = "button";
    open.id = "mobileSetup";
    open.disabled = !s.running;
    open.addEventListener("click", function () { window.open(s.url, "_blank"); });
    var row = el("div");
    row.appendChild(open);
    row.appendChild(el("span", null, " PIN, signed-in phones and iPads, and the phone address."));
    card.appendChild(row);
    card.appendChild(el("p", null, "While this is on, phones keep working after the Bitwell window is closed. This PC must be on."));
  }
  // The card's frame in the Settings page; bind fills it once the program answered.
  return {
    html() {
      return '<section class="card" id="mobileCard"><p>Checking…</p></section>';
    },
    bind(root) {
      const card = $("#mobileCard", root);
      if (!card) return;
      fetch("/api/mobile", { cache: "no-store" }).then(function (r) { return r.json(); })
        .then(function (s) { draw(card, s); }, function () { card.textContent = "Phones & iPads: not read."; });
    },
  };
})();
