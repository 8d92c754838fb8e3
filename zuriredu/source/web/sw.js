// Service worker of remote devices (registered only on the secure address): keeps the app's files
// and the last data answers so a Mac, iPad or phone can go on working while the office PC can't
// be reached. Changes always go to the office PC; only GET requests are answered from here.
"use strict";

importScripts("offline.js");

const VERSION = "3.99";
const SHELL_CACHE = "wd-shell-" + VERSION;
const DATA_CACHE = "wd-api-1";
const FILES = [
  "./", "index.html", "kit.js", "login.js", "offline.js", "tiles.js", "addr.js", "logic.js", "fsurveys.js", "proddocs.js", "mailtext.js", "wmail.js", "app.js",
  "style.css", "zuriredu.css", "capp.css", "appmark.svg", "favicon.ico", "apple-touch-icon.png", "company/logo.png",
  "company/logo_print.jpg", "leaflet.js", "leaflet.css", "gmap.js", "phases.js", "maint.js", "emrules.js",
];
// API answers that are never kept: live state, sign-in, and documents.
const NEVER = new Set(["revs", "heartbeat", "me", "me/password", "login", "logout", "info/live", "quit", "remote", "bio"]);

function neverKept(url) {
  const rest = url.pathname.slice("/api/".length);
  return NEVER.has(rest) || rest.startsWith("bio/") || rest === "proddocs/file" || url.pathname.endsWith(".pdf") ||
    url.searchParams.has("download");
}

async function stamped(res) {
  const headers = new Headers(res.headers);
  headers.set("X-WD-Saved", new Date().toISOString());
  return new Response(await res.blob(), { status: res.status, statusText: res.statusText, headers });
}

function keepable(res, appFile) {
  if (!res || !res.ok || res.type === "opaque") return false;
  if (appFile) return true;
  const type = (res.headers.get("Content-Type") || "").toLowerCase();
  return type.includes("json") || type.startsWith("text/plain");
}

async function fromCache(cache, req, ignoreSearch) {
  const hit = await cache.match(req, { ignoreSearch });
  if (!hit) return null;
  const headers = new Headers(hit.headers);
  headers.set("X-WD-Cached", "1");
  return new Response(await hit.blob(), { status: hit.status, statusText: hit.statusText, headers });
}

// Network first within `ms`; a good answer is kept. After a failure or the time limit, the kept
// copy (marked X-WD-Cached); without one the start page for a page load, else the offline answer.
async function networkFirst(req, cacheName, ms, appFile) {
  const cache = await caches.open(cacheName);
  const net = fetch(req).then(async (res) => {
    if (keepable(res, appFile)) await cache.put(req, await stamped(res.clone()));
    return res;
  });
  const late = new Promise((resolve) => setTimeout(() => resolve(null), ms));
  let res = null;
  try {
    res = await Promise.race([net, late]);
  } catch (e) {
    res = null;
  }
  net.catch(() => {});
  if (res) return res;
  const kept = await fromCache(cache, req, appFile);
  if (kept) return kept;
  if (req.mode === "navigate") {
    const shell = await caches.open(SHELL_CACHE);
    const start = (await fromCache(shell, "./", false)) || (await fromCache(shell, "index.html", false));
    if (start) return start;
  }
  return offlineAnswer();
}

self.addEventListener("install", (ev) => {
  ev.waitUntil(
    (async () => {
      const cache = await caches.open(SHELL_CACHE);
      await Promise.all(
        FILES.map(async (f) => {
          try {
            const res = await fetch(new Request(f, { cache: "reload" }));
            if (res.ok) await cache.put(f, await stamped(res));
            // A refusal is read to its end too: an unread answer keeps its connection, and the
            // browser's few connections to the office PC would all be held.
            else await res.arrayBuffer();
          } catch (e) {
            /* a file that fails is skipped */
          }
        }),
      );
      await self.skipWaiting();
    })(),
  );
});

self.addEventListener("activate", (ev) => {
  ev.waitUntil(
    (async () => {
      for (const name of await caches.keys()) {
        if (name.startsWith("wd-shell-") && name !== SHELL_CACHE) await caches.delete(name);
      }
      await self.clients.claim();
    })(),
  );
});

self.addEventListener("fetch", (ev) => {
  const req = ev.request;
  if (req.method !== "GET") return;
  const url = new URL(req.url);
  if (url.origin !== self.location.origin) return;
  if (url.pathname.startsWith("/api/")) {
    if (neverKept(url)) return;
    ev.respondWith(networkFirst(req, DATA_CACHE, 10000, false));
    return;
  }
  ev.respondWith(networkFirst(req, SHELL_CACHE, 6000, true));
});

// Sign-out drops the kept data.
self.addEventListener("message", (ev) => {
  if (ev.data === "signout") ev.waitUntil(caches.delete(DATA_CACHE));
});
