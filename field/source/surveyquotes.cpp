/*
 * Links quotes to surveys, by request or automatically through a shared work order, and passes
 * work order links on to quotedoc. Both ways of linking a survey end in svQuoteLink, which edits
 * two lists in the record under the survey lock: quotes has the linked ids, quotesOff the ones
 * taken off. svQuoteAutoLink skips what is in quotesOff, and without that list a quote removed by
 * hand would come back on its next run.
 */
#include "field/source/surveyquotes.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>

#include "field/source/datadir.h"
#include "field/source/feed.h"
#include "field/source/requestguard.h"
#include "field/source/signin.h"
#include "field/source/surveys.h"
#include "shared/quotedoc/link.h"
#include "shared/quotes/quote.h"
#include "shared/store/ops.h"
#include "shared/store/records.h"
#include "shared/survey/routes.h"
#include "shared/surveyreport/routes.h"

namespace tessary::field {
namespace {

constexpr std::size_t kMaxQuotes = 10;
constexpr std::size_t kMaxOff = 50;
constexpr std::size_t kBodyMax = 4096;

// ^[a-z0-9]{6,40}$
bool surveyID(std::string_view id) {
  if (id.size() < 6 || id.size() > 40) return false;
  return std::all_of(id.begin(), id.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

std::vector<std::string> texts(const json::Value& list) {
  std::vector<std::string> out;
  if (list.isArray())
    for (const json::Value& v : list.array())
      if (v.isString() && !v.str().empty()) out.push_back(v.str());
  return out;
}

// An empty list removes the key, so a survey whose last quote is gone looks like one that never
// had any.
void setOrDrop(json::Value& survey, std::string_view key, const std::vector<std::string>& ids) {
  if (ids.empty()) {
    survey.erase(key);
    return;
  }
  json::Value list = json::Value::newArray();
  for (const std::string& id : ids) list.push(id);
  survey.set(key, std::move(list));
}

void error(web::ResponseWriter& w, int status, std::string_view text) {
  json::Value e = json::Value::newObject();
  e.set("error", text);
  jsonOut(w, status, e);
}

// What the automatic link could not do, said once per survey and quote until the reason changes.
std::mutex logMu;
// The key is the survey id, a space and the quote id, and logMu guards the map. It lives in memory
// only, so a restart reports a lasting failure once more.
std::map<std::string, std::string> lastFailure;

}  // namespace

Result<std::vector<std::string>> svQuoteLink(const std::string& dataDir, std::string_view surveyId,
                                             std::string_view add, std::string_view remove) {
  std::string sid(surveyId), plus(add), minus(remove);
  if (!surveyID(sid)) return fail(ErrRefused, "bad survey");
  for (const std::string& q : {plus, minus})
    if (!q.empty() && !quotes::quoteID(q)) return fail(ErrRefused, "bad quote number");
  // Only a quote being added has to exist; one whose record is gone can still be taken off.
  if (!plus.empty() && !store::Has(dataDir, store::Quotes, plus)) {
    return fail(ErrRefused, "Quote " + plus + " isn't at the office yet - save it first.");
  }
  auto locks = lockSurvey(dataDir, sid);
  if (!locks) return fail(ErrBusy, "Another computer is saving this survey right now. Try again.");
  // Asked under the lock because handleSurvey deletes under the same one; an earlier answer could
  // be out of date by now.
  if (surveyDeleted(dataDir, sid)) return fail(ErrRefused, survey::kWasDeleted);
  auto w = store::Update(dataDir, store::Surveys, sid, survey::kNotInFolder, "field", [&](json::Value& s) -> Status {
    std::vector<std::string> list;
    // The list is built anew, which drops repeats, entries that aren't quote ids and the quote
    // being removed. With A, B, A stored, removing B and adding C gives A, C.
    for (const json::Value& v : s["quotes"].isArray() ? s["quotes"].array() : json::Array{}) {
      if (v.isString() && quotes::quoteID(v.str()) && v.str() != minus &&
          std::find(list.begin(), list.end(), v.str()) == list.end())
        list.push_back(v.str());
    }
    if (!plus.empty() && std::find(list.begin(), list.end(), plus) == list.end() && list.size() < kMaxQuotes) {
      list.push_back(plus);
    }
    std::vector<std::string> off;
    // Adding a quote clears it from quotesOff. A removed one is first dropped from its old place
    // and then put at the end, so removing it twice leaves one entry.
    for (const std::string& q : texts(s["quotesOff"])) {
      if (off.size() >= kMaxOff) break;
      if (q != plus && q != minus) off.push_back(q);
    }
    if (!minus.empty()) off.push_back(minus);
    setOrDrop(s, "quotes", list);
    setOrDrop(s, "quotesOff", off);
    return {};
  });
  if (!w) {
    if (w.error().is(ErrNotFound)) return fail(ErrRefused, survey::kNotInFolder);
    return fail(ErrRefused, "The survey could not be saved: " + w.error().message());
  }
  // The ids returned are worked out from the record just saved, not from the request.
  auto after = json::parse(w->data);
  if (!after || !after->isObject()) return std::vector<std::string>{};
  return surveyreport::svQuoteIDs(dataDir, *after);
}

// Surveys are read first and grouped by work order, so the quotes aren't read at all when no
// survey has one. The actual change is left to svQuoteLink, one survey at a time.
void svQuoteAutoLink(const std::string& dataDir) {
  struct Noted {
    std::string id;
    std::set<std::string> quotes, off;
  };
  std::map<std::string, std::vector<Noted>> byOrder;
  auto surveys = store::List(dataDir, store::Surveys);
  if (!surveys) return;
  for (const store::Rec& rec : *surveys) {
    auto s = json::parse(rec.Data);
    if (!s || !s->isObject()) continue;
    std::string id = s->memberText("id"), oid = s->memberText("orderId");
    if (oid.empty() || !surveyID(id)) continue;
    auto qs = texts((*s)["quotes"]), off = texts((*s)["quotesOff"]);
    byOrder[oid].push_back({id, {qs.begin(), qs.end()}, {off.begin(), off.end()}});
  }
  if (byOrder.empty()) return;
  auto list = store::List(dataDir, store::Quotes);
  if (!list) return;
  for (const store::Rec& rec : *list) {
    auto q = json::parse(rec.Data);
    if (!q || !q->isObject()) continue;
    std::string qid = q->memberText("id"), status = q->memberText("status");
    // Cancelled and declined quotes get no new links; links they already have aren't touched here.
    if (!quotes::quoteID(qid) || status == "cancel" || status == "declined") continue;
    // A quote can name a work order in either field. If both name the same one, the insert into
    // n.quotes below stops the second round from linking it again.
    for (const std::string& oid : {q->memberText("orderId"), q->memberText("fromOrder")}) {
      if (oid.empty()) continue;
      auto it = byOrder.find(oid);
      if (it == byOrder.end()) continue;
      for (Noted& n : it->second) {
        if (n.quotes.contains(qid) || n.off.contains(qid)) continue;
        auto linked = svQuoteLink(dataDir, n.id, qid, "");
        std::string key = n.id + " " + qid;
        // Taken after svQuoteLink has returned, so logMu isn't held while the survey is locked and
        // saved.
        std::lock_guard lock(logMu);
        if (!linked) {
          // exchange stores the new reason and returns the old one. A new key starts as an empty
          // string, so the first failure is printed, and the same message on the next run isn't.
          if (std::exchange(lastFailure[key], linked.error().message()) != linked.error().message()) {
            std::printf("survey %s: quote %s could not be linked by itself: %s\n", n.id.c_str(), qid.c_str(),
                        linked.error().message().c_str());
            std::fflush(stdout);
          }
          continue;
        }
        // Success forgets the old reason, so the same failure is printed again if it comes back
        // later.
        lastFailure.erase(key);
        n.quotes.insert(qid);
        std::printf("survey %s: quote %s linked by itself (both are on work order %s)\n", n.id.c_str(), qid.c_str(),
                    oid.c_str());
        std::fflush(stdout);
      }
    }
  }
}

void handleQuoteLink(web::ResponseWriter& w, web::Request& r) {
  std::string tech = sessionTech(r);
  quotedoc::answerQuoteLink(
      w, r, kJsonForm, dataDir(), [&](const std::string&) { return tech; },
      [](const std::string& dir) { return reachable(dir) ? std::string() : std::string(kOfficeUnreachable); });
}

void handleSurveyQuotes(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return error(w, 400, "bad request");
  auto body = json::parse(quotedoc::bodyUpTo(r, kBodyMax));
  if (!body || !body->isObject()) return error(w, 400, "bad request");
  std::string dir = dataDir();
  if (dir.empty() || !reachable(dir)) return error(w, 503, kOfficeUnreachable);
  // Member names match in any letter case, so Id or ADD is read as well.
  auto ic = json::Value::NameCase::Ignore;
  auto ids = svQuoteLink(dir, body->memberText("id", ic), body->memberText("add", ic), body->memberText("remove", ic));
  // Refusals from svQuoteLink, a busy lock included, go out as 409 with the sentence meant for the
  // user.
  if (!ids) return error(w, 409, ids.error().message());
  json::Value out = json::Value::newObject();
  json::Value list = json::Value::newArray();
  for (const std::string& id : *ids) list.push(id);
  out.set("quotes", std::move(list));
  jsonOut(w, 200, out);
}

}  // namespace tessary::field
