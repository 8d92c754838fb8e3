// The bill posting routes under /api/ap/qb: the settings, queueing and taking back bills, a
// payment sent again, and a pass asked for now.

#include <algorithm>
#include <set>

#include "shared/ap/apqb.h"
#include "shared/ap/routeio.h"
#include "shared/core/text.h"
#include "shared/core/utf8.h"
#include "shared/exchange/exchange.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "shared/store/records.h"
#include "shared/web/jsonio.h"

namespace tessary::ap {
namespace {

namespace ds = tessary::store;

// What a POST or PUT brings. One type serves all five actions, and members a route doesn't use
// stay empty. `by` is filled from the host's person, not from the body.
struct QBIn {
  std::vector<std::string> ids;
  std::string id, by, rev;
  json::Value data;
};

// The body of the POST and PUT routes, or answered.
std::optional<QBIn> request(const web::Host& host, web::ResponseWriter& w, web::Request& r, std::string& dir) {
  // Checked before the body is read. A plain HTML form can't set a header of its own, so such a
  // post ends here.
  if ((r.method != "POST" && r.method != "PUT") || r.headers.get("X-WDL") != "1") {
    plainBad(w);
    return std::nullopt;
  }
  auto body = readJsonBody(r);
  QBIn in;
  bool good = body && body->isObject();
  if (good) {
    if (const auto* ids = body->find("ids"); ids != nullptr && !ids->isNull()) {
      good = ids->isArray();
      // When ids isn't a list the loop runs over an empty one, so array() is only called on a
      // list.
      for (const auto& e : good ? ids->array() : json::Array{}) {
        // One entry that isn't text spoils the whole request: nothing is queued for the good ids
        // beside it.
        if (!e.isString()) good = false;
        else in.ids.push_back(e.str());
      }
    }
    // A missing or null member stays empty; a member of another type is a bad request.
    for (auto [k, f] : {std::pair{"id", &in.id}, {"rev", &in.rev}}) {
      const auto* m = body->find(k);
      if (m == nullptr || m->isNull()) continue;
      if (!m->isString()) good = false;
      else *f = m->str();
    }
    if (const auto* d = body->find("data")) in.data = *d;
  }
  if (!good) {
    web::jsonError(w, 400, "bad request", host.form);
    return std::nullopt;
  }
  // `dir` is set only once the body has passed, so a caller may use it only when a request comes
  // back.
  dir = host.dir(r);
  if (!dirOK(w, host, dir)) return std::nullopt;
  std::string who = cutChars(text::trimSpace(host.person(r)), 80);
  in.by = who.empty() ? "Zuriredu" : who;
  return in;
}

void okTrue(const web::Host& host, web::ResponseWriter& w) { web::writeJsonText(w, 200, R"({"ok":true})", host.form); }

// The exchange files may be missing: `accounts` and `listsAt` are then null and `status` an empty
// object, so the answer has the same members either way.
void handleGet(const web::Host& host, web::ResponseWriter& w, web::Request& r) {
  if (r.headers.get("X-WDL") != "1") return plainBad(w);
  const std::string dir = host.dir(r);
  if (!dirOK(w, host, dir)) return;
  const exchange::store box{exchange::folderOf(dir)};
  json::Value items, status;
  bool haveItems = box.read("items.json", items) && items.isObject();
  if (!box.read("status.json", status) || !status.isObject()) status = json::Value::newObject();
  std::vector<std::string> cats = apCatList(dir);
  for (const auto& b : apLoadAll(dir)) {
    std::string c(text::trimSpace(b.category));
    // Adds categories that only bills still use, so an account can be set for them too. Each new
    // one joins the list before the next bill is looked at, so "Fuel" and "fuel" give one entry.
    if (c.empty() || std::any_of(cats.begin(), cats.end(), [&](const std::string& k) { return eqFold(k, c); })) continue;
    cats.push_back(c);
  }
  json::Writer out;
  // The client sends this rev back when it saves; handleSettings refuses a save with any other.
  out.beginObject().key("settings").raw(encodeQBSettings(apQBLoadSettings(dir))).member("rev", apQBRevOf(dir));
  out.key("accounts");
  if (const auto* a = haveItems ? items.find("accounts") : nullptr) out.value(*a);
  else out.null();
  out.key("listsAt");
  if (const auto* at = haveItems ? items.find("at") : nullptr) out.value(*at);
  else out.null();
  out.member("status", status).key("cats").beginArray();
  for (const auto& c : cats) out.value(c);
  out.endArray().endObject();
  w.header().set("Cache-Control", "no-store");
  web::writeJsonText(w, 200, out.take(), host.form);
}

// The sent settings cleaned for the file.
ApQBSettings cleaned(const std::string& dir, const json::Value& data, const std::string& by) {
  ApQBSettings s = decodeQBSettings(data);
  ApQBSettings c;
  for (const auto& [k, ref] : s.accounts) {
    // Accounts are looked up by category in lower case, so " Parts " is stored as "parts". A
    // reference with neither id nor name is dropped, which is how an account is cleared.
    if (!ref.empty()) c.accounts[lowerASCII(text::trimSpace(k))] = ref;
  }
  for (const auto& [k, ref] : s.payFrom) {
    // The key must be one of apMethods() exactly; "Card" is dropped.
    bool method = std::any_of(apMethods().begin(), apMethods().end(), [&](const Choice& m) { return m.key == k; });
    if (method && !ref.empty()) c.payFrom[k] = ref;
  }
  // The phones neither show nor change the office's list of pay-from accounts.
  if (apField()) s.payAccounts = apQBLoadSettings(dir).payAccounts;
  // Keeps at most 40 names of up to 60 characters. Of names that differ only in case, the first
  // spelling stays.
  for (const auto& a : s.payAccounts) {
    std::string n = cutChars(text::trimSpace(a), 60);
    if (n.empty() || c.payAccounts.size() >= 40) continue;
    if (std::any_of(c.payAccounts.begin(), c.payAccounts.end(), [&](const std::string& k) { return eqFold(k, n); })) continue;
    c.payAccounts.push_back(n);
  }
  c.other = s.other;
  c.start = s.start;
  c.autoPost = s.autoPost;
  // Stamped here, whatever the client sent for them.
  c.updated = apNowUTC();
  c.by = by;
  return c;
}

// Saves the settings only if the client last saw the ones now on file. The lock, the readability
// check and the comparison come before the write, in that order, and a failure at any of them
// leaves the file as it was.
void handleSettings(const web::Host& host, web::ResponseWriter& w, web::Request& r) {
  std::string dir;
  auto in = request(host, w, r, dir);
  if (!in) return;
  std::lock_guard hold(apQBMu());
  const std::string path = apQBPath(dir, "billsettings.json");
  // The revision is compared under the file's lock, so a second program's save can't slip between.
  auto lock = ds::LockRecordPath(dir, path);
  if (!lock) return web::answerLockFailure(w, lock.error(), host.form);
  // A missing file is fine, being the first save; any other read error ends the request.
  auto text = ds::Read(path);
  if (!text && !text.error().is(ErrNotFound)) return web::jsonError(w, 500, text.error().message(), host.form);
  // apQBLoadSettings reads an undecodable file as empty settings, so without this check the save
  // would replace a damaged file unseen.
  if (text) {
    auto v = json::parse(*text);
    if (!v || !v->isObject()) {
      return web::jsonError(w, 500, "The bill posting settings couldn't be read - nothing was changed.", host.form);
    }
  }
  // "none" while there is no file, so a first save has to send "none".
  const std::string rev = apQBRevOf(dir);
  if (in->rev != rev) {
    json::Writer out;
    // The answer carries the current settings and their rev, so the client can show them and save
    // again.
    out.beginObject().member("error", "Someone else changed these settings - they've been loaded again.");
    out.key("settings").raw(encodeQBSettings(apQBLoadSettings(dir))).member("rev", rev).endObject();
    return web::writeJsonText(w, 409, out.take(), host.form);
  }
  ApQBSettings s = cleaned(dir, in->data, in->by);
  // An empty start date is allowed; "2025-3-4" isn't ten characters long and is refused.
  if (!s.start.empty() && !apDay(s.start)) return web::jsonError(w, 400, "Type the start date.", host.form);
  const std::string doc = encodeQBSettings(s);
  if (auto st = exchange::store{exchange::folderOf(dir)}.write("billsettings.json", json::Value::raw(doc)); !st) {
    return web::jsonError(w, 500, st.error().message(), host.form);
  }
  json::Writer out;
  out.beginObject().member("rev", apQBRevOf(dir)).key("settings").raw(doc).endObject();
  web::writeJsonText(w, 200, out.take(), host.form);
}

// Queues one or many bills and answers 200 with a result for each id; a bill that is refused
// doesn't stop the others.
void handlePost(const web::Host& host, web::ResponseWriter& w, web::Request& r) {
  std::string dir;
  auto in = request(host, w, r, dir);
  if (!in) return;
  std::vector<std::string> ids = in->ids;
  if (!in->id.empty()) ids.push_back(in->id);
  // The results come back in id order, not in the order sent, so a client has to match them by id.
  std::sort(ids.begin(), ids.end());
  json::Writer out;
  out.beginObject().key("results").beginArray();
  {
    // apMu first, then apQBMu; the other order could deadlock. Both are held for the whole batch,
    // so a bill can't change between being read and being queued by code that takes apMu.
    std::lock_guard bills(apMu());
    std::lock_guard posts(apQBMu());
    for (const auto& id : ids) {
      auto b = apRead(dir, id);
      Status st = b ? apQBQueueBill(dir, *b, in->by) : Status(fail(b.error()));
      out.beginObject().member("id", id).member("ok", static_cast<bool>(st));
      if (!st) out.member("error", st.error().message());
      out.endObject();
    }
  }
  out.endArray().endObject();
  web::writeJsonText(w, 200, out.take(), host.form);
}

void handleUnqueue(const web::Host& host, web::ResponseWriter& w, web::Request& r) {
  std::string dir;
  auto in = request(host, w, r, dir);
  if (!in) return;
  // The id becomes part of a file name below, so its form is checked first.
  if (!apIDOK(in->id)) return web::error(w, "bad id", 400);
  std::lock_guard hold(apQBMu());
  // The bill's job goes first. If it can't be removed, the payment job and the log entry stay as
  // they are.
  if (!ds::Remove(apQBPath(dir, "outbox/bill-" + in->id + ".json"))) {
    return web::jsonError(w, 409, "It's no longer waiting - " + apQBAcct(dir) + " may already have it.", host.form);
  }
  (void)ds::Remove(apQBPath(dir, "outbox/billpay-" + in->id + ".json"));
  // Runs under the lock taken above, so apQBForget must not take apQBMu itself.
  apQBForget(dir, in->id);
  okTrue(host, w);
}

void handlePostPay(const web::Host& host, web::ResponseWriter& w, web::Request& r) {
  std::string dir;
  auto in = request(host, w, r, dir);
  if (!in) return;
  auto b = apRead(dir, in->id);
  if (!b) return web::jsonError(w, 400, b.error().message(), host.form);
  if (!b->paid) return web::jsonError(w, 400, "That bill isn't marked paid.", host.form);
  std::lock_guard hold(apQBMu());
  // The note is the reason to show the user. An empty one doesn't prove a new job: a payment
  // already posted, or one whose bill isn't queued yet, also gives none.
  if (std::string note = apQBQueuePayLocked(dir, *b); !note.empty()) return web::jsonError(w, 400, note, host.form);
  okTrue(host, w);
}

void handleSync(const web::Host& host, web::ResponseWriter& w, web::Request& r) {
  std::string dir;
  auto in = request(host, w, r, dir);
  if (!in) return;
  // Only leaves a request in the exchange folder; the answer doesn't wait for the pass.
  if (auto st = exchange::putRequest(exchange::store{exchange::folderOf(dir)}, exchange::kSyncNow); !st) {
    return web::jsonError(w, 500, st.error().message(), host.form);
  }
  okTrue(host, w);
}

}  // namespace

// The routes are added without a method. request() turns away anything but POST and PUT, while
// handleGet looks only at the header.
void apQBRoutes(web::Router& router, const web::Host& host) {
  host.add(router, "/api/ap/qb", "ap", handleGet);
  host.add(router, "/api/ap/qb/settings", "ap", handleSettings);
  host.add(router, "/api/ap/qb/post", "ap", handlePost);
  host.add(router, "/api/ap/qb/unqueue", "ap", handleUnqueue);
  host.add(router, "/api/ap/qb/postpay", "ap", handlePostPay);
  host.add(router, "/api/ap/qb/sync", "ap", handleSync);
}

}  // namespace tessary::ap
