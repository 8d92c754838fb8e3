// The customers' app's service worker: the app's own files kept on the phone, the network asked
// first, the kept copy when the office's server or its tunnel can't answer.
"use strict";

const CACHE = "wcp-shell-1.21";
const SHELL = ["/", "/kit.js", "/app.js", "/app.css", "/logo.png", "/manifest.webmanifest", "/apple-touch-icon.png", "/icon-192.png"];
const DOWN_TEXT = "The office's server can't be reached and this app isn't saved on this phone yet.";

self.addEventListener("install", (e) => {
  e.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    await Promise.all(SHELL.map(async (path) => {
      try {
        const res = await fetch(path, { cache: "no-store" });
        if (res.ok) await cache.put(path, res);
      } catch (err) {
        // kept on its next successful fetch
      }
    }));
    await self.skipWaiting();
  })());
});

self.addEventListener("activate", (e) => {
  e.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith("wcp-") && name !== CACHE) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

function passThrough(path) {
  return path.startsWith("/api/") || path.startsWith("/square/") || path.startsWith("/setup") || path.startsWith("/c/") || path === "/sw.js";
}

self.addEventListener("fetch", (e) => {
  const req = e.request;
  if (req.method !== "GET") return;
  const url = new URL(req.url);
  if (url.origin !== self.location.origin || passThrough(url.pathname)) return;
  const key = req.mode === "navigate" ? "/" : url.pathname;
  e.respondWith((async () => {
    const cache = await caches.open(CACHE);
    let res;
    try {
      res = await fetch(req);
    } catch (err) {
      const kept = await cache.match(key);
      return kept || new Response(DOWN_TEXT, { status: 503, headers: { "Content-Type": "text/plain; charset=utf-8" } });
    }
    if (res.ok) {
      await cache.put(key, res.clone()).catch(() => {});
      return res;
    }
    if (res.status >= 500) return (await cache.match(key)) || res;
    return res;
  })());
});
