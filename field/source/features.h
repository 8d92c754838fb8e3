#pragma once
// The ten feature switches of a technician: the technician's own value from the office operators
// file, else the program-wide default from field.json, else off.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "field/source/config.h"
#include "shared/web/request.h"

namespace tessary::field {

struct FeatureInfo {
  std::string_view key, label, help;
};
// The switches in the order the setup page lists them.
const std::vector<FeatureInfo>& featList();

// The program-wide default of the key (off for a key outside the list).
bool featDefaultLocked(const Config& c, std::string_view key);
// The caller holds cfgMu.
bool featForLocked(std::string_view tech, std::string_view key);
bool featFor(std::string_view tech, std::string_view key);
std::map<std::string, bool> featsFor(std::string_view tech);

// The request's technician has sendPO and the key shop right to change purchase orders.
bool poMailAllowed(const web::Request& r);
// featsFor, with sendPO on only when poMailAllowed holds too.
std::map<std::string, bool> featsForReq(const web::Request& r, std::string_view tech);

bool keyOrdersAllowed(const web::Request& r);
bool keyOrdersToShop(const web::Request& r);
bool newCustomersAllowed(const web::Request& r);
bool newWorkOrdersAllowed(const web::Request& r);

}  // namespace tessary::field
