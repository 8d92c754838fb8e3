/*
 * Maps names relative to one exchange folder onto data store calls: JSON files are read and
 * replaced whole, jobs and requests are files whose presence carries the meaning, and the
 * accounting name is worked out from status.json. A job goes in through queueJob, which clears the
 * old result before writing outbox/<kind>-<id>.json; outbox then recovers the id from that name,
 * so both must agree on its form. Changes to status.json belong in status(), which holds a lock
 * from reading to writing back. The name lookups at the end only read that file and fall back to
 * defaults when it tells them nothing.
 */
#include "shared/exchange/exchange.h"

#include <algorithm>

#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/store/files.h"
#include "shared/store/mount.h"
#include "shared/store/ops.h"
#include "shared/store/path.h"
#include "shared/store/records.h"
#include "shared/store/pg/managed.h"

namespace tessary::exchange {

namespace ds = tessary::store;

namespace {

// The temporary files of this folder's writes carry this tag.
constexpr const char* kWriterTag = "dozezi";

// The 1 and 5 are the hyphen and ".json", and the strict comparison demands at least one character
// of id: for "bill", "bill-.json" (10 characters) is refused and "bill-7.json" (11) passes.
// Testing the size first also keeps the index of the hyphen inside the name.
bool isJobName(std::string_view name, std::string_view kind) {
  return name.size() > kind.size() + 1 + 5 && name.starts_with(kind) && name[kind.size()] == '-' &&
         name.ends_with(".json");
}

}  // namespace

std::string folderOf(const std::string& dataDir) { return ds::joinPath(dataDir, "zuriredu", "quickbooks"); }

std::string store::path(std::string_view rel) const { return ds::joinPath(dir, rel); }

Status store::ok() const {
  // dir is <data folder>/zuriredu/quickbooks, so one step up is the folder tested here and two
  // steps up is the data folder named in the messages.
  std::string zuriredu = ds::dirName(dir);
  std::string dataDir = ds::dirName(zuriredu);
  if (!dataDir.empty()) {
    if (std::string note = ds::MovedNote(dataDir); !note.empty()) return failMsg(note);
  }
  // A plain file of this name counts as unreachable too, which is why info can hold a value in the
  // message below.
  auto info = ds::Stat(zuriredu);
  if (info && info->isDir) return {};
  if (ds::pg::ManagedDataDir().second) {
    std::string why = info ? "not a folder: " + zuriredu : info.error().message();
    return failMsg("the shop's database can't be reached (" + why + ")");
  }
  return failMsg("the data folder can't be reached (" + dataDir + ")");
}

bool store::read(std::string_view rel, json::Value& target) const {
  auto text = ds::Read(path(rel));
  if (!text) return false;
  auto v = json::parse(*text);
  if (!v) return false;
  // Assigned only after a successful parse, so the caller's value survives when the answer is
  // false.
  target = std::move(*v);
  return true;
}

Status store::write(std::string_view rel, const json::Value& value) const {
  std::string p = path(rel);
  std::string bytes = json::encode(value, {.indent = 2});
  (void)ds::MkdirAll(ds::dirName(p));  // a folder that can't be made shows in the write
  return ds::WriteAtomic(p, bytes, kWriterTag);
}

std::vector<std::string> store::outbox(std::string_view kind) const {
  auto entries = ds::ReadDir(path("outbox"));
  if (!entries) return {};
  std::vector<std::pair<ds::Time, std::string>> jobs;
  for (const auto& e : *entries) {
    if (e.isDir || !isJobName(e.name, kind)) continue;
    ds::Time t{};  // details that can't be read count as the earliest time
    // The listing may come without an entry's details; only then is the file looked up by itself,
    // and checked again for being a folder.
    if (e.info) {
      t = e.info->mtime;
    } else if (auto info = ds::Stat(path("outbox/" + e.name))) {
      if (info->isDir) continue;
      t = info->mtime;
    }
    // Cuts the kind and hyphen off the front and ".json" off the end: "payment-24-1001.json" has
    // 20 characters, so 20 - 7 - 1 - 5 = 7 are taken from position 8, giving "24-1001".
    std::string id = e.name.substr(kind.size() + 1, e.name.size() - kind.size() - 1 - 5);
    jobs.emplace_back(t, std::move(id));
  }
  // Compares times alone; being stable, it leaves jobs of the same time in the order of the
  // listing.
  std::stable_sort(jobs.begin(), jobs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> ids;
  ids.reserve(jobs.size());
  for (auto& [t, id] : jobs) ids.push_back(std::move(id));
  return ids;
}

bool store::anyWork() const {
  auto entries = ds::ReadDir(path("outbox"));
  if (!entries) return false;
  // Only the ending is tested, which passes over temporary names such as
  // "invoice-A.json.host.123.tmp".
  return std::any_of(entries->begin(), entries->end(),
                     [](const ds::DirEntry& e) { return !e.isDir && e.name.ends_with(".json"); });
}

bool store::request(std::string_view name) const { return exists("requests/" + std::string(name)); }

void store::clearRequest(std::string_view name) const {
  (void)ds::Remove(path("requests/" + std::string(name)));
}

Status store::status(const std::function<void(json::Value&)>& change) const {
  std::string p = path("status.json");
  // The pass, the Web Connector's calls and the page's forms all change it: one at a time, so that
  // none of their changes is written over with an older copy.
  auto lock = ds::LockPath(p);
  if (!lock) return fail(lock.error());
  // Remains an empty object when the file is missing or its text is no JSON object; "[1]" parses,
  // yet is set aside like damaged text.
  json::Value st = json::Value::newObject();
  auto text = ds::Read(p);
  if (!text && !text.error().is(ErrNotFound)) return fail(text.error());
  if (text) {
    auto v = json::parse(*text);
    if (v && v->isObject()) {
      st = std::move(*v);
    } else {
      // Kept for whoever looks into what damaged it; the sync program rebuilds its status.
      std::string aside = p + ".bad-" + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                                            tessary::now().time_since_epoch())
                                                            .count());
      // When the copy can't be kept the call ends here, before the rewrite would destroy the only
      // copy of the damaged text.
      if (auto kept = ds::WriteAtomic(aside, *text, kWriterTag); !kept) return kept;
    }
  }
  change(st);
  return write("status.json", st);
}

Result<std::vector<ds::DirEntry>> store::dReadDir(std::string_view rel) const { return ds::ReadDir(path(rel)); }

bool store::exists(std::string_view rel) const { return static_cast<bool>(ds::Stat(path(rel))); }

std::string nowISO() { return timefmt::formatUtc(tessary::now()); }

bool olderThan(const store& s, std::string_view key, std::chrono::seconds limit) {
  json::Value st;
  if (!s.read("status.json", st) || !st.isObject()) return true;
  const json::Value* v = st.find(key);
  if (v == nullptr || !v->isString()) return true;
  auto at = timefmt::parseRfc3339(v->str());
  if (!at) return true;
  // A moment exactly limit ago is not yet older, and one in the future never is.
  return tessary::now() - *at > limit;
}

Status queueJob(const store& s, std::string_view kind, std::string_view id, const json::Value& job) {
  std::string name = std::string(kind) + "-" + std::string(id) + ".json";
  // The old result goes first, so that it can't be taken for the outcome of the new job. If it
  // can't be removed, nothing is queued.
  if (auto gone = ds::Remove(s.path("results/" + name)); !gone && !gone.error().is(ErrNotFound)) return gone;
  return s.write("outbox/" + name, job);
}

Status takeBack(const store& s, std::string_view kind, std::string_view id) {
  auto gone = ds::Remove(s.path("outbox/" + std::string(kind) + "-" + std::string(id) + ".json"));
  if (!gone && !gone.error().is(ErrNotFound)) return gone;
  return {};
}

json::Value qbDollars(int64_t cents) {
  // Negated as an unsigned value, because the smallest int64_t has no positive counterpart and
  // negating it directly would overflow.
  uint64_t a = cents < 0 ? 0 - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents);
  // The cents are padded to two digits, so 1205 becomes "12.05"; the trimming below turns 1250
  // into "12.5" and 1200 into "12." and then "12". The point stops the zeros of the whole dollars
  // from being trimmed, so 1000 gives "10".
  std::string s = std::to_string(a / 100) + "." + (a % 100 < 10 ? "0" : "") + std::to_string(a % 100);
  while (s.ends_with('0')) s.pop_back();
  if (s.ends_with('.')) s.pop_back();
  return *json::Value::number((cents < 0 ? "-" : "") + s);
}

Status putRequest(const store& s, std::string_view name) {
  std::string p = s.path("requests/" + std::string(name));
  (void)ds::MkdirAll(ds::dirName(p));
  return ds::WriteAtomic(p, nowISO(), kWriterTag);
}

}  // namespace tessary::exchange

namespace tessary::exchange {

namespace {

struct AcctName {
  std::string_view key, name;
};
// Both the check for a known provider and the display name come from this table, so a new row
// serves both.
constexpr AcctName kAcctNames[] = {{"qbd", "QuickBooks"},
                                   {"qbo", "QuickBooks Online"},
                                   {"xero", "Xero"},
                                   {"sageacct", "Sage Accounting"},
                                   {"sage50", "Sage 50"}};

bool known(std::string_view key) {
  for (auto& a : kAcctNames)
    if (a.key == key) return true;
  return false;
}

// provider and whether lastCheckIn is non-empty text; both empty for a missing or damaged file.
// The office's reader has always matched the two names in any letter case.
std::pair<std::string, bool> statusFacts(const std::string& dataDir, bool anyCase = false) {
  json::Value st;
  if (dataDir.empty() || !store{folderOf(dataDir)}.read("status.json", st) || !st.isObject()) return {"", false};
  auto member = [&](std::string_view name) -> const json::Value* {
    return anyCase ? json::findCI(st, name) : st.find(name);
  };
  const json::Value* provider = member("provider");
  const json::Value* checkIn = member("lastCheckIn");
  return {provider != nullptr ? provider->str() : "", checkIn != nullptr && checkIn->isString() && !checkIn->str().empty()};
}

}  // namespace

std::string acctProvider(const std::string& dataDir) {
  auto [provider, checkedIn] = statusFacts(dataDir);
  if (known(provider)) return provider;
  // A provider outside the table is treated like none: with a check-in it becomes "qbd".
  return checkedIn ? "qbd" : "";
}

std::string acctDisplayName(std::string_view provider) {
  for (auto& a : kAcctNames)
    if (a.key == provider) return std::string(a.name);
  return "your accounting software";
}

std::string officeAcctName(const std::string& dataDir) {
  auto [provider, checkedIn] = statusFacts(dataDir, true);
  // The default applies only when no provider is named. An unknown one is passed on as it is and
  // ends as the general wording, unlike in acctProvider.
  if (provider.empty() && checkedIn) provider = "qbd";
  return acctDisplayName(provider);
}

}  // namespace tessary::exchange
