#pragma once
// When a phone's feed answer may be given again: the folders the feeds read, their stamps as a
// request took them before reading anything, the answers kept per technician while none of them
// changed, and the offers whose lapse ends a kept answer early.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "shared/core/clock.h"
#include "shared/store/kept.h"
#include "shared/web/sealed.h"

namespace tessary::field {

// The folders whose files the phones' feeds show: the data folder's own (specs), the office's
// settings, parts, routes and staff files, the phones' task lists, and the collections.
std::vector<std::string> feedFolders(const std::string& dir);

// Each technician's answers, kept while nothing they show changed.
store::KeptAnswers<web::SegmentedBody>& keptAnswers();

// The feed folders' stamps as a request took them, before anything is read: kept answers and the
// parts they are made of are checked against them without looking at the folders again.
struct FeedLook {
  // feedFolders(dir), made once per thread and data folder: every poll looks at them.
  std::shared_ptr<const std::vector<std::string>> folderList;
  std::optional<std::vector<uint64_t>> stamps;  // two numbers per folder; none when not all can be watched

  static FeedLook now(const std::string& dir);
  const std::vector<std::string>& folders() const { return *folderList; }
  // The stamp of one of the folders.
  std::optional<std::vector<uint64_t>> of(const std::string& folder) const;
  // The stamps of all the folders but one.
  std::optional<std::vector<uint64_t>> without(const std::string& folder) const;
};

// Offers lapse with time, not with a change in a folder: an answer that shows one is kept only
// until the first of them lapses, and is made afresh after.
class OfferLapses {
 public:
  // The key to keep the answer under now: moved on once the offer it showed has lapsed.
  std::string keyNow(const std::string& key);
  void note(const std::string& key, std::optional<TimePoint> lapse);

 private:
  struct Entry {
    std::optional<TimePoint> lapse;
    uint64_t epoch = 0;
  };
  std::mutex mu_;
  std::unordered_map<std::string, Entry> byKey_;
};
OfferLapses& offerLapses();

}  // namespace tessary::field
