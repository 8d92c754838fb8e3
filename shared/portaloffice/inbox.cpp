/*
 * Answers the office's request inbox: one read that gathers items, ready replies, settings and
 * people into a single object, and three changes that save an item, the replies or the settings. A
 * change decodes and checks its body first and only then takes inboxMu and edits the stored inbox
 * through pf::updateInbox, so a refused request saves nothing. Its answer is built from the values
 * just saved. Switching notify on also starts a recording pass of portalNotifyRun.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "shared/core/clock.h"
#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/core/utf8.h"
#include "shared/operators/opstore.h"
#include "shared/portalfolder/portalfolder.h"
#include "shared/portaloffice/guard.h"
#include "shared/portaloffice/office.h"
#include "shared/web/jsonio.h"

namespace tessary::portaloffice {
namespace pf = portalfolder;
namespace {

// The event kinds that can be switched on or off. saveSettings walks this list instead of the
// request, so a kind missing here can't be saved.
constexpr const char* kEvs[] = {"sched", "enroute", "hold", "ready", "done", "cancel"};

// Used only while no replies were ever saved. The {name} mark is passed on as it stands; nothing
// here fills it in.
std::vector<pf::InboxReply> defaultReplies() {
  return {
      {"r1", "Got it", "Thanks {name} - we got your message and will get back to you shortly."},
      {"r2", "Scheduled",
       "Hi {name}, you're on our schedule. You'll see the day and time under 📅 Appointments in the app."},
      {"r3", "Quote is ready",
       "Hi {name}, your quote is ready. We'll send it over - let us know if you have any questions."},
      {"r4", "Need more info",
       "Hi {name}, to get this right we need a little more information. Could you send a picture of the door "
       "and lock, and tell us the best time to reach you?"},
      {"r5", "On the way", "Hi {name}, our technician is on the way."},
  };
}

// Empty fields are left out, so a reader must take a missing status or assignee as none.
json::Value itemJSON(const pf::InboxItem& it) {
  auto o = json::Value::newObject();
  if (!it.status.empty()) o.set("status", it.status);
  if (!it.assignee.empty()) o.set("assignee", it.assignee);
  o.set("at", it.at);
  o.set("by", it.by);
  return o;
}

json::Value repliesJSON(const std::vector<pf::InboxReply>& replies) {
  auto list = json::Value::newArray();
  for (const auto& r : replies) {
    auto o = json::Value::newObject();
    o.set("id", r.id);
    o.set("title", r.title);
    o.set("text", r.text);
    list.push(std::move(o));
  }
  return list;
}

json::Value settingsJSON(const pf::InboxSettings& s) {
  auto o = json::Value::newObject();
  o.set("notify", s.notify);
  auto ev = json::Value::newObject();
  for (const auto& [k, on] : s.events) ev.set(k, on);
  o.set("events", std::move(ev));
  o.set("remindHrs", s.remindHrs);
  return o;
}

// Accepts t: or r: followed by a valid id, as in "t:acct1". The length test comes first: it makes
// the two index reads valid and rules out a bare prefix.
bool keyOK(std::string_view key) {
  return key.size() > 2 && (key[0] == 't' || key[0] == 'r') && key[1] == ':' && pf::okID(key.substr(2));
}

// An operators file that can't be read gives an empty list, not an error, so the inbox still
// opens. Users with a blank login or name are skipped.
std::vector<std::string> inboxPeople(const std::string& dataDir) {
  std::vector<std::string> out;
  auto f = operators::opsRead(dataDir);
  if (!f || !*f) return out;
  for (const auto& op : (**f).users) {
    std::string user(text::trimSpace(op.user)), name(text::trimSpace(op.name));
    if (!user.empty() && !name.empty()) out.push_back(op.name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

void failed(const web::Host& host, web::ResponseWriter& w, const Error& e) {
  web::jsonError(w, 500, e.message(), host.form);
}

void getInbox(const web::Host& host, web::ResponseWriter& w, web::Request& r) {
  std::string dir = host.dir(r);
  pf::Inbox in;
  {
    // The lock covers the read alone; the answer is built from the copy.
    std::lock_guard lock(locks().inboxMu);
    in = pf::readInbox(dir);
  }
  auto items = json::Value::newObject();
  for (const auto& [k, it] : in.items) items.set(k, itemJSON(it));
  auto out = json::Value::newObject();
  out.set("items", std::move(items));
  // The built-in replies appear only when the stored value is absent. A saved empty list has a
  // value and stays empty.
  out.set("replies", repliesJSON(in.replies.value_or(defaultReplies())));
  out.set("settings", settingsJSON(in.effectiveSettings()));
  auto people = json::Value::newArray();
  for (const auto& p : inboxPeople(dir)) people.push(p);
  out.set("people", std::move(people));
  answer(host, w, 200, out);
}

void setItem(const web::Host& host, const ByFn& by, web::ResponseWriter& w, web::Request& r) {
  auto in = objectBody(r, 4096);
  if (!in) return badRequest(w);
  std::string key = in->memberText("key");
  if (!keyOK(key)) return badRequest(w);
  // A pointer keeps "not sent" apart from "sent empty": a missing field leaves the stored value
  // alone, an empty one clears it.
  const json::Value* status = in->find("status");
  std::string st = status ? status->str() : "";
  if (status && !st.empty() && st != "us" && st != "new" && st != "cust" && st != "done")
    return web::error(w, "bad status", 400);
  const json::Value* assignee = in->find("assignee");
  std::optional<pf::InboxItem> kept;
  // Taken after the checks and held to the end of the function, so the read, change and write of
  // the inbox happen as one step among holders of inboxMu.
  std::lock_guard lock(locks().inboxMu);
  auto done = pf::updateInbox(host.dir(r), std::string(host.id()), [&](pf::Inbox& box) -> Status {
    // Indexing creates an empty item for a new key. The erase below removes it again if neither
    // field ends up set.
    pf::InboxItem it = box.items[key];
    if (status) it.status = st;
    if (assignee) it.assignee = std::string(text::cutRunes(text::trimSpace(assignee->str()), 80));
    it.at = pf::stampNow();
    it.by = by(r);
    // An item with neither status nor assignee carries nothing, so it is dropped. kept then stays
    // empty and the answer's item is null.
    if (it.status.empty() && it.assignee.empty()) {
      box.items.erase(key);
    } else {
      box.items[key] = it;
      kept = it;
    }
    return {};
  });
  if (!done) return failed(host, w, done.error());
  auto out = json::Value::newObject();
  out.set("ok", true);
  out.set("item", kept ? itemJSON(*kept) : json::Value());
  answer(host, w, 200, out);
}

void saveReplies(const web::Host& host, web::ResponseWriter& w, web::Request& r) {
  auto in = objectBody(r, 131072);
  if (!in) return badRequest(w);
  std::vector<pf::InboxReply> kept;
  // The last six characters of the twelve-character local time id; they go into the ids made
  // below.
  std::string hms = pf::localID12(now()).substr(6, 6);
  const auto& sent = (*in)["replies"].array();
  // The limit of 40 counts kept replies, so blank entries don't use up places.
  for (std::size_t i = 0; i < sent.size() && kept.size() < 40; ++i) {
    const json::Value& s = sent[i];
    pf::InboxReply rep;
    rep.text = std::string(text::cutRunes(text::trimSpace(s.memberText("text")), 2000));
    if (rep.text.empty()) continue;
    rep.title = std::string(text::cutRunes(text::trimSpace(s.memberText("title")), 60));
    // A reply without a title borrows the first 30 characters of its text, so the list never shows
    // a nameless one.
    if (rep.title.empty()) rep.title = std::string(text::cutRunes(rep.text, 30));
    rep.id = std::string(text::cutRunes(text::trimSpace(s.memberText("id")), 20));
    // The letter follows the place in the sent list, so entries of one request differ although
    // they share the time. It starts over after 26: entry 26 gets "a" again, and the loop below
    // separates it from entry 0.
    if (rep.id.empty()) rep.id = "r" + hms + static_cast<char>('a' + i % 26);
    // Ids stay apart: one already taken gets a number after it.
    std::string base = rep.id;
    // Numbers are tried from 2 upward until the id is free: three replies sent as "same" become
    // same, same2 and same3. Each try starts from base, so the digits don't pile up.
    for (int n = 2; std::any_of(kept.begin(), kept.end(), [&](const pf::InboxReply& k) { return k.id == rep.id; });
         ++n)
      rep.id = base + std::to_string(n);
    kept.push_back(std::move(rep));
  }
  std::lock_guard lock(locks().inboxMu);
  auto done = pf::updateInbox(host.dir(r), std::string(host.id()), [&](pf::Inbox& box) -> Status {
    // Copied, not moved, because kept is needed again for the answer.
    box.replies = kept;
    return {};
  });
  if (!done) return failed(host, w, done.error());
  auto out = json::Value::newObject();
  out.set("ok", true);
  out.set("replies", repliesJSON(kept));
  answer(host, w, 200, out);
}

void saveSettings(const web::Host& host, web::ResponseWriter& w, web::Request& r) {
  auto in = objectBody(r, 4096);
  if (!in) return badRequest(w);
  // A missing or non-numeric value counts as 0, which means no reminders.
  double hrs = (*in)["remindHrs"].asDouble().value_or(0);
  // Written as a negated range so that NaN, for which both comparisons are false, is refused as
  // well.
  if (!(hrs >= 0 && hrs <= 720))
    return web::jsonError(w, 400, "Remind after 0 to 720 hours (0 = no reminders).", host.form);
  pf::InboxSettings s;
  s.notify = in->memberBool("notify");
  s.remindHrs = hrs;
  // Each known kind gets an entry, and unknown names in the request are dropped.
  for (const char* k : kEvs) s.events[k] = (*in)["events"].memberBool(k);
  std::string dir = host.dir(r);
  bool switchedOn = false;
  {
    std::lock_guard lock(locks().inboxMu);
    auto done = pf::updateInbox(dir, std::string(host.id()), [&](pf::Inbox& box) -> Status {
      // Must come before the assignment below, which overwrites the old setting it compares with.
      // Saving notify as on when it was on already doesn't count as switching.
      switchedOn = s.notify && !box.effectiveSettings().notify;
      box.settings = s;
      return {};
    });
    if (!done) return failed(host, w, done.error());
  }
  // What the orders reached while the updates were off is recorded, not announced.
  if (switchedOn) portalNotifyRun(dir, std::string(host.id()), true);
  auto out = json::Value::newObject();
  out.set("ok", true);
  out.set("settings", settingsJSON(s));
  answer(host, w, 200, out);
}

}  // namespace

void portalInboxRoutes(web::Router& router, const web::Host& host, ByFn by) {
  host.add(router, "/api/portal/inbox", "portal",
           [host](web::ResponseWriter& w, web::Request& r) { getInbox(host, w, r); });
  // The method is checked inside the guard, so the header and folder checks come first. All three
  // changes go through this wrapper.
  auto post = [&](const std::string& path, web::Handler h) {
    host.add(router, path, "portal", guarded(host, [h = std::move(h)](web::ResponseWriter& w, web::Request& r) {
               if (r.method != "POST") return badRequest(w);
               h(w, r);
             }));
  };
  post("/api/portal/inbox/set", [host, by](web::ResponseWriter& w, web::Request& r) { setItem(host, by, w, r); });
  // The KeyShop program gets the inbox and its item changes, but no routes for editing replies or
  // settings.
  if (host.program == web::Program::KeyShop) return;
  post("/api/portal/inbox/replies", [host](web::ResponseWriter& w, web::Request& r) { saveReplies(host, w, r); });
  post("/api/portal/inbox/settings", [host](web::ResponseWriter& w, web::Request& r) { saveSettings(host, w, r); });
}

}  // namespace tessary::portaloffice
