// Route maps drawn with Google's map picture or Leaflet. The apps draw with Leaflet's calls; when the
// shop chose Google with a browser key, WMAP.pick hands them a look-alike with the few Leaflet calls
// the route maps use, drawn on Google. A key Google refuses later is not fatal: each live map is
// drawn again with Leaflet from the calls it recorded. Shared by the dispatch and the field apps,
// loaded before the app's own script. The pure pieces also run under node for tests.
(function (root) {
  "use strict";

  const ST_KEY = "wmMapsSt";
  const REUSE_MS = 60000;
  const LOAD_MS = 15000;
  const BOOT = "https://maps.googleapis.com/maps/api/js";
  const READY = "__wmGmReady";
  const HOME = { lat: 29.4241, lng: -98.4936 };
  const HOME_ZOOM = 10;
  const OSM_URL = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";
  const OSM_ATTR = '&copy; <a href="https://www.openstreetmap.org/copyright">OpenStreetMap</a> contributors';
  const NOTE = "Google didn't accept the map key on this address, so OpenStreetMap is shown.";
  const NO_MAP = "The map couldn't load.";

  // The three members kept of a settings answer, or null when it isn't one (an error object).
  function takeable(ans) {
    if (!ans || typeof ans !== "object" || Array.isArray(ans)) return null;
    if (typeof ans.active !== "string" || ans.active === "") return null;
    return Object.freeze({
      active: ans.active,
      picture: typeof ans.picture === "string" ? ans.picture : "",
      browserKey: typeof ans.browserKey === "string" ? ans.browserKey : "",
    });
  }

  // The copy kept on the device; one that doesn't parse counts as none.
  function readStored(text) {
    if (typeof text !== "string") return null;
    try {
      return takeable(JSON.parse(text));
    } catch (e) {
      return null;
    }
  }

  function wantGoogle(st, refused) {
    return !refused && !!st && st.picture === "google" && !!st.browserKey;
  }

  function googleURL(key) {
    return BOOT + "?key=" + encodeURIComponent(key) + "&v=weekly&loading=async&callback=" + READY;
  }

  // [lat, lng] or {lat, lng} as {lat, lng}.
  function toLL(p) {
    if (Array.isArray(p)) return { lat: Number(p[0]), lng: Number(p[1]) };
    return { lat: Number(p.lat), lng: Number(p.lng) };
  }

  const ENTITIES = { amp: "&", lt: "<", gt: ">", quot: '"', apos: "'", nbsp: " " };

  function entity(m, e) {
    if (e[0] === "#") {
      const hex = e[1] === "x" || e[1] === "X";
      const n = parseInt(e.slice(hex ? 2 : 1), hex ? 16 : 10);
      return n > 0 && n <= 0x10ffff ? String.fromCodePoint(n) : "";
    }
    const k = e.toLowerCase();
    return Object.prototype.hasOwnProperty.call(ENTITIES, k) ? ENTITIES[k] : m;
  }

  // A tooltip as plain text for a title: tags dropped, the common entities read.
  function plainTitle(v) {
    return String(v === null || v === undefined ? "" : v)
      .replace(/<[^>]*>/g, "")
      .replace(/&(#x[0-9a-f]+|#[0-9]+|[a-z]+);/gi, entity)
      .replace(/\s+/g, " ")
      .trim();
  }

  // Google's drawing of a Leaflet line style: a dashed line is a transparent stroke carrying a short
  // dash symbol every 14 pixels.
  function lineStyle(o) {
    o = o || {};
    const color = o.color || "#1b6fd8";
    const weight = o.weight === undefined ? 3 : Number(o.weight);
    const opacity = o.opacity === undefined ? 1 : Number(o.opacity);
    if (o.dashArray) {
      return {
        strokeOpacity: 0,
        icons: [
          {
            icon: { path: "M 0,-1 0,1", strokeOpacity: opacity, strokeColor: color, scale: weight / 1.6 },
            offset: "0",
            repeat: "14px",
          },
        ],
      };
    }
    return { strokeColor: color, strokeWeight: weight, strokeOpacity: opacity };
  }

  // A marker's element on Google: size, anchor and stacking from the icon's options.
  function pinBox(icon, opts) {
    icon = icon || {};
    const size = Array.isArray(icon.iconSize) ? icon.iconSize : [20, 20];
    const anchor = Array.isArray(icon.iconAnchor) ? icon.iconAnchor : [size[0] / 2, size[1] / 2];
    const cls = ((icon.className || "") + " wm-gpin").trim();
    const z = opts && opts.zIndexOffset ? 150 : 100;
    return { cls, w: size[0], h: size[1], ax: anchor[0], ay: anchor[1], z };
  }

  function padOf(opts) {
    const p = opts && opts.padding;
    const n = Array.isArray(p) ? p[0] : p;
    return typeof n === "number" && isFinite(n) ? n : 20;
  }

  // The classes of an element once Google's own ("gm-...") are taken off.
  function withoutGm(className) {
    return String(className || "").split(/\s+/).filter((c) => c && !c.startsWith("gm-")).join(" ");
  }

  // The page's one WMAP. win: the window (its localStorage, document, timers); now: the clock.
  function createWMAP(win, now) {
    now = now || (() => Date.now());
    const doc = win.document;
    let st = null;
    let stAt = -Infinity; // a stored copy is never fresh: the first prime always asks the server
    let gP = null; // the Google loader, shared by every map of the page
    let G = null; // Google's libraries once loaded
    let refused = false;
    const live = new Set();

    try {
      st = readStored(win.localStorage.getItem(ST_KEY));
    } catch (e) {
      st = null;
    }

    function remember(ans) {
      const t = takeable(ans);
      if (!t) return;
      st = t;
      stAt = now();
      try {
        win.localStorage.setItem(ST_KEY, JSON.stringify(t));
      } catch (e) {
        // A full or blocked storage only costs the copy for the next start.
      }
    }

    function prime(getSt) {
      if (st && now() - stAt < REUSE_MS) return Promise.resolve(st);
      return Promise.resolve()
        .then(() => getSt())
        .then((ans) => {
          remember(ans);
          return st;
        }, () => st);
    }

    function loadGoogle(key) {
      if (gP) return gP;
      let script = null;
      gP = new Promise((resolve, reject) => {
        const timer = win.setTimeout(() => reject(new Error("Google maps timed out")), LOAD_MS);
        win[READY] = () => {
          win.clearTimeout(timer);
          resolve();
        };
        win.gm_authFailure = keyRefused;
        script = doc.createElement("script");
        script.async = true;
        script.src = googleURL(key);
        script.onerror = () => {
          win.clearTimeout(timer);
          reject(new Error("Google maps could not load"));
        };
        doc.head.appendChild(script);
      })
        .then(() => Promise.all([win.google.maps.importLibrary("maps"), win.google.maps.importLibrary("core")]))
        .then(([maps, core]) => {
          G = { maps, core };
          return G;
        });
      gP.catch(() => {
        gP = null;
        if (script) script.remove();
      });
      return gP;
    }

    function keyRefused() {
      refused = true;
      for (const m of Array.from(live)) m._fallback();
    }

    function pick(getSt, loadLeaflet) {
      return prime(getSt).then((s) => {
        if (!wantGoogle(s, refused)) return loadLeaflet();
        return loadGoogle(s.browserKey).then(
          () => (refused ? loadLeaflet() : lookAlike(loadLeaflet)),
          () => loadLeaflet(),
        );
      });
    }

    // ---- the look-alike ----

    function lookAlike(loadLeaflet) {
      return {
        google: true,
        map: (el, opts) => new GMap(el, opts, loadLeaflet),
        tileLayer: (url, opts) => new Layer("tile", { url, opts }),
        polyline: (points, opts) => new Layer("line", { points: points || [], opts }),
        marker: (point, opts) => new Layer("marker", { point, opts: opts || {} }),
        divIcon: (opts) => opts,
        latLngBounds: (points) => new Bounds(points),
      };
    }

    function Bounds(points) {
      this._pts = Array.isArray(points) ? points.slice() : [];
    }
    Bounds.prototype.extend = function (p) {
      if (p instanceof Bounds) this._pts.push(...p._pts);
      else this._pts.push(p);
      return this;
    };
    Bounds.prototype.isValid = function () {
      return this._pts.length > 0;
    };

    function ptsOf(b) {
      return b instanceof Bounds ? b._pts : Array.isArray(b) ? b : [];
    }

    // A tile layer, line or marker. Its calls before it is on a map wait in _pre; after that they go
    // in the map's list, so that a redraw replays everything in the order it happened.
    function Layer(kind, spec) {
      this._kind = kind;
      this._spec = spec;
      this._pre = [];
      this._map = null;
      this._ll = null; // the Leaflet layer after a redraw
      this._g = null; // the Google object
      this._clicks = [];
      this._popup = null;
      this._title = null;
    }
    Layer.prototype._rec = function (name, args) {
      if (this._ll) return applyLeaflet(this, name, args);
      if (this._map) this._map._ops.push(["call", this, name, args]);
      else this._pre.push([name, args]);
      if (this._g) this._gApply(name, args);
    };
    Layer.prototype.addTo = function (map) {
      if (this._map) return this;
      this._map = map;
      map._add(this);
      return this;
    };
    Layer.prototype.getLatLngs = function () {
      if (this._ll) return this._ll.getLatLngs();
      return this._spec.points.map(toLL);
    };
    Layer.prototype.getLatLng = function () {
      if (this._ll) return this._ll.getLatLng();
      return toLL(this._spec.point);
    };
    Layer.prototype.on = function (ev, fn) {
      if (ev === "click") this._clicks.push(fn);
      this._rec("on", [ev, fn]);
      return this;
    };
    Layer.prototype.bindPopup = function (content) {
      this._popup = content;
      this._rec("bindPopup", [content]);
      return this;
    };
    Layer.prototype.bindTooltip = function (text) {
      this._title = plainTitle(text);
      this._rec("bindTooltip", [text]);
      return this;
    };
    Layer.prototype.openPopup = function () {
      // As in Leaflet, a popup opens only on a marker that is on a map.
      if (this._map) this._rec("openPopup", []);
      return this;
    };

    // Draws the layer on its map's Google map.
    Layer.prototype._gDraw = function (gm) {
      const m = this._map;
      if (this._kind === "line") {
        const path = this._spec.points.map(toLL);
        this._g = new G.maps.Polyline(Object.assign({ path, map: gm }, lineStyle(this._spec.opts)));
      } else if (this._kind === "marker") {
        const box = pinBox(this._spec.opts.icon, this._spec.opts);
        const div = doc.createElement("div");
        div.className = box.cls;
        if (this._spec.opts.icon && this._spec.opts.icon.html) div.innerHTML = this._spec.opts.icon.html;
        Object.assign(div.style, {
          position: "absolute",
          width: box.w + "px",
          height: box.h + "px",
          zIndex: String(box.z),
          cursor: "pointer",
        });
        const ll = toLL(this._spec.point);
        div.addEventListener("click", (e) => {
          e.stopPropagation();
          if (this._popup !== null && m._gm) m._gPopup(this);
          for (const fn of this._clicks) fn({ type: "click", target: this, latlng: ll });
        });
        const Pin = pinClass();
        this._g = new Pin(div, ll, box);
        this._g.setMap(gm);
        for (const [name, args] of this._pre) this._gApply(name, args);
      }
    };
    Layer.prototype._gApply = function (name) {
      if (this._kind !== "marker" || !this._g) return;
      if (name === "bindTooltip") this._g.div.title = this._title;
      else if (name === "openPopup" && this._popup !== null && this._map._gm) this._map._gPopup(this);
    };
    Layer.prototype._gOff = function () {
      if (this._g) this._g.setMap(null);
      this._g = null;
    };

    // Makes the layer on a Leaflet map, with everything done to it before it was added.
    Layer.prototype._toLeaflet = function (L, lm) {
      const s = this._spec;
      if (this._kind === "tile") this._ll = L.tileLayer(s.url, s.opts);
      else if (this._kind === "line") this._ll = L.polyline(s.points, s.opts);
      else {
        const o = Object.assign({}, s.opts);
        if (o.icon && !(o.icon instanceof L.Icon)) o.icon = L.divIcon(o.icon);
        this._ll = L.marker(s.point, o);
      }
      for (const [name, args] of this._pre) applyLeaflet(this, name, args);
      this._pre = [];
      this._ll.addTo(lm);
    };

    function applyLeaflet(layer, name, args) {
      if (name === "bindTooltip") {
        // Never markup: outside text (names, addresses) goes in as text.
        const span = doc.createElement("span");
        span.textContent = plainTitle(args[0]);
        layer._ll.bindTooltip(span, args[1]);
      } else layer._ll[name](...args);
    }

    let PinClass = null;
    function pinClass() {
      if (PinClass) return PinClass;
      PinClass = class extends G.maps.OverlayView {
        constructor(div, ll, box) {
          super();
          this.div = div;
          this.ll = ll;
          this.box = box;
        }
        onAdd() {
          this.getPanes().overlayMouseTarget.appendChild(this.div);
        }
        draw() {
          const p = this.getProjection().fromLatLngToDivPixel(new G.core.LatLng(this.ll.lat, this.ll.lng));
          if (!p) return;
          this.div.style.left = p.x - this.box.ax + "px";
          this.div.style.top = p.y - this.box.ay + "px";
        }
        onRemove() {
          this.div.remove();
        }
      };
      return PinClass;
    }

    function GMap(el, opts, loadLeaflet) {
      this._el = typeof el === "string" ? doc.getElementById(el) : el;
      this._opts = opts || {};
      this._loadL = loadLeaflet;
      this._ops = [];
      this._on = {}; // handlers by event, for the events the Google drawing fires itself
      this._layers = [];
      this._gm = null;
      this._iw = null;
      this._lm = null;
      this._fell = false;
      this._removed = false;
      this._style = this._el.getAttribute("style");
      live.add(this);
      if (refused || !G) {
        this._fallback();
        return;
      }
      this._gm = new G.maps.Map(this._el, {
        center: HOME,
        zoom: HOME_ZOOM,
        mapTypeControl: false,
        streetViewControl: false,
        fullscreenControl: false,
        clickableIcons: false,
        zoomControl: this._opts.zoomControl !== false,
        gestureHandling: this._opts.scrollWheelZoom === false ? "cooperative" : "greedy",
      });
      this._iw = new G.maps.InfoWindow({ pixelOffset: new G.core.Size(0, -14) });
    }

    GMap.prototype._add = function (layer) {
      if (this._lm) return layer._toLeaflet(this._L, this._lm);
      this._ops.push(["add", layer]);
      this._layers.push(layer);
      if (this._gm) layer._gDraw(this._gm);
    };

    GMap.prototype._gPopup = function (layer) {
      let c = layer._popup;
      if (typeof c === "function") c = c(layer);
      const el = doc.createElement("div");
      el.className = "wm-gpop";
      if (c && typeof c === "object" && c.nodeType) el.appendChild(c);
      else el.innerHTML = String(c === null || c === undefined ? "" : c);
      this._iw.setContent(el);
      this._iw.setPosition(toLL(layer._spec.point));
      this._iw.open({ map: this._gm });
      const popup = { getElement: () => el, getContent: () => layer._popup };
      for (const fn of this._on.popupopen || []) fn({ type: "popupopen", target: this, popup });
    };

    GMap.prototype.on = function (ev, fn) {
      if (this._lm) {
        this._lm.on(ev, fn);
        return this;
      }
      this._ops.push(["on", ev, fn]);
      (this._on[ev] = this._on[ev] || []).push(fn);
      return this;
    };

    GMap.prototype.setView = function (p, zoom) {
      if (this._lm) {
        this._lm.setView(p, zoom);
        return this;
      }
      this._ops.push(["setView", p, zoom]);
      if (this._gm) {
        this._gm.setCenter(toLL(p));
        if (zoom !== undefined) this._gm.setZoom(zoom);
      }
      return this;
    };

    GMap.prototype.fitBounds = function (b, opts) {
      if (this._lm) {
        this._lm.fitBounds(b instanceof Bounds ? b._pts : b, opts);
        return this;
      }
      this._ops.push(["fitBounds", b instanceof Bounds ? b._pts.slice() : b, opts]);
      const pts = ptsOf(b);
      if (this._gm && pts.length) {
        const gb = new G.core.LatLngBounds();
        for (const p of pts) gb.extend(toLL(p));
        const gm = this._gm;
        gm.fitBounds(gb, padOf(opts));
        if (opts && typeof opts.maxZoom === "number") {
          const max = opts.maxZoom;
          G.core.event.addListenerOnce(gm, "idle", () => {
            if (this._gm === gm && gm.getZoom() > max) gm.setZoom(max);
          });
        }
      }
      return this;
    };

    GMap.prototype.getZoom = function () {
      if (this._lm) return this._lm.getZoom();
      const z = this._gm ? this._gm.getZoom() : undefined;
      return typeof z === "number" ? z : HOME_ZOOM;
    };

    GMap.prototype.invalidateSize = function () {
      if (this._lm) this._lm.invalidateSize();
      return this;
    };

    GMap.prototype.remove = function () {
      this._removed = true;
      live.delete(this);
      if (this._lm) {
        this._lm.remove();
        return this;
      }
      for (const l of this._layers) l._gOff();
      if (this._iw) this._iw.close();
      this._gm = null;
      this._el.replaceChildren();
      return this;
    };

    // Google refused the key: draw this map again with Leaflet, once, while it is on the page.
    GMap.prototype._fallback = function () {
      if (this._fell || this._removed) return;
      this._fell = true;
      if (!this._el.isConnected && this._gm) {
        live.delete(this);
        return;
      }
      for (const l of this._layers) l._gOff();
      if (this._iw) this._iw.close();
      this._gm = null;
      this._iw = null;
      const el = this._el;
      Promise.resolve()
        .then(() => this._loadL())
        .then(
          (L) => {
            if (this._removed) return;
            if (!L || typeof L.map !== "function") throw new Error("no Leaflet");
            el.replaceChildren();
            if (this._style === null) el.removeAttribute("style");
            else el.setAttribute("style", this._style);
            el.className = withoutGm(el.className);
            const lm = L.map(el, this._opts);
            if (!this._ops.some((op) => op[0] === "add" && op[1]._kind === "tile")) {
              L.tileLayer(OSM_URL, { maxZoom: 19, attribution: OSM_ATTR }).addTo(lm);
            }
            for (const op of this._ops) {
              if (op[0] === "on") lm.on(op[1], op[2]);
              else if (op[0] === "add") op[1]._toLeaflet(L, lm);
              else if (op[0] === "call") applyLeaflet(op[1], op[2], op[3]);
              else if (op[0] === "setView") lm.setView(op[1], op[2]);
              else if (op[0] === "fitBounds") lm.fitBounds(op[1], op[2]);
            }
            this._ops = [];
            this._L = L;
            this._lm = lm;
            win.setTimeout(() => {
              if (!this._removed) lm.invalidateSize();
            }, 50);
            const next = el.nextElementSibling;
            if (el.parentNode && !(next && next.classList.contains("wm-gnote"))) {
              const note = doc.createElement("div");
              note.className = "muted wm-gnote";
              note.style.fontSize = "11px";
              note.textContent = NOTE;
              el.after(note);
            }
          },
          () => {
            if (this._removed) return;
            el.replaceChildren();
            el.textContent = NO_MAP;
          },
        );
    };

    const api = {
      prime,
      pick,
      google: () => !!st && st.active === "google",
    };
    Object.defineProperty(api, "st", { get: () => st, enumerable: true });
    return Object.freeze(api);
  }

  if (typeof module !== "undefined" && module.exports) {
    module.exports = {
      createWMAP,
      takeable,
      readStored,
      wantGoogle,
      googleURL,
      toLL,
      plainTitle,
      lineStyle,
      pinBox,
      padOf,
      withoutGm,
      NOTE,
    };
  }
  if (root && root.document && !root.WMAP) root.WMAP = createWMAP(root);
})(typeof window !== "undefined" ? window : undefined);
