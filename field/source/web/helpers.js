// Helpers the phone's screens share: where an address opens, and quantity boxes that start empty
// when tapped.
var RvHelp = (function () {
  "use strict";

  // The address where an address opens: Google Maps when the shop chose Google, else Apple Maps on
  // iPhone and iPad, the map app on Android, Google Maps on the web elsewhere.
  function mapsURL(address, google, ua) {
    var q = encodeURIComponent(String(address || "").trim());
    var web = "https://www.google.com/maps/search/?api=1&query=" + q;
    if (google) return web;
    if (/iPhone|iPad/.test(ua)) return "https://maps.apple.com/?q=" + q;
    if (/Android/.test(ua)) return "geo:0,0?q=" + q;
    return web;
  }

  function openAddress(address) {
    var google = typeof WMAP !== "undefined" && WMAP.google();
    window.open(mapsURL(address, google, navigator.userAgent), "_blank");
  }

  // A quantity box (input.qty) starts empty when tapped, its old number shown faintly; left empty,
  // the old number comes back.
  if (typeof document !== "undefined") {
    document.addEventListener("focusin", function (e) {
      var b = e.target;
      if (!b || b.tagName !== "INPUT" || !b.classList.contains("qty") || b.value === "") return;
      b.dataset.was = b.value;
      b.placeholder = b.value;
      b.value = "";
    }, true);
    document.addEventListener("focusout", function (e) {
      var b = e.target;
      if (!b || b.tagName !== "INPUT" || !b.classList.contains("qty") || b.dataset.was === undefined) return;
      if (b.value === "") b.value = b.dataset.was;
      delete b.dataset.was;
      b.placeholder = "";
    }, true);
  }

  return { mapsURL: mapsURL, openAddress: openAddress };
})();
if (typeof module !== "undefined") module.exports = RvHelp;
