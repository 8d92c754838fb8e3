#pragma once
// Answers made from the files of some folders (the feeds that screens and phones poll every few
// seconds), kept and given again until something in one of those folders changes; made afresh
// every time where the folders can't be watched.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "shared/core/heap.h"
#include "shared/store/listing.h"
#include "shared/store/watch.h"

namespace tessary::store {

template <class T>
class KeptAnswers {
 public:
  // The answer kept under key while none of the folders changed since it was made; else the
  // one make() gives now, kept for next time (a null one is not kept). The folders' numbers are taken before make()
  // reads anything, so a change while it reads leaves the kept answer unused.
  template <class Make>
  std::shared_ptr<const T> get(const std::string& key, const std::vector<std::string>& folders, Make&& make) {
    // The kernel's events are read once, for the stamps: what make() looks at is at least as new.
    OneLook once;
    auto stamps = FolderStamps(folders);
    return getAt(key, stamps, folders, std::forward<Make>(make));
  }

  // The same with the folders' stamps as the caller took them, under a OneLook it began before
  // (for an answer whose parts are kept by some of the same stamps): when they are taken again
  // (after waiting for another poll's answer), stamps is what make() is made under.
  template <class Make>
  std::shared_ptr<const T> getAt(const std::string& key, std::optional<std::vector<uint64_t>>& stamps,
                                 const std::vector<std::string>& folders, Make&& make) {
    if (auto kept = find(key, stamps)) return kept;
    // One answer made at a time: polls that arrive together after a change wait for it and share
    // it, instead of each making (and holding) an answer of their own.
    std::unique_lock one(making_, std::try_to_lock);
    if (!one.owns_lock()) {
      one.lock();
      // Made meanwhile by the poll waited for, most likely.
      stamps = FolderStamps(folders);
      if (auto kept = find(key, stamps)) return kept;
    }
    // Not waited: the numbers taken above still come before anything make() reads.
    std::shared_ptr<const T> made = make();
    if (!made) return made;  // nothing could be made: nothing is kept
    // Making a big answer freed as much again in small blocks, which the heap would keep.
    if constexpr (requires { made->size(); }) {
      if (made->size() >= kBig) trimHeap();
    }
    if (stamps) {
      std::lock_guard g(mu_);
      // Keys of technicians and folders no longer asked for are not kept for ever.
      if (kept_.size() >= 256 && !kept_.contains(key)) kept_.clear();
      kept_[key] = {*stamps, made};
    }
    return made;
  }

 private:
  static constexpr size_t kBig = 1 << 20;

  // The answer kept under key with these stamps; else none, and an older one is let go first, so
  // that the listings it holds on to can be brought up to date in place instead of copied.
  std::shared_ptr<const T> find(const std::string& key, const std::optional<std::vector<uint64_t>>& stamps) {
    if (!stamps) return nullptr;
    std::lock_guard g(mu_);
    auto it = kept_.find(key);
    if (it == kept_.end()) return nullptr;
    if (it->second.first == *stamps) return it->second.second;
    kept_.erase(it);
    return nullptr;
  }

  std::mutex making_;
  std::mutex mu_;
  std::unordered_map<std::string, std::pair<std::vector<uint64_t>, std::shared_ptr<const T>>> kept_;
};

}  // namespace tessary::store
