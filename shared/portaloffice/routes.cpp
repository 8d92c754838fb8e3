/*
 * Answers the office's side of the customer portal, with the files under host.dir(r) as the record
 * of everything. portalRoutes hangs each handler behind guarded; a handler checks the method and
 * the ids, works through portalfolder or the store, and answers JSON, or bytes for a picture.
 * Reading or sending moves the thread's office.read marker, and threadEntry later counts unread
 * messages against it. Account changes run under portalMu from locks(), the only state held in
 * memory here. The key shop gets the message routes but never sees PINs or links.
 */
#include <fmt/format.h>

#include <algorithm>

#include "shared/agreement/agreement.h"
#include "shared/core/clock.h"
#include "shared/core/hex.h"
#include "shared/core/random.h"
#include "shared/core/text.h"
#include "shared/core/unicode.h"
#include "shared/core/utf8.h"
#include "shared/portalfolder/portalfolder.h"
#include "shared/portaloffice/guard.h"
#include "shared/portaloffice/office.h"
#include "shared/qrcode/qrcode.h"
#include "shared/sniff/sniff.h"
#include "shared/store/blobs.h"
#include "shared/store/coll.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "shared/store/records.h"
#include "shared/web/jsonio.h"

namespace tessary::portaloffice {
namespace pf = portalfolder;
namespace {

using NC = json::Value::NameCase;

// Two hex digits come out for each random byte, so randomHex(6) is 12 characters long.
std::string randomHex(std::size_t bytes) {
  std::string b(bytes, '\0');
  crypto::randomSource().fill(reinterpret_cast<unsigned char*>(b.data()), bytes);
  return codec::hexEncode(b);
}

bool keyShop(const web::Host& h) { return h.program == web::Program::KeyShop; }
std::string tagOf(const web::Host& h) { return std::string(h.id()); }

// An empty url gives an empty link, which overview takes to mean there is nothing to draw a QR
// code of. Trailing slashes are dropped first, so a url ending in "//" and the key "abc" still end
// in a single "/c/abc".
std::string linkOf(const std::string& url, const std::string& key) {
  if (url.empty()) return "";
  std::string base = url;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/c/" + key;
}

// Sums up one thread for the overview. msgs must hold at least one message, because msgs.back() is
// read, and must run oldest first, because lastCustAt and lastOfficeAt are simply overwritten as
// the loop goes on.
json::Value threadEntry(const std::string& dataDir, const pf::Account& a, const std::vector<pf::Message>& msgs) {
  std::string officeRead = pf::readMarker(dataDir, a.id, "office.read");
  // Whether the marker exists is asked apart from what it says: with no marker file, every
  // customer message counts as unread.
  bool marker = store::Exists(pf::msgsDir(dataDir, a.id) + "/office.read");
  int unread = 0, officeCount = 0;
  std::string lastCustAt, lastOfficeAt;
  std::vector<json::Value> asJSON;
  for (const auto& m : msgs) {
    if (m.from == "customer") {
      // Stamps are compared as text, so they must be in a form that sorts by time. A message
      // stamped exactly like the marker counts as read.
      if (!marker || m.at > officeRead) ++unread;
      lastCustAt = m.at;
    } else if (m.from == "office" && !m.id.starts_with("mu")) {
      // Office messages whose id begins with "mu" stay out of both the count and lastOfficeAt,
      // though they still count in msgs.size() and can be the last message shown.
      ++officeCount;
      lastOfficeAt = m.at;
    }
    asJSON.push_back(pf::messageJSON(m));
  }
  const pf::Message& last = msgs.back();
  // A message with pictures and no words would otherwise show an empty line in the list.
  std::string lastText = last.text.empty() && !last.photos.empty() ? std::string("📷 Picture") : last.text;
  // The limit counts runes, not bytes: 120 are shown whole, 121 become the first 120 and an
  // ellipsis.
  if (text::runeCount(lastText) > 120) lastText = std::string(text::cutRunes(lastText, 120)) + "…";
  auto t = json::Value::newObject();
  t.set("account", a.id);
  t.set("name", a.name);
  t.set("count", static_cast<std::int64_t>(msgs.size()));
  t.set("unread", unread);
  t.set("lastAt", last.at);
  t.set("lastFrom", last.from);
  t.set("lastBy", last.by);
  t.set("lastText", lastText);
  t.set("lastCustAt", lastCustAt);
  t.set("lastOfficeAt", lastOfficeAt);
  t.set("officeCount", officeCount);
  t.set("lastName", portalLastName(asJSON));
  return t;
}

// Builds the whole first answer in one pass over the accounts: each one goes on the list, and
// those with messages also give a thread entry and add to the unread total.
void overview(const web::Host& host, web::ResponseWriter& w, web::Request& r) {
  std::string dir = host.dir(r);
  auto accounts = pf::loadAccounts(dir);
  auto devices = pf::listDevices(dir);
  auto pub = pf::readPublic(dir);
  auto raw = pf::accountsPath(dir);
  std::string qrFor = r.query("qr");
  // The members the accounts file holds beyond the reader's (created, by) come from the file.
  json::Value file = json::parse(store::Read(raw).value_or("")).value_or(json::Value());
  auto list = json::Value::newArray();
  auto threads = std::vector<json::Value>();
  int unread = 0;
  for (std::size_t i = 0; i < accounts.size(); ++i) {
    const auto& a = accounts[i];
    // Entry i of the file is taken for accounts[i], so this rests on loadAccounts keeping the
    // file's order and leaving nothing out.
    const json::Value& stored = file["accounts"].at(i);
    auto e = json::Value::newObject();
    e.set("id", a.id);
    e.set("name", a.name);
    auto ids = json::Value::newArray();
    for (const auto& s : a.systemIds) ids.push(s);
    e.set("systemIds", std::move(ids));
    // In the key shop the PIN, the link and the QR code are left out of the answer altogether, not
    // sent empty.
    if (!keyShop(host)) e.set("pin", a.pin);
    e.set("off", a.off);
    e.set("created", stored.memberText("created"));
    e.set("by", stored.memberText("by"));
    auto devs = json::Value::newArray();
    if (auto it = devices.find(a.id); it != devices.end())
      for (auto d : it->second) {
        // A device stored without "off" is answered as off: false, so the member is there for
        // every device.
        if (!d.find("off")) d.set("off", false);
        devs.push(std::move(d));
      }
    e.set("devices", std::move(devs));
    if (!keyShop(host)) {
      std::string link = linkOf(pub.url, a.key);
      e.set("link", link);
      // A picture is drawn only for the one account named in the qr query; the others get an empty
      // string, which keeps the answer small however many accounts there are.
      e.set("qr", !link.empty() && qrFor == a.id ? qrcode::pngDataURL(link, 220) : std::string());
    }
    list.push(std::move(e));
    auto msgs = pf::readThread(dir, a.id);
    // An account nobody has written to stays on the list but gets no thread. This also keeps
    // threadEntry from being called with no messages.
    if (msgs.empty()) continue;
    threads.push_back(threadEntry(dir, a, msgs));
    // asInt is dereferenced straight away, which holds because threadEntry always sets "unread"
    // from an int.
    unread += static_cast<int>(*threads.back()["unread"].asInt());
  }
  // Newest thread first, by the text of the stamp. Being stable, the sort leaves threads with the
  // same stamp in the order of the accounts.
  std::stable_sort(threads.begin(), threads.end(), [](const json::Value& x, const json::Value& y) {
    return x.memberText("lastAt") > y.memberText("lastAt");
  });
  auto t = json::Value::newArray();
  for (auto& th : threads) t.push(std::move(th));
  auto out = json::Value::newObject();
  out.set("accounts", std::move(list));
  out.set("publicUrl", pub.url);
  out.set("portalSeen", pub.at);
  out.set("threads", std::move(t));
  out.set("unread", unread);
  answer(host, w, 200, out);
}

// The pointer goes into list itself, so a change made through it lands in the document being
// saved; it must not be kept once the list grows or goes away. With a repeated id the first entry
// wins.
json::Value* findAccount(json::Value& list, std::string_view id) {
  for (auto& a : list.array())
    if (a.isObject() && a.memberText("id") == id) return &a;
  return nullptr;
}

// With an "id" in the body this changes an existing account; without one it sets up the customer
// who owns "systemId", or refreshes the account that already covers that system.
void account(const web::Host& host, const ByFn& by, web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return badRequest(w);
  auto in = objectBody(r, 16384);
  if (!in) return badRequest(w);
  std::string dir = host.dir(r);
  std::string id = in->memberText("id");
  // Held from before the customer is looked up until the account is saved, so two set-ups of one
  // customer at the same moment can't both find no account and add one each.
  std::lock_guard lock(locks().portalMu);
  int status = 200;
  std::string why, answerID;
  if (!id.empty()) {
    auto st = pf::updateAccounts(dir, tagOf(host), [&](json::Value& list) -> Status {
      json::Value* a = findAccount(list, id);
      if (!a) {
        status = 404;
        return failMsg("That account isn't on file any more.");
      }
      if (in->memberBool("newPin")) a->set("pin", portalPIN());
      // A new link always brings a new PIN too. With newPin also sent, the PIN is drawn twice and
      // the second one stays.
      if (in->memberBool("newLink")) {
        a->set("key", portalKey());
        a->set("pin", portalPIN());
      }
      if (in->memberBool("off")) a->set("off", true);
      // Comes after "off", so a body that sends both leaves the account on.
      if (in->memberBool("on")) a->set("off", false);
      answerID = id;
      return {};
    });
    // The callback sets 404 for an account that is gone. If updateAccounts fails for another
    // reason, status is still 200 and the answer becomes 500.
    if (!st) return web::jsonError(w, status == 200 ? 500 : status, st.error().message(), host.form);
  } else {
    std::string systemId = in->memberText("systemId");
    if (!pf::okID(systemId)) return web::jsonError(w, 400, "Open the customer first.", host.form);
    Sites sites = portalSites(dir, systemId);
    // portalSites leaves the name empty when no record has this id, or when the record's customer
    // is blank; neither can be set up.
    if (sites.name.empty() || sites.ids.empty())
      return web::jsonError(w, 400, "That customer isn't on file.", host.form);
    auto ids = json::Value::newArray();
    for (const auto& s : sites.ids) ids.push(s);
    auto st = pf::updateAccounts(dir, tagOf(host), [&](json::Value& list) -> Status {
      for (auto& a : list.array()) {
        if (!a.isObject()) continue;
        for (const auto& s : a["systemIds"].array())
          if (s.isString() && s.str() == systemId) {
            // The system is already on an account, so its sites and name are refreshed and it is
            // turned on again. The key and PIN are left as they are, so the link the customer
            // already has doesn't change.
            a.set("systemIds", ids);
            a.set("name", sites.name);
            a.set("off", false);
            answerID = a.memberText("id");
            return {};
          }
      }
      auto a = json::Value::newObject();
      // The id is "a", the first six characters of localID12 and ten random hex digits; the random
      // part keeps ids apart when two accounts are made close together.
      answerID = "a" + pf::localID12(now()).substr(0, 6) + randomHex(5);
      a.set("id", answerID);
      a.set("name", sites.name);
      a.set("systemIds", ids);
      a.set("key", portalKey());
      a.set("pin", portalPIN());
      a.set("off", false);
      a.set("created", pf::stampNow());
      a.set("by", by(r));
      list.push(std::move(a));
      return {};
    });
    if (!st) return web::jsonError(w, 500, st.error().message(), host.form);
  }
  auto out = json::Value::newObject();
  out.set("ok", true);
  out.set("id", answerID);
  answer(host, w, 200, out);
}

// A phone is off while its off file exists. Turning one on that was never off does nothing and
// still answers ok.
void device(const web::Host& host, const ByFn& by, web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return badRequest(w);
  auto in = objectBody(r, 4096);
  if (!in) return badRequest(w);
  std::string id = in->memberText("id");
  if (!pf::okID(id)) return badRequest(w);
  std::string dir = host.dir(r);
  std::string off = pf::offPath(dir, id);
  if (in->memberBool("off")) {
    if (auto st = pf::turnOff(dir, id, pf::stampNow() + " turned off by " + by(r)); !st)
      return web::jsonError(w, 500, st.error().message(), host.form);
  } else if (store::Exists(off)) {
    // The off file is renamed, not deleted, so what it says is kept. The time in the new name
    // keeps it apart from earlier ones.
    if (auto st = store::Rename(off, off + "." + pf::localID12(now()) + ".was"); !st)
      return web::jsonError(w, 500, st.error().message(), host.form);
  }
  answer(host, w, 200, json::Object{{"ok", true}});
}

// The id goes on to name a folder, so one that okID refuses gives nullopt, and the callers answer
// that as a bad request.
std::optional<std::string> threadID(web::Request& r, std::string_view key) {
  std::string a = r.query(key);
  if (!pf::okID(a)) return std::nullopt;
  return a;
}

void msgs(const web::Host& host, web::ResponseWriter& w, web::Request& r) {
  auto a = threadID(r, "a");
  if (!a) return badRequest(w);
  std::string dir = host.dir(r);
  auto list = json::Value::newArray();
  for (const auto& m : pf::readThread(dir, *a)) list.push(pf::messageJSON(m));
  auto out = json::Value::newObject();
  out.set("msgs", std::move(list));
  out.set("customerRead", pf::readMarker(dir, *a, "customer.read"));
  answer(host, w, 200, out);
}

void markRead(const web::Host& host, web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return badRequest(w);
  auto in = objectBody(r, 4096);
  if (!in) return badRequest(w);
  std::string a = in->memberText("a");
  if (!pf::okID(a)) return badRequest(w);
  std::string dir = host.dir(r);
  auto thread = pf::readThread(dir, a);
  // The marker takes the last message's own stamp, not the clock: a message that comes in after
  // this read with a later stamp still counts as unread. An empty thread gets no marker.
  if (!thread.empty())
    (void)pf::writeFile(pf::msgsDir(dir, a) + "/office.read", thread.back().at, tagOf(host));
  answer(host, w, 200, json::Object{{"ok", true}});
}

void send(const web::Host& host, const ByFn& by, web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return badRequest(w);
  auto in = objectBody(r, 65536);
  if (!in) return badRequest(w);
  std::string a = in->memberText("a");
  if (!pf::okID(a)) return badRequest(w);
  // Trimmed before it is cut, so leading blanks don't use up the 2000 runes and a text of blanks
  // alone ends up empty and is refused below. A longer text is shortened without an error.
  std::string body(text::cutRunes(text::trimSpace(in->memberText("text")), 2000));
  if (body.empty()) return web::jsonError(w, 400, "Type a message.", host.form);
  std::string dir = host.dir(r);
  auto accounts = pf::loadAccounts(dir);
  // An id can be well formed and still belong to nobody; without this test a thread would be
  // started for an account that doesn't exist.
  if (std::none_of(accounts.begin(), accounts.end(), [&](const pf::Account& x) { return x.id == a; }))
    return web::jsonError(w, 404, kNoAccount, host.form);
  pf::Message m{.id = "m" + pf::localID12(now()) + randomHex(6),
                .at = pf::stampNow(),
                .from = "office",
                .by = by(r),
                .text = body};
  json::Value msg = pf::messageJSON(m);
  // The message is saved before the marker moves, so a failed save leaves the unread count alone.
  // Once it is saved, the marker takes the new message's stamp: answering a customer counts as
  // having read the thread.
  if (auto st = writeMessage(dir, a, msg, tagOf(host)); !st)
    return web::jsonError(w, 500, st.error().message(), host.form);
  (void)pf::writeFile(pf::msgsDir(dir, a) + "/office.read", m.at, tagOf(host));
  auto out = json::Value::newObject();
  out.set("ok", true);
  out.set("msg", std::move(msg));
  answer(host, w, 200, out);
}

// A POST saves and then falls through to the same answer a GET gives, so the page gets back the
// text now in force.
void agreementRoute(const web::Host& host, web::ResponseWriter& w, web::Request& r) {
  std::string dir = host.dir(r);
  std::string standard(agreement::standardText());
  std::string path = pf::agreementPath(dir);
  if (r.method == "POST") {
    auto in = objectBody(r, 65536);
    if (!in) return badRequest(w);
    std::string t(text::trimSpace(in->memberText("text")));
    if (t.size() > 8000) return web::jsonError(w, 400, "Keep it under 8,000 characters.", host.form);
    (void)store::MkdirAll(pf::dir(dir));
    // Sending nothing, or the standard wording itself, takes the shop's own file away instead of
    // storing a copy of the standard text.
    if (t.empty() || t == standard) {
      (void)store::Remove(path);
    } else if (auto st = pf::writeFile(path, t, tagOf(host)); !st) {
      return web::jsonError(w, 500, st.error().message(), host.form);
    }
  }
  std::string shown = pf::keyAgreement(dir);
  auto raw = store::Read(path);
  auto out = json::Value::newObject();
  out.set("text", shown);
  // True only when the file can be read and holds more than blanks.
  out.set("custom", raw && !text::trimAscii(*raw).empty());
  out.set("standard", standard);
  answer(host, w, 200, out);
}

void keylog(const web::Host& host, web::ResponseWriter& w, web::Request& r) {
  auto a = threadID(r, "a");
  if (!a) return badRequest(w);
  std::string folder = pf::dir(host.dir(r)) + "/keys/" + *a;
  std::vector<json::Value> events;
  if (auto entries = store::ReadDir(folder))
    for (const auto& e : *entries) {
      if (e.isDir || !e.name.ends_with(".json")) continue;
      auto b = store::Read(folder + "/" + e.name);
      if (!b) continue;
      auto v = json::parse(*b);
      // A file that can't be read or isn't a JSON object is passed over, so one bad record doesn't
      // hide the others. A missing folder gives an empty list.
      if (!v || !v->isObject()) continue;
      // Taken out of the answer only; the file on disk keeps its terms.
      v->erase("terms");
      events.push_back(std::move(*v));
    }
  // Oldest first by the text of "at", since the order of the files in the folder says nothing
  // about time.
  std::stable_sort(events.begin(), events.end(), [](const json::Value& x, const json::Value& y) {
    return x.memberText("at") < y.memberText("at");
  });
  auto list = json::Value::newArray();
  for (auto& e : events) list.push(std::move(e));
  auto out = json::Value::newObject();
  out.set("events", std::move(list));
  answer(host, w, 200, out);
}

void photo(const web::Host& host, web::ResponseWriter& w, web::Request& r) {
  std::string a = r.query("a"), p = r.query("p");
  // Malformed ids get the same 404 as a picture that isn't there.
  if (!pf::okID(a) || !pf::okPhotoID(p)) return web::error(w, "404 page not found", 404);
  std::string dir = host.dir(r);
  store::Coll coll = store::PortalMsgPics.Sub(a).Sub("p");
  std::string name = p + ".jpg";
  // The small picture is used only when asked for with t=1 and stored; otherwise the full one is
  // sent, so a picture without a small copy still shows.
  if (r.query("t") == "1" && store::HasBlob(dir, coll, p + "_t.jpg")) name = p + "_t.jpg";
  auto b = store::GetBlob(dir, coll, name);
  if (!b) return web::error(w, "404 page not found", 404);
  // The type comes from the bytes, not from the .jpg in the name.
  w.header().set("Content-Type", std::string(sniff::contentType(*b)));
  w.header().set("Cache-Control", "private, max-age=86400");
  w.writeHeader(200);
  (void)w.write(*b);
}

}  // namespace

// One set of mutexes for the whole process, made on the first call. Callers must lock through this
// reference; a copy would guard nothing.
Locks& locks() {
  static Locks l;
  return l;
}

// Gives 32 characters from an alphabet of 64 that needs no escaping in a link. 256 is a multiple
// of 64, so c % 64 picks each character equally often; an alphabet of another length would need
// the 64 changed and would lose that evenness. Six bits a character make 192 random bits.
std::string portalKey() {
  static constexpr std::string_view kAlpha = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
  unsigned char b[32];
  crypto::randomSource().fill(b, sizeof b);
  std::string out;
  for (unsigned char c : b) out += kAlpha[c % 64];
  return out;
}

std::string portalPIN() {
  unsigned char b[4];
  crypto::randomSource().fill(b, sizeof b);
  std::uint32_t n = (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
  // Padded to six digits, so n = 3000042 leaves 42 and gives "000042". It must stay text, since a
  // number would lose the zeros.
  return fmt::format("{:06}", n % 1000000);
}

// Finds the customer of one system and every system under the same customer name. With S1 "Hill
// Farm", S2 "hill farm" and S3 "Mill", asking for S1 gives the name "Hill Farm" and the ids S1 and
// S2.
Sites portalSites(const std::string& dataDir, const std::string& systemId) {
  struct Rec {
    std::string id, customer;
  };
  std::vector<Rec> recs;
  if (auto list = store::List(dataDir, store::Systems))
    for (const auto& rec : *list) {
      auto v = json::parse(rec.Data);
      if (!v || !v->isObject()) continue;
      Rec k{v->memberText("id", NC::Ignore), v->memberTrimmed("customer", NC::Ignore)};
      if (!k.id.empty()) recs.push_back(std::move(k));
    }
  Sites s;
  // The name needs a pass of its own before any site can be matched, because records of the same
  // customer may come earlier in the list than the one asked for.
  for (const auto& k : recs)
    if (k.id == systemId) s.name = k.customer;
  // A blank name matches only the system itself; otherwise all records without a customer would be
  // joined as one.
  for (const auto& k : recs)
    if (k.id == systemId || (!s.name.empty() && text::equalFold(k.customer, s.name))) s.ids.push_back(k.id);
  // std::unique drops only neighbours that are equal, so the ids must be sorted first.
  std::sort(s.ids.begin(), s.ids.end());
  s.ids.erase(std::unique(s.ids.begin(), s.ids.end()), s.ids.end());
  return s;
}

// Goes back from the newest message to the first customer message with a name on it; those with a
// blank "by" are passed over, and with none the answer is empty.
std::string portalLastName(const std::vector<json::Value>& msgs) {
  for (auto it = msgs.rbegin(); it != msgs.rend(); ++it) {
    if (it->memberText("from") != "customer") continue;
    std::string by(text::trimSpace(it->memberText("by")));
    if (!by.empty()) return by;
  }
  return "";
}

void portalRoutes(web::Router& router, const web::Host& host, ByFn by) {
  // The handlers capture host and by as copies, because they run long after this call has
  // returned.
  auto add = [&](const std::string& path, web::Handler h, bool bare = false) {
    host.add(router, path, "portal", guarded(host, std::move(h), bare));
  };
  add("/api/portal", [host](web::ResponseWriter& w, web::Request& r) { overview(host, w, r); });
  add("/api/portal/msgs", [host](web::ResponseWriter& w, web::Request& r) { msgs(host, w, r); });
  add("/api/portal/read", [host](web::ResponseWriter& w, web::Request& r) { markRead(host, w, r); });
  add("/api/portal/msg", [host, by](web::ResponseWriter& w, web::Request& r) { send(host, by, w, r); });
  add("/api/portal/photo", [host](web::ResponseWriter& w, web::Request& r) { photo(host, w, r); }, true);
  // The key shop sets nobody up: no account, phone, agreement or key log routes of its own.
  if (!keyShop(host)) {
    add("/api/portal/account", [host, by](web::ResponseWriter& w, web::Request& r) { account(host, by, w, r); });
    add("/api/portal/device", [host, by](web::ResponseWriter& w, web::Request& r) { device(host, by, w, r); });
    add("/api/portal/agreement", [host](web::ResponseWriter& w, web::Request& r) { agreementRoute(host, w, r); });
    add("/api/portal/keylog", [host](web::ResponseWriter& w, web::Request& r) { keylog(host, w, r); });
  }
  // by is moved only here, after the handlers above have taken their copies.
  portalDocRoutes(router, host, std::move(by));
}

}  // namespace tessary::portaloffice
