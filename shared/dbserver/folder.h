#pragma once
// Walking a data folder on the disk the way the bulk copy and the tool's check both need it, and
// the double-quoted form of a text used in their messages.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "shared/core/error.h"
#include "shared/store/fs.h"

namespace tessary::dbserver {

struct FolderEntry {
  std::string rel;   // relative to the walked folder, "/" between parts; "" for the folder itself
  std::string full;  // the path on the disk
  bool isDir = false;
  bool isLink = false;
  bool isRegular = false;
  int64_t size = 0;
  store::Time mtime{};
};

// Depth first, each folder's entries in byte order of their names, a folder before its contents;
// symbolic links are reported, never followed. An entry that can't be looked at, or a folder that
// can't be listed, comes with err set (and only rel and full filled). The first error fn returns
// ends the walk and is returned.
Status walkFolder(const std::string& dir,
                  const std::function<Status(const FolderEntry&, const Error* err)>& fn);

// The text in double quotes, with quotes, backslashes and control characters escaped by a
// backslash.
std::string quote(std::string_view s);

}  // namespace tessary::dbserver
