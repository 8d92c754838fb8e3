/*
 * Loads and saves this computer's settings through one shared member list, so a field added there
 * is both read and written; updateSettings does load, change and save as one step under a lock.
 */
#include "masterkey/source/settings.h"

#include <mutex>

#include "masterkey/source/appstate.h"
#include "shared/deskframe/settingsfile.h"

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

}  // namespace

LocalSettings loadSettings() { return deskframe::loadSettingsAs(settingsMembers()); }

Status saveSettings(const LocalSettings& s) { return deskframe::saveSettingsAs(s, settingsMembers()); }

Status updateSettings(const std::function<void(LocalSettings&)>& change) {
  static std::mutex mu;
  // Held while change runs, and not recursive, so change must not call updateSettings itself.
  std::lock_guard one(mu);
  LocalSettings s = loadSettings();
  change(s);
  return saveSettings(s);
}

}  // namespace tessary::masterkey
