#pragma once
// Customer phones: registration with the invite key and PIN, the session cookie, the check that
// resolves every API call to one device and account, and the failed-try limits.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shared/attempts/attempts.h"
#include "shared/portalfolder/portalfolder.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::portal {

struct Session {
  portalfolder::Device device;
  portalfolder::Account account;
};

// SHA-256 of the text, 64 lower-case hex digits.
std::string hashTok(std::string_view token);
// The client's address: the right-most non-empty element of X-Forwarded-For (the one the tunnel
// added; the rest the caller wrote), else the connection's peer.
std::string clientIP(const web::Request& r);
std::string uaLabel(std::string_view userAgent);

// The device and account of the request's wcp cookie; null when anything doesn't hold.
std::shared_ptr<const Session> session(const web::Request& r, const std::string& dataDir);
// POST /api/register.
void handleRegister(web::ResponseWriter& w, web::Request& r, const std::string& dataDir);
// POST /api/signout: the device's off marker, the cookie cleared.
void handleSignout(web::ResponseWriter& w, web::Request& r, const std::string& dataDir, const Session& s);

// Failed registrations per invite key and per client address: 5 in the last 15 minutes lock either
// out. Each try counts before the PIN is checked; a good one takes its own try back. The table
// holds at most kMaxTryKeys keys, the ones whose last failure is oldest going first.
attempts::Limiter& registerTries();
inline constexpr size_t kMaxTryKeys = 20000;
// Forgets the failure table and the last-seen times.
void resetSessionMemoryForTest();

}  // namespace tessary::portal
