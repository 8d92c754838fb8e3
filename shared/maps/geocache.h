#pragma once
// The shop's geocode cache: one file for every program on the data folder
// (rovarin/geocache.json; the program's own folder when no data folder is known), loaded once
// per path, written whole with sorted keys. The network is never asked while the lock is held.

#include <string>

namespace tessary::maps {

// The program's own settings folder, used when no data folder is known.
void setGeoAppDir(std::string dir);

struct GeoResult {
  bool found = false;
  double lat = 0;
  double lng = 0;
};
// Never fails: unknown addresses and unanswered lookups both give found = false.
GeoResult geocode(const std::string& address);

// Forgets the loaded table (tests).
void geoResetCache();

}  // namespace tessary::maps
