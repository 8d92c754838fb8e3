// Stand-in for Google's map script in the browser tests: answers the bootstrap address, calls the
// page's callback, and draws just enough (plain elements inside the map's element) for the tests to
// see what was drawn. `__gm.refuse()` calls the page's key-refusal hook as Google does after it has
// checked the key. Every call is noted in `__gm`.
(function () {
  "use strict";
  const q = new URL(document.currentScript.src).searchParams;
  const gm = (window.__gm = window.__gm || { loads: 0, maps: [], lines: [], pins: [], popups: [] });
  gm.loads++;
  gm.query = Object.fromEntries(q.entries());
  gm.refuse = () => window.gm_authFailure();

  class LatLng {
    constructor(lat, lng) {
      this.a = lat;
      this.b = lng;
    }
    lat() {
      return this.a;
    }
    lng() {
      return this.b;
    }
  }
  class LatLngBounds {
    constructor() {
      this.pts = [];
    }
    extend(p) {
      this.pts.push(p);
      return this;
    }
  }
  class Size {
    constructor(width, height) {
      this.width = width;
      this.height = height;
    }
  }
  const event = {
    // The map is idle as soon as the page's script has run.
    addListenerOnce(obj, name, fn) {
      setTimeout(fn, 0);
      return { remove() {} };
    },
  };

  class Map {
    constructor(el, opts) {
      this.el = el;
      this.opts = opts;
      this.center = opts.center;
      this.zoom = opts.zoom;
      this.fits = [];
      el.classList.add("gm-stub-map");
      el.style.overflow = "hidden";
      el.style.position = "relative";
      this.pane = document.createElement("div");
      this.pane.className = "gm-style";
      el.appendChild(this.pane);
      gm.maps.push(this);
    }
    setCenter(c) {
      this.center = c;
    }
    setZoom(z) {
      this.zoom = z;
    }
    getZoom() {
      return this.zoom;
    }
    // Always comes out close, so that a wider limit shows.
    fitBounds(b, padding) {
      this.fits.push({ n: b.pts.length, padding });
      this.zoom = 18;
    }
  }
  class Polyline {
    constructor(opts) {
      this.opts = opts;
      this.el = document.createElement("div");
      this.el.className = "stub-line";
      gm.lines.push(this);
      this.setMap(opts.map);
    }
    setMap(m) {
      if (m) m.pane.appendChild(this.el);
      else this.el.remove();
    }
  }
  class InfoWindow {
    constructor(opts) {
      this.opts = opts;
      this.box = document.createElement("div");
      this.box.className = "stub-iw";
    }
    setContent(c) {
      this.box.replaceChildren(c);
    }
    setPosition(p) {
      this.at = p;
    }
    open(o) {
      gm.popups.push({ at: this.at, offset: this.opts.pixelOffset });
      o.map.pane.appendChild(this.box);
    }
    close() {
      this.box.remove();
    }
  }
  class OverlayView {
    setMap(m) {
      if (m) {
        this.map = m;
        gm.pins.push(this);
        this.onAdd();
        this.draw();
      } else if (this.map) {
        this.onRemove();
        this.map = null;
      }
    }
    getPanes() {
      return { overlayMouseTarget: this.map.pane };
    }
    getProjection() {
      return { fromLatLngToDivPixel: (ll) => ({ x: 200 + (ll.lng() + 98.4) * 100, y: 150 - (ll.lat() - 29.5) * 100 }) };
    }
  }

  const libs = { maps: { Map, Polyline, InfoWindow, OverlayView }, core: { LatLng, LatLngBounds, Size, event } };
  window.google = {
    maps: {
      importLibrary: (name) => (libs[name] ? Promise.resolve(libs[name]) : Promise.reject(new Error("no library " + name))),
    },
  };
  setTimeout(() => window[q.get("callback")](), 0);
})();
