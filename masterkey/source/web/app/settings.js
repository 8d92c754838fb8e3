// Settings: the General page with this computer's cards, and Company Info.

const SETTINGS_CHIPS = [
  ["settings", "⚙ General"], ["company", "🏢 Company Info"], ["pricing", "💲 Pricing"], ["specs", "📐 Specs"],
];

function settingsChips() {
  return '<div class="chips" id="settingsChips">' + SETTINGS_CHIPS.filter(([k]) => SCREENS[k]).map(([k, label]) =>
    '<button type="button" data-open-tab="' + k + '"' + (ui.tab === k ? ' class="on"' : "") + ">" + esc(label) + "</button>").join("") +
    "</div>";
}

SCREENS.settings = htmlScreen(
  () => {
    // The pointer to the specs shows once there is a Specs page to go to.
    let h = "<h2>Settings</h2>" + settingsChips() + '<p class="note">The data folder applies to this computer.' +
      (SCREENS.specs ? ' Platform specs (depths, spaces, pins, key type for pricing) are under <a href="#" data-open-tab="specs">📐 Specs</a>' +
        " - set up once and shared by every computer." : "") + "</p>";
    if (!hasServer) return h + '<p class="card" id="noServer">Run TessaryBitwell to change settings.</p>';
    h += dataFolderCard() + mobileCard.html();
    // The address look-up card, for people who may change the settings.
    if (window.WDLAddr && mayEdit("settings")) h += WDLAddr.cardHtml();
    // The shared script draws its own card into this slot.
    if (window.EmailForms) h += '<div id="emailFormsSlot"></div>';
    h += deletedCardHTML();
    return h;
  },
  (main) => {
    if (!hasServer) return;
    bindDataFolder($("#dataCard", main) || main);
    mobileCard.bind(main);
    if (window.WDLAddr) WDLAddr.bindCard(main);
    const ef = $("#emailFormsSlot", main);
    if (ef && window.EmailForms && typeof EmailForms.render === "function") EmailForms.render(ef);
    bindDeletedCard(main);
  },
);

// Company Info is drawn by the shared company script; the start registers it when the page has it.
// The desk person signed in saves it; the settings right decides whether it can be changed.
const COMPANY_HOOKS = {
  get served() { return hasServer; },
  exe: "TessaryBitwell",
  by: () => (window.BW && BW.on && BW.who) || "Key shop",
  canEdit: () => mayEdit("settings"),
  request: (url, opts) => api(url, opts),
};
const companyScreen = htmlScreen(
  () => "<h2>Settings</h2>" + settingsChips() + '<div id="companyPage"></div>',
  (main) => {
    const el = $("#companyPage", main);
    if (el) CompanyInfo.render(el, COMPANY_HOOKS);
  },
);
