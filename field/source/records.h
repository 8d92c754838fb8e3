#pragma once
// Small record helpers that the field program's handlers share: the time stamp, reading a record
// map, reading fields of one, and the read-modify-write of a key-system record.

#include <cstdint>
#include <string>
#include <string_view>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/store/records.h"

namespace tessary::field {

// Now in UTC as 2006-01-02T15:04:05.000Z (24 characters).
std::string nowISO();

// A whole file of the data folder decoded with numbers kept as their exact text; the read error
// unchanged.
Result<json::Value> readJSONMap(const std::string& path);

// A field as text: "" when missing or null, a text as it is, a number as its exact text, true
// and false as words, a list or object as compact JSON.
std::string str(const json::Value& record, std::string_view key);

// Any value as a whole number: numbers truncated toward zero (clamped to 64 bits), texts read as
// base-10 whole numbers after trimming; 0 for anything else or text that doesn't read.
int64_t num(const json::Value& v);

// A new record id: Unix milliseconds in base 36, then 6 random hex characters.
std::string newID();

// Changes the key-system record id under its store lock and stamps `updated` when the change
// succeeded. The caller holds writeMu.
Result<store::Written> patchSystemLocked(const std::string& dataDir, const std::string& id,
                                         const store::ChangeFn& change);

inline constexpr const char* kSystemMissing =
    "This key system isn't in the office data folder (it may have been deleted on the PC).";

}  // namespace tessary::field
