#include "masterkey/source/readers.h"

#include "masterkey/source/appstate.h"
#include "shared/store/files.h"

namespace tessary::masterkey {
namespace {

constexpr std::pair<std::string_view, std::string_view> kAcctNames[] = {
    {"qbd", "QuickBooks"},           {"qbo", "QuickBooks Online"}, {"xero", "Xero"},
    {"sageacct", "Sage Accounting"}, {"sage50", "Sage 50"},
};

}  // namespace

std::string acctName() {
  json::Value status = kiRead(dataDir() + "/zuriredu/quickbooks/status.json").value_or(json::Value());
  std::string provider = status["provider"].str();
  for (auto [key, name] : kAcctNames)
    if (key == provider) return std::string(name);
  return status["lastCheckIn"].str().empty() ? "your accounting software" : "QuickBooks";
}

std::optional<json::Value> kiRead(const std::string& path) {
  auto bytes = store::Read(path);
  if (!bytes) return std::nullopt;
  auto v = json::parse(*bytes);
  if (!v || !v->isObject()) return std::nullopt;
  return *v;
}

std::string kiStr(const json::Value& v) {
  if (v.isNumber()) return v.numberText();
  if (v.isString()) return v.str();
  return "";
}

}  // namespace tessary::masterkey
