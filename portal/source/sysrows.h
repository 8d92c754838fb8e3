#pragma once
// Shop records a customer may see, kept by each record's revision across requests: the rows of
// the account's key systems, picked from every customer's.

#include <set>
#include <string>
#include <vector>

#include "shared/json/json.h"
#include "shared/keptrows/keptrows.h"
#include "shared/store/coll.h"

namespace tessary::portal {

// The rows of c brought up to its folder (reading only the records changed since the last call),
// those whose note (a key-system id) is in systems, as values in the order of their keys.
std::vector<json::Value> systemsRows(keptrows::Rows& rows, const std::string& dir, const store::Coll& c,
                                     const keptrows::MakeRow& make, const std::set<std::string>& systems);

}  // namespace tessary::portal
