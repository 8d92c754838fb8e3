#pragma once
// What the install does to the desktop and the system besides placing files: Start menu and
// desktop shortcuts (desktop entries here, written like the start-up entries), the Apps &
// features entry and removals at the next restart (both recorded in the service table's journal,
// as the system tools are), and the setup program's own removal after an uninstall.

#include <map>
#include <string>

#include "shared/core/error.h"

namespace tessary::setup {

// The Start menu's "Tessary" folder and the desktop all users see.
std::string startMenuDir();
std::string publicDesktop();

// "<name>.desktop" in the Start menu folder, and with desktop also on the public desktop.
Status makeShortcuts(const std::string& name, const std::string& target, bool desktop);
// Removes both; the Start menu folder goes when it is then empty. Failures are ignored.
void removeShortcuts(const std::string& name);

// The Apps & features entry, value by value in the fixed order; the first failure stops.
Status registerUninstall(const std::string& folder, const std::map<std::string, std::string>& versions);
void unregisterUninstall();

// Asks for the path to be deleted at the next restart; the result is ignored.
void removeAtRestart(const std::string& path);

// Marks the setup program's file in folder, and the folder when it is then empty, to be removed
// when this program quits; finishRemoveSelf does it (the quit route's last step).
void removeSelfLater(const std::string& folder);
void finishRemoveSelf();

}  // namespace tessary::setup
