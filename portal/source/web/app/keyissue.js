// Issuing a key: the employee's name, the key holder agreement, the tick box and the signature,
// sent through the key-change queue.

async function drawKeyIssue(main, unitId, token) {
  head("Issue a key", "#/keys");
  const data = await loadInto(main, token, () => loadKeys());
  if (!data) return;
  const u = data.units[unitId];
  if (!u) {
    main.replaceChildren(el("div", "err", "That key isn't on your key records any more."));
    return;
  }
  const key = keyLabel(u);
  const device = window.innerWidth >= 700 ? "tablet" : "phone";
  const errBox = el("div", { role: "alert" });
  const name = el("input", { id: "kname", maxlength: 80, autocomplete: "off" });
  const title = el("input", { id: "ktitle", maxlength: 80 });
  const badge = el("input", { id: "kbadge", maxlength: 40 });
  const agree = el("input", { id: "kagree", type: "checkbox" });
  const pad = el("canvas", { id: "kpad", class: "sigpad", "aria-label": "Signature", role: "img" });
  let drawn = false;
  main.replaceChildren(el("div", "card", el("h2", null, key + (u.name ? " · " + u.name : "")),
    el("label", { for: "kname" }, "Employee's name"), name,
    el("label", { for: "ktitle" }, "Title / department ", el("span", "muted", "(optional)")), title,
    el("label", { for: "kbadge" }, "Employee ID / badge # ", el("span", "muted", "(optional)")), badge),
  el("div", "card", el("h2", null, "Hand the " + device + " to the employee"), el("p", "work", data.a.agreement || ""),
    el("label", { class: "tick" }, agree, " I have read and agree to the key holder agreement."),
    pad, el("p", null, el("button", { type: "button", id: "kclear", onclick: () => { clearPad(); } }, "Clear signature"))),
  errBox, el("p", null, el("button", { type: "button", class: "main", id: "kissue" }, "Issue " + key)));

  // The pad: strokes 2.2 px wide with round ends, drawn at the screen's density.
  const ctx = pad.getContext("2d");
  function sizePad() {
    const r = pad.getBoundingClientRect();
    const d = window.devicePixelRatio || 1;
    pad.width = Math.round(r.width * d);
    pad.height = Math.round(r.height * d);
    ctx.setTransform(d, 0, 0, d, 0, 0);
    ctx.lineWidth = 2.2;
    ctx.lineCap = "round";
    ctx.lineJoin = "round";
    ctx.strokeStyle = "#111";
  }
  function clearPad() {
    ctx.clearRect(0, 0, pad.width, pad.height);
    drawn = false;
  }
  sizePad();
  let last = null;
  const at = (e) => { const r = pad.getBoundingClientRect(); return [e.clientX - r.left, e.clientY - r.top]; };
  pad.addEventListener("pointerdown", (e) => { pad.setPointerCapture(e.pointerId); last = at(e); e.preventDefault(); });
  pad.addEventListener("pointermove", (e) => {
    if (!last) return;
    const p = at(e);
    ctx.beginPath();
    ctx.moveTo(last[0], last[1]);
    ctx.lineTo(p[0], p[1]);
    ctx.stroke();
    last = p;
    drawn = true;
  });
  const end = () => { last = null; };
  pad.addEventListener("pointerup", end);
  pad.addEventListener("pointercancel", end);

  $("kissue").addEventListener("click", async () => {
    const problem = !name.value.trim() ? "Type the name of the person getting the key."
      : !agree.checked ? "The employee must tick \"I have read and agree\"."
        : !drawn ? "Have the employee sign in the box." : "";
    errBox.replaceChildren(problem ? el("div", "err", problem) : "");
    if (problem) return;
    // A copy on white, 600 px wide, so the signature reads on any background.
    const copy = document.createElement("canvas");
    copy.width = 600;
    copy.height = Math.max(1, Math.round((600 * pad.height) / pad.width));
    const c2 = copy.getContext("2d");
    c2.fillStyle = "#fff";
    c2.fillRect(0, 0, copy.width, copy.height);
    c2.drawImage(pad, 0, 0, copy.width, copy.height);
    const person = name.value.trim();
    const btn = $("kissue");
    btn.disabled = true;
    await keyChange("/api/keys/issue", { unit: unitId, person, title: title.value.trim(), empId: badge.value.trim(), agreed: true,
      sig: copy.toDataURL("image/png") }, key + " issued to " + person, () => { keysView.tab = "who"; go("#/keys"); });
    btn.disabled = false;
  });
}
