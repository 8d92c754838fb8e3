#pragma once
// Signing in to the online ledgers (QuickBooks Online, Xero, Sage Accounting) with OAuth 2: the
// providers' settings, the two routes of the page's Connect button, the token request, the token
// sets kept protected in the settings, and their renewal shortly before they expire.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/core/clock.h"
#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/web/response.h"

namespace tessary::acctsync {

struct TokenSet {
  std::string Access, Refresh;
  TimePoint Expiry{}, RefreshUntil{};  // TimePoint{}: the zero moment
  std::string Realm, Tenant, TenantName;
  bool Sandbox = false;
  TimePoint Connected{};
};
json::Value toJson(const TokenSet& t);
std::optional<TokenSet> tokenSetFrom(const json::Value& v);

struct OAuthCfg {
  std::string prov, authURL, tokenURL, clientID, secret, redirect, scope;
  bool pkce = false, basicAuth = false;
  std::map<std::string, std::vector<std::string>> extra;
};

// The providers' addresses, as settings: the scheme and host each endpoint path is joined to
// ("qbo.auth", "qbo.token", "qbo.api", "qbo.sandbox", "xero.auth", "xero.token", "xero.api",
// "sageacct.auth", "sageacct.token", "sageacct.api"). TESSARY_LEDGER_TEST, when it names a
// loopback https address, stands in for every one of them (the tests' fake provider).
std::string baseAddr(std::string_view which);
// A token endpoint in place of the provider's (none in the standard build).
void setTokenURLOverride(const std::string& prov, const std::string& url);

// The keys text when the app keys are missing; "%s doesn't connect this way" for other codes.
Result<OAuthCfg> oauthConf(std::string_view prov);
// n random bytes as 2n lower-case hex digits.
std::string randHex(std::size_t n);

using FormFields = std::vector<std::pair<std::string, std::string>>;
Result<TokenSet> exchange(const OAuthCfg& cfg, FormFields form, const std::string& verifier);

Status saveTokens(const std::string& prov, const TokenSet& t);
std::optional<TokenSet> loadTokenSet(const std::string& prov);
// A token set with more than two minutes left, renewed (once for concurrent callers) when needed.
Result<TokenSet> freshToken(const std::string& prov);
// Makes the stored access token count as expired, so the next freshToken renews it.
void expireToken(const std::string& prov);

// GET /oauth/start?p=<code> and GET /oauth/callback (behind the page guard).
void handleOAuthStart(web::ResponseWriter& w, web::Request& r);
void handleOAuthCallback(web::ResponseWriter& w, web::Request& r);

// The organisation and business look-ups right after connecting to Xero and Sage Accounting;
// until their adapters set them, the look-up fails and the connection stays without a tenant.
using TenantPick = std::function<Status(TokenSet&)>;
void setTenantPicker(const std::string& prov, TenantPick pick);

}  // namespace tessary::acctsync
