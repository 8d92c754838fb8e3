// Collapsible tiles: any card or board lane can be folded to its heading, and the choice is kept
// on this device, so a screen stays the way its user set it up across redraws and restarts.
// Shared by the dispatch, key shop and field apps; the page names its app on the script tag
// (data-app). Needs nothing from the server. The key functions also run under node for tests.
(function () {
  "use strict";

  // Card keys ignore numbers and amounts, so "Invoices 12" and "Invoices 14" share one state.
  function cardKeyText(text) {
    const t = String(text === null || text === undefined ? "" : text)
      .replace(/[0-9$.,:#()%/+-]/g, " ")
      .replace(/\s+/g, " ")
      .trim()
      .toLowerCase();
    return Array.from(t).slice(0, 70).join("");
  }

  function cardKey(headingText, tname) {
    if (tname) return "card:" + tname;
    const t = cardKeyText(headingText);
    return t ? "card:" + t : "";
  }

  function laneKey(lane, kind) {
    const v = lane || kind || "";
    return v ? "lane:" + v : "";
  }

  function readState(text) {
    try {
      const v = JSON.parse(text);
      return v && typeof v === "object" && !Array.isArray(v) ? v : {};
    } catch (e) {
      return {};
    }
  }

  if (typeof module !== "undefined") module.exports = { cardKeyText, cardKey, laneKey, readState };
  if (typeof document === "undefined" || window.__tessaryTiles) return;
  window.__tessaryTiles = true;

  const script = document.currentScript;
  const app = (script && script.getAttribute("data-app")) || "app";
  const storeKey = "tessary.tiles." + app;
  const TIP = "Collapse / expand this tile (Shift+click: every tile on this screen)";

  function load() {
    try {
      return readState(localStorage.getItem(storeKey));
    } catch (e) {
      return {};
    }
  }
  function store(state) {
    try {
      localStorage.setItem(storeKey, JSON.stringify(state));
    } catch (e) {
      /* a full or blocked storage only loses the remembered state */
    }
  }

  const css = `
.tc-btn{display:inline-flex;align-items:center;justify-content:center;width:22px;height:22px;min-width:22px;
 margin:0 6px 0 0;padding:0;border:1px solid rgba(0,0,0,.15);border-radius:6px;background:rgba(255,255,255,.7);
 color:inherit;font:inherit;font-size:12px;line-height:1;cursor:pointer;vertical-align:middle;user-select:none;-webkit-user-select:none}
.tc-btn:hover{background:#fff}
@media (pointer:coarse){.tc-btn{width:30px;height:30px;min-width:30px}}
.tcoll>:not(.tc-head){display:none!important}
.tcoll>.tc-head{margin-bottom:0!important}
.lane.tcoll>.lane-h,.plane.tcoll>.lane-h{border-bottom:0!important;border-radius:10px}
@media print{.tcoll>:not(.tc-head){display:revert!important}.tc-btn{display:none!important}}`;
  const style = document.createElement("style");
  style.textContent = css;
  (document.head || document.documentElement).appendChild(style);

  function isHeading(el) {
    return !!el && /^H[1-4]$/.test(el.tagName);
  }

  // The tile's heading element and where its button goes, or null when it is no tile.
  function tileParts(el) {
    const first = el.firstElementChild;
    if (!first) return null;
    if (el.classList.contains("lane") || el.classList.contains("plane")) {
      if (!first.classList.contains("lane-h")) return null;
      return { head: first, btnIn: first.querySelector(".lane-name") || first, keyText: "" };
    }
    if (!el.classList.contains("card")) return null;
    if (["empty", "printonly", "msg"].some((c) => el.classList.contains(c))) return null;
    if (el.children.length < 2) return null;
    if (isHeading(first)) return { head: first, btnIn: first, named: first };
    if (first.classList.contains("cardhead")) {
      const h = first.querySelector("h1,h2,h3,h4");
      return { head: first, btnIn: h || first, named: h || first };
    }
    return null;
  }

  function inPopup(el) {
    let a = el.parentElement;
    for (let i = 0; a && a !== document.body && i < 12; i++, a = a.parentElement) {
      if (getComputedStyle(a).position === "fixed") return true;
    }
    return false;
  }

  function headingText(el) {
    const copy = el.cloneNode(true);
    copy.querySelectorAll(".tc-btn").forEach((b) => b.remove());
    return copy.textContent;
  }

  function keyOf(el, parts) {
    if (!parts.named) return laneKey(el.dataset.lane, el.dataset.kind);
    return cardKey(headingText(parts.named), parts.named.dataset.tname);
  }

  function setCollapsed(tile, on) {
    tile.classList.toggle("tcoll", on);
    const b = tile.querySelector(":scope > .tc-head .tc-btn");
    if (b) {
      b.textContent = on ? "\u25b8" : "\u25be";
      b.setAttribute("aria-expanded", on ? "false" : "true");
    }
  }

  function setUp(el) {
    if (el.querySelector(":scope > .tc-head .tc-btn")) return;
    const parts = tileParts(el);
    if (!parts) return;
    if (el.closest("[data-nocollapse]") || inPopup(el)) return;
    const key = keyOf(el, parts);
    if (!key) return;
    parts.head.classList.add("tc-head");
    el.dataset.tkey = key;
    const b = document.createElement("button");
    b.type = "button";
    b.className = "tc-btn";
    b.title = TIP;
    b.draggable = false;
    parts.btnIn.insertBefore(b, parts.btnIn.firstChild);
    setCollapsed(el, !!load()[key]);
  }

  const TILE_SEL = ".card, .lane, .plane";
  function scan(node) {
    if (!(node instanceof Element)) return;
    if (node.matches(TILE_SEL)) setUp(node);
    node.querySelectorAll(TILE_SEL).forEach(setUp);
    const holder = node.parentElement && node.parentElement.closest(TILE_SEL);
    if (holder) setUp(holder);
  }

  function tileOfButton(b) {
    const head = b.closest(".tc-head");
    return head && head.parentElement;
  }

  document.addEventListener(
    "click",
    (ev) => {
      const b = ev.target instanceof Element && ev.target.closest(".tc-btn");
      if (!b) return;
      const tile = tileOfButton(b);
      if (!tile || !tile.dataset.tkey) return;
      ev.preventDefault();
      ev.stopPropagation();
      const on = !tile.classList.contains("tcoll");
      const state = load();
      const targets = ev.shiftKey
        ? [...document.querySelectorAll("[data-tkey]")].filter(
            (t) => t.classList.contains("tcoll") || t.getClientRects().length > 0,
          )
        : [tile];
      for (const t of targets) {
        setCollapsed(t, on);
        if (on) state[t.dataset.tkey] = 1;
        else delete state[t.dataset.tkey];
      }
      store(state);
    },
    true,
  );
  // A press on the button never starts a drag or a text selection of the heading.
  for (const type of ["mousedown", "pointerdown", "touchstart", "dragstart"]) {
    document.addEventListener(
      type,
      (ev) => {
        if (ev.target instanceof Element && ev.target.closest(".tc-btn")) {
          if (type !== "touchstart") ev.preventDefault();
          ev.stopPropagation();
        }
      },
      { capture: true, passive: false },
    );
  }

  // A field inside a collapsed tile that gets the focus (or is reported invalid) opens the tile for
  // now; the stored state stays, so the next redraw shows it collapsed again.
  function openFor(ev) {
    const t = ev.target;
    if (!(t instanceof Element)) return;
    for (let tile = t.closest(".tcoll"); tile; tile = tile.parentElement && tile.parentElement.closest(".tcoll")) {
      const head = tile.querySelector(":scope > .tc-head");
      if (head && head.contains(t)) continue;
      setCollapsed(tile, false);
    }
  }
  document.addEventListener("focusin", openFor, true);
  document.addEventListener("invalid", openFor, true);

  function start() {
    scan(document.body);
    new MutationObserver((list) => {
      for (const m of list) m.addedNodes.forEach(scan);
    }).observe(document.body, { childList: true, subtree: true });
  }
  if (document.body) start();
  else document.addEventListener("DOMContentLoaded", start);
})();
