// The Phones & iPads card of Settings: whether this PC serves the phone companion.
const mobileCard = (function () {
  function el(tag, text) {
    var e = document.createElement(tag);
    if (text !== undefined) e.textContent = text;
    return e;
  }
  function post(body) {
    return fetch("/api/mobile", { method: "POST", headers: { "X-WDL": "1", "Content-Type": "application/json" },
      body: JSON.stringify(body) }).then(function (r) { return r.json(); });
  }
  function draw(card, s) {
    card.textContent = "";
    var head = el("h3");
    head.innerHTML = "📱 Phones &amp; iPads";
    card.appendChild(head);
    if (!s.available) {
      card.appendChild(el("p", "Bitwell Mobile isn't included in this copy."));
      return;
    }
    var status = el("div");
    status.id = "mobileStatus";
    status.textContent = s.running ? "● Serving phones & iPads version " + s.running : s.on ? "Starting…" : "Off on this PC";
    card.appendChild(status);
    var p = el("p");
    p.innerHTML = "Lets phones and iPads open Bitwell Mobile (key systems, key orders, signature cards) from <b>this PC</b>. " +
      "Turn it on only on the office PC the phones connect to - leave it off on a laptop or any other computer.";
    card.appendChild(p);
    var label = el("label");
    var box = el("input");
    box.type = "checkbox";
    box.id = "mobileOn";
    box.checked = !!s.on;
    label.appendChild(box);
    label.appendChild(document.createTextNode(" Allow phone & iPad connections from this PC"));
    card.appendChild(label);
    box.addEventListener("change", function () {
      if (!box.checked && !confirm("Turn off phone & iPad connections from this PC? Phones and iPads that connect to " +
        "this PC stop working until it's turned back on.")) {
        box.checked = true;
        return;
      }
      box.disabled = true;
      post({ on: box.checked }).then(function (n) { draw(card, n); },
        function () { draw(card, { available: true, on: true, running: "" }); });
    });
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
