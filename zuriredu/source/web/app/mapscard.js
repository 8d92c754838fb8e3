// Settings > General, for operators who may change settings: the address look-up card (drawn by
// the shared addr.js) and the maps and routing card: which map services the shop uses, live
// traffic, the map picture key, the last Google failure, and a test of the Google services.

Object.assign(shell, {
  generalBase: shell.drawGeneral,

  drawGeneral(el) {
    shell.generalBase(el);
    if (!hasServer || !can("settings", "edit")) return;
    if (window.WDLAddr) {
      const slot = h("div", {});
      slot.innerHTML = WDLAddr.cardHtml();
      el.appendChild(slot);
      WDLAddr.bindCard(slot);
    }
    const card = h("div", { class: "card", id: "mapsCard" }, h("h3", {}, "\u{1F5FA} Maps and routing"), h("p", { class: "muted" }, "Loading\u2026"));
    el.appendChild(card);
    api("/api/maps/settings").then(async (res) => {
      const st = res.ok ? await res.json().catch(() => null) : null;
      shell.mapsCardDraw(card, st, st ? "" : "The maps settings couldn't be read.", !st);
    });
  },

  // One line per Google service the check tried.
  mapsChecks(checks) {
    if (!checks || typeof checks !== "object") return null;
    const line = (label, v) => h("li", {}, label + ": " + (v === "ok" ? "\u2713 works" : "\u2717 " + String(v || "not tried")));
    return h("ul", { class: "mapschecks" },
      line("Addresses (Geocoding API)", checks.geocode),
      line("Drive times and route line (Routes API)", checks.routes));
  },

  mapsCardDraw(card, st, msg, bad, checks) {
    st = st && typeof st === "object" ? st : {};
    const google = st.active === "google";
    const provider = h("select", { id: "mapsProvider" },
      h("option", { value: "osm" }, "OpenStreetMap (free)"),
      h("option", { value: "google" }, "Google Maps"));
    provider.value = st.provider === "google" ? "google" : "osm";
    const traffic = h("input", { type: "checkbox", id: "mapsTraffic" });
    traffic.checked = !!st.trafficSet;
    const pictureKey = h("input", { type: "password", id: "mapsPictureKey", autocomplete: "off", spellcheck: "false",
      placeholder: st.browserKeySet ? "A key is saved - paste a new one to replace it" : "AIza\u2026 (Maps JavaScript API)" });
    const out = h("p", { class: "msgline" + (bad ? " bad" : ""), role: "status" }, msg || "");
    const post = async (path, body, busy) => {
      out.className = "msgline";
      out.textContent = busy;
      const res = await api(path, { method: "POST", body });
      const ans = await res.json().catch(() => null);
      return { res, ans };
    };
    const save = h("button", { class: "btn primary", type: "button", onclick: async () => {
      const body = { provider: provider.value, traffic: traffic.checked };
      if (pictureKey.value.trim()) body.browserKey = pictureKey.value;
      save.disabled = true;
      const { res, ans } = await post("/api/maps/settings", body, provider.value === "google" ? "Checking Google\u2026" : "Saving\u2026");
      save.disabled = false;
      if (!res.ok) {
        out.textContent = (ans && ans.error) || "Not saved.";
        out.className = "msgline bad";
        if (ans && ans.checks) out.after(shell.mapsChecks(ans.checks));
        return;
      }
      shell.mapsCardDraw(card, ans, ans && ans.active === "google" ? "\u2713 Google Maps is on." : "Saved - OpenStreetMap is used.", false, ans && ans.checks);
    } }, "Save");
    const test = h("button", { class: "btn", type: "button", onclick: async () => {
      const { res, ans } = await post("/api/maps/check", {}, "Testing Google\u2026");
      if (!res.ok) {
        out.textContent = (ans && ans.error) || "The test couldn't run.";
        out.className = "msgline bad";
        return;
      }
      shell.mapsCardDraw(card, st, "Test done.", false, ans && ans.checks);
    } }, "Test Google");
    const removeKey = st.browserKeySet ? h("button", { class: "btn", type: "button", onclick: async () => {
      const { res, ans } = await post("/api/maps/settings", { browserKey: "" }, "Saving\u2026");
      if (res.ok) shell.mapsCardDraw(card, ans, "The map picture key was removed.");
      else {
        out.textContent = (ans && ans.error) || "Not saved.";
        out.className = "msgline bad";
      }
    } }, "Remove the map picture key") : null;
    // replaceChildren writes a null as the text "null": the parts not shown go first.
    card.replaceChildren(...[
      h("h3", {}, "\u{1F5FA} Maps and routing"),
      h("p", {}, "Now using: ", h("b", {}, google ? "Google Maps" : "OpenStreetMap"),
        google ? " (with the key saved for address look-up" + (st.traffic ? ", with live traffic)" : ")") : " (free, the default)"),
      st.lastErr ? h("p", { class: "warn" }, "Last Google failure: " + st.lastErr + (st.lastErrAt ? " (" + st.lastErrAt + ")" : "")) : null,
      h("div", { class: "cols" },
        h("label", { class: "col" }, h("b", {}, "Maps, addresses and drive times from"), provider),
        h("label", { class: "col" }, traffic, " Live traffic in drive times (Google only)")),
      h("label", {}, h("b", {}, "Map picture key"), h("span", { class: "muted" }, " (optional: Google's map picture on the board's map window)"), pictureKey),
      h("div", { class: "row" }, save, st.googleKey ? test : null, removeKey),
      out,
      shell.mapsChecks(checks),
      h("p", { class: "muted" }, "Google uses the key saved in \u{1F4CD} Address look-up above; OpenStreetMap needs no key."),
    ].filter(Boolean));
  },
});
