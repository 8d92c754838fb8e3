#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/evp.h>

#include <chrono>
#include <map>
#include <optional>
#include <thread>

#include "shared/core/clock.h"
#include "shared/core/hex.h"
#include "shared/core/text.h"
#include "shared/core/utf8.h"
#include "shared/portalfolder/portalfolder.h"
#include "shared/portaloffice/office.h"
#include "shared/store/coll.h"
#include "shared/store/files.h"
#include "shared/store/listing.h"
#include "shared/store/ops.h"
#include "shared/store/records.h"
#include "shared/store/watch.h"

namespace tessary::portaloffice {
namespace pf = portalfolder;
namespace {

std::string sha1Prefix(std::string_view data, std::size_t bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), md, &n, EVP_sha1(), nullptr);
  return codec::hexEncode(std::string_view(reinterpret_cast<const char*>(md), std::min<std::size_t>(n, bytes)));
}

// "Tuesday, March 5" for 2024-03-05; a text that is no date as it stands.
std::string dayText(const std::string& due) {
  static constexpr const char* kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  static constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};
  int y = 0;
  unsigned m = 0, d = 0;
  if (due.size() != 10 || due[4] != '-' || due[7] != '-' ||
      std::sscanf(due.c_str(), "%4d-%2u-%2u", &y, &m, &d) != 3)
    return due;
  std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
  if (!ymd.ok()) return due;
  std::chrono::weekday wd{std::chrono::sys_days(ymd)};
  return fmt::format("{}, {} {}", kDays[wd.c_encoding()], kMonths[m - 1], d);
}

// An old notify.json that doesn't decode is set aside, so the next pass seeds afresh.
void setAsideBad(const std::string& dataDir) {
  std::string path = pf::notifyPath(dataDir);
  auto b = store::Read(path);
  if (!b) return;
  if (auto v = json::parse(*b); v && v->isObject()) return;
  (void)store::Rename(path, path + ".bad-" + pf::localID12(now()));
}

bool createExclusive(const std::string& path, std::string_view bytes) {
  auto f = store::OpenFile(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (!f) return false;
  auto wrote = (*f)->Write(bytes);
  auto closed = (*f)->Close();
  return wrote && closed;
}


// What a pass tells of a work order from the customers' app.
struct Told {
  std::string id, no, account, kind, state, text;
};

// What a work order from the customers' app has to tell; none for any other order.
std::optional<Told> toldOf(std::string_view text) {
  if (text.find("\"fromPortal\"") == std::string_view::npos) return std::nullopt;
  auto o = json::parse(text);
  if (!o || !o->isObject() || !(*o)["fromPortal"].isObject()) return std::nullopt;
  const json::Value& from = (*o)["fromPortal"];
  std::string id = o->memberText("id"), account = from.memberText("account");
  if (id.empty() || !pf::okID(account)) return std::nullopt;
  NotifyState ns = portalNotifyState(*o);
  if (ns.state.empty()) return std::nullopt;
  return Told{id, o->memberText("no"), account, from.memberText("kind"), ns.state, ns.text};
}

// The work orders from the customers' app with something to tell, by file, kept from one pass to
// the next: a pass reads only the orders the folder says changed since the one before (every
// order where it can't say).
std::vector<Told> portalOrders(const std::string& dataDir) {
  struct Kept {
    std::string dataDir;
    uint64_t gen = 0;  // the folder's number the orders were read at; 0: none yet
    std::map<std::string, Told> byFile;
  };
  static auto* kept = new Kept;  // used until the process ends; the pass holds notifyMu
  if (kept->dataDir != dataDir) *kept = Kept{dataDir};
  const std::string folder = store::FolderOf(dataDir, store::Orders);
  // Taken before the orders are read: a change made meanwhile is the next pass's.
  const uint64_t gen = store::folderGeneration(folder).value_or(0);
  std::optional<std::vector<std::string>> changed;
  if (kept->gen != 0 && gen != 0) changed = store::ChangedIDs(folder, kept->gen);
  if (changed) {
    for (const std::string& id : *changed) {
      store::Found f = store::FindRec(dataDir, store::Orders, id);
      std::optional<Told> t = f.state == store::Found::Readable ? toldOf(f.bytes) : std::nullopt;
      if (t) kept->byFile[id] = std::move(*t);
      else kept->byFile.erase(id);
    }
  } else if (auto orders = store::List(dataDir, store::Orders)) {
    kept->byFile.clear();
    for (const auto& rec : *orders)
      if (auto t = toldOf(rec.Data)) kept->byFile.emplace(rec.ID, std::move(*t));
  } else {
    kept->gen = 0;  // read whole at the next pass
    return {};
  }
  kept->gen = gen;
  std::vector<Told> out;
  out.reserve(kept->byFile.size());
  for (const auto& [file, t] : kept->byFile) out.push_back(t);
  return out;
}

}  // namespace

NotifyState portalNotifyState(const json::Value& order) {
  std::string status(text::trimSpace(order.memberText("status")));
  if (status == "done") return {"done", "✅ It's completed. Thank you for choosing us!"};
  if (status == "hold") return {"hold", "This needs a follow-up visit - we'll let you know when it's scheduled."};
  if (status == "ready") return {"ready", "It's ready for pickup / delivery."};
  if (status == "cancel") return {"cancel", "This request was cancelled. If that's a surprise, message us here."};
  if (status == "enroute") return {"enroute", "🚗 Our technician is on the way."};
  if (status != "scheduled" && status != "dispatched") return {};
  std::string due(text::trimSpace(order.memberText("due")));
  std::string window(text::trimSpace(order.memberText("window")));
  if (due.empty()) return {};
  std::string text = "📅 You're scheduled for " + dayText(due);
  if (!window.empty()) text += ", " + window;
  return {"sched|" + due + "|" + window, text + ". You'll find it under 📅 Appointments in the app."};
}

int portalNotifyRun(const std::string& dataDir, const std::string& tag, bool seedOnly) {
  if (!store::IsFolder(dataDir)) return 0;
  std::lock_guard pass(locks().notifyMu);
  pf::InboxSettings settings;
  {
    std::lock_guard inbox(locks().inboxMu);
    settings = pf::readInbox(dataDir).effectiveSettings();
  }
  setAsideBad(dataDir);
  pf::NotifyFile file = pf::readNotify(dataDir);
  bool seed = seedOnly || file.seeded.empty();
  if (!settings.notify && !seed) return 0;
  std::map<std::string, pf::Account> accounts;
  for (auto& a : pf::loadAccounts(dataDir)) accounts.emplace(a.id, std::move(a));
  bool changed = false;
  int written = 0;
  for (const Told& o : portalOrders(dataDir)) {
    if (auto it = file.orders.find(o.id); it != file.orders.end() && it->second == o.state) continue;
    file.orders[o.id] = o.state;
    changed = true;
    auto acc = accounts.find(o.account);
    std::string kind = o.state.substr(0, o.state.find('|'));
    if (seed || acc == accounts.end() || acc->second.off) continue;
    if (auto ev = settings.events.find(kind); ev == settings.events.end() || !ev->second) continue;
    pf::Message m{.id = "mu" + sha1Prefix(o.id + "|" + o.state, 10),
                  .at = pf::stampNow(),
                  .from = "office",
                  .by = "The office (automatic update)",
                  .text = "Update on your " + std::string(o.kind == "quote" ? "quote request" : "work request") +
                          " #" + o.no + ": " + o.text};
    std::string dir = pf::msgsDir(dataDir, o.account);
    (void)store::MkdirAll(dir);
    // Exclusive: an update already written for this state (a pass before a lost notify.json) stays one.
    if (createExclusive(dir + "/" + m.id + ".json", pf::encodeFile(pf::messageJSON(m)))) ++written;
  }
  if (changed || file.seeded.empty()) {
    std::string seeded = file.seeded.empty() ? pf::stampNow() : file.seeded;
    (void)pf::updateNotify(dataDir, tag, [&](pf::NotifyFile& n) -> Status {
      n.orders = file.orders;
      n.seeded = seeded;
      return {};
    });
  }
  return written;
}

void portalNotifyLoop(const std::function<std::string()>& dataDir, const std::string& tag) {
  std::thread([dataDir, tag] {
    std::this_thread::sleep_for(std::chrono::seconds(20));
    for (;;) {
      try {
        portalNotifyRun(dataDir(), tag, false);
      } catch (...) {
        // The next pass tries again: a failed one must not end the updates for good.
      }
      std::this_thread::sleep_for(std::chrono::seconds(60));
    }
  }).detach();
}

}  // namespace tessary::portaloffice
