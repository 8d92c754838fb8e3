// Settings: the General page with this computer's cards, and Company Info.

const SETTINGS_CHIPS = [
  ["settings", "⚙ General"], ["company", "🏢 Company Info"], ["pricing", "💲 Pricing"], ["specs", "📐 Specs"],
];

function settingsChips() {
  return '<div class="chips" id="settingsChips">' + SETTINGS_CHIPS.filter(([k]) => SCREENS[k]).map(([k, label]) =>
    '<button type="button" data-open-tab="' + k + '"' + (ui.tab === k ? ' class="on"' : "") + ">" + esc(label) + "</button>").join("") +
    "</div>";
}

SCREENS.settings = {
  html() {
    let h = "<h2>Settings</h2>" + settingsChips() +
      '<p class="note">The data folder applies to this computer. Platform specs (depths, spaces, pins, key type for pricing) are under ' +
      (SCREENS.specs ? '<a href="#" data-open-tab="specs">📐 Specs</a>' : "📐 Specs") + " - set up once and shared by every computer.</p>";
    if (!hasServer) return h + '<p class="card" id="noServer">Run TessaryBitwell to change settings.</p>';
    h += dataFolderCard() + mobileCard.html();
    if (window.EmailForms) h += '<section class="card" id="emailFormsCard"></section>';
    h += deletedCardHTML();
    return h;
  },
  bind(main) {
    if (!hasServer) return;
    bindDataFolder($("#dataCard", main) || main);
    mobileCard.bind(main);
    const ef = $("#emailFormsCard", main);
    if (ef && window.EmailForms && typeof EmailForms.render === "function") EmailForms.render(ef);
    bindDeletedCard(main);
  },
};

// Company Info is drawn by the shared company script; the start registers it when the page has it.
const companyScreen = {
  html() {
    return "<h2>Settings</h2>" + settingsChips() + '<div id="companyInfo"></div>';
  },
  bind(main) {
    const el = $("#companyInfo", main);
    if (el) CompanyInfo.render(el, { api, toast, esc, canEdit: mayEdit("settings"), redraw: render, hasServer });
  },
};
