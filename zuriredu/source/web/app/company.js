// Settings > Company Info: the screen shared with the key shop app, with the office's own
// differences: the signed-in operator saves, the company right decides, and the header shows the
// shop's logo instead of the program mark while the shop has one of its own.

const COMPANY_HOOKS = {
  exe: "TessaryZuriredu",
  by: () => {
    const me = typeof WD_ME !== "undefined" && WD_ME ? WD_ME : {};
    return me.name || me.user || "zuriredu";
  },
  canEdit: () => can("company", "edit"),
  request: (url, opts) => api(url, opts),
  onProfile: (answer) => shell.markOwnLogo(CompanyInfo.logoStates(answer.data).any, CompanyInfo.logoQuery(answer)),
};

SETTINGS_PAGES.push({ key: "company", label: "Company Info", icon: "\u{1F3E2}", section: "company",
  draw: (el) => {
    if (!can("company", "edit")) el.appendChild(shell.viewOnly("Settings > Company Info"));
    CompanyInfo.render(el, COMPANY_HOOKS);
  } });

Object.assign(shell, {
  markOwnLogo(own, query) {
    document.body.classList.toggle("ownlogo", own);
    const mark = document.querySelector(".topbar .brand .mark");
    if (mark) mark.hidden = own;
    const logo = document.querySelector(".topbar .brand .logo");
    if (logo && query !== undefined) {
      logo.hidden = false;
      logo.src = "company/logo.png" + query;
    }
    lsSet("wdOwnLogo", own);
  },
});

// The mark remembered from the last visit, until the profile answers.
shell.markOwnLogo(lsGet("wdOwnLogo", false) === true);
HOOKS.afterLoad.push(async () => {
  if (can("company")) await CompanyInfo.load(COMPANY_HOOKS);
});
