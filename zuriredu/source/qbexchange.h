#pragma once
// The few facts of the accounting exchange folder (zuriredu/quickbooks) that the work-order
// deletion needs: where its files are and which accounting software it talks to.

#include <string>
#include <string_view>

#include "shared/json/json.h"

namespace tessary::zuriredu {

// dataDir/zuriredu/quickbooks joined with the parts.
std::string qbPath(const std::string& dataDir, std::string_view a, std::string_view b = {});
// The file decoded as JSON; false when it is missing or doesn't decode.
bool qbReadJSON(const std::string& path, json::Value& out);
// The display name of the accounting software in use ("your accounting software" when unknown).
std::string qbAcctName(const std::string& dataDir);
// A text member trimmed, a number in shortest decimal form without exponent, else "".
std::string qStr(const json::Value& obj, std::string_view name);

}  // namespace tessary::zuriredu
