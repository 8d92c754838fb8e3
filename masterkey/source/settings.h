#pragma once
// This computer's settings ("settings.json" in the local folder): the data folder chosen here,
// the mobile companion choice and the operator who sends the documents.

#include <functional>
#include <string>

#include "shared/core/error.h"
#include "shared/deskframe/settingsfile.h"

namespace tessary::masterkey {

struct LocalSettings {
  std::string dataDir;  // empty: the local folder
  bool mobileOff = false;
  std::string mobile;       // "on", "off" or ""
  std::string docOperator;  // "" when none chosen
};

// The settings as far as they decode; a missing or unreadable file gives empty values. Read
// afresh on every call.
LocalSettings loadSettings();

// Writes the whole file atomically (dataDir always, the others only when set; two-blank
// indentation). A file that exists but doesn't decode whole is kept as settings.json.bad-<time>
// first, so nothing it held is lost.
Status saveSettings(const LocalSettings& s);
// Reads the settings, lets change alter them and saves them, with every other change of this
// program's settings kept out meanwhile (two changes at once never lose one of them).
Status updateSettings(const std::function<void(LocalSettings&)>& change);

using deskframe::settingsPath;

}  // namespace tessary::masterkey
