// What the Key Info screens share: their chips, the texts shown without a system or without keys,
// the open system's keys (worked out once per change of its record), the print head and the CSV
// download.

const KEYINFO_CHIPS = [["bitting", "Bitting"], ["keysched", "Key schedule"], ["pinning", "Pinning charts"], ["records", "Key records"]];

function keyInfoChips() {
  return '<div class="chips" id="keyInfoChips">' + KEYINFO_CHIPS.filter(([k]) => SCREENS[k]).map(([k, label]) =>
    '<button type="button" data-open-tab="' + k + '"' + (ui.tab === k ? ' class="on"' : "") + ">" + esc(label) + "</button>").join("") + "</div>";
}

const NO_SYSTEM_HTML = '<p class="card" id="noSystem">No system open. Pick one from the list at the top, or open or create one on the ' +
  '<a href="#" data-open-tab="systems">Systems</a> tab.</p>';

// A record without keys of its own: waiting, a customer only, or no platform yet.
const withoutKeys = (s) => s.keySetup === "pending" || s.keySetup === "none" || MK.platformUnset(s, specsNow());

function keyInfoSetupHTML() {
  return '<div class="card" id="setupBanner"><p>This customer has no keys set up yet.</p>' +
    '<p><a href="#" class="btn primary" data-open-tab="systems">Set up keys on the Systems tab \u2192</a></p></div>';
}

// The open system's keys, kept while its record text stays the same.
const keyCache = { text: "", specs: null, value: null };
function openKeys(s) {
  const text = jsonText(s);
  const specs = specsNow();
  if (keyCache.value && keyCache.text === text && keyCache.specs === specs) return keyInfoShown(s, keyCache.value);
  const value = sysKeys(s, specs);
  value.map = MK.keyMap(value.keys);
  value.order = new Map(value.keys.map((k, i) => [k.symbol, i]));
  Object.assign(keyCache, { text, specs, value });
  return keyInfoShown(s, value);
}

// The job site a Key Info tab shows when its record shares another's keys, else null.
const jobSiteOf = (s) => (HOOKS.jobSiteOf && HOOKS.jobSiteOf(s)) || null;
// A job site's location name: customer — site.
const siteLoc = (s) => (String(s.customer || "").trim() || "Untitled") + (String(s.site || "").trim() ? " \u2014 " + String(s.site).trim() : "");
// The heading's location name: the site, else the customer; on a job site, the job site's own.
const locationOf = (s) => (jobSiteOf(s) ? siteLoc(jobSiteOf(s)) : String(s.site || s.customer || "Untitled").trim() || "Untitled");

// A key's name or area, else its level name.
function keyLabel(s, k) {
  const n = (s.keyNames || {})[k.symbol] || {};
  return n.name || n.area || k.levelName || "";
}

// Fills the print head for a printout and prints.
function printWith(title, lines) {
  const head = document.getElementById("printHead");
  if (head) {
    let box = document.getElementById("printHeadText");
    if (!box) {
      box = document.createElement("div");
      box.id = "printHeadText";
      head.appendChild(box);
    }
    const co = ui.company || {};
    const coLines = [co.name, co.addr1 || co.address, [co.city, co.state, co.zip].filter(Boolean).join(" "), co.phone].filter(Boolean);
    box.innerHTML = '<div class="phco">' + coLines.map((l) => "<div>" + esc(l) + "</div>").join("") + "</div>" +
      '<h1 class="phtitle">' + esc(title) + "</h1>" + (lines || []).filter(Boolean).map((l) => "<div>" + esc(l) + "</div>").join("");
  }
  window.print();
}

// The print head lines of a system's keying printouts.
function keyingHeadLines(s) {
  const spec = specsNow()[s.platform];
  const job = (jobSiteOf(s) || s).jobRef;
  return [
    "Location: " + locationOf(s) + (job ? " \u00b7 Job: " + job : ""),
    "Platform: " + (spec ? spec.name : MK.platformLabel(s, specsNow())) + (s.keyway ? " \u00b7 Keyway: " + s.keyway : "") + " \u00b7 Date: " + today(),
    "CONFIDENTIAL - keying records. Store securely.",
    "Registration #: " + (s.regNo || ""),
  ];
}

// Downloads rows as a CSV file.
function downloadCSV(name, rows) {
  const blob = new Blob([csvFile(rows)], { type: "text/csv;charset=utf-8" });
  const url = URL.createObjectURL(blob);
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

// The common frame of a Key Info screen: chips, then the body for an open system with keys.
function keyInfoScreen(key, body, bind) {
  SCREENS[key] = htmlScreen(
    () => {
      const s = keyInfoView(key, sysById(data.currentId));
      if (!s) return keyInfoChips() + NO_SYSTEM_HTML;
      if (withoutKeys(s)) return keyInfoChips() + keyInfoSetupHTML();
      return keyInfoChips() + body(s);
    },
    (main) => {
      const s = keyInfoView(key, sysById(data.currentId));
      if (s && !withoutKeys(s) && bind) bind(main, s);
    },
  );
}
