#include "shared/store/coll.h"

#include <array>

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
  // A signed-in save names the operators' file once and its record's some five times over: each
  // thread keeps the last two paths it made and the parts they were made of.
  struct Made {
    std::string dataDir, dir, id, path;
  };
  thread_local std::array<Made, 2> last;
  thread_local size_t older = 0;
  for (const Made& m : last)
    if (id == m.id && c.Dir == m.dir && dataDir == m.dataDir && !m.path.empty()) return m.path;
  thread_local std::string name;
  name.assign(id).append(".json");
  std::string path = joinPath(dataDir, c.Dir, name);
  Made& m = last[older];
  older = 1 - older;
  m.dataDir.assign(dataDir);
  m.dir.assign(c.Dir);
  m.id.assign(id);
  m.path.assign(path);
  return path;
}

}  // namespace tessary::store
