#pragma once
// Address look-up for every address form: suggestions while the street is typed and the picked
// address split into its boxes. Google's Places API (New) answers when the shop saved a Google key,
// the free Photon search over OpenStreetMap data otherwise. The key is a secret of the shop: kept in
// zuriredu/maps.json (read through maps::addrKey), never answered or logged.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"
#include "shared/web/host.h"
#include "shared/web/request.h"
#include "shared/web/response.h"
#include "shared/web/router.h"

namespace tessary::addr {

struct addrOut {
  std::string addr1, addr2, city, state, zip, formatted;
};

struct addrSug {
  std::string id;  // "g:" + Google place id, or "o:" + OpenStreetMap type and number
  std::string main;
  std::string sub;
  std::optional<addrOut> addr;
};

// The USPS code of a state or territory name (trimmed, any case); the trimmed name when unknown.
std::string stateAbbr(std::string_view name);
// 8 to 64 letters, digits, "_" and "-".
bool addrSessOK(std::string_view token);

// WDL_PLACES_URL / WDL_PHOTON_URL without trailing "/", else the public services.
std::string addrGoogleBase();
std::string addrPhotonBase();

Result<std::vector<addrSug>> addrGoogleSuggest(const std::string& key, const std::string& query,
                                               const std::string& token);
Result<addrOut> addrGooglePlace(const std::string& key, const std::string& placeId, const std::string& token);
Result<std::vector<addrSug>> addrPhotonSuggest(const std::string& query);

// Registers /api/addr/suggest, /api/addr/place and /api/addr/settings behind the permission key
// "addr"; the key is changed only by a person the host allows "settings.edit".
void addrRoutes(web::Router& router, const web::Host& host);

// Empties the Photon address cache (tests).
void addrResetCache();

}  // namespace tessary::addr
