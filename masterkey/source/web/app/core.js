"use strict";
if (typeof module !== "undefined") Object.assign(globalThis, require("../../../../shared/webui/kit.js"));
// The key shop desk app. app.js is this folder's parts joined in name order (NN-name.js), so every
// part shares one script scope: a `const` or function of one part is seen by the parts after it.
//
// How a screen plugs in (the render contract):
// - Page state, one of each: `data` {version, specs, systems, currentId, orders} is what the page
//   works on; `store` is what the server last confirmed (revs, saved texts, specsRev, dataDir,
//   error ...); `ui` holds the screens' view state (filters, pickers, drafts: put yours under your
//   own key, e.g. ui.systems); `ui.tab` is the open tab or sub-tab key; `hasServer` is false for a
//   copy opened without the program.
// - A screen registers by its tab key with the desk apps' one contract, SCREENS.systems =
//   { draw(main) { … } }: draw(main) fills the main area; the frame then puts its bars above. Most
//   screens are htmlScreen(html, bind): html() gives their HTML (build it with esc() around every
//   stored text), bind(main) attaches the handlers once that HTML is in place. The tab bar (TAB_BAR, fixed order) shows a
//   button only for keys that have a screen, and only when the signed-in person may see its
//   section. A sub-tab names its main tab in SUBTABS (e.g. SUBTABS.company = "settings").
// - render() is the one way to redraw: change the state, then call it. bgRender() is the redraw
//   of changes that came from elsewhere; it waits while the user types and keeps typed text.
// - save() is the one way to ask for key systems and specifications to be stored: it waits 400 ms
//   so that many changes make one flush(); flush() stores every system whose JSON text differs
//   from its saved text, deletes the systems no longer loaded and stores the specifications.
//   A new system is simply pushed onto data.systems (its id from uid()) and saved.
// - Hooks for later parts (HOOKS in shell.js): upgrade steps run once after loading, the
//   members of /api/revs that later tabs follow (HOOKS.revs[name] = fn(value, old)), work order
//   arrivals, drafts asked about before a tab change, derived data brought up to date before each
//   draw, HTML drawn above every screen (location tabs, banners) and work after every draw.
//   The main area is drawn as: screen.draw(main), the view-only bar and HOOKS.above put above it,
//   then HOOKS.afterDraw.
// - The top bar's search box (#sysSearch, list #sysList) and "+ Setup new system" (#newSystem)
//   are bound by the Systems screen's parts.
// - Shared helpers: $(sel, root), $$(sel, root), api(url, opts), toast(html, bad),
//   showTab(key), openSystem(id), sysById(id), mayEdit(section), canChange(section).
//   esc, uid, today, el and the screens' registry SCREENS come from the suite's browser kit
//   (shared/webui/kit.js), which the page loads first; node loads it for this part's tests.
// The key system screens (keysetup.js to records.js in parts.list) register their own screens and
// hooks; this frame only draws what they register.

// A record's JSON text, the form in which "changed since saved" is decided.
function jsonText(v) {
  return v === undefined ? "" : JSON.stringify(v);
}

if (typeof module !== "undefined") module.exports = { esc, uid, today, jsonText };
