// The move file: see movefile.h.
#include "shared/cmd/tessarysetup/movefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "shared/cmd/tessarysetup/util.h"
#include "shared/core/clock.h"
#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/dbserver/bulk.h"
#include "shared/dbserver/server.h"
#include "shared/json/json.h"
#include "shared/store/pg/db.h"

namespace tessary::setup {

namespace fs = std::filesystem;

namespace {

// 1 << 20 is 1,048,576 bytes. It bounds the manifest text that readEntry keeps in memory, whatever
// length the entry unpacks to.
constexpr zip_uint64_t kManifestLimit = 1 << 20;

std::string baseName(const std::string& path) { return fs::path(path).filename().string(); }

std::string zipErrorText(zip_t* z) { return z != nullptr ? zip_strerror(z) : "the archive can't be read"; }

// Closes an archive opened for reading when it goes.
struct Reader {
  zip_t* z = nullptr;
  ~Reader() {
    // zip_discard drops the handle without writing anything back. The null test covers a failed
    // zip_open, after which the early return still runs this destructor.
    if (z != nullptr) zip_discard(z);
  }
};

// Unpacks one entry to its end and keeps roughly the first limit bytes. Reading goes on past the
// limit because libzip compares the checksum only at the end of the data, so a limit of 0 is a
// pure integrity check, as checkMoveFile uses it.
Result<std::string> readEntry(zip_t* z, zip_uint64_t index, zip_uint64_t limit) {
  zip_file_t* f = zip_fopen_index(z, index, 0);
  if (f == nullptr) return failMsg(zipErrorText(z));
  std::string out;
  char buf[65536];
  for (;;) {
    zip_int64_t n = zip_fread(f, buf, sizeof buf);
    if (n < 0) {
      // The text belongs to the open entry, so it is copied before zip_fclose frees it.
      std::string e = zip_file_strerror(f);
      zip_fclose(f);
      return failMsg(e);
    }
    if (n == 0) break;
    // The size is tested before the append, so a result may pass the limit by less than one
    // buffer: with 1,048,576 the most is 1,048,575 + 65,536 bytes.
    if (out.size() < limit) out.append(buf, static_cast<size_t>(n));
  }
  zip_fclose(f);
  return out;
}

// Archives made on Unix carry the file mode in the upper 16 bits of the external attributes, hence
// the shift. An entry marked for another system, or one whose attributes can't be read, counts as
// no link.
bool isLinkEntry(zip_t* z, zip_uint64_t i) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attr = 0;
  if (zip_file_get_external_attributes(z, i, 0, &opsys, &attr) != 0) return false;
  return opsys == ZIP_OPSYS_UNIX && S_ISLNK(attr >> 16);
}

// Reads n bytes as a little-endian number, starting from the last, most significant byte: 34 12
// (hex) gives 0x1234. n may be 8 at most, and the caller makes sure the bytes are there.
uint64_t le(const unsigned char* p, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// pread may deliver less than asked, so the loop goes on until n bytes are in. Reaching the end of
// the file early is a failure, just like a read error.
bool readAt(int fd, uint64_t at, size_t n, std::string& out) {
  out.resize(n);
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd, out.data() + got, n - got, static_cast<off_t>(at + got));
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

// The archive's names as stored hold a NUL: libzip shows one as a blank, so the central
// directory is read here. The stored name, NUL as "\0", or "" when there is none.
Result<std::string> nameWithNul(const std::string& path) {
  const std::string damaged = baseName(path) + " isn't a Tessary move file (or it's damaged)";
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return failMsg(damaged);
  // Closes the descriptor on each of the many returns below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // 22 bytes is the zip end record without a comment; a shorter file can't be an archive.
  if (::fstat(fd, &st) != 0 || st.st_size < 22) return failMsg(damaged);
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  // The end record may be followed by a comment whose length is a 16-bit number, so it starts
  // within the last 22 + 65,535 = 65,557 bytes.
  const uint64_t tailLen = std::min<uint64_t>(size, 22 + 65535);
  std::string tail;
  if (!readAt(fd, size - tailLen, tailLen, tail)) return failMsg(damaged);
  const auto* t = reinterpret_cast<const unsigned char*>(tail.data());
  int64_t eocd = -1;
  // Searches backwards, so the signature nearest the end of the file wins. Starting 22 bytes
  // before the end keeps the fixed fields read below inside the buffer.
  for (int64_t i = static_cast<int64_t>(tailLen) - 22; i >= 0 && eocd < 0; --i)
    if (t[i] == 'P' && t[i + 1] == 'K' && t[i + 2] == 5 && t[i + 3] == 6) eocd = i;
  if (eocd < 0) return failMsg(damaged);
  // The end record holds the entry count at 10, the size of the central directory at 12 and its
  // position at 16. A field filled with ones means that the real value is in the zip64 record.
  uint64_t count = le(t + eocd + 10, 2), cdSize = le(t + eocd + 12, 4), cdAt = le(t + eocd + 16, 4);
  if (count == 0xFFFF || cdSize == 0xFFFFFFFF || cdAt == 0xFFFFFFFF) {
    // Zip64: the locator just before the end record points at the zip64 end record.
    uint64_t eocdAt = size - tailLen + static_cast<uint64_t>(eocd);
    std::string loc, rec;
    // The locator is 20 bytes long. Testing eocdAt first keeps the unsigned subtraction from
    // wrapping round to a huge position.
    if (eocdAt < 20 || !readAt(fd, eocdAt - 20, 20, loc) || loc.compare(0, 4, "PK\x06\x07") != 0)
      return failMsg(damaged);
    uint64_t recAt = le(reinterpret_cast<const unsigned char*>(loc.data()) + 8, 8);
    if (!readAt(fd, recAt, 56, rec) || rec.compare(0, 4, "PK\x06\x06") != 0) return failMsg(damaged);
    const auto* r = reinterpret_cast<const unsigned char*>(rec.data());
    // Just size and position are taken from the zip64 record: the walk below goes by bytes, so it
    // has no use for the entry count.
    cdSize = le(r + 40, 8);
    cdAt = le(r + 48, 8);
  }
  // Written as a subtraction because cdAt + cdSize could overflow with 64-bit values from the
  // file. It also keeps the buffer for the directory no larger than the file itself.
  if (cdAt > size || cdSize > size - cdAt) return failMsg(damaged);
  std::string cd;
  if (!readAt(fd, cdAt, cdSize, cd)) return failMsg(damaged);
  const auto* c = reinterpret_cast<const unsigned char*>(cd.data());
  for (uint64_t at = 0; at + 46 <= cdSize;) {
    if (cd.compare(at, 4, "PK\x01\x02") != 0) return failMsg(damaged);
    // Each directory entry is 46 fixed bytes, then name, extra field and comment, with their
    // lengths at 28, 30 and 32. A 5-byte name with neither of the others puts the next entry 51
    // bytes on.
    uint64_t n = le(c + at + 28, 2), extra = le(c + at + 30, 2), comment = le(c + at + 32, 2);
    if (at + 46 + n > cdSize) return failMsg(damaged);
    std::string_view name(cd.data() + at + 46, n);
    // The view is built with the stored length, so a NUL inside the name doesn't end it as it
    // would end a C string.
    if (name.find('\0') != std::string_view::npos) {
      std::string shown;
      for (char ch : name) shown += ch == '\0' ? std::string("\\0") : std::string(1, ch);
      return shown;
    }
    at += 46 + n + extra + comment;
  }
  return std::string();
}

// A folder that doesn't exist is no error for remove_all, so callers need not look first.
Status removeTree(const std::string& dir) {
  std::error_code ec;
  fs::remove_all(dir, ec);
  if (ec) return failMsg(dir + ": " + ec.message());
  return {};
}

// What a packing killed halfway leaves beside its move file: the unfinished ".partial" file and
// the archive library's own temporary one (that name, a point and six characters), each a copy of
// the shop's data. Only this program makes such names, and it packs one move at a time.
void removeUnfinished(const fs::path& folder) {
  const std::string partial = std::string(kMoveExt) + ".partial";
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    size_t at = name.rfind(partial);
    if (at == std::string::npos) continue;
    size_t end = at + partial.size();
    // Matches a name ending in ".partial", or one with exactly a point and six more characters
    // after it: "x.tessarymove.partial.AbC123" goes, "x.tessarymove.partial.old" stays.
    bool unfinished = end == name.size() || (name.size() == end + 7 && name[end] == '.');
    // A separate error code, so that a file that can't be looked at or removed doesn't end the
    // loop, which stops on ec.
    std::error_code kind;
    if (unfinished && it->is_regular_file(kind)) fs::remove(it->path(), kind);
  }
}

}  // namespace

const std::vector<std::string>& moveKeys() {
  static const std::vector<std::string> keys{"update_url", "update_channel"};
  return keys;
}

// writeMoveFile clears this folder before it starts and removes it again on every return.
std::string moveTmpDir() { return (fs::path(store::pg::ConfigDir()) / "move-tmp").string(); }
// unpackMove clears this folder before it fills it, but leaves it in place afterwards, because the
// caller still has to read the unpacked files.
std::string restoreTmpDir() { return (fs::path(store::pg::ConfigDir()) / "restore-tmp").string(); }

// Turns a shop name into part of a file name. A run of forbidden characters becomes one blank, but
// blanks already there are kept: "Acme: Locks" gives "Acme  Locks" with two. A name with nothing
// left becomes "shop".
std::string safeName(std::string_view shop) {
  std::string out;
  bool inRun = false;
  for (char c : shop) {
    // Without the cast, bytes of UTF-8 letters would be negative where char is signed, and would
    // be taken for control characters.
    bool bad = static_cast<unsigned char>(c) < 32 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos;
    if (bad) {
      if (!inRun) out += ' ';
      inRun = true;
      continue;
    }
    inRun = false;
    out += c;
  }
  out = std::string(text::trimBlanks(out));
  if (out.empty()) out = "shop";
  if (out.size() > 60) out.resize(60);
  return out;
}

// Reads just the manifest entry and says nothing about the state of the data entries;
// checkMoveFile and unpackMove read those.
Result<MoveManifest> readMoveManifest(const std::string& path) {
  const std::string name = baseName(path);
  Reader r;
  int err = 0;
  r.z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (r.z == nullptr) return failMsg(name + " isn't a Tessary move file (or it's damaged)");
  zip_int64_t idx = zip_name_locate(r.z, kManifestEntry, 0);
  if (idx < 0) return failMsg(name + " isn't a Tessary move file");
  auto text = readEntry(r.z, static_cast<zip_uint64_t>(idx), kManifestLimit);
  if (!text) return fail(text.error());
  auto v = json::parse(*text);
  if (!v || !v->isObject() || v->memberText("kind") != "tessary-move")
    return failMsg(name + " isn't a Tessary move file");
  MoveManifest m;
  m.kind = v->memberText("kind");
  m.version = std::strtol(v->memberNumber("version").c_str(), nullptr, 10);
  // Checked before the other fields are taken, since a later format may give them another meaning.
  // writeMoveFile writes version 1.
  if (m.version >= 2)
    return failMsg("this move file was made by a newer Tessary Setup - update Tessary Setup on this computer first");
  m.shop = v->memberText("shop");
  m.from = v->memberText("from");
  m.at = v->memberText("at");
  m.files = std::strtoll(v->memberNumber("files").c_str(), nullptr, 10);
  m.bytes = std::strtoll(v->memberNumber("bytes").c_str(), nullptr, 10);
  if (const auto& info = (*v)["info"]; info.isObject())
    for (const auto& [k, val] : info.object())
      if (val.isString()) m.info[k] = val.str();
  m.setup = v->memberText("setup");
  return m;
}

// Checks the whole archive without unpacking it to disk: ZIP_CHECKCONS compares its directory with
// the entries' own headers, and reading each file to its end checks the data.
Status checkMoveFile(const std::string& path) {
  Reader r;
  int err = 0;
  r.z = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  if (r.z == nullptr) return failMsg(baseName(path) + " isn't a Tessary move file (or it's damaged)");
  zip_int64_t n = zip_get_num_entries(r.z, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    std::string name = zip_get_name(r.z, static_cast<zip_uint64_t>(i), 0);
    // Folder entries carry no data to check.
    if (!name.empty() && name.back() == '/') continue;
    if (auto got = readEntry(r.z, static_cast<zip_uint64_t>(i), 0); !got) return failMsg(name + ": " + got.error().message());
  }
  return {};
}

// Unpacks the data entries into restoreTmpDir and hands that folder to the caller. Manifest and
// stored names are checked before an earlier restore's folder is cleared. After a failure the
// half-filled folder stays until the next call clears it.
Result<Unpacked> unpackMove(const std::string& path) {
  auto m = readMoveManifest(path);
  if (!m) return fail(m.error());
  auto nul = nameWithNul(path);
  if (!nul) return fail(nul.error());
  if (!nul->empty()) return failMsg("the move file has a bad name in it: " + *nul);
  const std::string dir = restoreTmpDir();
  if (auto st = removeTree(dir); !st) return fail(st.error());
  // A new computer may have no settings folder yet: the restore is what sets it up.
  std::error_code made;
  fs::create_directories(store::pg::ConfigDir(), made);
  // Plain mkdir fails if the folder exists, so the restore starts in a new one, which is open to
  // its owner only from the first moment.
  if (::mkdir(dir.c_str(), 0700) != 0) return fail(errnoError("mkdir", dir, errno));
  Reader r;
  int err = 0;
  r.z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (r.z == nullptr) return failMsg(baseName(path) + " isn't a Tessary move file (or it's damaged)");
  int64_t files = 0;
  zip_int64_t n = zip_get_num_entries(r.z, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    auto idx = static_cast<zip_uint64_t>(i);
    zip_stat_t zs;
    zip_stat_init(&zs);
    // ZIP_FL_ENC_RAW gives the name's bytes as stored, without libzip converting them to UTF-8.
    if (zip_stat_index(r.z, idx, ZIP_FL_ENC_RAW, &zs) != 0 || (zs.valid & ZIP_STAT_NAME) == 0)
      return failMsg(zipErrorText(r.z));
    std::string name = zs.name;
    // Passes over the manifest, a bare "data/" entry and whatever else lies outside that folder.
    if (name.size() <= 5 || name.compare(0, 5, "data/") != 0) continue;
    std::string rest = name.substr(5);
    bool isDir = rest.back() == '/';
    // Only plain names under the folder: no backslash (another system's separator), no link,
    // nothing absolute (a drive letter is absolute on Windows), nothing that climbs out.
    fs::path clean = fs::path(rest).lexically_normal();
    std::string c = clean.generic_string();
    bool drive = c.size() >= 2 && std::isalpha(static_cast<unsigned char>(c[0])) && c[1] == ':';
    if (rest.find('\\') != std::string::npos || isLinkEntry(r.z, idx) || clean.is_absolute() || drive || c == ".." ||
        c.rfind("../", 0) == 0)
      return failMsg("the move file has a bad name in it: " + name);
    fs::path target = fs::path(dir) / clean;
    std::error_code ec;
    // Makes each folder from dir down to p, one mkdir at a time so that each gets mode 0700. One
    // that exists already is fine, as files share their parents.
    auto makeDirs = [&](const fs::path& p) -> Status {
      fs::path at = fs::path(dir);
      for (const auto& part : p.lexically_relative(dir)) {
        if (part == "." || part.empty()) continue;
        at /= part;
        if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) return fail(errnoError("mkdir", at.string(), errno));
      }
      return {};
    };
    if (isDir) {
      if (auto st = makeDirs(target); !st) return failMsg(name + ": " + st.error().message());
      continue;
    }
    // The parents are made here too, so a file doesn't depend on a folder entry coming before it.
    if (auto st = makeDirs(target.parent_path()); !st) return failMsg(name + ": " + st.error().message());
    zip_file_t* f = zip_fopen_index(r.z, idx, 0);
    if (f == nullptr) return failMsg(name + ": " + zipErrorText(r.z));
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      // The error is built before zip_fclose, which could change errno.
      Error e = errnoError("open", target.string(), errno);
      zip_fclose(f);
      return failMsg(name + ": " + e.message());
    }
    char buf[65536];
    std::string problem;
    for (;;) {
      zip_int64_t got = zip_fread(f, buf, sizeof buf);
      if (got < 0) {
        problem = zip_file_strerror(f);
        break;
      }
      if (got == 0) break;
      if (::write(fd, buf, static_cast<size_t>(got)) != got) {
        problem = errnoError("write", target.string(), errno).message();
        break;
      }
    }
    zip_fclose(f);
    // close can report a write that failed late. An earlier problem keeps precedence, as it is
    // nearer the cause.
    if (::close(fd) != 0 && problem.empty()) problem = errnoError("close", target.string(), errno).message();
    if (!problem.empty()) return failMsg(name + ": " + problem);
    (void)ec;
    // Set after the file is closed, because writing would move the time again. Folders have left
    // the loop by now and keep the time of their unpacking.
    if ((zs.valid & ZIP_STAT_MTIME) != 0) {
      struct utimbuf t{zs.mtime, zs.mtime};
      ::utime(target.c_str(), &t);
    }
    ++files;
  }
  // Catches an archive that lost entries but still opens. Folders don't count on either side.
  if (files != m->files) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "the move file holds %lld files, but says it should have %lld - it's damaged",
                  static_cast<long long>(files), static_cast<long long>(m->files));
    return failMsg(buf);
  }
  return Unpacked{*m, dir};
}

namespace {

// The writer puts members out in the order of these calls, and move_test.cpp checks that order and
// the two-blank indent.
std::string manifestText(const MoveManifest& m) {
  json::Writer w({.indent = 2});
  w.beginObject();
  w.member("kind", m.kind).member("version", m.version).member("shop", m.shop).member("from", m.from);
  w.member("at", m.at).member("files", m.files).member("bytes", m.bytes);
  w.key("info").beginObject();
  for (const auto& [k, v] : m.info) w.member(k, v);
  w.endObject();
  w.member("setup", m.setup);
  w.endObject();
  return w.take();
}

// The zip of the staged folder at partial; answers the number of files added.
Result<int64_t> zipStaged(const std::string& partial, const std::string& staged, const std::string& manifest) {
  int err = 0;
  zip_t* z = zip_open(partial.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (z == nullptr) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    std::string e = partial + ": " + zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return failMsg(e);
  }
  auto abandon = [&](std::string e) -> Result<int64_t> {
    zip_discard(z);
    return failMsg(e);
  };
  // The 0 leaves the buffer with the caller, and libzip reads it only in zip_close, so manifest
  // must live until then.
  zip_source_t* ms = zip_source_buffer(z, manifest.data(), manifest.size(), 0);
  zip_int64_t mi = ms == nullptr ? -1 : zip_file_add(z, kManifestEntry, ms, ZIP_FL_ENC_UTF_8);
  if (mi < 0) {
    // zip_file_add takes the source over only when it succeeds; after a failure it still has to be
    // freed here.
    if (ms != nullptr) zip_source_free(ms);
    return abandon(zipErrorText(z));
  }
  zip_set_file_compression(z, static_cast<zip_uint64_t>(mi), ZIP_CM_DEFLATE, 0);
  zip_file_set_mtime(z, static_cast<zip_uint64_t>(mi), nowSeconds(), 0);
  zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(mi), 0, ZIP_OPSYS_UNIX, (S_IFREG | 0600u) << 16);
  std::vector<fs::path> all;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(staged, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    all.push_back(it->path());
  if (ec) return abandon(staged + ": " + ec.message());
  // Lexical walk: each folder before its contents.
  std::sort(all.begin(), all.end(), [&](const fs::path& a, const fs::path& b) {
    // Paths are compared relative to the staged folder. A folder's name is the beginning of its
    // contents' names, so "zuriredu" sorts before "zuriredu/a.json".
    return a.lexically_relative(staged).generic_string() < b.lexically_relative(staged).generic_string();
  });
  int64_t files = 0;
  for (const auto& p : all) {
    struct stat st {};
    // lstat describes a link itself, not its target, so a link ends up in the last branch, neither
    // packed nor counted.
    if (::lstat(p.c_str(), &st) != 0) return abandon(errnoError("stat", p.string(), errno).message());
    std::string name = "data/" + p.lexically_relative(staged).generic_string();
    zip_int64_t i;
    if (S_ISDIR(st.st_mode)) {
      i = zip_dir_add(z, name.c_str(), ZIP_FL_ENC_UTF_8);
      if (i < 0) return abandon(zipErrorText(z));
      zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
    } else if (S_ISREG(st.st_mode)) {
      // Start 0 and length -1 mean the whole file. Its data is read during zip_close, so the
      // staged files must stay until this function returns.
      zip_source_t* src = zip_source_file(z, p.c_str(), 0, -1);
      i = src == nullptr ? -1 : zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8);
      if (i < 0) {
        if (src != nullptr) zip_source_free(src);
        return abandon(zipErrorText(z));
      }
      zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 0);
      ++files;
    } else {
      continue;
    }
    zip_file_set_mtime(z, static_cast<zip_uint64_t>(i), st.st_mtime, 0);
    zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX,
                                     static_cast<zip_uint32_t>(st.st_mode) << 16);
  }
  // The archive is written into a file beside it that takes its mode from the umask and is open
  // to others for the whole write (and after a crash): owner-only while it is made. Routes run one
  // at a time, so no other file of this program is made meanwhile.
  mode_t before = ::umask(077);
  // The compressing and writing happen here, so a full disk shows up at this call. A failed
  // zip_close leaves the handle open, which is why abandon can still read its error and discard
  // it.
  int closed = zip_close(z);
  ::umask(before);
  if (closed != 0) return abandon(partial + ": " + zipErrorText(z));
  return files;
}

}  // namespace

// Exports the database to a staging folder, zips it as dest + ".partial", reads that back and only
// then gives it the final name. Up to that last step a failure leaves an existing dest as it was.
Result<MoveManifest> writeMoveFile(const store::pg::Config& cfg, const std::string& dest,
                                   const std::map<std::string, std::string>& info) {
  auto db = store::pg::Open(dbserver::OwnerDSN(cfg), cfg.office);
  if (!db) return fail(db.error());
  const std::string staged = moveTmpDir();
  (void)removeTree(staged);
  struct Cleanup {
    std::string staged, partial;
    bool keepPartial = false;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(staged, ec);
      // Every early return drops the unfinished file; only the successful rename at the end
      // switches this off.
      if (!keepPartial) fs::remove(partial, ec);
    }
  } cleanup{staged, dest + ".partial"};
  if (::mkdir(staged.c_str(), 0700) != 0) return fail(errnoError("mkdir", staged, errno));
  auto [counts, st] = dbserver::ExportTo(**db, staged);
  if (!st) return fail(st.error());
  MoveManifest m;
  m.kind = "tessary-move";
  m.version = 1;
  m.shop = cfg.shop;
  m.from = dbserver::computerName();
  m.at = timefmt::formatRfc3339(now(), timefmt::Zone::local());
  m.files = counts.files;
  m.bytes = counts.bytes;
  m.info = info;
  m.setup = kVersion;
  const std::string partial = cleanup.partial;
  // Must run before zipStaged, since the new partial file would match too. It also frees the space
  // that leftovers take on the stick.
  removeUnfinished(fs::path(dest).parent_path());
  auto zipped = zipStaged(partial, staged, manifestText(m));
  if (!zipped) return fail(zipped.error());
  // Compares what went into the archive with what the export counted, so a file lost in between
  // fails the move.
  if (*zipped != m.files) {
    char buf[120];
    std::snprintf(buf, sizeof buf, "%lld files were packed up, but the database has %lld",
                  static_cast<long long>(*zipped), static_cast<long long>(m.files));
    return failMsg(buf);
  }
  // The file holds the shop's data: the owner only, and on the disk before it takes the name.
  ::chmod(partial.c_str(), 0600);
  if (int fd = ::open(partial.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  // Reads the file with the function the restore uses. The full check runs only if the manifest
  // could be read, and its error is reported only in that case.
  auto back = readMoveManifest(partial);
  Status checked = back ? checkMoveFile(partial) : Status{};
  if (!back || back->files != m.files || !checked) {
    std::string why = !back ? back.error().message()
                      : !checked ? checked.error().message()
                                 : "it holds " + std::to_string(back->files) + " files";
    return failMsg("the move file doesn't read back properly (" + why + ") - try another USB stick");
  }
  std::error_code ec;
  fs::remove(dest, ec);
  // Both names are in the same folder, so the rename moves no data, and the final name never
  // stands for a half-written file.
  if (::rename(partial.c_str(), dest.c_str()) != 0) return fail(errnoError("rename", partial, errno));
  cleanup.keepPartial = true;
  return m;
}

}  // namespace tessary::setup
