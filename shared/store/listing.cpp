#include "shared/store/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>

#include "shared/store/mount.h"
#include "shared/store/records.h"

namespace tessary::store {
namespace {

// Sorts by id in byte order. The first 16 bytes of each id, as two big-endian numbers, decide
// almost every comparison without touching the strings; ties fall back to comparing them.
void sortByID(std::vector<IdRev>& revs) {
  struct Key {
    uint64_t hi, lo;
    size_t at;
  };
  auto word = [](std::string_view s, size_t from) {
    uint64_t w = 0;
    for (size_t i = 0; i < 8; ++i)
      w = (w << 8) | (from + i < s.size() ? static_cast<unsigned char>(s[from + i]) : 0u);
    return w;
  };
  std::vector<Key> keys;
  keys.reserve(revs.size());
  for (size_t i = 0; i < revs.size(); ++i) keys.push_back({word(revs[i].id, 0), word(revs[i].id, 8), i});
  // A name holds no NUL byte, so a shorter id padded with zeros sorts before a longer one, as
  // it does as a string.
  std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
    if (a.hi != b.hi) return a.hi < b.hi;
    if (a.lo != b.lo) return a.lo < b.lo;
    return revs[a.at].id < revs[b.at].id;
  });
  std::vector<IdRev> sorted;
  sorted.reserve(revs.size());
  for (const auto& k : keys) sorted.push_back(std::move(revs[k.at]));
  revs = std::move(sorted);
}

}  // namespace

void IdRev::setRev(std::string_view r) {
  revLen = static_cast<uint8_t>(std::min(r.size(), rev.size()));
  std::copy_n(r.data(), revLen, rev.data());
}

std::vector<IdRev> RevList(const std::string& dataDir, const Coll& c) {
  noteRoot(dataDir);
  std::string folder = FolderOf(dataDir, c);
  std::vector<IdRev> out;
  if (!route(folder).onDisk()) {
    for (const auto& [id, rev] : Revs(dataDir, c)) {
      out.emplace_back().id = id;
      out.back().setRev(rev);
    }
    return out;  // the map is in id order already
  }
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return out;
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    ::close(fd);
    return out;
  }
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (!name.ends_with(".json")) continue;
    struct stat st {};
    if (::fstatat(fd, e->d_name, &st, 0) != 0) continue;
    IdRev& r = out.emplace_back();
    r.id.assign(name.substr(0, name.size() - 5));
    // As FileRev writes it: mtime in Unix nanoseconds, "-", size.
    char* end = std::to_chars(r.rev.data(), r.rev.data() + 20,
                              int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec)
                    .ptr;
    *end++ = '-';
    end = std::to_chars(end, r.rev.data() + r.rev.size(), int64_t{st.st_size}).ptr;
    r.revLen = static_cast<uint8_t>(end - r.rev.data());
  }
  ::closedir(d);
  sortByID(out);
  return out;
}

}  // namespace tessary::store
