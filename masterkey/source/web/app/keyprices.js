// Settings > 💲 Pricing: the price of each key type, shared with the office's price list. A
// changed price is sent at once; a new key type needs a name.

const PRICING_NOTE = "The price of each key type, filled in when you make an invoice for a key order (Make Invoice) and on invoices. " +
  "Shared with Tessary Zuriredu (Settings > Pricing > Keys) - a change here is a change there. Which key type each platform uses is set on 📐 Specs.";

const priceBoxText = (kt) => (ktHasPrice(kt) ? (kt.price / 100).toFixed(2) : "");
function priceSetText(kt) {
  if (!kt.priceAt) return "";
  const d = new Date(kt.priceAt);
  return (isNaN(d) ? String(kt.priceAt) : d.toLocaleDateString()) + (kt.priceBy ? " · " + kt.priceBy : "");
}

function pricingHTML() {
  let h = "<h2>Settings</h2>" + settingsChips() + '<h3>Pricing</h3><p class="note">' + esc(PRICING_NOTE) + "</p>";
  if (!hasServer) return h + '<p class="card" id="noServer">Run TessaryBitwell to set prices.</p>';
  if (!ktState.doc && ktState.error) {
    return h + '<p class="msg bad" id="ktLoadError">' + esc(ktState.error) + ' <button type="button" id="ktTryAgain">Try again</button></p>';
  }
  if (!ktState.doc) return h + '<p class="note" id="ktLoading">Loading key types…</p>';
  const doc = ktState.doc;
  const def = ktFor(doc, "");
  const off = canChange("pricing") ? "" : " disabled";
  h += ktMsgHTML() + '<div class="card" id="ktCard"><h3>🔑 Key type prices</h3><p class="note" id="ktCount">' + esc(ktCountLine(doc.keyTypes)) + "</p>" +
    '<table id="ktTable"><tr><th>Key type</th><th>Price (each)</th><th>Platforms</th><th>Price last set</th></tr>';
  for (const kt of doc.keyTypes) {
    const on = ktPlatforms(specsNow(), doc, kt.id);
    const plats = on.names.join(", ") + (on.unset ? (on.names.length ? " " : "") + "+ " + ktPlural(on.unset, "platform") + " not set (default)" : "");
    h += '<tr data-kt-row="' + attr(kt.id) + '"><td>' + esc(kt.name) + (def && def.id === kt.id ? ' <span class="pill">default</span>' : "") +
      (kt.desc ? '<br><span class="note">' + esc(kt.desc) + "</span>" : "") + "</td>" +
      '<td><input type="text" inputmode="decimal" size="9" data-kt="' + attr(kt.id) + '" value="' + attr(priceBoxText(kt)) +
      '" placeholder="not set" aria-label="' + attr("Price of " + kt.name) + '"' + off + "></td>" +
      "<td>" + esc(plats) + "</td><td>" + esc(priceSetText(kt)) + "</td></tr>";
  }
  h += "</table>" + '<p class="row"><label>New key type <input type="text" id="ktNewName" placeholder="e.g. Restricted key"' + off + "></label> " +
    '<label>Price (each) <input type="text" inputmode="decimal" size="9" id="ktNewPrice" placeholder="optional"' + off + "></label> " +
    '<button type="button" id="ktAdd"' + off + ">+ Add key type</button></p></div>";
  return h;
}

// Shows a message without drawing the screen again (the typed boxes keep their text).
function pricingSay(text) {
  ktState.msg = { text, bad: true, tab: ui.tab };
  const el = $("#ktMsg");
  if (el) el.outerHTML = ktMsgHTML();
  else $("#ktCard")?.insertAdjacentHTML("beforebegin", ktMsgHTML());
}

function bindPricing(main) {
  $("#ktTryAgain", main)?.addEventListener("click", () => {
    ktState.error = "";
    render();
    ktReload();
  });
  $$("input[data-kt]", main).forEach((box) => {
    box.addEventListener("keydown", (ev) => {
      if (ev.key === "Enter") box.blur();
    });
    box.addEventListener("change", () => {
      const kt = ktState.doc.keyTypes.find((k) => k.id === box.dataset.kt);
      if (!kt) return;
      const cents = ktPriceIn(box.value);
      if (Number.isNaN(cents)) return pricingSay("Check the price.");
      if (cents === (ktHasPrice(kt) ? kt.price : null)) return;
      ktSave({ id: kt.id, price: cents }, () => ktPriceMessage(kt.name, cents));
    });
  });
  $("#ktAdd", main)?.addEventListener("click", () => {
    const name = $("#ktNewName", main).value.trim();
    if (!name) return pricingSay("Type a name for the key type.");
    const cents = ktPriceIn($("#ktNewPrice", main).value);
    if (Number.isNaN(cents)) return pricingSay("Check the price.");
    ktSave({ add: { name, price: cents } }, () => ktAddedMessage(name, cents));
  });
}

if (typeof SCREENS !== "undefined") {
  SCREENS.pricing = htmlScreen(() => {
    if (hasServer && !ktState.doc && !ktState.loading && !ktState.error) ktReload();
    return pricingHTML();
  }, bindPricing);
}
