/*
 * Finds a zip archive appended to a program file and serves its entries from memory. The file ends
 * with the zip, its length in 8 bytes and the magic text, so fromFile works backwards from the
 * end. The bytes stay in the Package, and each has or read opens an Archive over them for that
 * call alone. own keeps the running program's package for payload, while extract and
 * payloadVersions build on read.
 */
#include "shared/cmd/tessarysetup/package.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>

#include "shared/cmd/tessarysetup/handoff.h"
#include "shared/cmd/tessarysetup/programs.h"
#include "shared/json/json.h"

namespace tessary::setup {

namespace {

// The archive opened over the bytes; closed when it goes.
struct Archive {
  // Null when the bytes couldn't be opened as a zip; users must check it first.
  zip_t* z = nullptr;
  // The bytes aren't copied, so the string must outlive the Archive.
  explicit Archive(const std::string& bytes) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
    if (src != nullptr) {
      z = zip_open_from_source(src, ZIP_RDONLY, &err);
      // An opened archive owns its source; after a failed open it is still ours to free.
      if (z == nullptr) zip_source_free(src);
    }
    zip_error_fini(&err);
  }
  ~Archive() {
    // Closes without writing anything back.
    if (z != nullptr) zip_discard(z);
  }
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;
};

// Gives exactly n bytes or an error. pread may return fewer than asked, so it goes on from where
// it stopped; 0 means the file ended early.
Result<std::string> readAt(int fd, off_t at, size_t n) {
  std::string out(n, '\0');
  for (size_t got = 0; got < n;) {
    ssize_t r = ::pread(fd, out.data() + got, n - got, at + static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return failMsg("the package is cut short");
    got += static_cast<size_t>(r);
  }
  return out;
}

}  // namespace

std::optional<Package> Package::fromFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st;
  std::optional<Package> out;
  const size_t trailer = 8 + kPackageMagic.size();
  // The file must be longer than the trailer, which also keeps the offset below from going
  // negative.
  if (::fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) > trailer) {
    auto tail = readAt(fd, st.st_size - static_cast<off_t>(trailer), trailer);
    if (tail && std::string_view(*tail).substr(8) == kPackageMagic) {
      uint64_t len = 0;
      // Lowest byte first, so the loop starts at the highest: bytes 0x10, 0x02 and six zeros give
      // 2 * 256 + 16 = 528.
      for (int i = 7; i >= 0; --i) len = (len << 8) | static_cast<unsigned char>((*tail)[static_cast<size_t>(i)]);
      // Bounds the length by what lies before the trailer, before it is used as an offset and an
      // allocation size.
      if (len > 0 && len <= static_cast<uint64_t>(st.st_size) - trailer) {
        auto zip = readAt(fd, st.st_size - static_cast<off_t>(trailer + len), len);
        if (zip) {
          Archive a(*zip);
          if (a.z != nullptr && zip_get_num_entries(a.z, 0) > 0) out = Package(std::move(*zip));
        }
      }
    }
  }
  ::close(fd);
  return out;
}

const std::optional<Package>& Package::own() {
  // Read once, on first use; finding no package is remembered too.
  static const std::optional<Package> p = fromFile(selfPath());
  return p;
}

const Package* payload() { return Package::own() ? &*Package::own() : nullptr; }

bool Package::has(std::string_view entry) const {
  Archive a(*zip_);
  return a.z != nullptr && zip_name_locate(a.z, std::string(entry).c_str(), 0) >= 0;
}

Result<std::string> Package::read(std::string_view entry) const {
  Archive a(*zip_);
  if (a.z == nullptr) return failMsg("not in this Setup");
  std::string name(entry);
  zip_stat_t zs;
  zip_stat_init(&zs);
  if (zip_stat(a.z, name.c_str(), 0, &zs) != 0 || (zs.valid & ZIP_STAT_SIZE) == 0) return failMsg("not in this Setup");
  zip_file_t* f = zip_fopen(a.z, name.c_str(), 0);
  if (f == nullptr) return failMsg("not in this Setup");
  std::string out(zs.size, '\0');
  // An empty entry needs no read. Otherwise a short count is an error, so a partial entry is never
  // returned.
  zip_int64_t got = zs.size == 0 ? 0 : zip_fread(f, out.data(), zs.size);
  zip_fclose(f);
  if (got < 0 || static_cast<zip_uint64_t>(got) != zs.size) return failMsg(name + " can't be read from this Setup");
  return out;
}

// A missing or unreadable list gives an empty map, and values that aren't strings are skipped.
std::map<std::string, std::string> payloadVersions(const Package& p) {
  std::map<std::string, std::string> out;
  auto text = p.read("versions.json");
  if (!text) return out;
  auto v = json::parse(*text);
  if (!v || !v->isObject()) return out;
  for (const auto& [k, ver] : v->object()) {
    if (ver.isString()) out[k] = ver.str();
  }
  return out;
}

// The entry is read in full first, so a failed read leaves dest untouched.
Status extract(const Package& p, std::string_view entry, const std::string& dest) {
  auto bytes = p.read(entry);
  if (!bytes) return fail(bytes.error());
  return replaceFile(dest, *bytes);
}

}  // namespace tessary::setup
