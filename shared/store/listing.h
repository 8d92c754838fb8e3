#pragma once
// A collection's record ids and revisions, and its records, for the feeds that screens and phones
// poll every few seconds: one pass over the folder with no map and no revision on the heap, each
// file looked up relative to the open folder; and on this computer's own disk a folder that has
// not changed since its last listing is not looked at again.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shared/store/coll.h"
#include "shared/store/records.h"

namespace tessary::store {

// One record's id and revision; the revision ("ns-size") kept in place.
struct IdRev {
  std::string id;
  std::array<char, 44> rev{};
  uint8_t revLen = 0;

  std::string_view revText() const { return {rev.data(), revLen}; }
  void setRev(std::string_view r);
};

// What Revs gives (id and revision of every ".json" file), as a list by id in byte order.
std::vector<IdRev> RevList(const std::string& dataDir, const Coll& c);

// What List gives, shared and read-only: the same list again while the folder is unchanged.
Result<std::shared_ptr<const std::vector<Rec>>> ListShared(const std::string& dataDir, const Coll& c);

}  // namespace tessary::store
