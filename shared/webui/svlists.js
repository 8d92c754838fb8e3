// The built-in answers of the survey drop-downs, one copy for the office's survey screens and the
// phone. Sizes carry the inch mark; grouped lists keep their groups, and an older answer that only
// the earlier function list had shows under "Earlier answers". The team's own answers (the office's
// choice lists) come after the built-in ones, under "Added by your team".
var SVLISTS =
  (typeof SVLISTS !== "undefined" && SVLISTS) ||
  (function () {
    "use strict";
    var IN = "\"";
    function sizes(list) { return list.map(function (x) { return x + IN; }); }
    function sp(s) { return s.split(";"); }

    var FLAT = {
      doorType: sp("Single door;Pair of doors;Dutch door;Sliding door;Gate;Overhead / roll-up door;Cabinet / furniture;Other"),
      doorMaterial: sp("Hollow metal;Wood;Aluminum storefront;Glass (frameless);Fiberglass;STC;STC / RF;Other"),
      frameMaterial: sp("Hollow metal;Concrete-filled hollow metal;Wood;Aluminum;Masonry;STC;STC / RF;None;Other"),
      hand: sp("LH;RH;LHR;RHR;Pair - active LH;Pair - active RH;Pair - active LHR;Pair - active RHR;N/A"),
      height: sizes(["6'8", "7'0", "7'2", "7'10", "8'0", "9'0", "10'0"]).concat(["Other"]),
      width: sizes(["2'0", "2'4", "2'6", "2'8", "2'10", "3'0", "3'4", "3'6", "3'8", "4'0"])
        .concat(sizes(["5'0", "6'0", "7'0", "8'0"]).map(function (x) { return "Pair - " + x; }), ["Other"]),
      thickness: sizes(["1-3/8", "1-3/4", "2-1/4"]).concat(["Other"]),
      exterior: sp("Exterior;Interior"),
      weatherStrip: sp("In good condition;Needs replacement;Not present"),
      stileWidth: sizes(["1-3/4", "2", "2-1/4", "2-1/2", "3-1/2", "4", "4-1/2", "5"]).concat(["6" + IN + " or wider"]),
      lockType: sp("Mortise lock;Cylindrical lever;Tubular lever / knob;Deadbolt;Interconnected lock;Rim exit device;Mortise exit device;" +
        "Vertical rod exit device;Storefront deadlock (Adams Rite);Padlock;Cabinet / cam lock;Electric lock / strike;Keypad / access control lock;Other"),
      lockBrand: sp("Schlage;Best;Sargent;Corbin Russwin;Yale;Medeco;Falcon;Von Duprin;Adams Rite;Kwikset;Arrow;Mul-T-Lock;Marks;" +
        "Dormakaba;PDQ;Hager;Stanley;Precision;Detex;Locknetics"),
      finish: sp("626 / US26D satin chrome;625 / US26 bright chrome;630 / US32D satin stainless;629 / US32 bright stainless;" +
        "613 / US10B oil-rubbed bronze;612 / US10 satin bronze;643e aged bronze;605 / US3 bright brass;606 / US4 satin brass;" +
        "619 / US15 satin nickel;622 black;628 / US28 satin aluminum;689 aluminum;719 mill finish;Primed for paint"),
      backset: sizes(["2-3/8", "2-3/4", "5", "7"]).concat(["Other"]),
      closerMfr: sp("None;LCN;Norton;Sargent;Corbin Russwin;Yale;dormakaba;Stanley;Hager;Falcon;PDQ;Arrow;Rixson;Ives;Global;Tell"),
      access: sp("None;Card reader;Keypad;Card reader + keypad;Intercom / video entry;Wireless lock (Wi-Fi / Bluetooth);Electric strike;" +
        "Mag lock;Electrified lock / exit device;Other"),
      acLock: sp("None;Electric strike;Mag lock;Electrified lever / cylindrical lock;Electrified mortise lock;" +
        "Exit device - electric latch retraction;Exit device - electrified trim;Electric bolt / drop bolt;Other"),
      acFail: sp("Fail safe;Fail secure;N/A"),
      acVoltage: sp("12 VDC;24 VDC;12 / 24 VDC;12 VAC;24 VAC;Unknown"),
      acPower: sp("Electric hinge;Power transfer (EPT);Door loop;Wiring needs to be run;None / not needed"),
      acRex: sp("None;Motion sensor (PIR);Push button;Built into the lock / exit device;Other"),
      acDps: sp("None;Concealed;Surface mount;Built into the lock"),
      condition: sp("Good;Fair;Needs repair;Replace"),
      action: sp("No work;Rekey / re-pin;Replace cylinder / core;Replace lock;Repair;Install new hardware;Quote needed"),
      closer: sp("None;Surface closer;Concealed closer;Floor closer;Needs repair / adjust"),
    };
    var GROUPS = {
      lockFunction: [
        ["Lever / knob locks", sp("Passage;Privacy;Office / entry;Storeroom;Classroom;Classroom security;Classroom holdback;Corridor;" +
          "Dormitory / apartment;Communicating;Store door;Hotel / motel;Exit only;Utility / asylum;Night latch")],
        ["Deadbolts", sp("Single cylinder;Double cylinder;Cylinder x thumbturn;Classroom deadbolt;Thumbturn only (no cylinder);Cylinder only (blank outside)")],
        ["Exit devices", sp("Exit only (no trim);Night latch (key retracts latch);Classroom (key locks / unlocks trim);Passage (always unlocked);" +
          "Storeroom (always locked);Key dogging;Hex dogging")],
        ["Electrified", sp("Fail safe;Fail secure")],
      ],
      cylinder: [
        ["Door cylinders", sp("Mortise cylinder;Rim cylinder;Key-in-knob (KIK);Key-in-lever (KIL);Deadbolt cylinder;Cylindrical lock cylinder;" +
          "Exit device rim cylinder;Exit device trim cylinder;Exit device dogging cylinder;Storeroom / classroom lever cylinder;" +
          "Interconnected lock cylinder;Thumbturn cylinder")],
        ["Interchangeable cores", sp("SFIC core (small format IC);LFIC core (large format IC);Full size IC (FSIC) core;Construction core;" +
          "IC housing / mortise IC housing;IC rim housing")],
        ["Euro profile", sp("Euro cylinder - single;Euro cylinder - double;Euro cylinder - key / thumbturn;Euro half cylinder;Oval profile cylinder")],
        ["Padlocks", sp("Padlock;Padlock - removable core;Hasp / shrouded padlock")],
        ["Cabinet & furniture", sp("Cam lock;Cabinet / drawer lock;Desk lock;Plunger / showcase lock;Mailbox lock;Locker lock;Gun safe / vault lock cylinder")],
        ["Switches & specialty", sp("Key switch / switch lock;Elevator key switch;Alarm / panel key switch;Gate / bollard lock;" +
          "Electric strike / power transfer cylinder;Key cabinet / key box cylinder;Vending / T-handle lock;Tubular / radial pin replacement")],
      ],
    };
    var EARLIER = { lockFunction: sp("Passage;Privacy;Office / entry;Storeroom;Classroom;Classroom security;Dormitory / apartment;" +
      "Exit only;Night latch;Single cylinder;Double cylinder;Other") };
    var TEAM = "Added by your team", EARLIER_GROUP = "Earlier answers", OWN = "✎ Type your own…";

    // The installed twin of a recommended field: "recLockType" -> "lockType".
    function baseField(k) { return /^rec[A-Z]/.test(k) ? k[3].toLowerCase() + k.slice(4) : k; }
    function builtIn(k) {
      var b = baseField(k);
      if (FLAT[b]) return FLAT[b].slice();
      if (GROUPS[b]) return GROUPS[b].reduce(function (all, g) { return all.concat(g[1]); }, []);
      return null;
    }
    // The office's flat form: the answers joined by ";" (the function list ends with the earlier
    // list's "Other", as the office has always offered it).
    function listFor(k) {
      var b = baseField(k), all = builtIn(k);
      if (!all) return null;
      if (EARLIER[b]) all.push("Other");
      return all.join(";");
    }
    // The groups a drop-down shows: [{label, items}]; label "" for an ungrouped list. `current` is
    // the stored answer, `team` the team's added answers of the field (svChoices[baseField(k)]).
    function groups(k, current, team) {
      var b = baseField(k), out = [];
      if (GROUPS[b]) GROUPS[b].forEach(function (g) { out.push({ label: g[0], items: g[1].slice() }); });
      else if (FLAT[b]) out.push({ label: "", items: FLAT[b].slice() });
      else return null;
      var known = {};
      out.forEach(function (g) { g.items.forEach(function (v) { known[v.toLowerCase()] = true; }); });
      var mine = (Array.isArray(team) ? team : []).filter(function (v) {
        return typeof v === "string" && v && !known[v.toLowerCase()] && (known[v.toLowerCase()] = true);
      });
      if (mine.length) out.push({ label: TEAM, items: mine });
      var cur = typeof current === "string" ? current.trim() : "";
      if (cur && !known[cur.toLowerCase()] && EARLIER[b] && EARLIER[b].indexOf(cur) >= 0) out.push({ label: EARLIER_GROUP, items: [cur] });
      return out;
    }
    // Whether an answer is one the team added (the phone may rename or erase it).
    function isTeam(k, value, team) {
      var v = String(value || "").toLowerCase();
      return !!v && (Array.isArray(team) ? team : []).some(function (x) { return String(x).toLowerCase() === v; }) &&
        !(builtIn(k) || []).some(function (x) { return x.toLowerCase() === v; });
    }

    return { FLAT: FLAT, GROUPS: GROUPS, EARLIER: EARLIER, TEAM: TEAM, EARLIER_GROUP: EARLIER_GROUP, OWN: OWN,
      baseField: baseField, builtIn: builtIn, listFor: listFor, groups: groups, isTeam: isTeam };
  })();
if (typeof module !== "undefined") module.exports = SVLISTS;
