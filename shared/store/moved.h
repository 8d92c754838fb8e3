#pragma once
// The moved marker "tessary-moved.json": left in an old data folder whose shop now lives in the
// shop's database. A program that opens such a folder refuses it and shows the moved note.

#include <string>
#include <string_view>

namespace tessary::store {

struct MovedMarker {
  std::string server;  // the computer that now holds the shop's database
  std::string shop;
  std::string at;      // RFC 3339 moment of the move ("" when unknown)
};

// The marker's members; a content that is not JSON leaves them empty.
MovedMarker ReadMovedMarker(std::string_view content);
// The marker's file content.
std::string EncodeMovedMarker(const MovedMarker& m);

}  // namespace tessary::store
