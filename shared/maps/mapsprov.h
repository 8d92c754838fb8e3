#pragma once
// The shop's choice of map services ("osm" or "google") with a 10-second cache per data folder,
// the health of the Google services, the state as one JSON object, the live test of a Google key
// and the two settings routes that both the dispatch and the field program mount.

#include <functional>
#include <map>
#include <string>
#include <utility>

#include "shared/core/clock.h"
#include "shared/json/json.h"
#include "shared/web/host.h"
#include "shared/web/request.h"
#include "shared/web/response.h"
#include "shared/web/router.h"

namespace tessary::maps {

// The settings document zuriredu/mapsprov.json.
struct mapsCfg {
  std::string provider = "osm";  // "google" or "osm"
  std::string browserKey;
  bool traffic = false;
  std::string updated;
  std::string by;
};

// How the maps code finds the current data folder ("" when none is known). Set at start-up,
// before mapsRoutes.
void setMapsDirFn(std::function<std::string()> fn);
std::string mapsDir();
// The writer tag of the program's store writes ("zuriredu", "field").
void setMapsWriterTag(std::string tag);
const std::string& mapsWriterTag();

// The shop's Google server key: googleKey of zuriredu/maps.json, trimmed; "" when missing or unreadable.
std::string addrKey(const std::string& dataDir);

mapsCfg mapsLoad(const std::string& dataDir);
// The saved traffic setting of the current folder (false with none).
bool mapsTraffic();
// The server key when Google is in force for the current folder, else "".
std::string mapsGoogle();
// Records one Google call of service ("geocode" or "routes"): failure text, or "" for success.
void mapsNote(const std::string& service, const std::string& failure);
json::Value mapsStatus(const std::string& dataDir);
// The live test of a key: {"geocode": "ok" or failure, "routes": "ok" or failure}.
std::map<std::string, std::string> mapsCheck(const std::string& key, bool traffic);

// (allowed, who) for a request.
using AdminFn = std::function<std::pair<bool, std::string>(web::Request&)>;
// Registers /api/maps/settings and /api/maps/check behind the permission key "maps", with the
// host's data folder for the maps and the phones' writer tag on the field program. The state is
// readable by anybody the routes admit; a change or a test needs "settings.edit" from the host
// (the phones' host allows it nobody) and is saved in the host's person's name.
void mapsRoutes(web::Router& router, const web::Host& host);

// Empties the settings cache and the health (tests; both otherwise live as long as the process).
void mapsResetState();

}  // namespace tessary::maps
