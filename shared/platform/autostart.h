#pragma once
// Start at sign-in. The suite registers its programs to start with Windows; here an XDG
// autostart entry (<name>.desktop in the autostart folder) does the same for the desktop session.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"

namespace tessary::platform {

// $XDG_CONFIG_HOME/autostart; with the app data folder moved by $TESSARY_APPDATA, the
// autostart folder beside it; else ~/.config/autostart.
Result<std::filesystem::path> autostartDir();

// Writes (on) or removes (off) the entry that starts argv at sign-in. The name is a plain
// file name made of letters, digits, '.', '-' and '_'.
Status setAutostart(std::string_view name, const std::vector<std::string>& argv, bool on);

// True when the entry exists and is not hidden.
Result<bool> autostartEnabled(std::string_view name);

// Writes the entry with a ready Exec line value and one more line of its own ("" for none).
Status writeAutostartEntry(std::string_view name, std::string_view exec, std::string_view extraLine);

// The Exec line value for argv, quoted as desktop entries require.
Result<std::string> desktopExec(const std::vector<std::string>& argv);

}  // namespace tessary::platform
