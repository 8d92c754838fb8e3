// The signature cards' rules without the tab: whose card a system uses, the card copied onto
// expansions and merged into the holder's, the picture slots' ids and sizes, and which documents
// open in the browser. Pure, so node can test it.

function sigDeps() {
  if (typeof require === "function" && typeof foldedInto === "undefined") {
    return Object.assign({ WCR: require("../../../../shared/webui/callrules.js") }, require("./locations.js"), require("./sharedkeys.js"));
  }
  return { foldedInto, holderOf, WCR };
}

// The members of a card every system using it shares (a location's contact is its own).
const CARD_OWN = ["front", "back", "frontAt", "backAt", "authorized", "date", "notes", "more"];
const PICTURE_MAX = 2000;
const PICTURE_QUALITY = 0.88;
const sgText = (v) => (typeof v === "string" ? v : "");
const sgCard = (s) => (s.sigCard && typeof s.sigCard === "object" ? s.sigCard : (s.sigCard = {}));

// The record whose card `s` shows and changes: an expansion's original at the same location (at
// most 20 links), then, for a job site on another system's keys, the system holding them.
function cardHolder(s, systems) {
  const { foldedInto, holderOf } = sigDeps();
  return holderOf(foldedInto(s, systems), systems);
}

// The other card's pictures, further cards and blank texts taken into the holder's card; true
// when the holder's card changed.
function mergeCard(holder, other) {
  const h = sgCard(holder);
  const o = (other && other.sigCard) || {};
  let changed = false;
  for (const side of ["front", "back"]) {
    if (!h[side] && o[side]) {
      h[side] = o[side];
      if (o[side + "At"]) h[side + "At"] = o[side + "At"];
      changed = true;
    }
  }
  const has = new Set([h.front, h.back].concat((Array.isArray(h.more) ? h.more : []).flatMap((m) => [m && m.front, m && m.back])).filter(Boolean));
  for (const m of Array.isArray(o.more) ? o.more : []) {
    if (!m || typeof m !== "object" || has.has(m.front) || has.has(m.back)) continue;
    h.more = (Array.isArray(h.more) ? h.more : []).concat([JSON.parse(JSON.stringify(m))]);
    changed = true;
  }
  for (const k of ["authorized", "date", "notes"]) {
    if (!sgText(h[k]).trim() && sgText(o[k]).trim()) {
      h[k] = o[k];
      changed = true;
    }
  }
  return changed;
}

// The holder's card copied onto an expansion for the other programs, which read each record's own
// card; the first time, what only the expansion's card had goes into the holder's first. True
// when the holder's card changed.
function copyCardOnto(exp, holder) {
  const e = sgCard(exp);
  const merged = e.sharedFrom !== holder.id && mergeCard(holder, exp);
  e.sharedFrom = holder.id;
  const h = sgCard(holder);
  for (const k of CARD_OWN.concat(["notRequired"])) {
    if (h[k] === undefined) delete e[k];
    else e[k] = JSON.parse(JSON.stringify(h[k]));
  }
  return merged;
}

// A card number typed by another program becomes the registration number when there is none.
function takeCardNo(s) {
  const card = s.sigCard;
  if (!card || card.cardNo === undefined) return false;
  const no = sgText(card.cardNo).trim();
  if (no && !sgText(s.regNo).trim()) s.regNo = no;
  delete card.cardNo;
  return true;
}

// A picture's id: the holder's id and a new unique id, both without anything but lower-case
// letters and digits, cut to 34; "m" + index for a further card; then the side.
function pictureId(holderId, unique, slot) {
  const clean = (v) => String(v || "").replace(/[^a-z0-9]/g, "");
  const more = /^m(\d+)\.(front|back)$/.exec(String(slot));
  const side = more ? more[2] : String(slot);
  if (side !== "front" && side !== "back") throw new Error("no such picture slot: " + slot);
  return (clean(holderId) + clean(unique)).slice(0, 34) + (more ? "m" + more[1] : "") + "-" + side;
}

// The size a picture is stored at: the longer side at most 2000 pixels, never scaled up.
function pictureSize(w, h) {
  const long = Math.max(w, h);
  if (!(long > PICTURE_MAX)) return { w, h };
  const f = PICTURE_MAX / long;
  return { w: Math.round(w * f), h: Math.round(h * f) };
}

function sizeLabel(bytes) {
  const n = Number(bytes) || 0;
  return n >= 1048576 ? (n / 1048576).toFixed(1) + " MB" : Math.max(1, Math.round(n / 1024)) + " KB";
}

// A picture slot of a card: "front" or "back" of the first card, "m" + index + "." + side of a
// further one. Gives {box, side} (the object holding the side's id and time) or null when the
// slot names a card that isn't there (removed meanwhile).
function slotBox(card, slot) {
  const more = /^m(\d+)\.(front|back)$/.exec(String(slot));
  if (!more) return slot === "front" || slot === "back" ? { box: card, side: slot } : null;
  const m = Array.isArray(card.more) ? card.more[Number(more[1])] : null;
  return m && typeof m === "object" ? { box: m, side: more[2] } : null;
}

// A stored picture put in its slot: the slot takes the id and the time; gives {old} (the picture
// it held, or "") or null when the card was removed meanwhile.
function putPicture(card, slot, id, at) {
  const got = slotBox(card, slot);
  if (!got) return null;
  const old = sgText(got.box[got.side]);
  got.box[got.side] = id;
  got.box[got.side + "At"] = at;
  return { old };
}

// Every picture id of a card, for removing a further card with its pictures.
const cardPictures = (m) => [m && m.front, m && m.back].filter((v) => typeof v === "string" && v);

// Documents newest first (by the time added; those without one last, as stored).
const docsNewestFirst = (docs) => (Array.isArray(docs) ? docs : []).filter((d) => d && typeof d === "object")
  .map((d, i) => ({ d, i })).sort((a, b) => sgText(b.d.added).localeCompare(sgText(a.d.added)) || a.i - b.i).map((x) => x.d);

// The shared document rules' list of what a browser shows in place.
const opensInBrowser = (ext) => sigDeps().WCR.DOC_SHOWN.includes(String(ext || "").toLowerCase());

if (typeof module !== "undefined") {
  module.exports = { CARD_OWN, PICTURE_MAX, PICTURE_QUALITY, cardHolder, mergeCard, copyCardOnto, takeCardNo, pictureId, pictureSize, sizeLabel, opensInBrowser, slotBox, putPicture, cardPictures, docsNewestFirst };
}
