/*
 * Answers whether a signed-in technician may use a key-shop section. The request's session leads
 * to a technician in the settings, whose rights are copied into a Role under the settings lock and
 * judged after it is released. bwRoleOK turns a refusal into a 403 answer, while bwCanOut reports
 * the same judgement as data. A request without a key-shop role isn't restricted here.
 */
#include "field/source/roles.h"

#include <mutex>

#include "field/source/config.h"
#include "field/source/requestguard.h"
#include "field/source/signin.h"
#include "shared/bwperm/bwperm.h"

namespace tessary::field {
namespace {

struct Role {
  bool keyShop = false;
  bool admin = false;
  // Unset means no limits were recorded; a set but empty map sends each section to a default
  // BwRight.
  std::optional<std::map<std::string, BwRight>> perm;
};

Role bwRoleOf(const web::Request& r) {
  auto session = sessionOf(r);
  if (!session) return {};
  // key and t point into the settings, so the lock must last until the returned Role holds its
  // copies.
  std::lock_guard held(cfgMu());
  const std::string* key = findTechLocked(cfg(), session->tech);
  if (key == nullptr) return {};
  const TechAuth& t = cfg().techs.at(*key);
  if (!t.bitwell) return {};
  return {true, t.bwAdmin, t.bwPerm};
}

bool can(const Role& role, std::string_view section, std::string_view action) {
  if (section.empty()) return true;
  if (!role.keyShop || role.admin || !role.perm || action == "any") return true;
  if (action == "admin") return false;
  BwRight p;
  if (auto it = role.perm->find(std::string(section)); it != role.perm->end()) p = it->second;
  if (action == "edit") return p.edit;
  if (action == "del") return p.del;
  // Being allowed to change or delete implies seeing, even when see itself is off.
  if (action == "see") return p.see || p.edit || p.del;
  return false;
}

std::string_view sectionLabel(std::string_view key) {
  for (const auto& s : bwperm::Sections()) {
    if (s.Key == key) return s.Label;
  }
  return key;
}

}  // namespace

bool bwCan(const web::Request& r, std::string_view section, std::string_view action) {
  if (section.empty()) return true;
  return can(bwRoleOf(r), section, action);
}

// On false the 403 has already been written, so the caller must stop there.
bool bwRoleOK(web::ResponseWriter& w, web::Request& r) {
  bwperm::Needed need = bwperm::NeedRovarin(r);
  if (bwCan(r, need.area, need.act)) return true;
  std::string text;
  if (need.act == "admin") {
    text = "Only a Bitwell admin can do that.";
  } else {
    // The verb is fitted to the section label that follows, hence "delete in" rather than
    // "delete".
    std::string_view verb = need.act == "edit" ? "change" : need.act == "del" ? "delete in" : "see";
    text = "You aren't allowed to " + std::string(verb) + " " + std::string(sectionLabel(need.area)) +
           ". An admin can change that in Tessary Zuriredu > Settings > Operators > Key shop.";
  }
  json::Value e = json::Value::newObject();
  e.set("error", text);
  e.set("perm", true);
  jsonOut(w, 403, e);
  return false;
}

json::Value bwCanOut(const web::Request& r) {
  Role role = bwRoleOf(r);
  // Null tells the reader that no key-shop role applies, as opposed to an object of refused
  // sections.
  if (!role.keyShop) return json::Value();
  json::Value out = json::Value::newObject();
  for (const char* section : {"quotes", "pos"}) out.set(section, can(role, section, "see"));
  return out;
}

bool isBitwellTech(std::string_view tech) {
  if (tech.empty()) return false;
  std::lock_guard held(cfgMu());
  const std::string* key = findTechLocked(cfg(), tech);
  return key != nullptr && cfg().techs.at(*key).bitwell;
}

}  // namespace tessary::field
