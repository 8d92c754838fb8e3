#pragma once
// Answers made from the files of some folders (the feeds that screens and phones poll every few
// seconds), kept and given again until something in one of those folders changes; made afresh
// every time where the folders can't be watched.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "shared/store/listing.h"

namespace tessary::store {

template <class T>
class KeptAnswers {
 public:
  // The answer kept under key while none of the folders changed since it was made; else the
  // one make() gives now, kept for next time. The folders' numbers are taken before make()
  // reads anything, so a change while it reads leaves the kept answer unused.
  template <class Make>
  std::shared_ptr<const T> get(const std::string& key, const std::vector<std::string>& folders, Make&& make) {
    auto stamps = FolderStamps(folders);
    if (stamps) {
      std::lock_guard g(mu_);
      if (auto it = kept_.find(key); it != kept_.end()) {
        if (it->second.first == *stamps) return it->second.second;
        // Let go of the old answer first: the listings it holds on to can then be brought up to
        // date in place instead of copied.
        kept_.erase(it);
      }
    }
    std::shared_ptr<const T> made = make();
    if (stamps) {
      std::lock_guard g(mu_);
      // Keys of technicians and folders no longer asked for are not kept for ever.
      if (kept_.size() >= 256 && !kept_.contains(key)) kept_.clear();
      kept_[key] = {std::move(*stamps), made};
    }
    return made;
  }

 private:
  std::mutex mu_;
  std::unordered_map<std::string, std::pair<std::vector<uint64_t>, std::shared_ptr<const T>>> kept_;
};

}  // namespace tessary::store
