#pragma once
// Where the programs keep their files. The suite was made for Windows (APPDATA, ProgramData);
// on Linux the same roles are played by the XDG config home and /var/lib/tessary, and both can
// be moved with environment variables so that tests and side-by-side runs stay apart.

#include <filesystem>
#include <string_view>

#include "shared/core/error.h"

namespace tessary::platform {

// The user's application data folder: $TESSARY_APPDATA, else $XDG_CONFIG_HOME, else ~/.config.
Result<std::filesystem::path> appDataDir();

// The machine-wide data folder: $TESSARY_PROGRAMDATA, else /var/lib/tessary.
std::filesystem::path programDataDir();

// A program's own folder under the app data folder, created owner-only (0700) when missing.
// The name is one plain folder name (no separators, not "." or "..").
Result<std::filesystem::path> programDir(std::string_view name);

// Creates dir and any missing parents with mode 0700; an existing folder is left as it is.
Status makeOwnerDirs(const std::filesystem::path& dir);

}  // namespace tessary::platform
