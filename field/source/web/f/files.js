// Customers' documents and signature-card pictures open in a new tab, where the session cookie
// may not travel: each button holds a short-lived signed link from /api/link, fetched when the
// card is drawn and again when the one held is older than 9 minutes (links last 10).
var RvFiles = (function () {
  "use strict";

  var OPEN_ENDINGS = ["pdf", "jpg", "jpeg", "png", "gif", "bmp", "webp", "txt", "heic"];
  var FRESH_MS = 9 * 60 * 1000;

  // "open" for endings a phone shows itself, else "download".
  function docAction(ext) {
    return OPEN_ENDINGS.indexOf(String(ext || "").toLowerCase()) >= 0 ? "open" : "download";
  }

  // The /api/link address for a file: {kind: "doc" | "image", id, ext, name}; a file without an
  // ending is asked for as "jpg"; a document that can't be shown asks for a download.
  function linkPath(file) {
    var ext = file.ext || "jpg";
    var q = "kind=" + encodeURIComponent(file.kind) + "&id=" + encodeURIComponent(file.id) +
      "&ext=" + encodeURIComponent(ext);
    if (file.name) q += "&name=" + encodeURIComponent(file.name);
    if (file.kind === "doc" && docAction(ext) === "download") q += "&download=1";
    return "/api/link?" + q;
  }

  // Links by file, fetched with getJSON(path) -> Promise of {url}; now() gives milliseconds.
  function Links(getJSON, now) {
    this.getJSON = getJSON;
    this.now = now || function () { return Date.now(); };
    this.held = {};
  }
  Links.prototype.key = function (file) { return linkPath(file); };
  // The link held for the file while it is fresh, else "".
  Links.prototype.fresh = function (file) {
    var h = this.held[this.key(file)];
    return h && this.now() - h.at < FRESH_MS ? h.url : "";
  };
  // Fetches a new link for the file and holds it.
  Links.prototype.fetch = function (file) {
    var self = this, key = this.key(file), at = this.now();
    return this.getJSON(linkPath(file)).then(function (got) {
      self.held[key] = { url: got.url, at: at };
      return got.url;
    });
  };
  // Opens the file: at once with a fresh link (so the tab opens inside the tap), else in a tab
  // opened now and pointed at the new link once it comes. openTab(url) -> a tab with location.
  Links.prototype.open = function (file, openTab, base) {
    var url = this.fresh(file);
    base = base || "";
    if (url) return Promise.resolve(openTab(base + url));
    var tab = openTab("");
    return this.fetch(file).then(function (u) {
      if (tab) tab.location = base + u;
      return tab;
    }, function (err) {
      if (tab && tab.close) tab.close();
      throw err;
    });
  };

  // The Open or Download button of a file on a card (browser only).
  function button(links, file, base) {
    var b = document.createElement("button");
    b.type = "button";
    b.className = "btn small";
    b.textContent = file.kind === "doc" && docAction(file.ext) === "download" ? "Download" : "Open";
    links.fetch(file).catch(function () {});
    b.addEventListener("click", function () {
      links.open(file, function (u) { return window.open(u, "_blank"); }, base).catch(function () {});
    });
    return b;
  }

  return { docAction: docAction, linkPath: linkPath, Links: Links, button: button, FRESH_MS: FRESH_MS };
})();
if (typeof module !== "undefined") module.exports = RvFiles;
