#pragma once
// A collection's record ids and revisions in one pass over its folder, for the feeds that screens
// and phones poll every few seconds: no map, no revision on the heap, and on the plain disk each
// file looked up relative to the open folder instead of by its whole path.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shared/store/coll.h"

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

}  // namespace tessary::store
