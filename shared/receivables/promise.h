#pragma once
// A customer's promise to pay an invoice: one record per work order in the promises collection,
// with the history of every time it was set, moved or taken off.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shared/core/error.h"
#include "shared/json/json.h"

namespace tessary::receivables {

// The record, or none for a bad id, no record or one that doesn't decode to an object.
std::optional<json::Value> readPromise(const std::string& dataDir, std::string_view id);

// Sets, moves or takes off the promise (date "" takes it off). Gives the saved record, or the
// record as it was (null when none) when there was nothing to take off. Refusals are ErrConflict
// with the sentence for the user; a record another writer kept changing is ErrBusy; any other
// error is a failure of the disk or database.
Result<json::Value> savePromise(const std::string& dataDir, std::string_view id, std::string_view date,
                                std::string_view note, std::string_view by);

namespace testing {
// Runs after the previous record was read and before the new one is written (tests only).
inline std::function<void()> beforePromiseWrite;
}  // namespace testing

}  // namespace tessary::receivables
