#include "field/source/testkeys.h"

#include <mutex>

#include "field/source/appstate.h"
#include "field/source/datadir.h"
#include "field/source/feed.h"
#include "field/source/requestguard.h"
#include "field/source/records.h"
#include "field/source/signin.h"
#include "shared/core/clock.h"
#include "shared/core/text.h"
#include "shared/testkeys/testkeys.h"

namespace tessary::field {
namespace {

constexpr size_t kBodyCap = 4096;
// The change found nothing to change: the record is left as it is.
const ErrorKind kNothingToChange{"nothing to change"};

void refuse(web::ResponseWriter& w, int status, std::string_view why) {
  json::Value e = json::Value::newObject();
  e.set("error", why);
  jsonOut(w, status, e);
}

}  // namespace

void handleTestKeys(web::ResponseWriter& w, web::Request& r) {
  if (!postOnly(w, r)) return;
  std::string dir = dataDir();
  if (!reachable(dir)) return refuse(w, 503, kOfficeUnreachable);
  r.limitBody(kBodyCap);
  auto body = r.readAll();
  if (!body) return refuse(w, 400, "bad request");
  auto v = json::parse(*body);
  if (!v || !v->isObject()) return refuse(w, 400, "bad request");
  auto id = json::optString(*v, "id");
  auto act = json::optString(*v, "act");
  auto order = json::optString(*v, "order");
  if (!id || !act || !order || !text::recordIDOK(id->value_or(""))) return refuse(w, 400, "bad request");
  // A missing or null act is no action either.
  const std::string action = act->value_or("");
  if (action != "out" && action != "in") return refuse(w, 400, "bad request");
  std::string tech = sessionTech(r);
  // The writer is the signed-in technician, never a name from the body.
  testkeys::TestKeyMove move{
      .act = action, .tech = tech, .order = order->value_or(""), .by = tech + " (phone)"};

  std::string note;
  Result<store::Written> written;
  {
    std::lock_guard held(writeMu());
    written = patchSystemLocked(dir, **id, [&](json::Value& rec) -> Status {
      json::Value tk = rec["testKeys"];
      const json::Value before = tk;
      auto applied = testkeys::tkApply(tk, move, tessary::now());
      if (!applied) return fail(ErrRefused, applied.error());
      note = std::move(*applied);
      // Keys already where the move would put them: answered alike, nothing written.
      if (tk == before) return fail(kNothingToChange);
      rec.set("testKeys", std::move(tk));
      return {};
    });
    if (!written && written.error().is(kNothingToChange)) {
      auto cur = store::GetRev(dir, store::Systems, **id);
      if (!cur) return refuse(w, 500, cur.error().message());
      written = store::Written{std::move(cur->first), std::move(cur->second)};
    }
  }
  if (!written && written.error().is(ErrUnreadable)) {
    json::Value e = json::Value::newObject();
    e.set("error", store::UnreadableSentence("Key system " + **id, "systems/" + **id + ".json"));
    e.set("unreadable", true);
    return jsonOut(w, 409, e);
  }
  if (!written) {
    // What was sent, a system no longer there or one that doesn't decode is refused (400); a busy
    // record is 409, and a file the computer failed to read or write (a path error) 500.
    const Error& e = written.error();
    int status = e.is(ErrBusy) ? 409 : !e.op().empty() && !e.is(ErrNotFound) ? 500 : 400;
    return refuse(w, status, e.message());
  }
  json::Writer out;
  out.beginObject()
      .key("system")
      .raw(written->data)
      .member("rev", written->rev)
      .member("note", note)
      .endObject();
  jsonOutText(w, 200, out.str());
}

}  // namespace tessary::field
