/*
 * Builds paths in the accounting exchange folder, reads its JSON files and turns the provider code
 * in status.json into a display name. qbAcctName goes through the other three functions, so a
 * missing or damaged status file ends in the general name and not in an error.
 */
#include "zuriredu/source/qbexchange.h"

#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "shared/core/text.h"
#include "shared/store/files.h"

namespace tessary::zuriredu {
std::string qbPath(const std::string& dataDir, std::string_view a, std::string_view b) {
  std::string p = dataDir + "/zuriredu/quickbooks/" + std::string(a);
  if (!b.empty()) p += "/" + std::string(b);
  return p;
}

// out is assigned only after the whole text has decoded; on false the caller's value stands as it
// was.
bool qbReadJSON(const std::string& path, json::Value& out) {
  auto text = store::Read(path);
  if (!text) return false;
  auto v = json::parse(*text);
  if (!v) return false;
  out = std::move(*v);
  return true;
}

std::string qbAcctName(const std::string& dataDir) {
  json::Value status;
  std::string provider;
  if (qbReadJSON(qbPath(dataDir, "status.json"), status) && status.isObject()) {
    provider = qStr(status, "provider");
    const json::Value* checkIn = json::findCI(status, "lastCheckIn");
    bool checkedIn = checkIn != nullptr && !(checkIn->isString() && checkIn->str().empty());
    // A status with a check-in but no provider counts as qbd; an empty lastCheckIn text is no
    // check-in.
    if (provider.empty() && checkedIn) provider = "qbd";
  }
  if (provider == "qbd") return "QuickBooks";
  if (provider == "qbo") return "QuickBooks Online";
  if (provider == "xero") return "Xero";
  if (provider == "sageacct") return "Sage Accounting";
  if (provider == "sage50") return "Sage 50";
  return "your accounting software";
}

std::string qStr(const json::Value& obj, std::string_view name) {
  const json::Value* v = json::findCI(obj, name);
  if (v == nullptr) return "";
  if (v->isString()) return std::string(text::trimAscii(v->str()));
  if (!v->isNumber()) return "";
  const std::string& text = v->numberText();
  if (text.find_first_of(".eE") == std::string::npos) return text;
  auto d = v->asDouble();
  if (!d) return text;
  // Whole values lose their decimal form: 26.0 and 2.6e1 both give "26".
  if (std::trunc(*d) == *d && std::fabs(*d) < 9e15) return std::to_string(static_cast<int64_t>(*d));
  std::string s = json::formatDouble(*d);
  if (s.find('e') == std::string::npos) return s;
  s = fmt::format("{:.20f}", *d);
  while (s.ends_with('0')) s.pop_back();
  if (s.ends_with('.')) s.pop_back();
  return s;
}

}  // namespace tessary::zuriredu
