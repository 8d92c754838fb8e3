#include "portal/source/me.h"

#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "portal/source/appstate.h"
#include "portal/source/brand.h"
#include "portal/source/keys.h"
#include "portal/source/messages.h"
#include "portal/source/sites.h"
#include "shared/json/json.h"
#include "shared/store/coll.h"
#include "shared/store/listing.h"
#include "shared/store/ops.h"
#include "shared/store/watch.h"
#include "shared/web/jsonio.h"

namespace tessary::portal {
namespace {

// Accounts kept at a time; once more are asked for, all are let go.
constexpr size_t kMaxKept = 20000;

struct Site {
  std::string id, label;
};

// What the answer reads from the account's key-system records and the shop's company file, with
// what it was read under: the folders' stamps (taken before reading), the expansion map and the
// account's own list of records.
struct FromRecords {
  std::vector<uint64_t> stamps;
  std::shared_ptr<const ExpansionMap> expansions;
  std::vector<std::string> systemIds;
  std::vector<Site> sites;
  ShopInfo shop;
  bool keys = false;
};

// The account's unread count with the stamps it was counted under: of its message folder, or of
// the folders every answer reads (the one of all threads among them) while the account has none.
// Kept apart from the records' part: a thread that can't be watched (the watches are few) leaves
// the other part kept.
struct Unread {
  std::vector<uint64_t> stamps;
  bool noThread = false;
  int count = 0;
};

// Both parts of each account's answer, for one data folder at a time.
class Kept {
 public:
  struct Parts {
    std::shared_ptr<const FromRecords> records;
    std::shared_ptr<const Unread> unread;
  };
  Parts find(const std::string& dir, const std::string& account) {
    std::lock_guard g(mu_);
    if (dir != dir_) return {};
    auto it = byAccount_.find(account);
    return it == byAccount_.end() ? Parts{} : it->second;
  }
  void keep(const std::string& dir, const std::string& account, std::shared_ptr<const FromRecords> records) {
    std::lock_guard g(mu_);
    at(dir, account).records = std::move(records);
  }
  void keep(const std::string& dir, const std::string& account, std::shared_ptr<const Unread> unread) {
    std::lock_guard g(mu_);
    at(dir, account).unread = std::move(unread);
  }
  void clear() {
    std::lock_guard g(mu_);
    byAccount_.clear();
  }

 private:
  // With mu_ held.
  Parts& at(const std::string& dir, const std::string& account) {
    if (dir != dir_) {
      byAccount_.clear();
      dir_ = dir;
    }
    if (byAccount_.size() >= kMaxKept && !byAccount_.contains(account)) byAccount_.clear();
    return byAccount_[account];
  }

  std::mutex mu_;
  std::string dir_;
  std::unordered_map<std::string, Parts> byAccount_;
};

Kept& keptParts() {
  static auto* k = new Kept;  // used until the process ends
  return *k;
}

// Stamps: of the folders every answer reads (the records', the shop's and the one of all threads).
std::shared_ptr<const FromRecords> recordsPart(const std::string& dir, const portalfolder::Account& a,
                                               const std::shared_ptr<const FromRecords>& kept,
                                               const std::optional<std::vector<uint64_t>>& stamps) {
  auto expansions = expansionsMap(dir);
  if (stamps && kept && kept->stamps == *stamps && kept->expansions == expansions &&
      kept->systemIds == a.systemIds)
    return kept;
  auto made = std::make_shared<FromRecords>();
  made->stamps = stamps.value_or(std::vector<uint64_t>{});
  made->expansions = std::move(expansions);
  made->systemIds = a.systemIds;
  for (const auto& l : accountLocations(dir, a)) made->sites.push_back({l.id, siteLabel(l)});
  made->shop = shopInfo(dir);
  made->keys = !accountKeySystems(dir, a).systems.empty();
  if (stamps) keptParts().keep(dir, a.id, std::shared_ptr<const FromRecords>(made));
  return made;
}

int unreadCount(const std::string& dir, const std::string& account, const std::shared_ptr<const Unread>& kept,
                const std::optional<std::vector<uint64_t>>& above) {
  if (!portalfolder::okID(account)) return unreadFor(dir, account);
  const std::string thread = portalfolder::msgsDir(dir, account);
  // An account without a thread has none while the folder of all threads is unchanged (making
  // one is a change there): one watch for every such account.
  if (above && kept && kept->noThread && kept->stamps == *above) return 0;
  if (auto st = store::Stat(thread); !st && st.error().is(ErrNotFound)) {
    if (above) keptParts().keep(dir, account, std::make_shared<const Unread>(Unread{*above, true, 0}));
    return 0;
  }
  auto stamps = store::FolderStamps({thread});
  if (!stamps) return unreadFor(dir, account);
  if (kept && !kept->noThread && kept->stamps == *stamps) return kept->count;
  auto made = std::make_shared<const Unread>(Unread{*stamps, false, unreadFor(dir, account)});
  keptParts().keep(dir, account, made);
  return made->count;
}

}  // namespace

void handleMe(web::ResponseWriter& w, web::Request&, const std::string& dir, const Session& s) {
  // The kernel's events read once for every folder the answer is kept by.
  store::OneLook once;
  auto stamps = store::FolderStamps(
      {store::FolderOf(dir, store::Systems), dir + "/company", portalfolder::dir(dir) + "/msgs"});
  auto parts = keptParts().find(dir, s.account.id);
  auto part = recordsPart(dir, s.account, parts.records, stamps);
  int unread = unreadCount(dir, s.account.id, parts.unread, stamps);
  json::Writer jw({.escapeHtml = true});
  jw.beginObject()
      .member("name", s.account.name)
      .member("you", s.device.name)
      .member("phone", s.device.phone)
      .key("sites")
      .beginArray();
  for (const auto& site : part->sites)
    jw.beginObject().member("id", site.id).member("label", site.label).endObject();
  jw.endArray()
      .key("company")
      .beginObject()
      .member("name", part->shop.name)
      .member("phone", part->shop.phone)
      .endObject()
      .member("unread", unread)
      .member("version", kVersion)
      .member("keys", part->keys)
      .endObject();
  web::writeJsonText(w, 200, jw.str(), kJsonForm);
}

void resetMeForTest() { keptParts().clear(); }

}  // namespace tessary::portal
