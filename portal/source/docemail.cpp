/*
 * Takes a customer's request to have a quote or survey emailed, hands it over as a job and reports
 * how it went. A new request passes the ownership, address and hourly limit checks before
 * portalJob makes the job; waitForResult then polls the outbox folder for the job's .done file.
 * When none comes in time the answer holds the job id, and a request with that id goes straight
 * back to waiting, without the checks or another count. The counts live in memory only, under
 * writeMu.
 */
#include "portal/source/docemail.h"

#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "portal/source/appstate.h"
#include "portal/source/docs.h"
#include "portal/source/messages.h"
#include "portal/source/quotes.h"
#include "portal/source/surveys.h"
#include "shared/core/clock.h"
#include "shared/mail/address.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"

namespace tessary::portal {
namespace {

constexpr std::size_t kBody = 8192;
constexpr std::size_t kMaxTo = 3;
constexpr std::size_t kPerHour = 10;
constexpr const char* kNoMail = "Email isn't working at the office right now - use 📄 Save / print instead, or call us.";
// 40 tries with half a second after each make a request wait about 20 seconds before it answers
// pending.
int gTries = 40;
std::chrono::milliseconds gPause{500};

// Account id → the moments of its accepted requests; guarded by writeMu.
std::map<std::string, std::vector<TimePoint>>& emailTries() {
  static std::map<std::string, std::vector<TimePoint>> m;
  return m;
}

// The id comes from the client and becomes part of a file name. With lower-case letters and digits
// alone it can hold no slash or full stop, so it can't lead out of the outbox folder.
bool jobID(std::string_view id) {
  if (id.size() < 8 || id.size() > 40) return false;
  for (char c : id)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// The pieces of `to` at commas, semicolons and blanks; other white space stays in its piece, so
// a piece with a control character is refused as no address.
std::vector<std::string> pieces(std::string_view to) {
  std::vector<std::string> out;
  std::string cur;
  // The added blank closes the last piece: "a;b" gives "a" and "b" without a step after the loop.
  for (char c : std::string(to) + " ") {
    if (c == ',' || c == ';' || c == ' ') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  return out;
}

// One more accepted request of the account within the hour; false when ten are already there.
bool countTry(const std::string& account) {
  std::lock_guard lock(writeMu());
  TimePoint at = now();
  auto& list = emailTries()[account];
  // Drops what is an hour old or older. A refused request is not added, so asking again while over
  // the limit doesn't make the wait longer.
  std::erase_if(list, [&](TimePoint t) { return !(t > at - std::chrono::hours(1)); });
  if (list.size() >= kPerHour) return false;
  list.push_back(at);
  return true;
}

void waitForResult(web::ResponseWriter& w, const std::string& dir, const std::string& job) {
  if (!jobID(job)) return jsonError(w, 400, "bad request");
  std::string path = outboxDir(dir) + "/" + job + ".done";
  for (int i = 0; i < gTries; ++i) {
    if (auto bytes = store::Read(path)) {
      auto v = json::parse(*bytes);
      // A result that isn't a JSON object becomes an empty one: it has no ok and no error, and so
      // ends as kNoMail below. The file is removed once read, so a result is given out one time.
      json::Value result = v && v->isObject() ? std::move(*v) : json::Value::newObject();
      (void)store::Remove(path);
      if (result["ok"].asBool()) {
        auto answer = json::Value::newObject();
        answer.set("ok", true);
        return jsonOut(w, 200, answer);
      }
      std::string why = result["error"].isString() ? result["error"].str() : "";
      // Other errors reach the customer in their own words.
      if (why.empty() || why.find("Email isn't set up") != std::string::npos) why = kNoMail;
      return jsonError(w, 502, why);
    }
    std::this_thread::sleep_for(gPause);
  }
  // Still waiting is no error: the status is 200, and the job id lets the client ask again.
  auto answer = json::Value::newObject();
  answer.set("ok", true);
  answer.set("pending", true);
  answer.set("job", job);
  jsonOut(w, 200, answer);
}

}  // namespace

void setDocEmailWaitForTest(int tries, std::chrono::milliseconds pause) {
  gTries = tries;
  gPause = pause;
}

void resetEmailTriesForTest() {
  std::lock_guard lock(writeMu());
  emailTries().clear();
}

void handleDocEmail(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s) {
  auto in = bodyObject(web::readUpTo(r, kBody));
  std::string kind, id, to, job;
  if (!in || !readTexts(*in, {{"kind", &kind}, {"id", &id}, {"to", &to}, {"job", &job}}))
    return jsonError(w, 400, "bad request");
  if (!job.empty()) return waitForResult(w, dir, job);

  if (kind == "quote") {
    if (!accountQuote(dir, s.account, id)) return jsonError(w, 404, "That quote wasn't found.");
  } else if (kind == "survey") {
    if (!accountSurvey(dir, s.account, id)) return jsonError(w, 404, "That survey wasn't found.");
  } else {
    return jsonError(w, 400, "bad request");
  }
  std::vector<std::string> addresses;
  for (const auto& p : pieces(to)) {
    auto a = mail::validEmail(p);
    if (!a) return jsonError(w, 400, "\"" + p + "\" isn't an email address.");
    addresses.push_back(*a);
  }
  // None and more than three get the same message.
  if (addresses.empty() || addresses.size() > kMaxTo) return jsonError(w, 400, "Type your email address.");
  // Comes after the other checks because it counts: a mistyped address or an unknown document
  // doesn't use up one of the ten. A job that then can't be made has been counted.
  if (!countTry(s.account.id)) return jsonError(w, 429, "That's a lot of emails - try again in a little while.");
  std::string joined;
  for (const auto& a : addresses) joined += (joined.empty() ? "" : ", ") + a;
  std::string made = portalJob(dir, kind, id, joined, s.device.name);
  if (made.empty()) return jsonError(w, 503, "It couldn't be sent just now. Try again.");
  waitForResult(w, dir, made);
}

}  // namespace tessary::portal
