#include "zuriredu/source/settings.h"

#include "shared/deskframe/settingsfile.h"
#include "shared/json/members.h"
#include "zuriredu/source/appstate.h"

namespace tessary::zuriredu {
namespace {

// The settings file, in the order it is written; names are read ignoring letter case.
const json::Members<LocalSettings>& settingsMembers() {
  using S = LocalSettings;
  static const json::Members<S> list{
      json::textMember("dataDir", &S::dataDir, json::Emit::Always),
      json::boolMember("remote", &S::remote),
  };
  return list;
}

// The text decodes whole as the settings: an object whose members have their types.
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
  // Each member on its own, so one of the wrong type doesn't lose the other.
  (void)json::readMembers(*v, s, settingsMembers(), json::Value::NameCase::Ignore);
  return s;
}

Status saveSettings(const LocalSettings& s) {
  json::Writer out({.indent = 2});
  json::writeMembers(out, s, settingsMembers());
  // A file that is there but can't be read or doesn't decode whole is kept aside, never lost.
  return deskframe::writeSettingsFile(out.str(), decodesWhole);
}

}  // namespace tessary::zuriredu
