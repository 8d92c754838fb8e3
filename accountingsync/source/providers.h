#pragma once
// The accounting programs the sync can post to, and what the page and the forms need of the
// online ledgers' side (tokens, app keys, the Sage 50 company list).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accountingsync/source/config.h"
#include "accountingsync/source/keys.h"
#include "shared/core/error.h"

namespace tessary::acctsync {

struct Provider {
  std::string_view code;
  std::string_view name;
  std::string_view blurb;
};
// In the page's order: qbd, qbo, xero, sageacct, sage50.
const std::vector<Provider>& provOrder();
bool knownProvider(std::string_view code);
// The display name; "QuickBooks Desktop" for a code not in the table.
std::string provName(std::string_view code);

struct Tokens {
  std::string tenantName;
  std::string realm;
  std::string connected;  // RFC 3339
};
// The provider's stored sign-in as the page shows it; none when there is none or it doesn't
// open for this user (oauth.cpp).
std::optional<Tokens> loadTokens(const Config& c, std::string_view code);
// The Sage 50 companies on this computer, through its helper program.
Result<std::vector<std::string>> sage50Companies();
// Disconnect's change: removes the code's tokens.
void forgetTokens(Config& c, const std::string& code);

}  // namespace tessary::acctsync
