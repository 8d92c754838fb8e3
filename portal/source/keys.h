#pragma once
// The key systems of an account as the customers' app shows them: the doors and the keys that work
// them, every cut key as a numbered unit, the people allowed to order keys, job sites kept to their
// own doors on a shared master, and systems of one registration number shown as one.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "portal/source/session.h"
#include "shared/json/json.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::portal {

struct KeyUnit {
  std::string id, keyNo, cut, site;
};
struct KeyOut {
  std::string symbol, name;
  std::vector<KeyUnit> units;
};
struct DoorOut {
  std::string door, location, keys, site;
};
struct KeySystem {
  std::string id, label, regNo;
  std::vector<DoorOut> doors;
  std::vector<KeyOut> keys;
  std::vector<std::string> authorized;
};
// What a key event of a unit starts from.
struct UnitRef {
  std::string sys, unit, symbol, keyNo;
};
struct AccountKeys {
  std::vector<KeySystem> systems;
  std::map<std::string, UnitRef> units;
};

AccountKeys accountKeySystems(const std::string& dir, const portalfolder::Account& a);
// The single numbers of a stamping text ("7-9", "A08-A11", "3, 5"), when there are exactly count.
std::optional<std::vector<std::string>> expandKeyNos(std::string_view text, size_t count);
std::string regKeyOf(std::string_view regNo);
// Joins the systems of one registration number; labels are the systems' merge labels, by id.
std::vector<KeySystem> mergeByReg(std::vector<KeySystem> systems, const std::map<std::string, std::string>& labels);
json::Value keySystemJSON(const KeySystem& s);

// GET /api/keys.
void handleKeys(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s);

}  // namespace tessary::portal
