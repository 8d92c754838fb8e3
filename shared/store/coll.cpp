#include "shared/store/coll.h"

#include "shared/core/utf8.h"
#include "shared/store/path.h"

namespace tessary::store {

bool okID(std::string_view id) {
  if (id.empty() || id == "." || id == "..") return false;
  // One pass over the bytes: every save checks its id several times.
  for (char c : id)
    if (c == '/' || c == '\\' || c == ':' || c == '\0') return false;
  // Ends that are plain ASCII other than spaces can't be trimmed; anything else asks the full rule.
  auto plainEnd = [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u < 0x80 && u != ' ' && (u < '\t' || u > '\r');
  };
  if (plainEnd(id.front()) && plainEnd(id.back())) return true;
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
  // Every record operation names its file: the name is made in a buffer the thread keeps.
  thread_local std::string name;
  name.assign(id).append(".json");
  return joinPath(dataDir, c.Dir, name);
}

}  // namespace tessary::store
