// The office app's frame: the page's copy of the office data, the request wrapper, small page
// helpers and the tab and screen registries. Each screen lives in its own part and registers
// itself in SCREENS (and settings pages in SETTINGS_PAGES); the shell draws whichever is open.
// Internals that screens don't call sit on `shell`, so later parts can't collide with them.

// The whole-data copy the page works on.
const data = { specs: null, systems: [], orders: [], ds: { techs: [] }, currentId: "", droutes: {}, proutes: [] };
// Per record: the revision last read and its JSON text as last saved or read. A record counts as
// changed when its JSON text differs from that text.
const saved = { revs: {}, orderRevs: {}, sysText: {}, ordText: {}, dsRev: "", dsText: "", droutesRev: "", proutesRev: "" };
// Data folder facts of the whole-data answer, shown by the settings screen.
const folder = { dataDir: "", shopDir: "", custom: false, database: "", moved: "" };
// The 503 answer of a data feed while the data folder can't be reached.
let storeError = null;
// Records that are there but can't be used, with the sentence that says why: key systems and
// work orders by their stored id ({rev, error}), and the dispatch settings. Nothing is ever saved
// over them.
const unreadable = { systems: {}, orders: {}, ds: null };
// False when the first load found no program behind the page.
let hasServer = true;
// Remote devices: connection state.
const net = { offline: false, since: null, asOf: null, noCopy: false, waiting: 0, wasOffline: false };
const ui = { tab: "board", settingsPage: "general", openOrderId: "", info: null, remoteState: null, dragging: false, pressing: false };
// Screens register in the kit's SCREENS[tab] = {draw(main), count?(), sig?()}. Settings pages: {key, label, icon, section, draw(el)}.
const SETTINGS_PAGES = [];
// Pages of the Accounting tab, in nav order (the first one shown is where the tab opens):
// {key, label, show?(), draw(body)}.
const ACCT_PAGES = [];
// Places where later parts hook in; each has a harmless default.
const HOOKS = {
  unsavedCall: () => false, // a call on screen with unsaved changes (and an id or a claimed number)
  unsavedQuote: () => false,
  orderArrived: null, // (id, stored, previous): a poll brought a newer copy of a work order
  openOrder: null, // (id): open a work order on its screen
  openBillTo: null, // (id): open a Bill To company
  afterLoad: [], // run once after the first load (company profile, quotes, accounting state ...)
  revs: {}, // member of /api/revs -> function(value), run when that member changed
};
// Redraw of the Bill To list; the Customers screen replaces it.
const BTL = { redraw: () => shell.bgRender() };

const TABS = [
  { id: "board", label: "Zuriredu board", short: "Board", icon: "\u{1F4CB}", sections: ["board"] },
  { id: "call", label: "Call / order", short: "Call", icon: "\u{1F4DE}", sections: ["call"] },
  { id: "customers", label: "Customers", short: "Customers", icon: "\u{1F465}", sections: ["customers"] },
  { id: "keyinfo", label: "Key Info", short: "Key Info", icon: "\u{1F511}", sections: ["keys", "sigcards"] },
  { id: "portal", label: "Customer (portal)", short: "Customer", icon: "\u{1F4AC}", sections: ["customers"] },
  { id: "quotes", label: "Quotes / Surveys", short: "Quotes", icon: "\u{1F4DD}", sections: ["quotes", "surveys"] },
  { id: "pos", label: "PO's", short: "PO's", icon: "\u{1F4E6}", sections: ["quotes"] },
  { id: "invoices", label: "Invoices", short: "Invoices", icon: "\u{1F9FE}", sections: ["invoices"] },
  { id: "accounting", label: "Accounting", short: "Accounting", icon: "\u{1F4B5}", sections: ["accounting"] },
  { id: "settings", label: "Settings", short: "Settings", icon: "\u2699", sections: [] },
];
const PHONE_TABS = ["board", "call", "customers", "portal"];

function isRemote() {
  return !!(typeof WD_ME !== "undefined" && WD_ME && WD_ME.remote);
}

// Remote access is turned on at the office PC (as its status or /api/info last said).
function remoteOn() {
  const rs = ui.remoteState;
  return !!((rs && rs.on) || (!rs && ui.info && ui.info.remoteOn));
}

// Whether the signed-in operator may do an action ("see" when none is given) in an area.
function can(area, action) {
  const me = typeof WD_ME !== "undefined" ? WD_ME : null;
  if (!me) return false;
  if (me.admin) return true;
  const p = me.perm && me.perm[area];
  return !!(p && p[action || "see"]);
}

function myName() {
  const me = typeof WD_ME !== "undefined" && WD_ME ? WD_ME : {};
  return me.name || me.user || (ui.info && ui.info.computer) || "zuriredu";
}

function tabVisible(t) {
  return !t.sections.length || t.sections.some((s) => can(s));
}

// ---- small DOM builder: the kit's el (strings become text nodes, never markup) ----
const h = el;

// ---- device storage ----
function lsGet(key, def) {
  try {
    const v = localStorage.getItem(key);
    return v === null ? def : JSON.parse(v);
  } catch (e) {
    return def;
  }
}

function lsSet(key, value) {
  try {
    localStorage.setItem(key, JSON.stringify(value));
    return true;
  } catch (e) {
    shell.storageFull();
    return false;
  }
}

// ---- toasts ----
function toast(msg, kind, ms) {
  const box = document.getElementById("toasts");
  if (!box) return null;
  const t = h("div", { class: "toast" + (kind ? " " + kind : ""), role: kind === "bad" ? "alert" : "status" });
  if (msg instanceof Node) t.appendChild(msg);
  else t.textContent = String(msg);
  t.addEventListener("click", () => t.remove());
  box.appendChild(t);
  setTimeout(() => t.remove(), ms || (kind === "bad" ? 9000 : 5000));
  return t;
}

// ---- requests ----
// Every change goes through here: the kit adds X-WDL and the JSON type (a caller may replace them).
async function api(path, opts) {
  const o = requestInit(opts);
  const method = (o.method || "GET").toUpperCase();
  let res;
  try {
    res = await fetch(path, o);
  } catch (e) {
    shell.goOffline();
    return offlineAnswer();
  }
  if (res.headers.get("X-WD-Offline") || res.headers.get("X-WD-Cached")) shell.goOffline(res.headers.get("X-WD-Saved"));
  if (res.status === 401 || (res.status === 403 && method !== "GET")) {
    const j = await res.clone().json().catch(() => null);
    if (res.status === 401 && j && j.signin) shell.signedOut();
    else if (res.status === 403 && j && j.perm) toast("\u{1F512} " + (j.error || ""), "bad");
  }
  return res;
}

// The error text of a failed answer: its JSON `error`, else its plain text.
const errText = answerError;

// ---- the customer records ----
function sysById(id) {
  if (!id) return null;
  return data.systems.find((s) => s && s.id === id) || null;
}

function sysLabel(sys) {
  if (!sys) return "";
  const name = (sys.customer || "").trim() || "Untitled";
  const site = (sys.site || "").trim();
  return site && site.toLowerCase() !== name.toLowerCase() ? name + " - " + site : name;
}

// A short line on whom to reach: contact name, first phone, city.
function contactPeek(sys) {
  const c = (sys && sys.sigCard && sys.sigCard.contact) || {};
  const phone = c.phone || (Array.isArray(c.phones) && (c.phones.find((p) => p && p.num) || {}).num) || "";
  return [c.name, phone, c.city].filter((x) => typeof x === "string" && x.trim()).join(" \u00b7 ");
}

function orderCustomer(o) {
  const sys = o && sysById(o.systemId);
  if (sys && (sys.customer || "").trim()) return sys.customer.trim();
  const c = o && o.cust;
  const name = typeof c === "string" ? c : c && typeof c.name === "string" ? c.name : "";
  return name.trim() || "(no customer)";
}

function orderById(id) {
  return data.orders.find((o) => o && o.id === id) || null;
}

// ---- drawing ----
function mainEl() {
  return document.getElementById("main");
}

// Someone is typing in a field of the screen.
function typing() {
  const a = document.activeElement;
  const main = mainEl();
  if (!a || !main || !main.contains(a)) return false;
  return a.isContentEditable || a.tagName === "TEXTAREA" || a.tagName === "SELECT" ||
    (a.tagName === "INPUT" && !["button", "submit", "checkbox", "radio", "reset", "file", "range", "color"].includes(a.type));
}

function render() {
  const main = mainEl();
  if (!main) return;
  // A signed-in operator gets only screens they may see: otherwise the first one they may.
  const me = typeof WD_ME !== "undefined" ? WD_ME : null;
  const open = TABS.find((t) => t.id === ui.tab);
  if (me && (!open || !tabVisible(open))) ui.tab = TABS.find(tabVisible).id;
  shell.drawTabs();
  shell.drawStrip();
  // A screen that can redraw itself in place (the board) does so when it is what is on screen.
  const scr = SCREENS[ui.tab];
  if (!storeError && !net.noCopy && scr && typeof scr.patch === "function") {
    try {
      if (scr.patch(main)) {
        if (scr.sig) shell.lastSig = scr.sig();
        return renderTabCounts();
      }
    } catch (e) {
      console.error(e);
    }
  }
  main.replaceChildren();
  try {
    if (storeError) shell.drawStorePage(main);
    else if (net.noCopy) shell.drawNoCopy(main);
    else {
      shell.drawUnreadable(main);
      if (scr && typeof scr.draw === "function") {
        scr.draw(main);
        if (scr.sig) shell.lastSig = scr.sig();
      } else shell.drawPlaceholder(main);
    }
  } catch (e) {
    console.error(e);
    main.replaceChildren(h("div", { class: "card msg bad" }, "This screen couldn't be drawn: " + e.message));
  }
  renderTabCounts();
}

function fieldKey(el) {
  return el.id || el.dataset.k || (el.name ? "name:" + el.name : "");
}

// The boxes of the screen that a redraw replaces; a part the screen keeps in place across
// redraws (marked keptInPlace) keeps its boxes, their text and focus, itself.
function redrawnBoxes(main, sel) {
  const out = [];
  for (const part of main.children) if (!part.keptInPlace) out.push(...part.querySelectorAll(sel));
  return out;
}

// Draw again keeping the focused box, its cursor, text typed and not yet saved, and the scroll.
function renderKeepFocus() {
  const main = mainEl();
  if (!main) return render();
  const a = document.activeElement;
  const kept = a && [...main.children].some((p) => p.keptInPlace && p.contains(a));
  const focusKey = a && main.contains(a) && !kept ? fieldKey(a) : "";
  let selStart = null;
  let selEnd = null;
  try {
    if (focusKey) [selStart, selEnd] = [a.selectionStart, a.selectionEnd];
  } catch (e) {
    /* boxes without a cursor */
  }
  const typed = {};
  redrawnBoxes(main, "input,textarea").forEach((el) => {
    const k = fieldKey(el);
    if (k && !["checkbox", "radio", "file"].includes(el.type) && el.value !== el.defaultValue) typed[k] = el.value;
  });
  const sx = window.scrollX;
  const sy = window.scrollY;
  const mainTop = main.scrollTop;
  render();
  redrawnBoxes(main, "input,textarea").forEach((el) => {
    const k = fieldKey(el);
    if (k && k in typed) el.value = typed[k];
  });
  if (focusKey) {
    const el = redrawnBoxes(main, "input,textarea,select,button,[contenteditable]").find((x) => fieldKey(x) === focusKey);
    if (el) {
      el.focus({ preventScroll: true });
      try {
        if (selStart !== null) el.setSelectionRange(selStart, selEnd);
      } catch (e) {
        /* not a text box */
      }
    }
  }
  main.scrollTop = mainTop;
  window.scrollTo(sx, sy);
}

function renderTabCounts() {
  // The count badges are in the bars around the screen, never on it: one look through those.
  const badges = {};
  for (const root of document.body.children) {
    if (root.id === "main") continue;
    for (const b of root.querySelectorAll("[data-count]")) (badges[b.dataset.count] = badges[b.dataset.count] || []).push(b);
  }
  for (const t of TABS) {
    const scr = SCREENS[t.id];
    let n = 0;
    try {
      n = scr && scr.count ? Number(scr.count()) || 0 : 0;
    } catch (e) {
      n = 0;
    }
    // A screen may give its badge whole: {text, title, warn, marked}.
    let badge = null;
    try {
      badge = scr && scr.badge ? scr.badge() : null;
    } catch (e) {
      badge = null;
    }
    (badges[t.id] || []).forEach((b) => {
      b.textContent = badge ? badge.text : n > 0 ? String(n) : "";
      b.hidden = badge ? !badge.text : !(n > 0);
      if (badge) {
        b.title = badge.title || "";
        b.classList.toggle("warn", !!badge.warn);
        b.closest("button, a")?.classList.toggle("marked", !!badge.marked);
      } else if (n > 0 && scr.title) {
        b.title = scr.title();
      }
    });
  }
  shell.drawMoreDot && shell.drawMoreDot();
}

function showTab(id) {
  if (!TABS.some((t) => t.id === id)) return;
  ui.tab = id;
  render();
  window.scrollTo(0, 0);
}

// Opens a document: in a new tab, or inside the app on touch devices.
function openTab(url) {
  if (isRemote() && net.offline) {
    toast("PDFs and documents open when this device is back online.", "bad");
    return;
  }
  if (window.matchMedia && matchMedia("(pointer: coarse)").matches) {
    const frame = h("iframe", { src: url, title: "Document" });
    const box = h("div", { class: "docview", role: "dialog" },
      h("div", { class: "docbar" }, h("button", { class: "btn", onclick: () => box.remove() }, "\u2715 Close")), frame);
    document.body.appendChild(box);
    return;
  }
  window.open(url, "_blank", "noopener");
}

function openOrder(id) {
  ui.openOrderId = id;
  if (HOOKS.openOrder) return HOOKS.openOrder(id);
  showTab("call");
}

function openCustomer(id) {
  data.currentId = id || "";
  lsSet("wdCurrentId", data.currentId);
  showTab("customers");
}

// Saves a text as a file on this device.
function download(text, name, type) {
  const blob = text instanceof Blob ? text : new Blob([text], { type: type || "text/csv;charset=utf-8" });
  const url = URL.createObjectURL(blob);
  const a = h("a", { href: url, download: name || "download.csv" });
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

// Leaflet is loaded when a map is first drawn.
function needLeaflet() {
  if (window.L && window.L.map) return Promise.resolve(window.L);
  if (!shell.leafletP) {
    shell.leafletP = new Promise((resolve, reject) => {
      document.head.appendChild(h("link", { rel: "stylesheet", href: "leaflet.css" }));
      const s = h("script", { src: "leaflet.js" });
      s.onload = () => resolve(window.L);
      s.onerror = () => reject(new Error("The map library could not be loaded."));
      document.head.appendChild(s);
    });
  }
  return shell.leafletP;
}

const shell = {
  lastSig: null,
  pendingRedraw: false,
  leafletP: null,
  storageWarned: false,

  storageFull() {
    if (shell.storageWarned) return;
    shell.storageWarned = true;
    toast("\u26a0 This device is out of storage space - changes made while offline may not be kept. Free up space in Settings > General > iPad Storage.", "bad", 15000);
  },

  // A background redraw waits while the user types, drags, holds a finger on a card (a redraw
  // would swap the card before it lifts) or has an unsaved call on screen.
  bgRender() {
    if (typing() || ui.dragging || ui.pressing || HOOKS.unsavedCall()) {
      shell.pendingRedraw = true;
      return;
    }
    shell.pendingRedraw = false;
    const scr = SCREENS[ui.tab];
    if (!storeError && scr && scr.sig && shell.lastSig === scr.sig()) {
      shell.drawTabs();
      renderTabCounts();
      return;
    }
    renderKeepFocus();
  },

  redrawIfWaiting() {
    if (shell.pendingRedraw) setTimeout(() => shell.pendingRedraw && shell.bgRender(), 50);
  },

  drawPlaceholder(main) {
    const t = TABS.find((x) => x.id === ui.tab) || TABS[0];
    main.appendChild(h("div", { class: "card" }, h("h2", {}, t.icon + " " + t.label),
      h("p", { class: "muted" }, "This screen isn't part of this version of Tessary Zuriredu yet.")));
  },

  // What can't be read is said at the top of every screen, until it can be read again.
  drawUnreadable(main) {
    const byId = (m) => Object.entries(m).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)).map(([, u]) => u.error);
    const lines = [...byId(unreadable.systems), ...byId(unreadable.orders)];
    if (unreadable.ds) lines.unshift(unreadable.ds.error);
    if (!lines.length) return;
    main.appendChild(h("div", { class: "card msg bad unreadable", role: "alert" },
      h("h3", {}, "\u26a0 Can't be read"), h("ul", {}, lines.map((t) => h("li", {}, t)))));
  },

  drawNoCopy(main) {
    main.appendChild(h("div", { class: "card bigmsg" },
      h("h2", {}, "\u{1F4F4} No connection to the office PC"),
      h("p", {}, "This device has no copy of the office data yet, so it can't work offline."),
      h("ul", {},
        h("li", {}, "Check that this device is on the internet (Wi-Fi or mobile data)."),
        h("li", {}, "Check that the office PC is on and Tessary Zuriredu is running there."),
        h("li", {}, "Open Zuriredu once while connected - after that this device keeps a copy to work from.")),
      h("button", { class: "btn primary", onclick: () => location.reload() }, "Try again")));
  },
};
