#pragma once
// Test keys of a customer site: kept in the key shop, signed out to a technician and back in. The
// office and field programs both move them; only the record's testKeys member changes.

#include <expected>
#include <optional>
#include <string>

#include "shared/core/clock.h"
#include "shared/json/json.h"

namespace tessary::testkeys {

struct TestKeyMove {
  std::string act;  // "set", "out" or "in"
  std::string tech;
  std::string order;
  std::string by;
  std::string desc;
  std::optional<bool> has;
};

// Applies one move to testKeys (any value; it becomes an object): the note for the user, or why not.
std::expected<std::string, std::string> tkApply(json::Value& testKeys, const TestKeyMove& move,
                                                TimePoint now);

}  // namespace tessary::testkeys
