#include "masterkey/source/docemail.h"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <mutex>
#include <optional>
#include <vector>

#include "masterkey/source/answer.h"
#include "masterkey/source/appstate.h"
#include "masterkey/source/bwsession.h"
#include "masterkey/source/settings.h"
#include "shared/core/unicode.h"
#include "shared/core/utf8.h"
#include "shared/mailtext/mailtext.h"
#include "shared/mailtext/senders.h"
#include "shared/store/files.h"
#include "shared/store/records.h"
#include "shared/store/ops.h"

namespace tessary::masterkey {
namespace {

constexpr std::size_t kMaxPick = 80;

struct Person {
  std::string name;
  std::string email;
};

// Every operator with a name, as the card lists them (the address as stored, valid or not),
// sorted by name without regard to case. A missing or broken file lists nobody.
std::vector<Person> people(const std::string& dir) {
  std::vector<Person> out;
  auto bytes = store::Read(dir + "/zuriredu/operators.json");
  if (!bytes) return out;
  auto doc = json::parse(*bytes);
  if (!doc || !doc->isObject()) return out;
  auto text = [](const json::Value& u, std::string_view k) {
    const json::Value* v = u.isObject() ? u.find(k) : nullptr;
    return v != nullptr && v->isString() ? std::string(text::trimSpace(v->str())) : std::string();
  };
  for (const json::Value& u : doc->get("users").array()) {
    Person p{text(u, "name"), text(u, "email")};
    if (!p.name.empty()) out.push_back(std::move(p));
  }
  std::stable_sort(out.begin(), out.end(), [](const Person& a, const Person& b) {
    return text::simpleLower(a.name) < text::simpleLower(b.name);
  });
  return out;
}

void answerChoice(web::ResponseWriter& w, const std::string& pick) {
  std::string dir = dataDir();
  json::Writer out;
  out.beginObject()
      .member("pick", pick)
      .member("email", mailtext::opEmailByName(dir, pick))
      .key("operators")
      .beginArray();
  for (const auto& p : people(dir))
    out.beginObject().member("name", p.name).member("email", p.email).endObject();
  out.endArray().endObject();
  jsonOutText(w, 200, out.str());
}

}  // namespace

std::string reqFromEmail(const web::Request* r) {
  if (r != nullptr) {
    if (auto s = bwSession(*r); s && !text::trimSpace(s->Name).empty())
      return mailtext::opEmailByName(dataDir(), s->Name);
  }
  return mailtext::opEmailByName(dataDir(), loadSettings().docOperator);
}

void handleDocEmail(web::ResponseWriter& w, web::Request& r) {
  if (r.method == "POST") {
    std::string pick;
    if (auto body = readUpTo(r, 4096)) {
      if (auto v = json::parse(*body); v && v->isObject())
        if (auto p = json::optString(*v, "pick"); p && *p) pick = std::string(text::trimSpace(**p));
    }
    // A name too long to be anybody's is no choice at all, never a cut one.
    if (pick.size() > kMaxPick) pick.clear();
    std::lock_guard lock(storeMu());
    if (auto st = updateSettings([&](LocalSettings& s) { s.docOperator = pick; }); !st)
      return jsonError(w, 500, st.error().message());
    return answerChoice(w, pick);
  }
  if (r.method != "GET" && r.method != "HEAD") return web::error(w, "method not allowed", 405);
  answerChoice(w, loadSettings().docOperator);
}

std::string emailTextRev(const std::string& path) {
  auto info = store::fsStat(path);
  if (!info) return "";
  std::int64_t ns = store::unixNanos(info->mtime);
  std::time_t secs = static_cast<std::time_t>(ns / 1000000000);
  std::int64_t frac = ns % 1000000000;
  if (frac < 0) frac += 1000000000, --secs;
  std::tm tm{};
  if (::gmtime_r(&secs, &tm) == nullptr) return "";
  return fmt::format("{:04}{:02}{:02}{:02}{:02}{:02}.{:09}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec, frac);
}

void handleEmailText(web::ResponseWriter& w, web::Request& r) {
  std::string file = mailtext::emailTextFile(dataDir());
  store::Found stored = store::FindFile(file);
  const std::string unreadable = store::UnreadableSentence("The email messages", "zuriredu/emailtext.json");
  // This program never writes the texts. A sender that meant to save them over a file that can't
  // be read is told so: a 200 would read as saved.
  if (stored.state == store::Found::Unreadable && r.method != "GET" && r.method != "HEAD")
    return jsonError(w, 409, unreadable);
  json::Writer out;
  out.beginObject().key("data");
  if (stored.state == store::Found::Readable)
    out.raw(stored.bytes);
  else
    out.beginObject().endObject();
  out.member("rev", emailTextRev(file));
  // The forms still work from the built-in texts, but nobody takes them for the shop's own.
  if (stored.state == store::Found::Unreadable) {
    out.member("unreadable", true)
        .member("error", unreadable);
  }
  out.endObject();
  jsonOutText(w, 200, out.str());
}

}  // namespace tessary::masterkey
