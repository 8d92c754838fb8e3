#pragma once
// Technicians sign in on their phones with the PIN the office set: the session store in
// field.json (keyed by the token's SHA-256, never the token), the session cookie, and the limits
// on wrong PINs per client and overall.

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "field/source/config.h"
#include "shared/attempts/attempts.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

inline constexpr const char* kSessionCookie = "wrv_session";
inline constexpr int64_t kSessionMaxAge = 15552000;  // 180 days
// The request-context key under which an in-process caller names the technician it acts for.
inline constexpr const char* kActingNameKey = "portalByKey";

// SHA-256 of the token's text as 64 lower-case hex characters.
std::string tokenKey(std::string_view token);
// A short name for the kind of device from its User-Agent.
std::string deviceName(std::string_view userAgent);
// Equal after trimming white space at both ends, ignoring case.
bool sameName(std::string_view a, std::string_view b);

// The techs entry whose key is sameName with name; the caller holds cfgMu.
const std::string* findTechLocked(const Config& c, std::string_view name);

// A copy of the request's live session, or none.
std::optional<Device> sessionOf(const web::Request& r);
// The acting name an in-process call set, else the session's technician, else "".
std::string sessionTech(const web::Request& r);
// "<tech> (<device>)", or "Field technician" without a session.
std::string whoLabel(const web::Request& r);
// Some technician has a PIN and is not turned off.
bool anyTechPin();

// Wrong-PIN limits, in memory only, shared by the sign-in and the unlocks: counted per client
// (rateIP of the request) and technician, and over everybody. An attempt is counted as a wrong PIN
// before the PIN is checked (so parallel guesses never pass the limit); a right PIN then clears
// the count of that technician on that client, never the counts of guesses at anyone else.
using PinAttempt = attempts::Limiter::Attempt;
std::expected<PinAttempt, std::chrono::nanoseconds> beginPin(const std::string& client, std::string_view tech);
void pinRight(const PinAttempt& a);
// Takes the attempt back: nothing was checked after all.
void pinNeither(const PinAttempt& a);
// Forgets every counter (tests).
void resetFails();
// "Too many wrong PINs. Try again in N min." (or another lead) for a remaining wait.
std::string tooManyText(std::chrono::nanoseconds wait, std::string_view lead = "Too many wrong PINs.");

// The pause before every PIN refusal (400 ms); tests may put in their own.
void pauseBeforeRefusal();
void setRefusalPause(std::function<void()> pause);
// What runs before every sign-in attempt (the operators sync); nothing until it is set.
void setBeforeSignIn(std::function<void()> fn);

void handleTechs(web::ResponseWriter& w, web::Request& r);
void handleLogin(web::ResponseWriter& w, web::Request& r);
void handleLogout(web::ResponseWriter& w, web::Request& r);

// Answers 405 "method not allowed" and returns false unless the request is a POST.
bool postOnly(web::ResponseWriter& w, const web::Request& r);

}  // namespace tessary::field
