/*
 * Serves one fixed table of accounting programs; the known-code check and the name look-up both
 * walk it, so they can't disagree on which codes exist. Codes are compared exactly, so "QBO" is
 * unknown where "qbo" is known.
 */
#include "accountingsync/source/providers.h"

namespace tessary::acctsync {

const std::vector<Provider>& provOrder() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<Provider> table = {
      {"qbd", "QuickBooks Desktop",
       "Pro, Premier or Enterprise on this computer, through the QuickBooks Web Connector."},
      {"qbo", "QuickBooks Online",
       "The online version of QuickBooks - connect once with your QuickBooks Online login."},
      {"xero", "Xero", "Xero online accounting - connect once with your Xero login."},
      {"sageacct", "Sage Accounting",
       "Sage's online accounting (formerly Sage Business Cloud Accounting) - connect once with your Sage "
       "login."},
      {"sage50", "Sage 50 (Peachtree)",
       "Sage 50 U.S. Edition (Peachtree), including Sage 50 cloud, on this computer."},
  };
  return table;
}

bool knownProvider(std::string_view code) {
  for (const auto& p : provOrder()) {
    if (p.code == code) return true;
  }
  return false;
}

std::string provName(std::string_view code) {
  for (const auto& p : provOrder()) {
    if (p.code == code) return std::string(p.name);
  }
  return "QuickBooks Desktop";
}

void forgetTokens(Config& c, const std::string& code) { c.tokens.erase(code); }

}  // namespace tessary::acctsync
