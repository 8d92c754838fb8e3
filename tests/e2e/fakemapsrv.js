// A stand-in for the outside map services in the browser tests: one HTTP server on 127.0.0.1
// answering the Census geocoder, Nominatim, OSRM's table and route, Google's geocoding and route
// matrix, Places autocomplete and details, and Photon, from handlers the test sets per service.
// Every request is logged. env() gives the program's base-address settings pointing here.
const http = require("node:http");

const SERVICES = [
  ["census", (p) => p === "/geocoder/locations/onelineaddress"],
  ["nominatim", (p) => p === "/search"],
  ["osrm-table", (p) => p.startsWith("/table/v1/driving/")],
  ["osrm-route", (p) => p.startsWith("/route/v1/driving/")],
  ["geocode", (p) => p === "/maps/api/geocode/json"],
  ["matrix", (p) => p === "/distanceMatrix/v2:computeRouteMatrix"],
  ["places-suggest", (p) => p === "/places:autocomplete"],
  ["places-place", (p) => p.startsWith("/places/")],
  ["photon", (p) => p === "/api/" || p === "/api"],
];

async function startFakeMaps() {
  const handlers = {};
  const hits = [];
  const server = http.createServer((req, res) => {
    let body = "";
    req.on("data", (d) => (body += d));
    req.on("end", () => {
      const url = new URL(req.url, "http://127.0.0.1");
      const svc = (SERVICES.find(([, f]) => f(url.pathname)) || [""])[0];
      hits.push({ service: svc, path: url.pathname, query: url.searchParams, body });
      const h = handlers[svc];
      const [status, answer] = h ? h(url, body) : [404, {}];
      res.writeHead(status, { "Content-Type": "application/json" });
      res.end(typeof answer === "string" ? answer : JSON.stringify(answer));
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const base = "http://127.0.0.1:" + server.address().port;
  return {
    handlers,
    hits,
    env: () => ({
      WDL_CENSUS_URL: base, WDL_NOMINATIM_URL: base, WDL_OSRM_URL: base, WDL_GGEO_URL: base, WDL_GROUTES_URL: base,
      WDL_PLACES_URL: base, WDL_PHOTON_URL: base,
    }),
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

module.exports = { startFakeMaps };
