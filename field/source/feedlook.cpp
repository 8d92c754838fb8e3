/*
 * Takes the stamps of the feed folders in one look per request and answers later questions from
 * that look alone. Stamps are tied to folders by position, so both lists must keep the same order.
 * Lapsing offers change no folder, so they act through the key an answer is kept under.
 */
#include "field/source/feedlook.h"

#include "shared/store/coll.h"
#include "shared/store/listing.h"
#include "shared/store/mount.h"
#include "shared/store/records.h"

namespace tessary::field {

std::vector<std::string> feedFolders(const std::string& dir) {
  std::vector<std::string> out{dir, dir + "/zuriredu", dir + "/rovarin"};
  for (const auto* c : {&store::Systems, &store::Orders, &store::Surveys, &store::Paid, &store::Quotes,
                        &store::TimeCards, &store::POs})
    out.push_back(store::FolderOf(dir, *c));
  return out;
}

store::KeptAnswers<web::SegmentedBody>& keptAnswers() {
  static auto* kept = new store::KeptAnswers<web::SegmentedBody>;  // used until the process ends
  return *kept;
}

FeedLook FeedLook::now(const std::string& dir) {
  store::noteRoot(dir);
  thread_local std::string lastDir;
  thread_local std::shared_ptr<const std::vector<std::string>> last;
  // The null test covers a thread's first call, where an empty dir would equal the still empty
  // lastDir.
  if (last == nullptr || lastDir != dir) {
    last = std::make_shared<const std::vector<std::string>>(feedFolders(dir));
    lastDir = dir;
  }
  FeedLook out{last, {}};
  out.stamps = store::FolderStamps(*last);
  return out;
}

// Folder i owns stamps 2i and 2i+1: index 3 gives numbers 6 and 7. An unlisted folder gives none,
// as missing stamps do.
std::optional<std::vector<uint64_t>> FeedLook::of(const std::string& folder) const {
  if (!stamps) return std::nullopt;
  for (size_t i = 0; i < folders().size(); ++i)
    if (folders()[i] == folder) return std::vector<uint64_t>{(*stamps)[2 * i], (*stamps)[2 * i + 1]};
  return std::nullopt;
}

std::optional<std::vector<uint64_t>> FeedLook::without(const std::string& folder) const {
  if (!stamps) return std::nullopt;
  std::vector<uint64_t> out;
  out.reserve(stamps->size());
  for (size_t i = 0; i < folders().size(); ++i) {
    if (folders()[i] == folder) continue;
    out.push_back((*stamps)[2 * i]);
    out.push_back((*stamps)[2 * i + 1]);
  }
  return out;
}

std::string OfferLapses::keyNow(const std::string& key) {
  std::lock_guard g(mu_);
  Entry& e = byKey_[key];
  // Clearing the lapse moves the epoch once per lapse, not on every later call: a key ending in 0
  // then ends in 1 until another noted lapse passes.
  if (e.lapse && tessary::now() >= *e.lapse) {
    e.lapse.reset();
    ++e.epoch;
  }
  return key + '\0' + std::to_string(e.epoch);
}

void OfferLapses::note(const std::string& key, std::optional<TimePoint> lapse) {
  std::lock_guard g(mu_);
  // Keys of technicians no longer asking are not kept for ever.
  if (byKey_.size() >= 1024 && !byKey_.contains(key)) byKey_.clear();
  byKey_[key].lapse = lapse;
}

OfferLapses& offerLapses() {
  static auto* lapses = new OfferLapses;  // used until the process ends
  return *lapses;
}

}  // namespace tessary::field
