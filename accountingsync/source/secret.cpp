#include "accountingsync/source/secret.h"

#include "shared/core/base64.h"
#include "shared/platform/protect.h"

namespace tessary::acctsync {

namespace {
constexpr std::string_view kPrefix = "dpapi:";
}

Result<std::string> protect(std::string_view data) {
  auto sealed = platform::protect(data, platform::Scope::User);
  if (!sealed) return fail(sealed.error());
  return std::string(kPrefix) + codec::base64Encode(*sealed);
}

Result<std::string> unprotect(std::string_view stored) {
  if (!stored.starts_with(kPrefix)) return failMsg("not protected");
  auto bytes = codec::base64Decode(stored.substr(kPrefix.size()));
  if (!bytes) return fail(bytes.error());
  return platform::unprotect(*bytes, platform::Scope::User);
}

}  // namespace tessary::acctsync
