#include "shared/custrules/custrules.h"

#include "shared/core/utf8.h"
#include "shared/quotes/quote.h"

namespace tessary::custrules {
namespace {

bool flag(const std::string& dataDir, std::string_view id, std::string_view member) {
  auto sys = quotes::quoteSystem(dataDir, id);
  return sys && (*sys)[member].asBool();
}

}  // namespace

bool systemPoRequired(const std::string& dataDir, std::string_view customerID) {
  return flag(dataDir, customerID, "poRequired");
}

bool systemTaxExempt(const std::string& dataDir, std::string_view customerID) {
  return flag(dataDir, customerID, "taxExempt");
}

std::string systemCustType(const std::string& dataDir, std::string_view customerID) {
  auto sys = quotes::quoteSystem(dataDir, customerID);
  if (!sys) return "";
  const json::Value& t = (*sys)["custType"];
  if (!t.isString()) return "";
  std::string_view s = text::trimSpace(t.str());
  for (const char* word : {"Commercial", "Residential", "Government"})
    if (quotes::sameFold(s, word)) return word;
  return "";
}

}  // namespace tessary::custrules
