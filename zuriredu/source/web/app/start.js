// Start, after every script is in: bind the page, load, draw, and keep the copy current.

Object.assign(shell, {
  async loadInfo() {
    const info = await fetch("/api/info", { cache: "no-store" }).then((r) => r.json()).catch(() => null);
    if (!info) return;
    ui.info = info;
    const v = document.getElementById("version");
    if (v) {
      v.textContent = "Version " + (info.version || "");
      v.title = info.dataDir || "";
    }
  },

  // The browser asks before leaving while something isn't saved yet.
  leaveGuard(ev) {
    if (shell.quitting) return;
    if (shell.saveStateText().startsWith("Saving") || HOOKS.unsavedCall() || HOOKS.unsavedQuote()) {
      ev.preventDefault();
      ev.returnValue = "";
    }
  },

  async start() {
    shell.drawTabs();
    shell.bindSearch();
    shell.applyPhone();
    if (shell.phoneMQ) shell.phoneMQ.addEventListener("change", () => { shell.applyPhone(); render(); });
    shell.watchTables();
    const quit = document.getElementById("quitBtn");
    if (quit) {
      quit.hidden = isRemote();
      quit.addEventListener("click", () => shell.quit());
    }
    document.getElementById("newCall")?.addEventListener("click", () => {
      ui.openOrderId = "";
      if (HOOKS.newCall) HOOKS.newCall();
      else showTab("call");
    });
    window.addEventListener("beforeunload", shell.leaveGuard);
    shell.drawUserBox();
    if (WD_ME && WD_ME.offline) shell.goOffline();
    await shell.load();
    render();
    if (isRemote() && !net.offline && shell.changedCount()) shell.send();
    for (const f of HOOKS.afterLoad) {
      try {
        await f();
      } catch (e) {
        console.error(e);
      }
    }
    shell.loadInfo();
    // One poll at once: records and settings the whole-data feed couldn't read show right away.
    shell.poll();

    setInterval(shell.poll, 4000);
    setInterval(shell.heartbeat, 10000);
    setInterval(shell.checkMe, 30000);
    setInterval(() => {
      if (isRemote() && !net.offline && document.visibilityState === "visible") ping("/api/data");
    }, 600000);
    const wake = () => {
      shell.heartbeat();
      shell.poll();
    };
    window.addEventListener("focus", wake);
    document.addEventListener("visibilitychange", () => document.visibilityState === "visible" && wake());
    window.addEventListener("online", () => setTimeout(shell.poll, 500));
    // A redraw that waited for the user runs when the typing or dragging ends.
    document.addEventListener("focusout", shell.redrawIfWaiting);
    document.addEventListener("pointerup", shell.redrawIfWaiting);
    shell.heartbeat();
  },
});

shell.start();
