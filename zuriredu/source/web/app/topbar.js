// The top bar (search, operator menu, Quit), the tab bar, the customer strip and the phone layout.

Object.assign(shell, {
  drawTabs() {
    const bar = document.getElementById("tabs");
    if (!bar) return;
    if (!bar.childElementCount) {
      for (const t of TABS) {
        // The tab is named by its label alone; its count is said as its description.
        bar.appendChild(h("button", { class: "tab", type: "button", role: "tab", "aria-describedby": "tabCount-" + t.id,
          dataset: { tab: t.id }, onclick: () => showTab(t.id) },
          t.label, h("span", { class: "badge", id: "tabCount-" + t.id, "aria-hidden": "true", dataset: { count: t.id }, hidden: true })));
      }
    }
    for (const b of bar.querySelectorAll("[data-tab]")) {
      const t = TABS.find((x) => x.id === b.dataset.tab);
      b.hidden = !tabVisible(t);
      b.classList.toggle("on", t.id === ui.tab);
      b.setAttribute("aria-selected", t.id === ui.tab ? "true" : "false");
    }
    shell.drawPhoneBar();
  },

  drawStrip() {
    const strip = document.getElementById("custStrip");
    if (!strip) return;
    const sys = sysById(data.currentId);
    if (!sys) {
      strip.hidden = true;
      strip.replaceChildren();
      return;
    }
    const peek = contactPeek(sys);
    strip.replaceChildren(...[
      h("button", { class: "link", onclick: () => openCustomer(sys.id) }, sysLabel(sys)),
      peek ? h("span", { class: "muted" }, peek) : null,
      isThird(sys) ? h("span", { class: "pill" }, "Bill to " + sys.billTo.name.trim()) : null,
      h("button", { class: "x", title: "Close this customer", onclick: () => { data.currentId = ""; lsSet("wdCurrentId", ""); render(); } }, "\u2715"),
    ].filter(Boolean));
    strip.hidden = false;
  },

  // ---- customer search ----
  search: { rows: [], sel: -1 },

  bindSearch() {
    const q = document.getElementById("q");
    const list = document.getElementById("qList");
    if (!q || !list) return;
    q.addEventListener("input", () => shell.runSearch());
    q.addEventListener("focus", () => q.value.trim() && shell.runSearch());
    q.addEventListener("keydown", (ev) => {
      const n = shell.search.rows.length;
      const move = { ArrowDown: 1, ArrowUp: -1, PageDown: 10, PageUp: -10 }[ev.key];
      if (move && n) {
        ev.preventDefault();
        shell.search.sel = Math.max(0, Math.min(n - 1, shell.search.sel + move));
        shell.drawSearchSel();
      } else if (ev.key === "Enter") {
        ev.preventDefault();
        shell.pickSearch(Math.max(0, shell.search.sel));
      } else if (ev.key === "Escape" || ev.key === "Tab") {
        shell.closeSearch();
      }
    });
    document.addEventListener("mousedown", (ev) => {
      if (!ev.target.closest || !ev.target.closest(".search")) shell.closeSearch();
    });
    document.addEventListener("keydown", (ev) => {
      if ((ev.ctrlKey || ev.metaKey) && (ev.key === "k" || ev.key === "K")) {
        ev.preventDefault();
        q.focus();
        q.select();
      }
    });
  },

  runSearch() {
    const q = document.getElementById("q");
    const list = document.getElementById("qList");
    const res = custSearch(data.systems, q.value);
    shell.search = { rows: res.rows, sel: res.rows.length ? 0 : -1 };
    list.replaceChildren();
    if (!q.value.trim()) {
      list.hidden = true;
      return;
    }
    res.rows.forEach((r, i) => {
      const item = r.kind === "bt"
        ? h("li", { role: "option" }, h("b", {}, "\u{1F3E2} " + r.group.name), h("span", { class: "muted" }, " Bill To \u00b7 " +
            r.group.sites.length + " job site" + (r.group.sites.length === 1 ? "" : "s")))
        : h("li", { role: "option" }, h("b", {}, (r.sys.customer || "").trim() || "Untitled"),
            r.sys.site ? h("span", {}, " - " + r.sys.site) : null,
            h("span", { class: "muted" }, [r.sys.regNo ? " \u00b7 Reg # " + r.sys.regNo : "", contactPeek(r.sys) ? " \u00b7 " + contactPeek(r.sys) : ""].join("")));
      item.addEventListener("mousedown", (ev) => {
        ev.preventDefault();
        shell.pickSearch(i);
      });
      list.appendChild(item);
    });
    if (!res.rows.length) list.appendChild(h("li", { class: "muted none" }, "No customer matches."));
    if (res.more) list.appendChild(h("li", { class: "muted none" }, "Showing the first " + SEARCH_LIMIT + " - keep typing to narrow it down"));
    list.hidden = false;
    shell.drawSearchSel();
  },

  drawSearchSel() {
    const items = document.querySelectorAll("#qList li[role=option]");
    items.forEach((li, i) => li.classList.toggle("sel", i === shell.search.sel));
    const cur = items[shell.search.sel];
    if (cur) cur.scrollIntoView({ block: "nearest" });
  },

  pickSearch(i) {
    const r = shell.search.rows[i];
    if (!r) return;
    shell.closeSearch();
    document.getElementById("q").value = "";
    if (r.kind === "bt") {
      if (HOOKS.openBillTo) HOOKS.openBillTo(r.group.id);
      else openCustomer(r.group.sites[0].id);
    } else openCustomer(r.sys.id);
  },

  closeSearch() {
    const list = document.getElementById("qList");
    if (list) list.hidden = true;
  },

  // ---- the operator box and its menu ----
  drawUserBox() {
    const box = document.getElementById("opBox");
    if (!box) return;
    const me = typeof WD_ME !== "undefined" && WD_ME ? WD_ME : {};
    box.replaceChildren(h("button", { class: "opbtn", type: "button", title: "Your sign-in", onclick: () => shell.userMenu() },
      "\u{1F464} " + (me.name || me.user || "Signed in"), me.defaultPw ? h("span", { class: "bang", title: "Still the default password" }, "!") : null));
  },

  userMenu() {
    document.querySelector(".usermenu")?.remove();
    const me = WD_ME || {};
    const msg = h("div", { class: "msgline" });
    const old = h("input", { type: "password", autocomplete: "current-password", id: "pwOld" });
    const pw = h("input", { type: "password", autocomplete: "new-password", id: "pwNew" });
    const pw2 = h("input", { type: "password", autocomplete: "new-password", id: "pwNew2" });
    const close = () => menu.remove();
    const change = async (ev) => {
      ev.preventDefault();
      msg.textContent = "";
      msg.className = "msgline";
      if (pw.value !== pw2.value) {
        msg.textContent = "The two new passwords are not the same.";
        msg.classList.add("bad");
        return;
      }
      const res = await api("/api/me/password", { method: "POST", body: { old: old.value, pw: pw.value } });
      const j = await res.json().catch(() => null);
      if (!res.ok || !j || j.error) {
        msg.textContent = (j && j.error) || "The password wasn't changed.";
        msg.classList.add("bad");
        return;
      }
      WD_ME = Object.assign(j, { remote: isRemote() });
      shell.drawUserBox();
      close();
      toast("Password changed.", "good");
      render();
    };
    const menu = h("div", { class: "usermenu", role: "dialog", "aria-label": "Your sign-in" },
      h("div", { class: "umhead" }, h("b", {}, me.name || me.user || ""), me.user && me.user.toLowerCase() !== String(me.name || "").toLowerCase() ? h("span", { class: "muted" }, " (" + me.user + ")") : null,
        me.admin ? h("span", { class: "pill" }, "admin") : null, h("button", { class: "x", type: "button", onclick: close, title: "Close" }, "\u2715")),
      me.defaultPw ? h("p", { class: "warn" }, "You're still using the default password. Change it now so nobody else can sign in as you.") : null,
      h("form", { onsubmit: change },
        h("h4", {}, "Change your password"),
        h("label", {}, "Current password", old), h("label", {}, "New password", pw), h("label", {}, "New password again", pw2),
        msg, h("button", { class: "btn primary", type: "submit" }, "Change password")),
      shell.bioCard ? shell.bioCard(me) : null,
      h("hr"),
      h("button", { class: "btn", type: "button", onclick: () => shell.signOut() }, "Sign out"));
    document.body.appendChild(menu);
    (me.defaultPw ? old : menu.querySelector("button.btn")).focus();
  },

  async signOut() {
    await api("/api/logout", { method: "POST" }).catch(() => null);
    if (isRemote()) {
      try {
        localStorage.removeItem("wdMeCache1");
      } catch (e) {
        /* nothing kept */
      }
      if (navigator.serviceWorker && navigator.serviceWorker.controller) navigator.serviceWorker.controller.postMessage("signout");
    }
    location.reload();
  },

  // ---- phone layout ----
  phoneMQ: window.matchMedia ? matchMedia("(max-width: 700px)") : null,

  applyPhone() {
    const on = !!(shell.phoneMQ && shell.phoneMQ.matches);
    document.body.classList.toggle("phone", on);
    shell.drawPhoneBar();
  },

  drawPhoneBar() {
    const bar = document.getElementById("bottomBar");
    if (!bar) return;
    if (!document.body.classList.contains("phone")) {
      bar.hidden = true;
      return;
    }
    const shown = PHONE_TABS.map((id) => TABS.find((t) => t.id === id)).filter(tabVisible);
    const sheetTabs = TABS.filter((t) => !PHONE_TABS.includes(t.id) && tabVisible(t));
    const inSheet = sheetTabs.find((t) => t.id === ui.tab);
    bar.replaceChildren(
      ...shown.map((t) => h("button", { type: "button", class: t.id === ui.tab ? "on" : "", onclick: () => showTab(t.id) },
        h("span", { class: "bi" }, t.icon), h("span", {}, t.short), t.id === "portal" ? h("span", { class: "badge", dataset: { count: "portal" }, hidden: true }) : null)),
      h("button", { type: "button", class: inSheet ? "on more" : "more", onclick: () => shell.moreSheet() },
        h("span", { class: "bi" }, "\u2630"), h("span", {}, inSheet ? inSheet.short : "More"), h("span", { class: "dot", hidden: true })));
    bar.hidden = false;
    shell.drawMoreDot();
  },

  drawMoreDot() {
    const dot = document.querySelector("#bottomBar .more .dot");
    if (!dot) return;
    const has = ["invoices", "accounting", "quotes"].some((id) => {
      const scr = SCREENS[id];
      try {
        return scr && scr.count && Number(scr.count()) > 0;
      } catch (e) {
        return false;
      }
    }) || (SCREENS.settings && SCREENS.settings.count && Number(SCREENS.settings.count()) > 0);
    dot.hidden = !has;
  },

  moreSheet() {
    document.querySelector(".sheet")?.remove();
    const close = () => sheet.remove();
    const go = (id) => () => {
      close();
      showTab(id);
    };
    const me = WD_ME || {};
    const sheet = h("div", { class: "sheet", role: "dialog", onclick: (ev) => ev.target === sheet && close() },
      h("div", { class: "sheetbody" },
        ...TABS.filter((t) => !PHONE_TABS.includes(t.id) && tabVisible(t)).map((t) =>
          h("button", { type: "button", class: "sheetrow" + (t.id === ui.tab ? " on" : ""), onclick: go(t.id) },
            t.icon + " " + t.label, h("span", { class: "badge", dataset: { count: t.id }, hidden: true }))),
        h("button", { type: "button", class: "sheetrow", onclick: () => { close(); shell.userMenu(); } }, "\u{1F464} " + (me.name || me.user || "") + " - password and sign out"),
        isRemote() ? null : h("button", { type: "button", class: "sheetrow", onclick: () => { close(); shell.quit(); } }, "Quit"),
        h("button", { type: "button", class: "sheetrow", onclick: close }, "Close")));
    document.body.appendChild(sheet);
    renderTabCounts();
  },

  // Tables with a heading row of three or more columns become one card per row on a phone.
  stackTables(root) {
    const tables = root.matches && root.matches("table") ? [root] : root.querySelectorAll ? root.querySelectorAll("table") : [];
    for (const t of tables) {
      if (t.classList.contains("nostack") || t.closest(".nostack")) continue;
      const headRow = t.tHead ? t.tHead.rows[0] : t.rows[0];
      if (!headRow) continue;
      const heads = [...headRow.cells].filter((c) => c.tagName === "TH");
      if (heads.length < 3 || heads.length !== headRow.cells.length) continue;
      const names = heads.map((c) => c.textContent.trim());
      t.classList.add("stack");
      // A heading row outside a thead would show as a card of its own: the labels carry it instead.
      if (!t.tHead) headRow.classList.add("stackhead");
      for (const row of t.rows) {
        if (row === headRow) continue;
        // A cell spanning columns (a total row's label) takes its first column's name.
        let col = 0;
        for (const c of row.cells) {
          if (names[col] && !c.dataset.label) c.dataset.label = names[col];
          col += c.colSpan || 1;
        }
      }
    }
  },

  watchTables() {
    const main = mainEl();
    if (!main) return;
    new MutationObserver((list) => {
      for (const m of list) {
        for (const n of m.addedNodes) if (n instanceof Element) shell.stackTables(n.closest("table") || n);
      }
    }).observe(main, { childList: true, subtree: true });
  },
});
