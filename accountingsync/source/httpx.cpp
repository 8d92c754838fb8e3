/*
 * Sends JSON requests to an accounting provider and turns each outcome into a status with an
 * optional error. A call makes at most five tries, renewing the token once after a 401 and pausing
 * while the provider is busy. Failures that may pass, or that need a new connection, carry
 * ErrOffline; others are plain errors with the provider's own words. The pause goes through a
 * replaceable sleeper, so tests needn't wait.
 */
#include "accountingsync/source/httpx.h"

#include <mutex>
#include <thread>

#include "accountingsync/source/ledger.h"
#include "accountingsync/source/providers.h"
#include "shared/core/text.h"
#include "shared/core/utf8.h"

namespace tessary::acctsync {
namespace {

constexpr std::size_t kAnswerCap = 32u << 20;
constexpr std::size_t kErrTextCap = 400;
constexpr int kTries = 5;

std::mutex gSleepMu;
Sleeper gSleeper;

void pause(std::chrono::seconds d) {
  Sleeper s;
  {
    // Copied under the lock and called outside it, so a long sleep doesn't block
    // setSleeperForTest.
    std::lock_guard lock(gSleepMu);
    s = gSleeper;
  }
  if (s) {
    s(d);
  } else {
    std::this_thread::sleep_for(d);
  }
}

bool busy(int status) { return status == 429 || status == 502 || status == 503 || status == 504; }

// Retry-After as whole seconds from 1 to 120; otherwise 5 s times the try.
std::chrono::seconds busyWait(const web::Headers& h, int attempt) {
  auto n = text::parseInt64(text::trimBlanks(h.get("Retry-After")));
  if (n && *n >= 1 && *n <= 120) return std::chrono::seconds(*n);
  // Without a usable header the waits are 5, 10, 15 and 20 s, since the fifth try ends the call
  // instead of pausing.
  return std::chrono::seconds(5 * attempt);
}

}  // namespace

std::string cutChars(std::string_view s, std::size_t n) { return std::string(text::cutRunes(s, n)); }

const web::Client& httpc() {
  static const web::Client c;
  return c;
}

void setSleeperForTest(Sleeper s) {
  std::lock_guard lock(gSleepMu);
  gSleeper = std::move(s);
}

CallResult ApiCaller::call(const std::string& method, const std::string& url, const json::Value* body,
                           json::Value* out) const {
  std::string name = provName(prov);
  std::string sent;
  if (body) sent = json::encode(*body, {.escapeHtml = false});
  bool renewed = false;
  for (int attempt = 1; attempt <= kTries; ++attempt) {
    // Fetched anew on each try, so the try after expireToken() doesn't reuse the refused token.
    auto tok = freshToken(prov);
    if (!tok) return {0, tok.error()};
    web::Client::Request req;
    req.method = method;
    req.url = url;
    req.timeout = kHttpLimit;
    req.maxResponseBytes = kAnswerCap;
    req.followRedirects = true;
    req.headers.set("Authorization", "Bearer " + tok->Access);
    req.headers.set("Accept", "application/json");
    if (body) {
      req.headers.set("Content-Type", "application/json");
      req.body = sent;
    }
    if (headers) {
      for (const auto& [k, v] : headers(*tok)) req.headers.set(k, v);
    }
    auto got = httpc().send(req);
    // Tested before the general failure, because the provider did answer and this mustn't be
    // reported as ErrOffline.
    if (!got && got.error().is(ErrTooBig)) {
      return {0, Error::msg(name + " sent back something unexpected (" + got.error().message() + ")")};
    }
    if (!got) return {0, Error(ErrOffline, "can't reach " + name + " (" + got.error().message() + ")")};
    const web::Client::Response& a = *got;
    if (a.status == 401) {
      // One renewal per call: a second 401 means that a fresh token was refused too, so only
      // connecting again helps.
      if (renewed) {
        return {401, Error(ErrOffline, name + " refused the connection - click Connect again on the " +
                                           "Tessary_Accounting_Sync page")};
      }
      expireToken(prov);
      renewed = true;
      continue;
    }
    if (busy(a.status)) {
      if (attempt == kTries) {
        return {a.status,
                Error(ErrOffline, name + " is busy (" + std::to_string(a.status) + ") - trying again later")};
      }
      pause(busyWait(a.headers, attempt));
      continue;
    }
    if (a.status >= 500) {
      return {a.status,
              Error(ErrOffline, name + " is having trouble (" + std::to_string(a.status) + ") - trying again later")};
    }
    // Not found is no error here; callers must look at the status, and out is left unchanged.
    if (a.status == 404) return {404, std::nullopt};
    if (a.status < 400) {
      // An empty answer also leaves out as it was, so callers should start it with a sensible
      // value.
      if (out && !a.body.empty()) {
        auto v = json::parse(a.body);
        if (!v) return {a.status, Error::msg(name + " sent back something unexpected (" + v.error().message() + ")")};
        *out = std::move(*v);
      }
      return {a.status, std::nullopt};
    }
    std::string why = errText ? errText(a.status, a.body) : "";
    // The raw body stands in when errText is unset or finds nothing.
    if (text::trimAscii(why).empty()) why = a.body;
    why = cutChars(text::trimAscii(why), kErrTextCap);
    return {a.status, Error::msg(name + ": " + why)};
  }
  // Reached when the last try was spent on the token renewal, for example four 503 answers and
  // then a first 401.
  return {0, Error(ErrOffline, name + " didn't answer - trying again later")};
}

}  // namespace tessary::acctsync
