// Settings: the page list (only the pages the operator may see), Settings > General, and the
// data folder pages shown when the data folder can't be reached.

const KEY_SHOP_RE = /^keyshop$/;
// The navigation's order; a page not named here comes last.
const SETTINGS_ORDER = ["general", "company", "emailtext", "vendors", "pricing", "employees", "integration", "operators", "changelog"];

SETTINGS_PAGES.push({ key: "general", label: "General", icon: "\u2699", section: "", draw: (el) => shell.drawGeneral(el) });

SCREENS.settings = {
  draw(main) {
    const pages = SETTINGS_PAGES.filter((p) => (!p.show || p.show()) && (p.admin ? !!(WD_ME && WD_ME.admin) : !p.section || can(p.section)));
    const rank = (p) => (SETTINGS_ORDER.includes(p.key) ? SETTINGS_ORDER.indexOf(p.key) : SETTINGS_ORDER.length);
    pages.sort((a, b) => rank(a) - rank(b));
    // A page may answer for the keys of former pages it took over.
    let page = pages.find((p) => p.key === ui.settingsPage || (p.aliases || []).includes(ui.settingsPage)) || pages[0];
    ui.settingsPage = page.key;
    const nav = h("nav", { class: "setnav", "aria-label": "Settings pages" },
      ...pages.map((p) => h("button", { type: "button", class: p.key === page.key ? "on" : "", onclick: () => { ui.settingsPage = p.key; render(); } },
        (p.icon ? p.icon + " " : "") + p.label)));
    const body = h("div", { class: "setbody" });
    main.appendChild(h("div", { class: "settings" }, nav, body));
    page.draw(body);
  },
  // What the General page shows; a background redraw is skipped while it is unchanged.
  sig: () => JSON.stringify([ui.settingsPage, data.ds, folder, WD_ME, unreadable]),
};

Object.assign(shell, {
  viewOnly(label) {
    return h("div", { class: "viewonly" }, "\u{1F441} View only - you can see " + label +
      " but not change it. An admin can change that on \u2699 Settings > \u{1F510} Operators.");
  },

  drawGeneral(el) {
    const me = WD_ME || {};
    const edit = can("settings", "edit");
    if (can("settings") && !edit) el.appendChild(shell.viewOnly("Settings > General"));
    el.appendChild(h("div", { class: "card" }, h("h3", { "data-tname": "signedin" }, "Signed in"),
      h("p", {}, h("b", {}, me.name || me.user || ""), me.user ? " - user name " + me.user : "", me.admin ? h("span", { class: "pill" }, "admin") : null),
      me.defaultPw ? h("p", { class: "warn" }, "You're still using the default password. Change it now so nobody else can sign in as you.") : null,
      h("button", { class: "btn", type: "button", onclick: () => shell.userMenu() }, "Change your password or sign out")));
    if (!can("settings")) return;
    el.appendChild(shell.listsCard(edit));
    el.appendChild(shell.folderCard(edit));
    el.appendChild(h("div", { class: "card" }, h("h3", {}, "What Zuriredu can change"),
      h("p", {}, "Zuriredu can change calls and key orders, the customer's name, site, address, phones, contact and e-mail, authorized names, signature card pictures and documents."),
      h("p", {}, "Keys, the key schedule, key records, the registration number, the platform and the keyway are view only here. Zuriredu can't create or delete key systems, delete documents or signature card pictures, or delete orders.")));
  },

  dsList(name) {
    const v = data.ds && typeof data.ds === "object" ? data.ds[name] : null;
    return Array.isArray(v) ? v.filter((x) => typeof x === "string") : [];
  },

  // Technicians and sales people, one name per line, saved into the dispatch settings.
  listsCard(canEdit) {
    // Settings whose file can't be read are shown as last read and can't be changed here.
    const edit = canEdit && !unreadable.ds;
    const techs = h("textarea", { id: "dsTechs", rows: 6, disabled: !edit, spellcheck: "false" });
    techs.value = techs.defaultValue = shell.dsList("techs").join("\n");
    const sales = h("textarea", { id: "dsSales", rows: 4, disabled: !edit, spellcheck: "false" });
    sales.value = sales.defaultValue = shell.dsList("sales").join("\n");
    techs.addEventListener("change", () => {
      const seen = new Set();
      let droppedKeyShop = false;
      const out = [];
      for (const line of techs.value.split("\n")) {
        const name = line.trim();
        if (!name || seen.has(name)) continue;
        if (KEY_SHOP_RE.test(name.toLowerCase().replace(/[\s-]+/g, ""))) {
          droppedKeyShop = true;
          continue;
        }
        seen.add(name);
        out.push(name);
      }
      if (droppedKeyShop) toast("Key shop is always at the top of the Technician list - it doesn't need to be added here.");
      shell.setDsList("techs", out);
      techs.value = techs.defaultValue = out.join("\n");
    });
    sales.addEventListener("change", () => {
      const seen = new Set();
      const out = [];
      for (const line of sales.value.split("\n")) {
        const name = line.trim();
        if (!name || seen.has(name.toLowerCase())) continue;
        seen.add(name.toLowerCase());
        out.push(name);
      }
      shell.setDsList("sales", out);
      sales.value = sales.defaultValue = out.join("\n");
      toast("Sales people saved - " + (out.length ? out.join(", ") : "none") + ".");
    });
    return h("div", { class: "card" }, h("h3", {}, "Technicians and sales people"),
      unreadable.ds ? h("p", { class: "warn" }, unreadable.ds.error) : null,
      h("div", { class: "cols" },
        h("label", { class: "col" }, h("b", {}, "Technicians"), h("span", { class: "muted" }, "One name per line. Key shop is always first on the list."), techs),
        h("label", { class: "col" }, h("b", {}, "Sales people"), h("span", { class: "muted" }, "One name per line."), sales)));
  },

  setDsList(name, list) {
    if (!data.ds || typeof data.ds !== "object" || Array.isArray(data.ds)) data.ds = { techs: [] };
    data.ds[name] = list;
    save();
  },

  // The folder field with "Use the data in this folder" and, when chosen here, the way back.
  folderForm(inPage) {
    const field = h("input", { id: "dirPath", type: "text", spellcheck: "false", value: folder.dataDir || "", autocomplete: "off" });
    const msg = h("div", { class: "msgline", role: "status" });
    const post = async (mode) => {
      msg.className = "msgline";
      if (mode === "use" && !field.value.trim()) {
        msg.textContent = "Enter a folder first.";
        msg.classList.add("bad");
        return;
      }
      msg.textContent = "Checking the folder\u2026";
      const res = await api("/api/datadir", { method: "POST", body: { path: field.value, mode } });
      const j = await res.clone().json().catch(() => null);
      if (!res.ok) {
        msg.textContent = (j && j.error) || (await errText(res));
        msg.classList.add("bad");
        return;
      }
      location.reload();
    };
    return h("div", { class: "folderform" },
      h("label", {}, "Folder in use", field),
      h("div", { class: "row" },
        h("button", { class: "btn primary", type: "button", onclick: () => post("use") }, "Use the data in this folder"),
        folder.custom || inPage ? h("button", { class: "btn", type: "button", onclick: () => post("shop") },
          "Follow the key shop program's folder" + (folder.shopDir ? " (" + folder.shopDir + ")" : "")) : null),
      msg);
  },

  folderCard(edit) {
    if (folder.database) {
      return h("div", { class: "card" }, h("h3", {}, "Shop database"), h("p", {}, folder.database));
    }
    const card = h("div", { class: "card" }, h("h3", {}, "Data folder"));
    if (isRemote()) {
      card.append(h("p", {}, h("code", {}, folder.dataDir || "(unknown)")), h("p", { class: "muted" }, "Set on the office PC this device is connected to."));
      return card;
    }
    card.append(
      h("p", {}, "Zuriredu reads the key shop's customers and key systems from this folder and saves calls and key orders in its ",
        h("code", {}, "zuriredu"), " subfolder."),
      h("p", {}, folder.custom ? "This computer uses a folder chosen here." : "This computer follows the key shop program's folder (the default)."));
    if (edit) card.append(shell.folderForm(false));
    else card.append(h("p", {}, h("code", {}, folder.dataDir)));
    return card;
  },

  // Shown instead of the screens while /api/data answers 503.
  drawStorePage(main) {
    const e = storeError || {};
    shell.takeFolder(e);
    if (e.moved || folder.moved) {
      main.appendChild(h("div", { class: "card bigmsg" }, h("h2", {}, "This shop's data has moved"),
        h("p", { class: "pre" }, e.moved || folder.moved),
        h("p", {}, "Run the Tessary setup program on this computer and set it up as a user computer of the shop's server.")));
      return;
    }
    if (e.database || folder.database) {
      main.appendChild(h("div", { class: "card bigmsg" }, h("h2", {}, "The shop database can't be reached"),
        h("p", { class: "pre" }, e.database || folder.database),
        h("p", {}, "Check that the shop's server is on and this computer is on the network. Zuriredu opens again by itself as soon as the database answers.")));
      return;
    }
    const dir = e.dataDir || folder.dataDir;
    main.appendChild(h("div", { class: "card bigmsg" },
      h("h2", {}, "Data folder not reachable"),
      h("p", {}, "Zuriredu can't open its data folder ", h("code", {}, dir || "(none set)"), "."),
      h("p", {}, "Check:"),
      h("ul", {},
        h("li", {}, "that this computer is on the network,"),
        h("li", {}, "that the computer that shares the folder is on,"),
        h("li", {}, "that you have signed in to the share once in File Explorer (open the folder there),"),
        h("li", {}, "and, when the key shop program never ran on this computer, enter the key shop's shared folder below.")),
      h("p", { class: "muted" }, "Zuriredu keeps checking and opens again by itself as soon as the folder answers."),
      isRemote() ? h("p", { class: "muted" }, "The data folder is changed on the office PC itself.") : shell.folderForm(true)));
  },
});
