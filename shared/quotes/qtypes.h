#pragma once
// Quote types: five built in, every other type used remembered shop-wide in
// zuriredu/quotetypes.json, and the route that sets the type of a saved quote alone.

#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"
#include "shared/json/json.h"

namespace tessary::quotes {

inline constexpr const char* kQuoteTypeDefaults[] = {"Commercial", "Residential", "Government", "Safe sales",
                                                     "Safe moves"};

// zuriredu/quotetypes.json in the data folder.
std::string quoteTypesFile(const std::string& dataDir);
// The built-in types, then the remembered ones (cleaned, without repeats, sorted by lower case).
std::vector<std::string> quoteTypes(const std::string& dataDir);
// A listed type as listed, else the cleaned text (blanks closed up, cut to 40), or "".
std::string quoteTypeClean(const std::string& dataDir, std::string_view type);
// Adds a new type to the file (at most 200 are ever added). The caller holds quoteMu.
void quoteTypeRemember(const std::string& dataDir, const std::string& type);
// Sets the type of a saved quote; the record after the change (unchanged when the type is).
Result<json::Value> setQuoteType(const std::string& dataDir, std::string_view id, std::string_view type,
                                 std::string_view by);

}  // namespace tessary::quotes
