#pragma once
// The one way the online ledgers' adapters ask their provider's REST API: a JSON request with the
// bearer token, one renewal when the token is refused, waits when the provider is busy, and every
// failure sorted into offline (stop the pass, lose nothing) or the job's own error.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "accountingsync/source/oauth.h"
#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/web/client.h"

namespace tessary::acctsync {

// The first n characters (code points) of s.
std::string cutChars(std::string_view s, std::size_t n);

// The program's one client: 90 seconds for a whole exchange.
const web::Client& httpc();
inline constexpr std::chrono::seconds kHttpLimit{90};

// How call waits between tries (tests put a recorder here; nullptr restores the real sleep).
using Sleeper = std::function<void(std::chrono::seconds)>;
void setSleeperForTest(Sleeper s);

struct CallResult {
  int status = 0;  // 0: no answer
  std::optional<Error> error;
  explicit operator bool() const { return !error; }
};

struct ApiCaller {
  std::string prov;
  std::function<std::vector<std::pair<std::string, std::string>>(const TokenSet&)> headers;
  // The provider's own error text in an answer; "" when it has none.
  std::function<std::string(int status, const std::string& body)> errText;

  CallResult call(const std::string& method, const std::string& url, const json::Value* body,
                  json::Value* out) const;
};

}  // namespace tessary::acctsync
