// The lock group's key controls on the Systems tab: "Set up keys →" for a record waiting for keys,
// and the Keys, Levels and Pins choices of a system that exists (each after the redo test).

ui.ks = {};

const LEVEL_OPTIONS = [["1", "KA - Keyed alike (one key)"], ["2", "2 - Master"], ["3", "3 - Grand master"], ["4", "4 - Great grand master"]];
const WAY_OPTIONS = [["generated", "Generate new keys"], ["by hand", "Existing system - enter keys by hand"]];

const waitingSetup = (s, specs) => s.keySetup === "pending" || MK.platformUnset(s, specs);

// The pin count offered first: the system's own when the platform allows it, else its chambers.
function pinsShown(s, spec) {
  const choices = MK.pinChoices(spec);
  const own = Number((s.cfg || {}).pins) || MK.effSpec(spec, s.cfg || {}).chambers;
  return choices.includes(own) ? own : spec.chambers;
}

function pinsSelectHTML(id, s, spec, value) {
  const choices = MK.pinChoices(spec);
  if (!choices.length) return "";
  return '<label class="field">Pins ' + selectHTML(id, choices.map((n) => [String(n), n + "-pin"]), String(value)) + "</label>";
}

const CHOICE_ONLY = "\u{1F9F0} Customer only - no key system with us";
const CHOICE_KEYS = "\u{1F511} Has a key system with us";

function setupBannerHTML(s) {
  const b = setupBanner(s, (at) => {
    const d = new Date(at);
    return isNaN(d.getTime()) ? String(at) : d.toLocaleString();
  });
  return '<div class="tile" id="keySetupBanner"><b>' + esc(b.head) + "</b><br>" + b.parts.map(([t, bold]) => (bold ? "<b>" + esc(t) + "</b>" : esc(t))).join("") + "</div>";
}

// The choice between a customer only and a customer with a key system.
function customerOnlyChoiceHTML(s) {
  if (!maySwitchCustomerOnly(s)) return "";
  const only = s.keySetup === "none";
  const opt = (v, on, label, note) => '<label class="check"><input type="radio" name="ksKind" value="' + v + '"' + (on ? " checked" : "") + dis() + "> <b>" + esc(label) +
    '</b> <span class="note">' + note + "</span></label>";
  return '<div id="ksKind">' + opt("none", only, CHOICE_ONLY, 'Repair, install and service work only. Not on the Systems tab and no "waiting for keys" notices.') +
    opt("pending", !only, CHOICE_KEYS, "Goes on the Systems tab - choose the platform, keyway and keys and click Set up keys (existing keys can be entered by hand or uploaded).") + "</div>";
}

// The controls under the platform and keyway of the lock group.
function keySetupHTML(s) {
  const specs = specsNow();
  const spec = MK.platformUnset(s, specs) ? null : specs[s.platform];
  if (s.keySetup === "none") return customerOnlyChoiceHTML(s) + setupBannerHTML(s);
  if (waitingSetup(s, specs)) {
    const st = ui.ks[s.id] || {};
    return customerOnlyChoiceHTML(s) + setupBannerHTML(s) + '<div class="row" id="keySetupRow">' + (spec ? pinsSelectHTML("ksPins", s, spec, st.pins || pinsShown(s, spec)) : "") +
      '<label class="field">Keys ' + selectHTML("ksWay", WAY_OPTIONS, st.way || "generated") + "</label>" +
      '<label class="field">Levels ' + selectHTML("ksLevels", LEVEL_OPTIONS, String(st.levels || 3)) + "</label>" +
      '<button type="button" class="btn primary" id="ksSetUp"' + dis() + ">Set up keys \u2192</button></div>" +
      '<p class="msg bad" id="ksMsg" hidden></p>';
  }
  if (!spec) return "";
  const manual = s.mode === "manual";
  return '<div class="row" id="keySetupRow"><label class="field">Keys ' + selectHTML("ksWay", WAY_OPTIONS, manual ? "by hand" : "generated") + "</label>" +
    (manual ? "" : '<label class="field">Levels ' + selectHTML("ksLevels", LEVEL_OPTIONS, String((s.cfg || {}).levels || 3)) + "</label>") +
    pinsSelectHTML("ksPins", s, spec, pinsShown(s, spec)) + "</div>";
}

// Asks the redo test; false when the change must not go on.
function redoAsked(s, ask) {
  const t = redoTest(s, ask);
  if (t.refuse) {
    alert(t.refuse);
    return false;
  }
  return confirm(t.question);
}

function bindKeySetup(main, s) {
  const specs = specsNow();
  const back = () => render();
  const st = (ui.ks[s.id] = ui.ks[s.id] || {});
  $$('input[name="ksKind"]', main).forEach((r) => r.addEventListener("change", () => {
    setKeySetup(s, r.value);
    touch(s);
    render();
  }));
  if (waitingSetup(s, specs)) {
    $("#ksPins", main)?.addEventListener("change", (ev) => (st.pins = Number(ev.target.value)));
    $("#ksWay", main)?.addEventListener("change", (ev) => (st.way = ev.target.value));
    $("#ksLevels", main)?.addEventListener("change", (ev) => (st.levels = Number(ev.target.value)));
    $("#ksSetUp", main)?.addEventListener("click", () => {
      const spec = MK.platformUnset(s, specs) ? null : specs[s.platform];
      const res = setUpKeys(s, {
        platform: spec ? s.platform : "", keyway: s.keyway, way: st.way || "generated", levels: st.levels || 3,
        pins: st.pins || (spec ? pinsShown(s, spec) : 0), specs, systems: data.systems,
      });
      const msg = $("#ksMsg", main);
      if (res.error) {
        if (msg) {
          msg.textContent = res.error;
          msg.hidden = false;
        }
        return;
      }
      delete ui.ks[s.id];
      touch(s);
      data.currentId = s.id;
      showTab(SCREENS.bitting ? "bitting" : "systems");
    });
    return;
  }
  $("#ksWay", main)?.addEventListener("change", (ev) => {
    const toHand = ev.target.value === "by hand";
    if (!redoAsked(s, toHand ? ASK_TO_MANUAL : ASK_TO_GENERATED)) return back();
    const res = toHand ? toManualKeys(s, specs) : toGeneratedKeys(s, 0, specs, data.systems);
    if (res.error) {
      alert(res.error);
      return back();
    }
    touch(s);
    render();
  });
  $("#ksLevels", main)?.addEventListener("change", (ev) => {
    const from = Number((s.cfg || {}).levels) || 3;
    const to = Number(ev.target.value);
    if (!redoAsked(s, levelsQuestion(from, to))) return back();
    setLevels(s.cfg, to, specs[s.platform]);
    touch(s);
    render();
    toast("Levels changed to " + esc(LEVEL_NAMES[to]) + " - check the Bitting tab.");
  });
  $("#ksPins", main)?.addEventListener("change", (ev) => {
    const n = Number(ev.target.value);
    if (s.locked) {
      alert(LOCKED_TEXT);
      return back();
    }
    if (s.mode !== "manual" && !confirm(pinsQuestion(s, n))) return back();
    const res = changePins(s, n, specs, data.systems);
    if (res.error) alert(res.error);
    if (res.changed) touch(s);
    render();
  });
}
