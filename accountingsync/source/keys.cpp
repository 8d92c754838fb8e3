#include "accountingsync/source/keys.h"

#include <filesystem>
#include <mutex>

#include "accountingsync/source/frame.h"
#include "shared/core/base64.h"
#include "shared/core/text.h"
#include "shared/json/json.h"
#include "shared/platform/fileio.h"

#ifndef TESSARY_ACCTSYNC_KEYS
#define TESSARY_ACCTSYNC_KEYS ""
#endif

namespace tessary::acctsync {
namespace {

std::mutex gBuiltInMu;
std::string gBuiltIn = TESSARY_ACCTSYNC_KEYS;

std::string builtIn() {
  std::lock_guard lock(gBuiltInMu);
  return gBuiltIn;
}

OAuthKeys oauthFrom(const json::Value& v) {
  return {v.memberText("clientId"), v.memberText("clientSecret"), v.memberText("redirectUri"),
          v.memberBool("sandbox")};
}

// Overlays the blocks of v that carry what they need; reading a value of the wrong kind leaves the
// keys as they were.
void overlay(AppKeys& k, const json::Value& v) {
  if (!v.isObject()) return;
  for (auto [name, block] : {std::pair{"qbo", &k.qbo}, {"xero", &k.xero}, {"sageacct", &k.sageacct}}) {
    OAuthKeys b = oauthFrom(v[name]);
    if (!b.clientId.empty()) *block = b;
  }
  if (std::string id = v["sage50"].memberText("appId"); !id.empty()) k.sage50AppId = id;
}

}  // namespace

const OAuthKeys* AppKeys::of(std::string_view code) const {
  if (code == "qbo") return &qbo;
  if (code == "xero") return &xero;
  if (code == "sageacct") return &sageacct;
  return nullptr;
}

std::string keysFile() { return (std::filesystem::path(exeDir()) / (std::string(kName) + ".keys.json")).string(); }

AppKeys loadKeys() {
  AppKeys k;
  if (std::string b = builtIn(); !b.empty()) {
    if (auto text = codec::base64Decode(b)) {
      if (auto v = json::parse(*text)) overlay(k, *v);
    }
  }
  auto text = platform::readWholeFile(keysFile());
  if (!text) return k;
  auto v = json::parse(*text);
  if (!v || !v->isObject()) return k;
  overlay(k, *v);
  return k;
}

std::string keysMissing(std::string_view code) {
  AppKeys k = loadKeys();
  std::string tail = " installed with this copy of " + std::string(kName) + ".";
  if (code == "qbo" && (k.qbo.clientId.empty() || k.qbo.clientSecret.empty())) {
    return "The QuickBooks Online app keys aren't" + tail;
  }
  if (code == "xero" && k.xero.clientId.empty()) return "The Xero app key isn't" + tail;
  if (code == "sageacct" && (k.sageacct.clientId.empty() || k.sageacct.clientSecret.empty())) {
    return "The Sage Accounting app keys aren't" + tail;
  }
  return "";
}

void setBuiltInKeysForTest(std::string base64) {
  std::lock_guard lock(gBuiltInMu);
  gBuiltIn = std::move(base64);
}

std::string redirectAddress(std::string_view code) {
  AppKeys keys = loadKeys();
  const OAuthKeys* k = keys.of(code);
  std::string r = k ? std::string(text::trimAscii(k->redirectUri)) : "";
  return r.empty() ? "http://localhost:" + std::to_string(port()) + "/oauth/callback" : r;
}

}  // namespace tessary::acctsync
