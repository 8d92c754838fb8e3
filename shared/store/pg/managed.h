#pragma once
// The managed data folder: when this computer has database settings, its programs keep their
// data in the shop database, mounted as the folder "data" in the settings folder, with every
// change first passing the moved gate.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "shared/core/error.h"

namespace tessary::store::pg {

// (folder, true) when this computer's programs use the managed data folder; ("", false) when
// they use a data folder of their own. Decided once per process. Settings that can't be used
// still give the folder, mounted so that every operation fails with the settings' failure.
std::pair<std::string, bool> ManagedDataDir();

// The settings-page sentence, or "" when this computer has no readable database settings.
std::string ManagedNote();

// The values of the given info keys, read with this computer's own login over a pool of its own.
// A key without a row is left out.
Result<std::map<std::string, std::string>> InfoValues(const std::vector<std::string>& keys);

// For tests only: forgets the managed decision, so the next ManagedDataDir decides again.
void resetManagedForTest();

}  // namespace tessary::store::pg
