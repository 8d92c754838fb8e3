#pragma once
// Who pays for a customer site (its bill-to company, shared by several sites), the accounting
// customer an invoice is posted under, and the customer's payment terms with their due date.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/json/json.h"

namespace tessary::billto {

// A name's normal form: lower case, runs of white space as one blank, none at either end.
std::string btNorm(std::string_view name);
// "n" and the 32-bit FNV-1a hash of the normal form, as eight lower-case hex digits.
std::string btIDFromName(std::string_view name);
// The bill-to id of a key-system record (null for none), or "" when it bills itself.
std::string sysBillToID(const json::Value* sys);

struct Terms {
  std::string_view key;
  std::string_view label;
  int days = 0;
};
// The payment terms, in the order the screens offer them.
const std::vector<Terms>& termsList();
// The terms of a key-system record: the bill-to's when it is billed elsewhere, else its own.
Terms termsOf(const json::Value& sys);
// The due date ("March 31, 2025") of a document dated date (RFC 3339), counted in calendar days
// in America/Chicago; "" when due on receipt or when the date doesn't read.
std::string termsDue(const json::Value& sys, std::string_view date);

// One accounting-customer link of links.json.
struct QbLink {
  std::string listID;
  std::string fullName;
  std::string by;
  std::string at;
  bool usable() const { return !listID.empty() || !fullName.empty(); }
};

struct ResolvedLink {
  std::string key;
  std::optional<QbLink> link;
  json::Value sys;  // the work order's key-system record; null when none
};

// The link key (and link) an invoice of the work order is posted under: the bill-to's link, the
// order's own, another site of the same bill-to, in that order.
ResolvedLink qbResolveLink(const std::string& dataDir, const json::Value& order, const std::string& orderID,
                           const std::map<std::string, QbLink>& links);

}  // namespace tessary::billto
