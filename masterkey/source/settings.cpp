#include "masterkey/source/settings.h"

#include <mutex>

#include "masterkey/source/appstate.h"
#include "shared/deskframe/settingsfile.h"
#include "shared/json/members.h"

namespace tessary::masterkey {
namespace {

// The settings file, in the order it is written; names are read ignoring letter case.
const json::Members<LocalSettings>& settingsMembers() {
  using S = LocalSettings;
  static const json::Members<S> list{
      json::textMember("dataDir", &S::dataDir, json::Emit::Always),
      json::boolMember("mobileOff", &S::mobileOff),
      json::textMember("mobile", &S::mobile),
      json::textMember("docOperator", &S::docOperator),
  };
  return list;
}

// The text decodes whole: an object whose known members have their types.
bool decodesWhole(const std::string& text) {
  auto v = json::parse(text);
  if (!v || !v->isObject()) return false;
  LocalSettings s;
  return json::readMembers(*v, s, settingsMembers(), json::Value::NameCase::Ignore).has_value();
}

}  // namespace

LocalSettings loadSettings() {
  LocalSettings s;
  auto v = deskframe::readSettingsFile();
  if (!v) return s;
  // Each member on its own, so one of the wrong type doesn't lose the others.
  (void)json::readMembers(*v, s, settingsMembers(), json::Value::NameCase::Ignore);
  return s;
}

Status saveSettings(const LocalSettings& s) {
  json::Writer out({.indent = 2});
  json::writeMembers(out, s, settingsMembers());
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
