#pragma once
// This computer's small settings file ("settings.json" in the program folder): the data folder
// chosen here and whether phones may open the program.

#include <string>

#include "shared/core/error.h"
#include "shared/deskframe/settingsfile.h"

namespace tessary::zuriredu {

struct LocalSettings {
  std::string dataDir;  // empty: follow the key shop program's folder
  bool remote = false;
};

// The settings as far as they decode; a missing or unreadable file gives empty values.
LocalSettings loadSettings();

// Writes the file whole (members dataDir, then remote when true; two-blank indentation). A file
// that exists but isn't a JSON object is kept as settings.json.bad-<time> first.
Status saveSettings(const LocalSettings& s);

using deskframe::settingsPath;

}  // namespace tessary::zuriredu
