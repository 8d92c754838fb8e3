/*
 * Changes the signer's name on an already signed invoice or quote and notes the change in the
 * record's history. Both handlers start with openSigner and readSent, then check the id before it
 * reaches the store. They differ in how they keep other writers out: invoices change inside
 * store::Update under writeMu, while quotes are read, changed and written back against the
 * revision read, again and again on conflict.
 */
#include "field/source/signer.h"

#include <algorithm>
#include <mutex>

#include "field/source/appstate.h"
#include "field/source/datadir.h"
#include "field/source/orderrec.h"
#include "field/source/phonereq.h"
#include "field/source/records.h"
#include "field/source/requestguard.h"
#include "field/source/signin.h"
#include "shared/core/text.h"
#include "shared/core/utf8.h"
#include "shared/quotes/quote.h"
#include "shared/records/recordfile.h"
#include "shared/store/records.h"
#include "shared/web/jsonio.h"

namespace tessary::field {
namespace {

using json::Value;

constexpr std::size_t kBody = 4096;
constexpr const char* kUnreachable = "The office's data folder can't be reached right now.";

struct Sent {
  std::string id, name;
};

// A body that doesn't decode leaves both empty, which the id check then refuses.
Sent readSent(web::Request& r) {
  Sent s;
  auto body = web::readBody(r, kBody);
  auto v = json::parse(body ? *body : std::string());
  if (v && v->isObject()) {
    s.id = v->memberText("id");
    // Trimmed before cutting, so leading spaces don't use up the 80; counted in runes, so a
    // character of several bytes isn't split.
    s.name = std::string(text::cutRunes(text::trimSpace(v->memberText("name")), 80));
  }
  return s;
}

bool digits(std::string_view s) {
  // The empty check is needed because all_of is true for an empty range.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "Q-" then optionally two digits and "-", then 1 to 7 digits.
bool quoteNoOK(std::string_view id) {
  if (!id.starts_with("Q-")) return false;
  std::string_view rest = id.substr(2);
  // "Q-24-0123" leaves "0123" to check. "Q-24-" has only three characters after "Q-", so its
  // hyphen stays and the digit check refuses it.
  if (rest.size() > 3 && rest[2] == '-' && digits(rest.substr(0, 2))) rest = rest.substr(3);
  return !rest.empty() && rest.size() <= 7 && digits(rest);
}

bool openSigner(web::ResponseWriter& w, web::Request& r, std::string& dir) {
  if (r.method != "POST") {
    web::error(w, "method not allowed", 405);
    return false;
  }
  dir = dataDir();
  if (!reachable(dir)) {
    refuse(w, 503, kUnreachable);
    return false;
  }
  return true;
}

}  // namespace

void handleInvoiceSigner(web::ResponseWriter& w, web::Request& r) {
  std::string dir;
  if (!openSigner(w, r, dir)) return;
  Sent in = readSent(r);
  if (!text::recordIDOK(in.id)) return refuse(w, 400, "bad work order");
  // Looked up before writeMu is taken, since finding the session can take cfgMu and write the
  // configuration.
  std::string tech = sessionTech(r);
  Result<store::Written> done;
  {
    std::lock_guard lock(writeMu());
    done = store::Update(dir, store::Orders, in.id, "That work order isn't on file.", kWriterTag, [&](Value& order) -> Status {
      Value* inv = order.find("invoice");
      if (inv == nullptr || !inv->isObject()) return fail(Error::msg("This work order has no invoice yet."));
      Value* sig = inv->find("signature");
      if (sig == nullptr || !sig->isObject()) return fail(Error::msg("This invoice wasn't signed."));
      // Leaving here keeps a repeated request from adding a second history note or a new "updated"
      // time.
      if (sig->memberText("name") == in.name) return {};  // written back all the same
      sig->set("name", in.name);
      std::string no = inv->memberText("no");
      histNote(order, tech,
               in.name.empty() ? "✍️ Name of who signed invoice " + no + " taken off" : "✍️ Invoice " + no + " signed by: " + in.name);
      order.set("updated", nowISO());
      return {};
    });
  }
  answerOrderWritten(w, done);
}

void handleQuoteSigner(web::ResponseWriter& w, web::Request& r) {
  std::string dir;
  if (!openSigner(w, r, dir)) return;
  Sent in = readSent(r);
  if (!quoteNoOK(in.id)) return refuse(w, 400, "bad quote number");
  std::lock_guard lock(quotes::quoteMu());
  // The office writes quotes without this lock: the name goes in only while the quote is as read,
  // else it is read again and the name applied again, so an office change meanwhile is kept.
  std::optional<Value> q;
  for (int attempt = 0;; ++attempt) {
    auto got = store::GetRev(dir, store::Quotes, in.id);
    // Cleared on each round, so a quote that disappeared between two attempts gives a 404 instead
    // of the copy read earlier.
    q.reset();
    if (got) {
      if (auto v = store::DecodeMap(got->first); v && v->isObject()) q = std::move(*v);
    }
    if (!q) return refuse(w, 404, "Quote " + in.id + " was not found.");
    Value* sig = q->find("signature");
    if (sig == nullptr || !sig->isObject()) return refuse(w, 400, "This quote wasn't signed on a phone.");
    // Nothing to write; the answer below still carries the quote as just read.
    if (sig->memberText("name") == in.name) break;
    sig->set("name", in.name);
    std::string now = records::qNow();
    // This can take cfgMu while quoteMu is held, so code that holds cfgMu must not go on to take
    // quoteMu.
    std::string by(text::cutRunes(text::trimSpace(sessionTech(r)), 80));
    q->set("updated", now);
    q->set("updatedBy", by);
    auto step = Value::newObject();
    step.set("at", now);
    step.set("by", by);
    step.set("status", q->memberText("status"));
    step.set("note", in.name.empty() ? "✍️ Name of who signed taken off" : "✍️ Signed by: " + in.name);
    Value* history = q->find("history");
    // A missing history, or one that isn't a list, is replaced by an empty list; set returns the
    // stored value, so the push lands in the quote itself.
    if (history == nullptr || !history->isArray()) history = &q->set("history", Value::newArray());
    history->push(std::move(step));
    auto put = records::qPutIf(dir, store::Quotes, in.id, *q, got->second);
    if (put) break;
    // Only a conflict is tried again, and attempt runs from 0 to 19, so there are at most 20
    // writes before the error is returned.
    if (!put.error().is(ErrConflict) || attempt >= 19) return refuse(w, 500, put.error().message());
  }
  auto v = Value::newObject();
  v.set("quote", std::move(*q));
  v.set("rev", store::Stamp(dir, store::Quotes));
  jsonOut(w, 200, v);
}

}  // namespace tessary::field
