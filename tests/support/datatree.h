#pragma once
// A shop's data as a table to compare, from a folder or from an office of the shop database:
// every folder and file by its lower-case path, a file by the SHA-256 of its bytes. A path that
// the office holds twice fails the test.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "shared/core/crypto.h"
#include "tests/support/db.h"
#include "tests/support/files.h"

namespace tessary::testing {

using DataTree = std::map<std::string, std::string>;  // lower-case path -> "dir" or SHA-256

inline DataTree folderTree(const std::filesystem::path& root) {
  DataTree t;
  for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator();
       ++it) {
    std::string key = std::filesystem::relative(it->path(), root).generic_string();
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    t[key] = it->is_directory() ? "dir" : crypto::sha256Hex(readFile(it->path()));
  }
  return t;
}

inline DataTree officeTree(const std::string& dsn, const std::string& office) {
  DataTree t;
  for (const auto& row : query(dsn,
                               "SELECT lpath, is_dir, encode(sha256(coalesce(data, ''::bytea)), 'hex') "
                               "FROM wdl_files WHERE office = $1",
                               {office})) {
    bool fresh = t.emplace(row[0], row[1] == "t" ? "dir" : row[2]).second;
    EXPECT_TRUE(fresh) << row[0] << " is in the database twice";
  }
  return t;
}

// A shop's data for the copying tests: folders of records of up to 24 KiB, a few photos of
// 600 kB and an empty folder.
inline void writeShop(const std::filesystem::path& root, int folders, int records) {
  std::mt19937 rng(82);
  for (int f = 0; f < folders; ++f) {
    for (int r = 0; r < records; ++r) {
      std::string body = "{\"id\":\"r" + std::to_string(f) + "-" + std::to_string(r) + "\",\"note\":\"";
      body.append(rng() % 24000, static_cast<char>('a' + rng() % 26));
      writeFile(root / ("coll" + std::to_string(f)) / ("r" + std::to_string(r) + ".json"), body + "\"}");
    }
  }
  for (int b = 0; b < 4; ++b)
    writeFile(root / "blobs" / ("p" + std::to_string(b) + ".jpg"), std::string(600000, static_cast<char>('0' + b)));
  std::filesystem::create_directories(root / "empty");
}

}  // namespace tessary::testing
