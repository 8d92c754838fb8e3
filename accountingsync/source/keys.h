#pragma once
// The app keys file "Tessary_Accounting_Sync.keys.json" beside the program: the OAuth clients the
// providers issued for this program, and the Sage 50 application id. Read afresh on every call, so
// a file copied in while the program runs counts at the next sign-in or pass. The secrets in it
// are never shown, logged or copied into the settings.
//
// The redirect address: the provider sends the browser back to the address registered with the
// app, and only to that one. Without "redirectUri" in a provider's block that is this program's
// own http://localhost:<port>/oauth/callback. QuickBooks Online takes a plain-http localhost
// address only for development keys: production keys need an https address, set as "redirectUri"
// in the "qbo" block (and registered with the app), that leads the browser back to this program's
// /oauth/callback. The page's connect card says which address the provider must have.

#include <string>
#include <string_view>

namespace tessary::acctsync {

struct OAuthKeys {
  std::string clientId;
  std::string clientSecret;
  std::string redirectUri;
  bool sandbox = false;  // QuickBooks Online: the company these keys connect is a sandbox company
};

struct AppKeys {
  OAuthKeys qbo, xero, sageacct;
  std::string sage50AppId;
  // The block of an OAuth provider's code; null for any other code.
  const OAuthKeys* of(std::string_view code) const;
};

std::string keysFile();
// The built-in keys (standard base64 of the file's JSON, fixed at build time and empty in the
// standard build), then the file overlaid block by block: a block with a client id replaces the
// built-in one whole.
AppKeys loadKeys();
// The sentence for keys that aren't installed; "" when they are there or code isn't an OAuth
// provider.
std::string keysMissing(std::string_view code);
// The redirect address a sign-in sends: the block's redirectUri without surrounding blanks, else
// this program's own callback address.
std::string redirectAddress(std::string_view code);

// For tests: the built-in keys text in place of the build's.
void setBuiltInKeysForTest(std::string base64);

}  // namespace tessary::acctsync
