// The frame: page state, the shared page helpers, the tab bar, roles and the render loop.

const data = { version: 1, specs: null, systems: [], currentId: null, orders: [] };
const store = {
  revs: {}, saved: {}, orderRevs: {}, specsRev: "", specsSaved: "", dataDir: "", database: "", moved: "",
  shared: false, error: null, miss: {}, gone: {}, posRev: "", loaded: false,
};
let hasServer = true;
// Records and files that are there but can't be read, each {rev, error}: shown at the top of every
// screen, kept out of the screens and never saved over.
const unreadable = { systems: {}, orders: {}, specs: null };
const ui = { tab: "systems", last: { keyinfo: "bitting", quotes: "quotes", invoices: "invoices" } };

// Screens by tab key, in the kit's SCREENS: {draw(main)}, as in the office app; see core.js.
// A screen drawn from its HTML, then bound. The HTML is made while the page drawn before is still
// in place (screens may read what is on it).
function htmlScreen(html, bind) {
  return {
    draw(main) {
      main.innerHTML = html();
      if (bind) bind(main);
    },
  };
}
// Sub-tab key → the main tab whose button it lights.
const SUBTABS = {
  company: "settings", pricing: "settings", specs: "settings",
  bitting: "keyinfo", keysched: "keyinfo", pinning: "keyinfo", records: "keyinfo",
  surveys: "quotes", receivables: "invoices",
};
// The tab bar in its order, each with the permission section it belongs to.
const TAB_BAR = [
  { key: "systems", label: "Systems", section: "systems" },
  { key: "customers", label: "Customers", section: "systems", tip: "Customers and Bill To companies" },
  { key: "orders", label: "Calls / Orders", section: "orders", badge: "orderBadge", tip: "Calls and key orders from dispatch" },
  { key: "keyinfo", label: "🔑 Key Info", section: "systems", tip: "Bitting, key schedule, pinning charts and key records" },
  { key: "capp", label: "💬 Customer", section: "capp", badge: "cappCount", tip: "The customer portal's inbox, messages and documents" },
  { key: "sigcards", label: "Signature cards", section: "sigcards" },
  { key: "invoices", label: "Invoices", section: "invoices", badge: "invCount", tip: "Invoices and receivables" },
  { key: "quotes", label: "📝 Quotes / Surveys", section: "quotes", badge: "quoteCount", tip: "Quotes and site surveys" },
  { key: "pos", label: "📦 PO's", section: "pos", badge: "poCount", tip: "Purchase orders to vendors" },
  { key: "settings", label: "⚙ Settings", section: "settings", tip: "Data folder, phones & iPads, company info, pricing and specs" },
];
// The section of every tab and sub-tab key.
const TAB_SECTION = {
  systems: "systems", customers: "systems", keyinfo: "systems", bitting: "systems", keysched: "systems",
  pinning: "systems", records: "systems", orders: "orders", capp: "capp", sigcards: "sigcards",
  invoices: "invoices", receivables: "invoices", quotes: "quotes", surveys: "quotes", pos: "pos",
  pricing: "pricing", specs: "pricing", settings: "settings", company: "settings",
};
// Where a person lands when the open tab is hidden from them, first visible wins.
const FALLBACK_TABS = ["orders", "systems", "customers", "bitting", "sigcards", "invoices", "quotes", "pos", "capp", "settings"];

// Places where later parts hook in; each has a harmless default.
const HOOKS = {
  upgrade: [], // fn() run once after loading, in order; may change data.specs or systems
  derive: [], // fn() run before each draw to bring derived data up to date
  revs: {}, // member of /api/revs → fn(value, old); the member's last value is kept in store.ext
  orderArrived: [], // fn(order, old) when a poll brought a newer copy of a work order
  ordersChanged: [], // fn() after a poll changed work orders
  afterLoad: [], // fn() once after the first load and draw
  leaving: [], // fn(tabKey) → false to stay: a screen's own question before any tab click leaves it
  drafts: [], // {name(tabKey) → "call", "quote"… for an unsaved draft under that tab or "", drop(tabKey)}
  newSystemOpen: () => false, // a new system being set up on the Systems tab
  pickerOpen: () => false, // a key, cylinder or control key picker is open (redraws wait)
  closeSystem: null, // fn() when the open system goes away
  typedAway: [], // fn(field) → true when a field is kept out of the typed-text restore
  tabOpen: [], // fn(key) when a main tab's button opens it (reload what that tab lists)
  above: [], // fn(tabKey) → HTML drawn above the screen (sub-tab chips, location tabs, banners)
  afterDraw: [], // fn(main) after every draw (bind what `above` drew, badges and tab counts)
  deleteSettled: [], // fn(id, gone) once the server answered a system's delete: gone, or kept after a clash
};
store.ext = {};

function unreadableCard() {
  const byId = (m) => Object.keys(m).sort().map((id) => m[id].error);
  const lines = [...byId(unreadable.systems), ...byId(unreadable.orders)];
  if (unreadable.specs) lines.unshift(unreadable.specs.error);
  if (!lines.length) return "";
  return '<div class="card msg bad unreadable" role="alert"><h3>\u26a0 Can\'t be read</h3><ul>' +
    lines.map((t) => "<li>" + esc(t) + "</li>").join("") + "</ul></div>";
}
HOOKS.above.push(unreadableCard);

const $ = (sel, root) => (root || document).querySelector(sel);
const $$ = (sel, root) => Array.from((root || document).querySelectorAll(sel));

// A request to the program with the kit's headers, never from the browser's cache; the answer is
// the fetch Response.
function api(url, opts) {
  return request(url, Object.assign({ cache: "no-store" }, opts || {}));
}

// A message at the bottom right: 4 s, or 12 s in red when it reports a problem. The text is HTML
// written by the app; stored texts in it go through esc().
function toast(html, bad) {
  const box = document.getElementById("toasts");
  if (!box) return;
  const t = document.createElement("div");
  t.className = "toast" + (bad ? " bad" : "");
  t.innerHTML = html;
  box.appendChild(t);
  setTimeout(() => t.remove(), bad ? 12000 : 4000);
}

function sysById(id) {
  return data.systems.find((s) => s && s.id === id) || null;
}

function bw() {
  return window.BW || null;
}
function tabShown(key) {
  const b = bw();
  return !b || b.tabShown(TAB_SECTION[key] || "");
}
function mayEdit(section) {
  const b = bw();
  return !b || b.mayEdit(section);
}
// Whether the open screen may change things of a section; screens disable their controls when not.
function canChange(section) {
  return mayEdit(section || TAB_SECTION[ui.tab] || "");
}
function sectionLabel(section) {
  const b = bw();
  const s = b && Array.isArray(b.sections) ? b.sections.find((x) => x && x.key === section) : null;
  return (s && s.label) || section;
}
function viewOnlyBar(key) {
  const section = TAB_SECTION[key];
  if (!section || mayEdit(section)) return "";
  return '<div class="viewonly" id="viewOnly">👁 <b>View only</b> - you can see ' + esc(sectionLabel(section)) +
    " but not change it. An admin can change that in Tessary Zuriredu &gt; Settings &gt; Operators &gt; Key shop.</div>";
}

function mainTabOf(key) {
  return SUBTABS[key] || key;
}
// A tab key that has something to draw (itself or one of its sub-tabs) and that the person may see.
function tabUsable(key) {
  const drawable = !!SCREENS[key] || Object.keys(SUBTABS).some((k) => SUBTABS[k] === key && SCREENS[k]);
  return drawable && tabShown(key);
}

function drawTabs() {
  const nav = document.getElementById("tabs");
  if (!nav) return;
  const want = TAB_BAR.filter((t) => tabUsable(t.key));
  const sig = want.map((t) => t.key).join(",");
  if (nav.dataset.sig !== sig) {
    nav.dataset.sig = sig;
    nav.innerHTML = want.map((t) => '<button type="button" role="tab" data-tab="' + t.key + '"' +
      (t.tip ? ' title="' + esc(t.tip) + '"' : "") + ">" + esc(t.label) +
      (t.badge ? ' <span class="badge" id="' + t.badge + '"></span>' : "") + "</button>").join("");
    $$("button", nav).forEach((b) => b.addEventListener("click", () => tabClick(b.dataset.tab)));
  }
  const on = mainTabOf(ui.tab);
  $$("button", nav).forEach((b) => b.classList.toggle("on", b.dataset.tab === on));
}

// A click on a main tab opens its list page, after asking about an unsaved draft under it.
function tabClick(key) {
  // Quotes, Key Info and Invoices open the sub-tab used last.
  const dest = ui.last[key] && SCREENS[ui.last[key]] ? ui.last[key] : key;
  if (HOOKS.leaving.some((f) => f(key) === false)) return;
  const open = HOOKS.drafts.filter((d) => d.name(key));
  if (open.length) {
    const names = open.map((d) => d.name(key));
    if (!confirm("You have an unsaved " + names.join(" and ") + " here.\n\nOK - drop it and go back to the list\nCancel - keep it open")) {
      return showTab(dest);
    }
    for (const d of open) d.drop(key);
  }
  if (key === "systems" && HOOKS.newSystemOpen()) {
    if (!confirm("You are setting up a new system.\n\nOK - leave it and go back to the list of systems\nCancel - keep setting it up")) {
      return showTab(dest);
    }
  }
  if (key === "systems" && data.currentId) closeSystem();
  for (const f of HOOKS.tabOpen) f(key);
  showTab(dest);
}

function showTab(key) {
  ui.tab = key;
  window.scrollTo(0, 0);
  render();
}

function openSystem(id) {
  data.currentId = id;
  ui.tab = "systems";
  render();
}

function closeSystem() {
  data.currentId = null;
  if (HOOKS.closeSystem) HOOKS.closeSystem();
}

// The open tab, moved to the first visible one when the person may not see it.
function settleTab() {
  if (SCREENS[ui.tab] && tabShown(ui.tab)) return;
  const to = FALLBACK_TABS.find((k) => SCREENS[k] && tabShown(k)) || "settings";
  ui.tab = to;
}

const drawn = { tab: "", sys: null };

function render() {
  const main = document.getElementById("main");
  if (!main) return;
  if (!store.loaded && !store.error) return;
  for (const f of HOOKS.derive) f();
  if (ui.tab === "keyinfo") ui.tab = ui.last.keyinfo || "bitting";
  settleTab();
  drawTabs();
  updatePrintFoot();
  if (store.error) {
    main.innerHTML = errorPageHTML();
    bindErrorPage(main);
    drawn.tab = "";
    return;
  }
  const home = mainTabOf(ui.tab);
  if (ui.last[home] !== undefined) ui.last[home] = ui.tab;
  const same = drawn.tab === ui.tab && drawn.sys === data.currentId;
  const scroll = same ? keepScroll(main) : null;
  const screen = SCREENS[ui.tab];
  if (screen) screen.draw(main);
  else main.innerHTML = "";
  main.insertAdjacentHTML("afterbegin", viewOnlyBar(ui.tab) + HOOKS.above.map((f) => f(ui.tab) || "").join(""));
  for (const f of HOOKS.afterDraw) f(main);
  bindPageBoxes(main);
  if (scroll) scroll();
  else main.style.minHeight = "";
  drawn.tab = ui.tab;
  drawn.sys = data.currentId;
  $$("[data-open-tab]", main).forEach((a) => a.addEventListener("click", (ev) => {
    ev.preventDefault();
    showTab(a.dataset.openTab);
  }));
  $$("[data-open-system]", main).forEach((a) => a.addEventListener("click", (ev) => {
    ev.preventDefault();
    openSystem(a.dataset.openSystem);
  }));
}

// Holds the main area's height and gives back a function that puts the page's and every scrolling
// list's scroll back, so a redraw of the same screen doesn't jump.
function keepScroll(main) {
  const y = window.scrollY;
  const lists = $$(".scroll", main).map((el, i) => [i, el.scrollTop]);
  main.style.minHeight = main.offsetHeight + "px";
  return () => {
    const now = $$(".scroll", main);
    for (const [i, top] of lists) if (now[i]) now[i].scrollTop = top;
    window.scrollTo(0, y);
    main.style.minHeight = "";
  };
}

function updatePrintFoot() {
  const s = data.currentId ? sysById(data.currentId) : null;
  const reg = document.getElementById("printReg");
  if (reg) reg.textContent = s ? "Reg # " + (s.regNo || "") + (s.regNo ? " · " : "") + (s.site || s.customer || "") : "";
  const co = document.getElementById("printCo");
  if (co) co.textContent = (ui.company && ui.company.name) || "";
}

// ---- background redraw

let lastTyped = 0;
let bgPending = false;
const TYPING_MS = 2500;

function userTyping() {
  const a = document.activeElement;
  const main = document.getElementById("main");
  const inMain = a && main && main.contains(a) && /^(INPUT|TEXTAREA|SELECT)$/.test(a.tagName);
  return (inMain && Date.now() - lastTyped < TYPING_MS) || HOOKS.pickerOpen();
}

// A field's key for finding it again after a redraw: its id, else its data- attributes and name
// with its place among fields of the same key.
function fieldKeys(main) {
  const seen = {};
  return $$("input, textarea", main).map((el) => {
    let k = el.id ? "#" + el.id : "";
    if (!k) {
      const attrs = Array.from(el.attributes).filter((a) => a.name.startsWith("data-")).map((a) => a.name + "=" + a.value);
      k = attrs.join("&") + "|" + (el.getAttribute("name") || "") + "|" + el.type;
      seen[k] = (seen[k] || 0) + 1;
      k += "|" + seen[k];
    }
    return [k, el];
  });
}

function bgRender() {
  if (userTyping()) {
    bgPending = true;
    return;
  }
  bgPending = false;
  const main = document.getElementById("main");
  const typed = {};
  if (main) {
    for (const [k, el] of fieldKeys(main)) {
      if (el.type === "checkbox" || el.type === "radio" || el.type === "file") continue;
      if (el.value !== el.defaultValue && !HOOKS.typedAway.some((f) => f(el))) typed[k] = [el.defaultValue, el.value];
    }
  }
  const y = window.scrollY;
  render();
  if (main) {
    for (const [k, el] of fieldKeys(main)) {
      const t = typed[k];
      if (t && el.defaultValue === t[0]) el.value = t[1];
    }
  }
  window.scrollTo(0, y);
}

document.addEventListener("keydown", (ev) => {
  const main = document.getElementById("main");
  if (main && main.contains(ev.target)) lastTyped = Date.now();
}, true);
