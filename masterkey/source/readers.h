#pragma once
// Small readers other parts of the key shop use: the accounting program's display name, and JSON
// documents read with every number kept exactly as written.

#include <optional>
#include <string>

#include "shared/json/json.h"

namespace tessary::masterkey {

// The accounting program named in the dispatch program's connection status.
std::string acctName();
// The document as a JSON object with its numbers as written; nothing when it can't be read.
std::optional<json::Value> kiRead(const std::string& path);
// A number as written or a text unchanged; empty for every other value.
std::string kiStr(const json::Value& v);

}  // namespace tessary::masterkey
