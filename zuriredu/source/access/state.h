#pragma once
// The shared state of sign-in, permissions and the change log, and the small answer helpers the
// access handlers share.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "zuriredu/source/answer.h"
#include "shared/attempts/attempts.h"
#include "shared/core/clock.h"
#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/operators/operators.h"
#include "zuriredu/source/access/access.h"
#include "zuriredu/source/access/passkeys.h"

namespace tessary::zuriredu::access {

// The signed-in operator of one request.
struct SessionUser {
  operators::Operator op;
};

// Sessions and wrong sign-ins, in memory only.
class Sessions {
 public:
  Sessions();
  static constexpr int kMaxUserFailures = 8;
  static constexpr int kMaxAddressFailures = 30;
  static constexpr std::size_t kMaxFailureKeys = 4096;
  static constexpr std::size_t kMaxSessions = 10000;

  // A new session key for the operator, signed in with the password whose pwTag is given.
  std::string start(const std::string& opID, bool remote, const std::string& pwTag);
  // The operator id of a live session (its last use set to now), or none. A remote session idle for
  // more than 12 hours is ended, and so is one whose password has been changed since (pwTag is the
  // operator's tag now), wherever it was changed.
  std::optional<std::string> touch(const std::string& key, const std::function<std::string(const std::string&)>& pwTag);
  // The session that changed its own operator's password goes on under the new one.
  void retag(const std::string& key, const std::string& pwTag);
  void end(const std::string& key);

  // Sign-in attempt bookkeeping, keyed by user name and address ("" for the office PC itself).
  // begin refuses when the user name has 8 failures in the last 5 minutes, or the address has 30;
  // otherwise it counts this attempt as a failure until finish says how it went. A right password
  // clears the name's count; the address only takes that attempt back.
  using Attempt = attempts::Limiter::Attempt;
  using Outcome = attempts::Limiter::Outcome;
  std::optional<Attempt> begin(const std::string& userKey, const std::string& addrKey);
  void finish(const Attempt& a, Outcome o) { failures_.finish(a, o); }

  // Tests: entries in the failure table.
  std::size_t failureKeys() { return failures_.size(); }

 private:
  struct Sess {
    std::string id;
    TimePoint seen;
    bool remote = false;
    std::string pwTag;
  };
  std::mutex mu_;  // guards the sessions (dSessMu)
  std::unordered_map<std::string, Sess> sessions_;
  attempts::Limiter failures_;
};

class Access {
 public:
  Access(Config cfg, std::shared_ptr<BioStore> bio) : cfg_(std::move(cfg)), bio_(std::move(bio)) {}
  const Config& cfg() const { return cfg_; }
  std::string dataDir() const { return cfg_.dataDir ? cfg_.dataDir() : std::string(); }
  std::string cachePath() const { return cfg_.localDir + "/operators-cache.json"; }

  // The operators for sign-in on this computer (the data folder, else the local cache).
  Result<operators::OpFile> dOps() const;
  // The request's signed-in operator, looked up once per request and kept on it.
  std::shared_ptr<const SessionUser> dSessUser(web::Request& r);

  Sessions& sessions() { return sessions_; }
  std::mutex& auditMu() { return auditMu_; }
  BioStore& bio() { return *bio_; }

 private:
  Config cfg_;
  Sessions sessions_;
  std::mutex auditMu_;
  std::shared_ptr<BioStore> bio_;
};

// Request values.
inline constexpr const char* kSessionKey = "zuriredu.session";

// The refusals for want of a session or a right, in the program's JSON answer form.
void signInRefusal(web::ResponseWriter& w);
void permRefusal(web::ResponseWriter& w, std::string_view text);

// The "me" object of an operator.
void writeMe(json::Writer& w, const operators::Operator& op);
// The "me" answer, with remote when given.
void answerMe(web::ResponseWriter& w, const operators::Operator& op, std::optional<bool> remote);
// Sets (or, with expire, clears) the session cookie.
void setSessionCookie(web::ResponseWriter& w, const web::Request& r, const std::string& value, bool expire);
// The seven /api/bio routes.
void addBioRoutes(web::Router& router, std::shared_ptr<Access> acc);

// Route handlers.
void handleLogin(Access& acc, web::ResponseWriter& w, web::Request& r);
void handleLogout(Access& acc, web::ResponseWriter& w, web::Request& r);
void handleMe(Access& acc, web::ResponseWriter& w, web::Request& r);
void handleMePassword(Access& acc, web::ResponseWriter& w, web::Request& r);
void handleOperators(Access& acc, web::ResponseWriter& w, web::Request& r);
void handleOperatorsSave(Access& acc, web::ResponseWriter& w, web::Request& r);
void handleOperatorsEmail(Access& acc, web::ResponseWriter& w, web::Request& r);
void handleOperatorsDelete(Access& acc, web::ResponseWriter& w, web::Request& r);
void handleChangeLog(Access& acc, web::ResponseWriter& w, web::Request& r);

bool dPermCheck(Access& acc, web::ResponseWriter& w, web::Request& r);
void auditServe(Access& acc, const web::Handler& routes, web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::zuriredu::access
