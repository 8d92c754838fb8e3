#include "masterkey/source/settings.h"

#include <mutex>

#include "masterkey/source/appstate.h"
#include "shared/deskframe/settingsfile.h"
#include "shared/json/json.h"

namespace tessary::masterkey {
namespace {

// The text decodes whole: an object whose known members have their types.
bool decodesWhole(const std::string& text) {
  auto v = json::parse(text);
  if (!v || !v->isObject()) return false;
  return json::optString(*v, "dataDir").has_value() && json::optBool(*v, "mobileOff").has_value() &&
         json::optString(*v, "mobile").has_value() && json::optString(*v, "docOperator").has_value();
}

}  // namespace

LocalSettings loadSettings() {
  LocalSettings s;
  auto v = deskframe::readSettingsFile();
  if (!v) return s;
  if (auto d = json::optString(*v, "dataDir"); d && *d) s.dataDir = **d;
  if (auto m = json::optBool(*v, "mobileOff"); m && *m) s.mobileOff = **m;
  if (auto m = json::optString(*v, "mobile"); m && *m) s.mobile = **m;
  if (auto d = json::optString(*v, "docOperator"); d && *d) s.docOperator = **d;
  return s;
}

Status saveSettings(const LocalSettings& s) {
  json::Writer out({.indent = 2});
  out.beginObject().member("dataDir", s.dataDir);
  if (s.mobileOff) out.member("mobileOff", true);
  if (!s.mobile.empty()) out.member("mobile", s.mobile);
  if (!s.docOperator.empty()) out.member("docOperator", s.docOperator);
  out.endObject();
  return deskframe::writeSettingsFile(out.str(), decodesWhole);
}

Status updateSettings(const std::function<void(LocalSettings&)>& change) {
  static std::mutex mu;
  std::lock_guard one(mu);
  LocalSettings s = loadSettings();
  change(s);
  return saveSettings(s);
}

}  // namespace tessary::masterkey
