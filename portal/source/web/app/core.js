// The frame every screen sits in: the JSON caller, the phone's storage, the shop's name, the
// title bar and message line, and the hash router.
"use strict";

const $ = (id) => document.getElementById(id);

// ---- the phone's storage: every key of the app starts "wcp:" ----
function lsRead(key) {
  try {
    const v = localStorage.getItem(key);
    return v == null ? null : JSON.parse(v);
  } catch (e) {
    return null;
  }
}
function lsWrite(key, value) {
  try {
    localStorage.setItem(key, JSON.stringify(value));
    return true;
  } catch (e) {
    return false;  // full, or storage turned off
  }
}
function clearPhone() {
  const mine = [];
  for (let i = 0; i < localStorage.length; i++) {
    const k = localStorage.key(i);
    if (k && k.startsWith("wcp:")) mine.push(k);
  }
  for (const k of mine) localStorage.removeItem(k);
}

let SHOP = (() => { const s = lsRead("wcp:shop"); return typeof s === "string" && s ? s : "the office"; })();
let ME = null;

// ---- the JSON caller ----
async function api(url, body, raw) {
  let opts = { guard: "X-WCP", method: "GET", type: "" };
  if (body !== undefined && body !== null) {
    opts = raw ? { guard: "X-WCP", method: "POST", body, type: "application/octet-stream" } : { guard: "X-WCP", method: "POST", body };
  }
  let res;
  try {
    res = await request(url, opts);
  } catch (e) {
    setOffline(true);
    throw connectionError();
  }
  let answer = {};
  try {
    answer = await res.json();
  } catch (e) {
    answer = {};
  }
  if (!res.ok) {
    const err = callError(res.status, answer, SHOP);
    if (err.down) setOffline(true);
    throw err;
  }
  setOffline(false);
  return answer;
}

// ---- title bar, back button, message line ----
let backTo = "#/";
function head(title, back) {
  $("title").textContent = title;
  $("back").hidden = !back;
  backTo = typeof back === "string" ? back : "#/";
}
let toastTimer = 0;
function toast(text) {
  const t = $("toast");
  t.textContent = text;
  t.hidden = false;
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => (t.hidden = true), 3500);
}
function errorBox(text) { return '<div class="err" role="alert">' + esc(text) + "</div>"; }
function shopTitle() { return titleForm(SHOP); }
function newId() { return phoneId((n) => crypto.getRandomValues(new Uint8Array(n)), Date.now()); }

// ---- screens and the hash router ----
// A screen joins the kit's registry as {draw(main, route, token)}, route being the parts after
// "#/". A screen may keep one repeating timer (every) and one input handler (onInput); the next
// route change stops both.
function screen(name, s) { SCREENS[name] = s; }
const current = { timer: 0, input: null, token: 0 };
function every(ms, fn) { clearInterval(current.timer); current.timer = setInterval(fn, ms); }
function onInput(fn) { current.input = fn; }
function routeParts() {
  const h = location.hash || "";
  if (!h.startsWith("#/")) return [];
  return h.slice(2).split("/").filter((p, i) => p !== "" || i === 0).map((p) => { try { return decodeURIComponent(p); } catch (e) { return p; } });
}
// Is this draw still the one on screen (a route change since makes a late answer drop itself)?
function stillOn(token) { return token === current.token; }
function showRoute() {
  clearInterval(current.timer);
  current.timer = 0;
  current.input = null;
  current.token++;
  closeOverlays();
  head(ME ? (ME.company && ME.company.name) || SHOP : shopTitle(), false);
  window.scrollTo(0, 0);
  const main = $("app");
  if (!ME) {
    main.textContent = "";
    return;
  }
  const route = routeParts();
  const s = SCREENS[route[0]] || SCREENS[""];
  s.draw(main, route.slice(1), current.token);
}
// Shows "Loading…" and gives load's answer; a failure is shown in its place and gives null, as
// does a screen left meanwhile.
async function loadInto(main, token, load) {
  main.textContent = "Loading…";
  try {
    const answer = await load();
    return stillOn(token) ? answer : null;
  } catch (err) {
    if (stillOn(token)) main.innerHTML = errorBox(err.message);
    return null;
  }
}
function go(hash) {
  if (location.hash === hash) showRoute();
  else location.hash = hash;
}
document.addEventListener("input", (e) => current.input && current.input(e));
