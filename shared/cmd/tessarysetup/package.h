#pragma once
// The package built into the setup program: a zip archive of the suite's programs and their
// versions.json, appended to the program's own file behind a small trailer (the zip's length and
// a magic word), so that one file carries the whole suite. `make package` appends it for a
// release; a build without it has no package.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shared/core/error.h"

namespace tessary::setup {

// The trailer's magic word, after the zip's length as 8 bytes little-endian.
inline constexpr std::string_view kPackageMagic = "TESSARY-PACKAGE1";

class Package {
 public:
  // The package behind the trailer of the file at path; nullopt when there is none, or it is
  // empty or not a readable zip.
  static std::optional<Package> fromFile(const std::string& path);
  // The package of this program's own file (read once).
  static const std::optional<Package>& own();

  bool has(std::string_view entry) const;
  // The entry's bytes; "not in this Setup" when the package lacks it.
  Result<std::string> read(std::string_view entry) const;

 private:
  explicit Package(std::string zip) : zip_(std::make_shared<std::string>(std::move(zip))) {}
  std::shared_ptr<const std::string> zip_;
};

// The package of this program, or none.
const Package* payload();

// versions.json: program key (and "suite") -> version; empty when missing or unreadable.
std::map<std::string, std::string> payloadVersions(const Package& p);

// Puts the entry in place at dest with replaceFile.
Status extract(const Package& p, std::string_view entry, const std::string& dest);

}  // namespace tessary::setup
