/*
 * Serves the e-mail texts document: a read answers the stored text with its revision, and a save
 * replaces the file only when the sender's revision still matches. A save checks the body before
 * it takes any lock, then compares revisions, sets the names from the session, backs up and
 * writes, all under the same locks. Both paths build their document answer with docAnswer, so a
 * page refused for an old revision gets the current document in the form a read gives.
 */
#include "zuriredu/source/emailtext.h"

#include <mutex>
#include <optional>
#include <shared_mutex>

#include "shared/core/utf8.h"
#include "shared/json/rawmember.h"
#include "shared/mailtext/mailtext.h"
#include "shared/mailtext/senders.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "shared/store/records.h"
#include "zuriredu/source/access/access.h"
#include "zuriredu/source/actor.h"
#include "zuriredu/source/answer.h"
#include "zuriredu/source/appstate.h"
#include "zuriredu/source/datadir.h"

namespace tessary::zuriredu {
namespace {

// Limits the whole request body, so the document itself must be slightly smaller: the rev and the
// braces around it count too.
constexpr std::size_t kMaxBody = 256 << 10;
constexpr const char* kInvalid = "invalid data";
constexpr const char* kUnreadable =
    "The email messages (zuriredu/emailtext.json in the data folder) can't be read. The file is kept as it "
    "is "
    "and nothing was saved over it.";

// {"data": the document as stored, or {} when there is none or it isn't JSON; "rev"}.
std::string docAnswer(const std::optional<std::string>& stored, const std::string& rev) {
  json::Writer out;
  out.beginObject().key("data");
  // The stored text goes into the answer unparsed, so text that isn't JSON would break the whole
  // answer.
  if (stored && json::valid(*stored))
    out.raw(*stored);
  else
    out.beginObject().endObject();
  out.member("rev", rev).endObject();
  return out.take();
}

void answerGet(web::ResponseWriter& w) {
  std::shared_lock lock(storeMu());
  std::string dir = dataDir();
  if (!dirReachable(dir)) return answerUnreachable(w);
  std::string file = mailtext::emailTextFile(dir);
  std::optional<std::string> stored;
  // Any read error leaves stored empty here and shows as {}; answerPut is where a missing file and
  // an unreadable one are told apart.
  if (auto got = store::Read(file)) stored = std::move(*got);
  jsonOutText(w, 200, docAnswer(stored, store::Rev(file)));
}

// Takes any kind of value, since the stored reminders need not be an object.
const json::Value* member(const json::Value& v, std::string_view key) {
  return v.isObject() ? v.find(key) : nullptr;
}

// Who saved, and who turned the reminders on, name the signed-in person whatever the page sent:
// `by` is the saver's name, and a reminders `by` that differs from the stored one becomes the
// saver's too. The sent bytes are kept when they already say so.
std::string withSessionNames(const std::string& raw, json::Value data,
                             const std::optional<std::string>& stored, const std::string& who) {
  bool changed = false;
  // A document without "by" gets none added; one that isn't text is replaced.
  if (const json::Value* by = member(data, "by"); by != nullptr && !(by->isString() && by->str() == who)) {
    data.set("by", who);
    changed = true;
  }
  if (json::Value* rem = data.find("reminders"); rem != nullptr && rem->isObject()) {
    const json::Value* sentBy = rem->find("by");
    std::string before;
    if (stored) {
      if (auto old = json::parse(*stored))
        if (const json::Value* b = member(old->get("reminders"), "by"); b != nullptr && b->isString())
          before = b->str();
    }
    // With "Ann" stored and Bob saving, a sent "Ann" or "" stays, while "Eve" becomes "Bob". With
    // nothing stored, before is "", so any name sent counts as new.
    bool fresh =
        sentBy != nullptr && !(sentBy->isString() && (sentBy->str().empty() || sentBy->str() == before));
    if (fresh && !(sentBy->isString() && sentBy->str() == who)) {
      rem->set("by", who);
      changed = true;
    }
  }
  // Encoding anew loses the page's spacing, so it is done only after a change.
  return changed ? json::encode(data, {.escapeHtml = false}) : raw;
}

void answerPut(web::ResponseWriter& w, web::Request& r) {
  auto body = readBody(r, kMaxBody);
  if (!body) return web::error(w, kInvalid, 400);
  auto v = json::parse(*body);
  if (!v || !v->isObject()) return web::error(w, kInvalid, 400);
  auto rev = json::optString(*v, "rev");
  // raw is the member's text as sent, which gets written; data is its parsed value, for checking
  // and editing.
  auto raw = json::rawMember(*body, *v, "data");
  const json::Value* data = json::findCI(*v, "data");
  if (!rev || !raw || data == nullptr || !data->isObject()) return web::error(w, kInvalid, 400);

  auto locks =
      lockForChange([](const std::string& d) { return store::LockPath(mailtext::emailTextFile(d)); });
  if (!locks) return answerLockFailure(w, locks.error());
  if (!locks->reachable) return answerUnreachable(w);
  const std::string& dir = locks->dir;
  std::string file = mailtext::emailTextFile(dir);
  std::string current = store::Rev(file);
  std::optional<std::string> stored;
  if (auto got = store::Read(file)) {
    // A missing file is simply a first save.
    stored = std::move(*got);
  } else if (!got.error().is(ErrNotFound)) {
    return jsonError(w, 409, kUnreadable);
  }
  // A rev left out counts as "", the revision of a file that doesn't exist yet.
  if (current != rev->value_or("")) return jsonOutText(w, 409, docAnswer(stored, current));
  // A file that is there but isn't JSON is kept: the page saw {} and would save over every text.
  if (stored && !json::valid(*stored)) return jsonError(w, 409, kUnreadable);

  std::string bytes = withSessionNames(std::string(*raw), *data, stored, actingName(r));
  if (auto st = store::MkdirAll(dir + "/zuriredu"); !st) return web::error(w, st.error().message(), 500);
  // Must come before the write, while the file still holds the earlier document.
  store::Backup(dir, file, 30);
  if (auto st = store::WriteAtomic(file, bytes, "zuriredu"); !st)
    return web::error(w, st.error().message(), 500);
  json::Writer out;
  // The new revision lets the page save again without reading first.
  out.beginObject().member("rev", store::Rev(file)).endObject();
  jsonOutText(w, 200, out.str());
}

}  // namespace

void handleEmailText(web::ResponseWriter& w, web::Request& r) {
  if (r.method == "GET" || r.method == "HEAD") return answerGet(w);
  if (r.method == "PUT") return answerPut(w, r);
  web::error(w, "method not allowed", 405);
}

std::string reqFromEmail(const web::Request& r) {
  const operators::Operator* op = access::signedInOperator(r);
  // With nobody signed in the answer is "" too, so callers need only test for empty.
  if (op == nullptr || !mailtext::validOpEmail(op->email)) return "";
  return std::string(text::trimSpace(op->email));
}

}  // namespace tessary::zuriredu
