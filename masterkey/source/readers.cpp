/*
 * Reads the data folder's accounting status and single JSON documents, turning failures into empty
 * results.
 */
#include "masterkey/source/readers.h"

#include "masterkey/source/appstate.h"
#include "shared/exchange/exchange.h"
#include "shared/store/files.h"

namespace tessary::masterkey {
std::string acctName() { return exchange::acctDisplayName(exchange::acctProvider(dataDir())); }

std::optional<json::Value> kiRead(const std::string& path) {
  auto bytes = store::Read(path);
  if (!bytes) return std::nullopt;
  auto v = json::parse(*bytes);
  // A missing file, broken JSON and a valid list such as [1] all end as nothing.
  if (!v || !v->isObject()) return std::nullopt;
  return *v;
}

std::string kiStr(const json::Value& v) {
  if (v.isNumber()) return v.numberText();
  if (v.isString()) return v.str();
  return "";
}

}  // namespace tessary::masterkey
