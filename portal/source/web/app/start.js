// Start-up: who this phone is, the first screen, the service worker and the refresh of home.

async function boot() {
  const key = inviteKey(location.pathname);
  const main = $("app");
  try {
    ME = await getC("/api/me");
  } catch (err) {
    ME = null;
    if (err.status === 401) {
      if (key) showRegister(main, key);
      else showNotSetUp(main);
    } else {
      showBootError(main, err);
    }
    return;
  }
  if (key) history.replaceState(null, "", "/" + location.hash);
  showRoute();
  drawBar();
  kqFlush();
}

async function loadShop() {
  try {
    const b = await api("/api/brand");
    if (b && typeof b.company === "string" && b.company) {
      SHOP = b.company;
      lsWrite("wcp:shop", SHOP);
    }
  } catch (err) {
    // the saved name (or "the office") stays
  }
}

// Home is drawn again when the unread count moved or the shown copy was a saved one.
setInterval(async () => {
  if (!ME || document.visibilityState !== "visible" || (routeParts()[0] || "") !== "") return;
  try {
    const me = await getC("/api/me");
    if (me._saved) return;
    if (me.unread !== ME.unread || ME._saved) {
      ME = me;
      if ((routeParts()[0] || "") === "") showRoute();
    }
  } catch (err) {
    // the next round asks again
  }
}, 30000);

window.addEventListener("hashchange", showRoute);
$("back").addEventListener("click", () => go(backTo));
if ("serviceWorker" in navigator && window.isSecureContext) navigator.serviceWorker.register("/sw.js").catch(() => {});
loadShop().then(boot);
