#pragma once
// Request bodies whose `data` member is stored byte for byte: the parser gives values, not the
// bytes they came from, so this finds the raw text of a top-level member in a body that
// already parsed as a JSON object.

#include <optional>
#include <string_view>

#include "shared/json/json.h"

namespace tessary::json {

// The raw bytes of the member that json::findCI would pick in obj (the parsed form of body),
// taken from body. nullopt when there is no such member. A member written as null gives "null".
std::optional<std::string_view> rawMember(std::string_view body, const json::Value& obj,
                                          std::string_view name);

}  // namespace tessary::json
