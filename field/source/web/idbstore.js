// One object store of a browser database (the phone's saved copy, its outbox).
var RvIdb = (function () {
  "use strict";
  // One object store of a browser database: get, put (with the key, or by the store's key path),
  // del and all, as promises.
  function store(dbName, storeName, keyPath) {
    var opened = null;
    function db() {
      if (!opened) opened = new Promise(function (resolve, reject) {
        var req = indexedDB.open(dbName, 1);
        req.onupgradeneeded = function () { req.result.createObjectStore(storeName, keyPath ? { keyPath: keyPath } : undefined); };
        req.onsuccess = function () { resolve(req.result); };
        req.onerror = function () { reject(req.error); };
      });
      return opened;
    }
    function run(mode, fn) {
      return db().then(function (d) {
        return new Promise(function (resolve, reject) {
          var req = fn(d.transaction(storeName, mode).objectStore(storeName));
          req.onsuccess = function () { resolve(req.result); };
          req.onerror = function () { reject(req.error); };
        });
      });
    }
    return {
      get: function (k) { return run("readonly", function (s) { return s.get(k); }); },
      all: function () { return run("readonly", function (s) { return s.getAll(); }); },
      put: function (k, v) { return run("readwrite", function (s) { return keyPath ? s.put(k) : s.put(v, k); }); },
      del: function (k) { return run("readwrite", function (s) { return s.delete(k); }); },
    };
  }
  return { store: store };
})();
if (typeof module !== "undefined") module.exports = RvIdb;
