// Key types and their prices, kept in the office's price list and read through /api/keytypes:
// the page's copy, its loading and saving, and the pure rules the Specs and Pricing screens and
// the key-order invoices share.

const KT_NO_SERVER_SEE = "Run TessaryBitwell to see the key types.";
const KT_READ_FAILED = "Could not read the key types from Tessary Zuriredu.";

const ktIsObj = (o) => o !== null && typeof o === "object" && !Array.isArray(o);
const ktMoney = (c) => (typeof money === "function" ? money : require("../../../../shared/webui/money.js").money)(c);
const ktCents = (d) => (typeof dollarsAsCents === "function" ? dollarsAsCents : require("../../../../shared/webui/money.js").dollarsAsCents)(d, { negative: false });
const ktHasPrice = (kt) => typeof (kt && kt.price) === "number" && Number.isFinite(kt.price);

// A typed price: dollar signs, commas and blanks removed; empty is no price (null); a number from 0
// to under a million dollars is whole cents; anything else NaN ("Check the price.").
function ktPriceIn(text) {
  const c = ktCents(typeof text === "number" ? String(text) : text);
  return c === null || c < 100000000 ? c : NaN;
}

// The key types by name in the browser's order.
function ktSorted(list) {
  return (list || []).filter(ktIsObj).slice().sort((a, b) => String(a.name || "").localeCompare(String(b.name || "")));
}

// The key type a platform's keys are invoiced at: its own when on the list, else the default,
// else the first; null without key types.
function ktFor(doc, keyType) {
  const list = (doc && doc.keyTypes || []).filter(ktIsObj);
  return (keyType && list.find((k) => k.id === keyType)) || list.find((k) => doc.defaultKeyType && k.id === doc.defaultKeyType) ||
    list[0] || null;
}

// " (no price set)" or " - $4.50 each" after a key type's name.
const ktPriceNote = (kt) => (ktHasPrice(kt) ? " - " + ktMoney(kt.price) + " each" : " (no price set)");
const ktPriceMessage = (name, cents) =>
  name + " keys: " + (cents === null ? "price cleared" : ktMoney(cents) + " each") + ". Tessary Zuriredu uses this price too.";
const ktAddedMessage = (name, cents) => "Added key type " + name + (cents === null ? "" : " at " + ktMoney(cents) + " each") + ".";
const ktPlural = (n, word) => n + " " + word + (n === 1 ? "" : "s");

function ktCountLine(list) {
  const l = (list || []).filter(ktIsObj);
  const unpriced = l.filter((k) => !ktHasPrice(k)).length;
  return ktPlural(l.length, "key type") + (unpriced ? ", " + unpriced + " with no price" : "") +
    ". Shared with Tessary Zuriredu (Pricing > Keys) - the last price typed in either program is the one used.";
}

// The platforms (names, in the specs' order) invoiced at key type id, and on the default type how
// many platforms name none that is on the list.
function ktPlatforms(specs, doc, id) {
  const list = (doc && doc.keyTypes || []).filter(ktIsObj);
  const on = [];
  let unset = 0;
  for (const k of Object.keys(specs || {})) {
    const sp = specs[k];
    if (!ktIsObj(sp)) continue;
    if (sp.keyType && sp.keyType === id) on.push(sp.name || k);
    else if (!sp.keyType || !list.some((kt) => kt.id === sp.keyType)) unset++;
  }
  const def = ktFor(doc, "");
  return { names: on, unset: def && def.id === id ? unset : 0 };
}

// ---- the page's copy

const ktState = { doc: null, loading: false, error: "", msg: null, seen: "" };

async function ktLoad() {
  if (typeof hasServer !== "undefined" && !hasServer) {
    ktState.error = KT_NO_SERVER_SEE;
    return;
  }
  if (ktState.loading) return;
  ktState.loading = true;
  try {
    const res = await api("/api/keytypes");
    const j = res.ok ? await answerJSON(res) : null;
    if (!j || !Array.isArray(j.keyTypes)) throw new Error("no key types");
    ktState.doc = { keyTypes: j.keyTypes.filter(ktIsObj), defaultKeyType: String(j.defaultKeyType || ""), rev: String(j.rev || "") };
    ktState.error = "";
  } catch (e) {
    ktState.error = KT_READ_FAILED;
  } finally {
    ktState.loading = false;
  }
}

// Loads the key types and draws the open screen again.
async function ktReload() {
  await ktLoad();
  if (ktOpen()) render();
}

const ktOpen = () => ui.tab === "specs" || ui.tab === "pricing";

// Sends a change; true when it was saved. A refusal shows the server's words and reloads.
async function ktSave(body, okText) {
  let res;
  try {
    res = await api("/api/keytypes", { method: "PUT", body });
  } catch (e) {
    ktState.msg = { text: "The price was not saved - is Tessary Bitwell running?", bad: true, tab: ui.tab };
    render();
    return false;
  }
  if (!res.ok) {
    const t = (await res.text().catch(() => "")).trim();
    ktState.msg = { text: t || "The price was not saved.", bad: true, tab: ui.tab };
    await ktReload();
    return false;
  }
  const j = await answerJSON(res);
  if (j && Array.isArray(j.keyTypes)) {
    ktState.doc = { keyTypes: j.keyTypes.filter(ktIsObj), defaultKeyType: String(j.defaultKeyType || ""), rev: String(j.rev || "") };
  }
  ktState.msg = { text: okText(), bad: false, tab: ui.tab };
  render();
  return true;
}

// A message belongs to the screen it was given on.
const ktMsgHTML = () => (ktState.msg && ktState.msg.tab === ui.tab ? '<p class="msg' + (ktState.msg.bad ? " bad" : "") + '" id="ktMsg" role="status">' +
  esc(ktState.msg.text) + "</p>" : "");

// While Specs or Pricing is open, every poll reads the key types again; a new revision redraws
// once typing stops.
if (typeof HOOKS !== "undefined") {
  HOOKS.afterLoad.push(() => {
    if (!hasServer) return;
    setInterval(async () => {
      if (!ktOpen() || ktState.loading) return;
      const before = ktState.doc ? ktState.doc.rev : null;
      await ktLoad();
      if (ktOpen() && ktState.doc && ktState.doc.rev !== before) bgRender();
    }, 4000);
  });
}

if (typeof module !== "undefined") {
  module.exports = { ktPriceIn, ktSorted, ktFor, ktPriceNote, ktPriceMessage, ktAddedMessage, ktCountLine, ktPlatforms };
}
