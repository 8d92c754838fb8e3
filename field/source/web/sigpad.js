// The full-screen signature pad: a finger draws the signature, the printed name is typed, and the
// result is the ink cropped to its box as a see-through PNG (with the name and today's date under
// it when asked). Standalone, so the paperwork viewer, forms and quote signing all open the same
// pad: pwSigPad(order or null, printed name, title, subtitle) → Promise of {img, aspect, name} or
// null when cancelled. A fifth argument {paint(strokes, w, h) → data URL, askName: false} lets a
// screen make its own picture and take the printed name elsewhere.
var pwSigPad = (function () {
  "use strict";
  var INK = "#0b2a6b";

  function lineFor(w, h) { return Math.max(2.5, Math.min(w, h) / 140); }
  function usDate(d) { return pad2(d.getMonth() + 1) + "/" + pad2(d.getDate()) + "/" + d.getFullYear(); }

  // Strokes are lists of points as fractions of the area, so a turned phone redraws them.
  function draw(ctx, strokes, w, h, lw, scale, dx, dy) {
    ctx.strokeStyle = INK;
    ctx.fillStyle = INK;
    ctx.lineWidth = lw * scale;
    ctx.lineCap = "round";
    ctx.lineJoin = "round";
    strokes.forEach(function (s) {
      if (s.length === 1) {
        ctx.beginPath();
        ctx.arc((s[0][0] * w - dx) * scale, (s[0][1] * h - dy) * scale, (lw * scale) / 2, 0, 2 * Math.PI);
        ctx.fill();
        return;
      }
      ctx.beginPath();
      s.forEach(function (p, i) {
        var x = (p[0] * w - dx) * scale, y = (p[1] * h - dy) * scale;
        if (i) ctx.lineTo(x, y); else ctx.moveTo(x, y);
      });
      ctx.stroke();
    });
  }

  // The ink cropped to its box, scaled up, with a margin of twice the line; the name line under it.
  function picture(strokes, w, h, printed) {
    var lw = lineFor(w, h), scale = Math.min(3, 2400 / w), m = 2 * lw;
    var xs = [], ys = [];
    strokes.forEach(function (s) { s.forEach(function (p) { xs.push(p[0] * w); ys.push(p[1] * h); }); });
    var x0 = Math.min.apply(null, xs) - m, y0 = Math.min.apply(null, ys) - m;
    var bw = Math.max.apply(null, xs) + m - x0, bh = Math.max.apply(null, ys) + m - y0;
    var cw = Math.ceil(bw * scale), ch = Math.ceil(bh * scale), font = 0, lineH = 0;
    if (printed) {
      font = Math.max(22, cw / 16);
      lineH = Math.ceil(1.5 * font);
    }
    var c = document.createElement("canvas");
    c.width = cw;
    c.height = ch + lineH;
    var ctx = c.getContext("2d");
    draw(ctx, strokes, w, h, lw, scale, x0, y0);
    if (printed) {
      ctx.font = font + "px sans-serif";
      ctx.textBaseline = "middle";
      ctx.fillText(printed + "  ·  " + usDate(new Date()), 0, ch + lineH / 2, cw);
    }
    var img = c.toDataURL("image/png");
    var aspect = c.width / c.height;
    c.width = c.height = 0;
    return { img: img, aspect: aspect };
  }

  return function pwSigPad(order, name, title, subtitle, opts) {
    opts = opts || {};
    var askName = opts.askName !== false;
    var sub = subtitle;
    if (sub == null && order) sub = (order._customer || textOf(order.customer)) + " · work order #" + (textOf(order.no) || textOf(order.id));
    return new Promise(function (resolve) {
      var box = el("div", { class: "pwpad", id: "pwPad", role: "dialog", "aria-modal": "true", "aria-labelledby": "pwPadTitle" });
      box.appendChild(el("h2", { id: "pwPadTitle" }, title || "Customer signature"));
      if (sub) box.appendChild(el("p", { class: "muted" }, sub));
      box.appendChild(el("p", { class: "muted" }, "Turn the phone sideways for more room"));
      var area = el("div", { class: "pwpadarea" });
      var canvas = el("canvas", { id: "pwPadInk", "aria-label": "Sign here" });
      area.appendChild(el("span", { class: "pwpadx", "aria-hidden": "true" }, "X"));
      area.appendChild(el("span", { class: "pwpadline", "aria-hidden": "true" }));
      area.appendChild(el("span", { class: "pwpadhint", "aria-hidden": "true" }, "Sign above the line"));
      area.appendChild(canvas);
      box.appendChild(area);
      var nameBox = el("input", { id: "pwPadName", type: "text", maxlength: "80", placeholder: "Type the name of who is signing",
        autocomplete: "off" });
      nameBox.value = name || "";
      var lab = el("label", { class: "field" });
      lab.appendChild(el("span", {}, "Printed name"));
      lab.appendChild(nameBox);
      var tick = el("input", { id: "pwPadDate", type: "checkbox" });
      tick.checked = true;
      var tl = el("label", { class: "check" });
      tl.appendChild(tick);
      tl.appendChild(document.createTextNode(" Print the name and date under the signature"));
      if (askName) {
        box.appendChild(lab);
        box.appendChild(tl);
      }
      var msg = el("p", { class: "err", role: "status", id: "pwPadMsg" });
      box.appendChild(msg);
      var row = el("div", { class: "row" });
      var clear = el("button", { type: "button", class: "btn plain", id: "pwPadClear" }, "Clear");
      var cancel = el("button", { type: "button", class: "btn plain", id: "pwPadCancel" }, "Cancel");
      var done = el("button", { type: "button", class: "btn", id: "pwPadDone" }, "✓ Done");
      [clear, cancel, done].forEach(function (b) { row.appendChild(b); });
      box.appendChild(row);
      document.body.appendChild(box);

      var strokes = [], cur = null, W = 0, H = 0;
      function size() {
        var r = area.getBoundingClientRect(), dpr = Math.min(2.5, window.devicePixelRatio || 1);
        W = r.width;
        H = r.height;
        canvas.width = Math.round(W * dpr);
        canvas.height = Math.round(H * dpr);
        var ctx = canvas.getContext("2d");
        ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
        ctx.clearRect(0, 0, W, H);
        draw(ctx, strokes, W, H, lineFor(W, H), 1, 0, 0);
      }
      function at(e) {
        var r = canvas.getBoundingClientRect();
        return [(e.clientX - r.left) / r.width, (e.clientY - r.top) / r.height];
      }
      canvas.addEventListener("pointerdown", function (e) {
        e.preventDefault();
        if (canvas.setPointerCapture) canvas.setPointerCapture(e.pointerId);
        cur = [at(e)];
        strokes.push(cur);
        size();
      });
      canvas.addEventListener("pointermove", function (e) {
        if (!cur) return;
        e.preventDefault();
        cur.push(at(e));
        size();
      });
      function lift() { cur = null; }
      canvas.addEventListener("pointerup", lift);
      canvas.addEventListener("pointercancel", lift);
      window.addEventListener("resize", size);
      function close(result) {
        window.removeEventListener("resize", size);
        canvas.width = canvas.height = 0;
        box.remove();
        resolve(result);
      }
      clear.addEventListener("click", function () { strokes = []; msg.textContent = ""; size(); });
      cancel.addEventListener("click", function () { close(null); });
      done.addEventListener("click", function () {
        var points = strokes.reduce(function (n, s) { return n + s.length; }, 0);
        var printed = nameBox.value.trim();
        msg.textContent = points <= 1 ? "Sign above the line first." : askName && !printed ? "Enter the printed name of the person signing." : "";
        if (msg.textContent) return;
        if (opts.paint) {
          var made = opts.paint(strokes, W, H);
          close({ img: made, aspect: W / H, name: printed });
          return;
        }
        var pic = picture(strokes, W, H, tick.checked ? printed : "");
        close({ img: pic.img, aspect: pic.aspect, name: printed });
      });
      size();
    });
  };
})();
if (typeof module !== "undefined") module.exports = pwSigPad;
