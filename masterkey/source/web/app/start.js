// Start, after every script is in: bind the page, load, draw, and keep the copy current.

async function loadInfo() {
  const info = await fetch("/api/info", { cache: "no-store" }).then((r) => r.json()).catch(() => null);
  const v = document.getElementById("version");
  if (!info || !v) return;
  v.textContent = "Version " + (info.version || "") + (store.database ? " · Shop database" : store.shared ? " · Shared folder" : "");
  v.title = store.database || store.dataDir || info.dataDir || "";
}

// The company profile, for the print footer; the Company Info screen reads its own copy.
async function loadCompany() {
  const res = await api("/api/company").catch(() => null);
  const j = res && res.ok ? await answerJSON(res) : null;
  if (j && j.data && typeof j.data === "object") {
    ui.company = j.data;
    updatePrintFoot();
  }
}

// Once the data is in (at start, or after a refused first load): later parts' first steps and the
// company profile.
let afterLoadDone = false;
function afterFirstLoad() {
  if (afterLoadDone) return;
  afterLoadDone = true;
  for (const f of HOOKS.afterLoad) {
    try {
      f();
    } catch (e) {
      console.warn(e);
    }
  }
  if (hasServer) loadCompany();
}

async function start() {
  if (window.CompanyInfo && typeof CompanyInfo.render === "function") SCREENS.company = companyScreen;
  document.getElementById("quitBtn")?.addEventListener("click", quit);
  bindPageBoxes(document.getElementById("top"));
  if (window.BW) {
    BW.redraw = () => bgRender();
    // Roles may arrive after the first drawing.
    Promise.resolve(BW.ready).then(() => render());
    // Nobody signed in yet: there is nothing the shop's data may be asked for, and signing in
    // loads the page again.
    await BW.ready;
    if (BW.on && !BW.who) return;
  }
  await loadAll();
  render();
  if (store.loaded) afterFirstLoad();
  if (!hasServer) return;
  loadInfo();
  heartbeat();
  setInterval(heartbeat, 10000);
  setInterval(poll, 4000);
  const wake = () => {
    heartbeat();
    poll();
  };
  window.addEventListener("focus", wake);
  document.addEventListener("visibilitychange", () => document.visibilityState === "visible" && wake());
}

start();
