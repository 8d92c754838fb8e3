#pragma once
// Request bodies whose `data` member is stored byte for byte: the parser gives values, not the
// bytes they came from, so this finds the raw text of a top-level member in a body that
// already parsed as a JSON object.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/json/json.h"

namespace tessary::json {

// The raw bytes of the member that json::findCI would pick in obj (the parsed form of body),
// taken from body. nullopt when there is no such member. A member written as null gives "null".
std::optional<std::string_view> rawMember(std::string_view body, const json::Value& obj,
                                          std::string_view name);

// A top-level member of an object text: its name as decoded and its value's bytes.
struct RawMember {
  std::string key;
  std::string_view raw;
};
// The top-level members of a text json::valid accepted, in the order written; none when it isn't
// an object.
std::vector<RawMember> rawMembers(std::string_view validText);
// A member of an object that is the value of a top-level member: that member's index among the
// top-level ones, its own name as decoded and its value's bytes.
struct NestedMember {
  std::size_t parent = 0;
  std::string key;
  std::string_view raw;
};
// json::valid in the same pass that lists the members of the top-level object and of the objects
// that are its members' values, each in the order written. Both lists are empty when the text
// isn't valid or isn't an object.
bool validMembers(std::string_view text, std::vector<RawMember>& top, std::vector<NestedMember>& nested);
// Of members, the one json::findCI would pick in the parsed object, null ones included: the exact
// name, else the smallest name in byte order equal to it under case folding; of duplicate names
// the last. Null when none is.
const RawMember* pickRawMember(const std::vector<RawMember>& members, std::string_view name);

}  // namespace tessary::json
