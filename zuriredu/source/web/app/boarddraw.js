// The board drawn in place: a redraw of the board on screen keeps its sections and every card whose
// work order (by id, revision and local changes) and place are as they were, and replaces, moves,
// adds or takes out only the others. Drawing 2,000 cards anew on every change would hold the page
// for seconds; with this a change costs about what its own card costs.

// Each object the page holds gets a number for its identity; with the count of its local changes
// (touch) that tells a drawn card whether its record is still the one it shows.
const BOARD_STAMPS = new WeakMap();
let boardStampNo = 0;
function boardStamp(x) {
  if (!x || typeof x !== "object") return "";
  let s = BOARD_STAMPS.get(x);
  if (s === undefined) BOARD_STAMPS.set(x, (s = ++boardStampNo));
  return s + "." + (RECORD_EDITS.get(x) || 0);
}

// The board's parts besides the grid whose buttons need nothing of the drawing they came from.
const BOARD_PLAIN_PARTS = ["boardboxes", "boardtools", "drivesummary", "unreadable"];

function sameSig(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

Object.assign(board, {
  // Drawn cards by section and work order: {sig, el}.
  cards: new Map(),
  cardsUsed: new Set(),
  // Each technician's order of work as last worked out, with what it was worked out from.
  laneOrders: new Map(),
  // The sections' grid on screen and its sections by kind and name.
  grid: null,
  laneEls: new Map(),
  lanesUsed: new Set(),
  patching: false,
  gridMark: null,
});

Object.assign(shell, {
  // The open and closed orders a technician is on, from an index made once per drawing.
  techOrders(name, ctx) {
    if (!ctx.byTech) {
      ctx.byTech = new Map();
      for (const o of ctx.orders) {
        for (const t of BOARD.techsOn(o)) {
          const k = BOARD.techKey(t);
          const list = ctx.byTech.get(k);
          if (list) list.push(o);
          else ctx.byTech.set(k, [o]);
        }
      }
    }
    return ctx.byTech.get(BOARD.techKey(name)) || [];
  },

  // The key systems by id, made once per drawing (the cards ask for theirs).
  sysIndex(ctx) {
    if (!ctx.sysById) {
      ctx.sysById = new Map();
      for (const s of data.systems) if (s && !ctx.sysById.has(s.id)) ctx.sysById.set(s.id, s);
    }
    return ctx.sysById;
  },

  // A card of a section: the one drawn before when nothing it shows has changed. What it shows
  // comes from its order (identity, revision, local changes), its key system, the settings'
  // technicians, the quotes, the operator's rights, the day and its place in the section.
  laneCard(o, at) {
    const ctx = at.ctx;
    if (shell.laneFolded(at.kind, at.lane, ctx)) return null;
    if (!ctx.cardBase) {
      ctx.cardBase = [boardStamp(data.ds), boardStamp(board.quotes), typeof WD_ME !== "undefined" ? boardStamp(WD_ME) : "", ctx.today].join("|");
    }
    const sig = [ctx.cardBase, boardStamp(o), saved.orderRevs[o.id] || "", o.updated || "",
      o.systemId ? boardStamp(shell.sysIndex(ctx).get(o.systemId)) : "", BOARD.isOverdue(o, ctx),
      at.kind === "none" ? BOARD.quoteAccepted(o, ctx) : "", at.kind, at.lane || "", !!at.fixed, !!at.movable, at.pos || 0,
      at.day || "", at.leg ? Number(at.leg.legSec) : "", at.leg ? Number(at.leg.legM) : "", !!at.notPlaced];
    const key = at.kind + "|" + (at.lane || "") + "|" + o.id;
    board.cardsUsed.add(key);
    const had = board.cards.get(key);
    if (had && had.el.boardSig && sameSig(had.sig, sig)) {
      had.el.boardAt = at;
      return had.el;
    }
    const el = shell.boardCard(o, at);
    el.boardSig = true;
    el.boardAt = at;
    // A list changed on the card may not have changed the order (a refused step): drawn anew then.
    el.addEventListener("change", () => (el.boardSig = false));
    board.cards.set(key, { sig, el });
    return el;
  },

  // A technician's order of work, worked out again only when something it reads changed: the
  // day, the section's orders (each by identity, local edits and saved revision), the purchase
  // orders, the order set by dispatch and the route. One changed order reworks one section.
  laneOrderOf(name, ctx, droute, route) {
    const sig = [ctx.today, boardStamp(ctx.pos), boardStamp(droute), boardStamp(route)];
    for (const o of ctx.orders) sig.push(boardStamp(o), saved.orderRevs[o.id] || "");
    const key = BOARD.techKey(name) + (route ? "\n+" : "\n");
    const had = board.laneOrders.get(key);
    if (had && sameSig(had.sig, sig)) return had.v;
    const v = BOARD.laneOrder(name, Object.assign({}, ctx, { droute, route }));
    board.laneOrders.set(key, { sig, v });
    return v;
  },

  // A section folded to its heading (the tiles' choice, kept on this device) gets its cards when
  // it is opened: as drawn on screen, else as the device keeps it. Asked once per drawing.
  laneFolded(kind, name, ctx) {
    const key = "lane:" + (name || kind);
    ctx.folded = ctx.folded || new Map();
    if (ctx.folded.has(key)) return ctx.folded.get(key);
    const lane = board.laneEls.get(kind + "|" + (name || ""));
    let on;
    if (lane && lane.dataset.tkey) on = lane.classList.contains("tcoll");
    else {
      if (!ctx.tiles) {
        const s = document.querySelector("script[data-app]");
        ctx.tiles = lsGet("tessary.tiles." + ((s && s.dataset.app) || "app"), {}) || {};
      }
      on = !!ctx.tiles[key];
    }
    ctx.folded.set(key, on);
    return on;
  },

  // The grid of sections: the one on screen while patching (a mark holds its place among the
  // screen's other parts), else a new one.
  laneGrid(main) {
    if (board.patching && board.grid) {
      board.gridMark = document.createComment("grid");
      main.appendChild(board.gridMark);
      return { grid: board.grid, fresh: false };
    }
    board.cards = new Map();
    board.laneOrders = new Map();
    board.laneEls = new Map();
    board.grid = h("div", { class: "boardgrid" });
    // Its cards' lists and buttons stay put across redraws (no focus or text to carry over).
    board.grid.keptInPlace = true;
    main.appendChild(board.grid);
    return { grid: board.grid, fresh: true };
  },

  // A section: the one on screen with its head drawn anew and its cards put in order, else new.
  laneReuse(kind, name, head, kids) {
    const key = kind + "|" + (name || "");
    board.lanesUsed.add(key);
    const lane = board.laneEls.get(key);
    if (!lane) return null;
    const old = lane.firstElementChild;
    let fresh = h("div", { class: "lanehead lane-h" }, head);
    // Kept when it reads the same as drawn (its buttons read what they need from the section;
    // the fold button that the tiles put in is no part of the comparison).
    if (fresh.innerHTML === lane.headHTML) fresh = old;
    else {
      lane.headHTML = fresh.innerHTML;
      lane.replaceChild(fresh, old);
    }
    // Day headings and notes are texts: the drawn ones are kept when they read the same.
    const notes = new Map();
    for (let n = fresh.nextSibling; n; n = n.nextSibling) if (n.boardSig === undefined && n.nodeType === 1) notes.set(n.className + "\n" + n.textContent, n);
    const want = [kids].flat(Infinity).filter((k) => k instanceof Node).map((k) => {
      if (k.boardSig !== undefined) return k;
      const same = notes.get(k.className + "\n" + k.textContent);
      if (same) notes.delete(k.className + "\n" + k.textContent);
      return same || k;
    });
    shell.placeKids(lane, want, fresh);
    return lane;
  },

  laneMade(kind, name, lane) {
    lane.headHTML = lane.firstElementChild.innerHTML;
    board.laneEls.set(kind + "|" + (name || ""), lane);
    if (board.grid && board.grid.boardRO) board.grid.boardRO.observe(lane);
  },

  // Puts want (in order) after the node `after` (or from the start), moving only what is out of
  // place and taking out what is no longer wanted.
  placeKids(parent, want, after) {
    const keep = new Set(want);
    for (let n = after ? after.nextSibling : parent.firstChild; n;) {
      const next = n.nextSibling;
      if (!keep.has(n)) n.remove();
      n = next;
    }
    let cur = after ? after.nextSibling : parent.firstChild;
    for (const el of want) {
      // A node taken out of its place (moved down) is passed over; it is put where it belongs.
      if (cur && cur !== el && cur.nextSibling === el) cur = el;
      if (cur === el) {
        cur = cur.nextSibling;
        continue;
      }
      parent.insertBefore(el, cur);
    }
  },

  // The grid's sections in order; those no longer shown go, and so do their cards.
  placeLanes(grid, lanes) {
    shell.placeKids(grid, lanes, null);
    for (const [k, lane] of board.laneEls) {
      if (board.lanesUsed.has(k)) continue;
      if (grid.boardRO) grid.boardRO.unobserve(lane);
      board.laneEls.delete(k);
    }
    for (const k of board.cards.keys()) if (!board.cardsUsed.has(k)) board.cards.delete(k);
    board.lanesUsed = new Set();
    board.cardsUsed = new Set();
  },

  // A redraw of the board already on screen (sections view): everything but the grid is drawn
  // anew, the grid in place. False when the board isn't what is on screen.
  patchBoard(main) {
    const grid = board.grid;
    if (!grid || grid.parentNode !== main || board.view !== "board" || (shell.phoneMQ && shell.phoneMQ.matches)) return false;
    const frag = document.createDocumentFragment();
    board.patching = true;
    board.gridMark = null;
    try {
      shell.drawUnreadable(frag);
      shell.drawBoard(frag);
    } finally {
      board.patching = false;
    }
    const parts = [...frag.childNodes];
    if (!parts.includes(board.gridMark)) {
      main.replaceChildren(...parts);
      return true;
    }
    // Parts that hold no handlers of their own stay when they read the same as drawn (the tiles
    // put their fold button into the cards, so what was drawn is what is compared).
    const same = new Map();
    for (const n of main.children) if (n.drawnHTML) same.set(n.drawnHTML, n);
    const want = parts.map((n) => {
      if (n === board.gridMark) return grid;
      if (!(n instanceof Element) || !BOARD_PLAIN_PARTS.some((c) => n.classList.contains(c))) return n;
      const html = n.outerHTML;
      const old = same.get(html);
      if (old) {
        same.delete(html);
        return old;
      }
      n.drawnHTML = html;
      return n;
    });
    shell.placeKids(main, want, null);
    return true;
  },
});

// Opening or folding a section (the tiles' button, in the capture phase before the tiles' own
// handler) draws the board again once the fold has changed.
window.addEventListener("click", (e) => {
  const b = e.target instanceof Element && e.target.closest(".tc-btn");
  if (b && b.closest("#main section.lane") && ui.tab === "board") setTimeout(() => shell.bgRender(), 0);
}, true);
