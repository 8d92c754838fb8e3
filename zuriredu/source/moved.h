#pragma once
// What the program does when its data folder turns out to have moved into the shop database:
// it starts the setup program once, so the user can connect this computer to the new server.

#include <filesystem>
#include <vector>

namespace tessary::zuriredu {

// Sets the store's moved callback.
void installMovedHook();

// Where the setup program may be: the running program's own folder, then the install folder.
std::vector<std::filesystem::path> setupCandidates();

// Starts the first setup program that exists; nothing when there is none.
void launchSetup();

}  // namespace tessary::zuriredu
