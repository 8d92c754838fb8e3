#pragma once
// Microsoft 365 sign-in for mail: the device-code sign-in started from the setup page and the
// task that waits for it, the access-token cache with refresh-token rotation, the daily
// keep-alive and the advice texts for Microsoft's answers.
//
// Locks: msTok (the token cache) before cfgMu, never after it; the flow's lock is never held
// with another.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/mail/settings.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

// The answer of the devicecode and token endpoints (only these members are read).
struct MsTokenResp {
  std::string access_token, refresh_token;
  int64_t expires_in = 0;
  std::string id_token, error, error_description, user_code, device_code, verification_uri;
  int64_t interval = 0;
};

// Where the identity platform is and how the tasks wait; tests point it at a fake and make the
// sleeps move a fake clock.
struct MsSeams {
  std::string authority = "https://login.microsoftonline.com";
  std::string caFile;                               // empty: the system's store
  std::function<void(std::chrono::seconds)> sleep;  // unset: a real sleep
};
void setMsSeams(MsSeams s);

inline constexpr const char* kMsSmtpHost = "smtp.office365.com";

// Posts the form to the tenant's endpoint (path "devicecode" or "token"). Fails only when
// Microsoft couldn't be reached; an answer that isn't JSON leaves the members empty.
Result<MsTokenResp> msPost(const std::string& tenant, const std::string& path,
                           const std::vector<std::pair<std::string, std::string>>& form);

// A current access token for the settings' sign-in; the error's text is for the user.
Result<std::string> msAccessToken(const mail::Settings& ms);
// Forgets the cached access token.
void dropMsToken();

// The advice sentence for Microsoft's error and description.
std::string msFriendly(const MsTokenResp& t);
// The signed-in account named in an ID token's payload (lower case), or empty.
std::string idTokenAccount(std::string_view idt);

// {state, code, uri, error, account} of the current sign-in.
json::Value msFlowStatus();
// The task that waits for one sign-in (interval iv seconds).
void msPoll(uint64_t gen, const std::string& tenant, const std::string& client, const std::string& device,
            int64_t iv);
// /admin/api/msauth (behind localOnly).
void handleAdminMSAuth(web::ResponseWriter& w, web::Request& r);

// The renewal task: every 10 minutes, msKeepAliveCheck.
void msKeepAlive();
// One check: renews a Microsoft sign-in last renewed more than 24 hours ago; a failure is kept
// in msErr.
void msKeepAliveCheck();

}  // namespace tessary::field
