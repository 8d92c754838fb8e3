#include "shared/store/coll.h"

#include "shared/core/utf8.h"
#include "shared/store/path.h"

namespace tessary::store {

bool okID(std::string_view id) {
  if (id.empty() || id == "." || id == "..") return false;
  if (id.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos) return false;
  return text::trimSpace(id).size() == id.size();
}

bool okColl(const Coll& c) {
  for (const auto& seg : splitPath(c.Dir)) {
    if (seg.empty() || seg == "." || seg == "..") return false;
    if (seg.find_first_of(std::string_view("\\:\0", 3)) != std::string::npos) return false;
  }
  return true;
}

std::string FolderOf(const std::string& dataDir, const Coll& c) { return joinPath(dataDir, c.Dir); }

std::string recPath(const std::string& dataDir, const Coll& c, std::string_view id) {
  std::string name;
  name.reserve(id.size() + 5);
  name.append(id).append(".json");
  return joinPath(dataDir, c.Dir, name);
}

}  // namespace tessary::store
