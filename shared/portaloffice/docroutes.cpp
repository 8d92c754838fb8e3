/*
 * Serves the documents an office shares with a customer's portal account: listing, a summary over
 * the accounts, download, upload and removal. portalDocRoutes binds each handler to its path
 * behind guarded, so a handler runs only once the data folder was found reachable. Saving and
 * deleting take portalMu around the pdoc call; the reads take no lock. An upload also writes a
 * message into the customer's thread, and the office.seen blob that list writes is what summary
 * later measures new documents against.
 */
#include <fmt/format.h>

#include "shared/core/clock.h"
#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/portalfolder/portalfolder.h"
#include "shared/portaloffice/guard.h"
#include "shared/portaloffice/office.h"
#include "shared/portaloffice/pdocs.h"
#include "shared/store/blobs.h"
#include "shared/web/jsonio.h"

namespace tessary::portaloffice {
namespace pf = portalfolder;
namespace {

using NC = json::Value::NameCase;

// The id's form is tested before the accounts are loaded, so a malformed id never costs a read.
// Only the id is compared: an account marked off still passes.
bool portalAcctOK(const std::string& dataDir, std::string_view id) {
  if (!pf::okID(id)) return false;
  for (const auto& a : pf::loadAccounts(dataDir))
    if (a.id == id) return true;
  return false;
}

// A missing marker gives an empty text, which sorts before any non-empty stamp, so summary then
// counts each stamped customer document as new.
std::string seenOf(const std::string& dataDir, std::string_view account) {
  auto b = store::GetBlob(dataDir, pdocColl(account), "office.seen");
  return b ? std::string(text::trimAscii(*b)) : std::string();
}

void list(const web::Host& host, web::ResponseWriter& w, web::Request& r) {
  std::string dir = host.dir(r), a = r.query("a");
  if (!portalAcctOK(dir, a)) return web::jsonError(w, 404, kNoAccount, host.form);
  // The marker moves only when the caller asks with seen=1, so a plain refresh leaves the new
  // count alone. A failed write is ignored and the list is still answered.
  if (r.query("seen") == "1") (void)store::PutBlob(dir, pdocColl(a), "office.seen", pf::stampNow());
  auto docs = json::Value::newArray();
  for (const auto& d : pdocList(dir, a)) docs.push(pdocJSON(d));
  answer(host, w, 200, json::Object{{"docs", std::move(docs)}});
}

void summary(const web::Host& host, web::ResponseWriter& w, web::Request& r) {
  std::string dir = host.dir(r);
  auto accounts = json::Value::newObject();
  std::int64_t total = 0;
  for (const auto& a : pf::loadAccounts(dir)) {
    auto docs = pdocList(dir, a.id);
    // Accounts without documents are left out of the answer altogether, which also makes the
    // docs.front() calls below valid.
    if (docs.empty()) continue;
    std::string seen = seenOf(dir, a.id);
    std::int64_t cust = 0, fresh = 0;
    for (const auto& d : docs)
      if (d.from == "customer") {
        ++cust;
        // Stamps are compared as text, and strictly: a document stamped exactly like the marker
        // counts as seen.
        if (d.at > seen) ++fresh;
      }
    total += fresh;
    auto e = json::Value::newObject();
    e.set("n", static_cast<std::int64_t>(docs.size()));
    e.set("cust", cust);
    e.set("new", fresh);
    // Both last values come from the first entry, so they depend on the order in which pdocList
    // returns the documents.
    e.set("last", docs.front().at);
    e.set("lastName", docs.front().name);
    accounts.set(a.id, std::move(e));
  }
  auto out = json::Value::newObject();
  out.set("accounts", std::move(accounts));
  out.set("new", total);
  answer(host, w, 200, out);
}

// Errors go out as plain text here, not JSON, since this route is opened directly as a picture or
// link.
void file(const web::Host& host, web::ResponseWriter& w, web::Request& r) {
  std::string dir = host.dir(r), a = r.query("a");
  if (!portalAcctOK(dir, a)) return web::error(w, "404 page not found", 404);
  auto place = pdocGet(dir, a, r.query("id"));
  if (!place) return web::error(w, "That document isn't there any more.", 404);
  pdocServe(w, r, *place);
}

void up(const web::Host& host, const ByFn& by, web::ResponseWriter& w, web::Request& r) {
  std::string dir = host.dir(r), a = r.query("a");
  if (r.method != "POST" || !portalAcctOK(dir, a)) return web::jsonError(w, 400, kNoAccount, host.form);
  // One byte past the limit, so a larger file reaches the size check instead of being cut.
  auto body = web::readUpTo(r, kPdocMax + 1);
  if (!body) return web::jsonError(w, 400, "The file didn't come through - try again.", host.form);
  // The name comes from the request through by, never from a query field, so an uploader can't
  // choose whose name is kept.
  std::string who = by(r);
  // The lambda keeps portalMu held for the save alone; it is released before the message is put
  // together and written.
  Result<PortalDoc> saved = [&] {
    std::lock_guard lock(locks().portalMu);
    return pdocSave(dir, a, r.query("name"), r.query("note"), "office", who, *body);
  }();
  if (!saved) return web::jsonError(w, 400, saved.error().message(), host.form);
  auto c = timefmt::civil(now(), timefmt::Zone::local());
  // The id is m, twelve digits of local time and a random tail: 2026-12-28 10:00:00 starts with
  // m261228100000. The tail keeps apart two messages of the same second.
  std::string id = fmt::format("m{:02}{:02}{:02}{:02}{:02}{:02}", c.year % 100, c.month, c.day, c.hour, c.minute,
                               c.second) + pdocRand();
  // Uses the name as saved, not as sent, so the customer reads the same name as in the list. The
  // note's line is left out when there is no note.
  std::string text = "📎 We added a document for you: " + saved->name + "\n" +
                     (saved->note.empty() ? "" : saved->note + "\n") + "Open it under 📎 Documents.";
  pf::Message m{.id = id, .at = pf::stampNow(), .from = "office", .by = who, .text = text};
  (void)writeMessage(dir, a, pf::messageJSON(m), std::string(host.id()));
  auto out = json::Value::newObject();
  out.set("ok", true);
  out.set("doc", pdocJSON(*saved));
  answer(host, w, 200, out);
}

void del(const web::Host& host, web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return badRequest(w);
  // Member names are matched without regard to case below, so both "id" and "Id" work.
  auto in = objectBody(r, 4096);
  if (!in) return badRequest(w);
  std::string dir = host.dir(r), a = in->memberText("a", NC::Ignore);
  if (!portalAcctOK(dir, a)) return badRequest(w);
  std::lock_guard lock(locks().portalMu);
  // The last argument tells which side asks: given "customer", pdocDelete refuses a document the
  // office added. The office's route leaves it empty.
  if (auto st = pdocDelete(dir, a, in->memberText("id", NC::Ignore), ""); !st)
    return web::jsonError(w, 409, st.error().message(), host.form);
  answer(host, w, 200, json::Object{{"ok", true}});
}

}  // namespace

void portalDocRoutes(web::Router& router, const web::Host& host, ByFn by) {
  // The handlers capture host and by as copies because they are called long after this function
  // has returned; add itself may hold references, as it is used only here.
  auto add = [&](const std::string& path, web::Handler h, bool bare = false) {
    host.add(router, path, "portal", guarded(host, std::move(h), bare));
  };
  add("/api/portal/docs", [host](web::ResponseWriter& w, web::Request& r) { list(host, w, r); });
  add("/api/portal/docs/summary", [host](web::ResponseWriter& w, web::Request& r) { summary(host, w, r); });
  add("/api/portal/docs/file", [host](web::ResponseWriter& w, web::Request& r) { file(host, w, r); }, true);
  add("/api/portal/docs/up", [host, by](web::ResponseWriter& w, web::Request& r) { up(host, by, w, r); });
  add("/api/portal/docs/del", [host](web::ResponseWriter& w, web::Request& r) { del(host, w, r); });
}

}  // namespace tessary::portaloffice
