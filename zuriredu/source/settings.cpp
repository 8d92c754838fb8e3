#include "zuriredu/source/settings.h"

#include "shared/deskframe/settingsfile.h"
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

}  // namespace

LocalSettings loadSettings() { return deskframe::loadSettingsAs(settingsMembers()); }

Status saveSettings(const LocalSettings& s) { return deskframe::saveSettingsAs(s, settingsMembers()); }

}  // namespace tessary::zuriredu
