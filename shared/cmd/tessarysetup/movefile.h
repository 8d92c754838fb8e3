#pragma once
// The move file that carries a shop to a new server: a zip archive of the shop's data with a
// manifest, written from the database on the old server and unpacked on the new one.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"
#include "shared/store/pg/config.h"

namespace tessary::setup {

inline constexpr const char* kManifestEntry = "tessary-move.json";
inline constexpr const char* kMoveExt = ".tessarymove";

// The info keys that travel in a move file.
const std::vector<std::string>& moveKeys();

struct MoveManifest {
  std::string kind;
  long version = 0;
  std::string shop;
  std::string from;
  std::string at;
  int64_t files = 0;
  int64_t bytes = 0;
  std::map<std::string, std::string> info;
  std::string setup;
};

// The shop name as it may stand in a file name: unsafe runs as one blank, trimmed, "shop" when
// empty, at most 60 bytes.
std::string safeName(std::string_view shop);

Result<MoveManifest> readMoveManifest(const std::string& path);
// Reads every file entry to its end so the archive's checksums are checked.
Status checkMoveFile(const std::string& path);

// Unpacks the data into "restore-tmp" of the settings folder (0700 folders, 0600 files).
struct Unpacked {
  MoveManifest manifest;
  std::string dir;
};
Result<Unpacked> unpackMove(const std::string& path);
// The folders a move is staged and unpacked in.
std::string moveTmpDir();
std::string restoreTmpDir();

// Exports the settings' office and writes the move file at dest (through dest + ".partial").
Result<MoveManifest> writeMoveFile(const store::pg::Config& cfg, const std::string& dest,
                                   const std::map<std::string, std::string>& info);

}  // namespace tessary::setup
