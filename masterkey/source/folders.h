#pragma once
// The program's local folder under the user's application data: "TessaryBitwell", or the older
// "WendlesMasterkeying" when only that one exists; a still older "BitwellMasterkeying" is moved
// or copied into it once.

#include <string>

namespace tessary::masterkey {

// The application-data base folder ("." when none can be found).
std::string appDataBase();

// The local folder after the one-time move of the oldest folder, with its backups subfolder made
// owner-only. Errors are ignored: the program runs with whatever folder results.
std::string appDataDir();

// Moves or copies oldDir into dir once: only when oldDir holds data.json and dir doesn't.
void migrateOldFolder(const std::string& oldDir, const std::string& dir);

}  // namespace tessary::masterkey
