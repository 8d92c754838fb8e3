// The keyway box of the Systems form: the platform's keyways (its list, then those typed on its
// other systems) as a choice with "Other - type it in…", or a plain box while there are none.
// The chosen keyway lands in #fKeyway, which the form reads and saves.

// Keyways are trimmed, so no keyway is this.
const KW_OTHER = " other";

function keywayFieldHTML(platform, current, selfId) {
  const spec = specsNow()[platform];
  const list = spec ? MK.keywayChoices(spec, data.systems.filter((x) => x && x.id !== selfId && !x.deleted)) : [];
  const cur = String(current || "").trim();
  if (!list.length) {
    return '<label class="field">Keyway <input type="text" id="fKeyway" size="8" value="' + attr(cur) +
      '" placeholder="Type keyway" title="No keyway list for this platform yet - type the keyway"></label>';
  }
  // Chosen "Other" stays chosen through redraws until a listed keyway is picked.
  const who = selfId || "new";
  const other = (cur !== "" && !list.includes(cur)) || ui.kwOther === who;
  return '<label class="field">Keyway <select id="fKeywaySel" data-sys="' + attr(who) + '"><option value="">— Select —</option>' +
    list.map((k) => '<option value="' + attr(k) + '"' + (k === cur ? " selected" : "") + ">" + esc(k) + "</option>").join("") +
    '<option value="' + KW_OTHER + '"' + (other ? " selected" : "") + ">Other - type it in…</option></select></label>" +
    '<input type="text" id="fKeyway" size="8" value="' + attr(cur) + '" aria-label="Keyway typed in" placeholder="Type keyway"' + (other ? "" : " hidden") + ">";
}

if (typeof document !== "undefined") {
  document.addEventListener("change", (ev) => {
    const sel = ev.target;
    if (!sel || sel.id !== "fKeywaySel") return;
    const box = document.getElementById("fKeyway");
    if (!box) return;
    const other = sel.value === KW_OTHER;
    ui.kwOther = other ? sel.dataset.sys : "";
    box.hidden = !other;
    if (other) {
      box.value = "";
      box.focus();
      return;
    }
    box.value = sel.value;
    box.dispatchEvent(new Event("change", { bubbles: true }));
  });
}
