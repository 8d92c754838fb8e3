// The move file's reading side on hand-made archives: names that must never be unpacked, manifests
// that must be refused, a count that doesn't match; and the safe shop name.
#include "shared/cmd/tessarysetup/movefile.h"
#include "shared/cmd/tessarysetup/move.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <fstream>

#include "tests/support/env.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace tessary::setup {
namespace {

namespace fs = std::filesystem;
using tessary::testing::readFile;
using tessary::testing::ScopedEnv;
using tessary::testing::TempDir;

// Promises one file. The bad-name archives hold exactly one file entry besides the manifest, so
// the count agrees and only the name can be the reason for the refusal.
const char* kManifest1 = R"({"kind": "tessary-move", "version": 1, "shop": "Acme", "from": "old-pc", "files": 1})";

// One archive entry. With link set, data is the target the symbolic link points to; for a folder
// name data is ignored.
struct ZipEntry {
  std::string name;
  std::string data;
  bool link = false;
};

// An archive with the given entries in order (a name ending in "/" is a folder).
void makeZip(const fs::path& path, const std::vector<ZipEntry>& entries) {
  // ZIP_TRUNCATE drops an archive already at path, which matters because the case loop below
  // writes the same name again and again.
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr);
  for (const auto& e : entries) {
    zip_int64_t i;
    if (!e.name.empty() && e.name.back() == '/') {
      i = zip_dir_add(z, e.name.c_str(), 0);
    } else {
      // The last 0 leaves the buffer with the caller: libzip reads e.data only in zip_close, so
      // entries must live until then.
      zip_source_t* s = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
      i = zip_file_add(z, e.name.c_str(), s, 0);
    }
    ASSERT_GE(i, 0) << e.name;
    // The upper 16 bits of the external attributes hold the Unix mode: S_IFLNK | 0777 is 0xA1FF,
    // stored as 0xA1FF0000. Without it the entry would be an ordinary file holding the target's
    // text.
    if (e.link)
      zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
  }
  ASSERT_EQ(zip_close(z), 0);
}

class MoveFile : public ::testing::Test {
 protected:
  // Puts the settings folder inside the temporary one, so that unpacking lands in
  // tmp/config/restore-tmp, where the tests can look for strays.
  void SetUp() override { env.set("TESSARY_CONFIG_DIR", (tmp / "config").string()); fs::create_directories(tmp / "config"); }
  TempDir tmp;
  ScopedEnv env;
};

// Each case is unpacked on its own and must fail with exactly the given message, so a refusal for
// some other reason doesn't pass. The "a file short" case shows that a folder entry isn't counted
// as a file: the manifest says 1, the archive has 0.
TEST_F(MoveFile, UnpackRefusesWhatMustNotBeUnpacked) {
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
    std::string error;
  } cases[] = {
      {"climbs out", {{"tessary-move.json", kManifest1}, {"data/../x", "x"}}, "the move file has a bad name in it: data/../x"},
      {"absolute", {{"tessary-move.json", kManifest1}, {"data//etc/x", "x"}}, "the move file has a bad name in it: data//etc/x"},
      {"backslash", {{"tessary-move.json", kManifest1}, {"data/a\\b", "x"}}, "the move file has a bad name in it: data/a\\b"},
      {"a drive letter", {{"tessary-move.json", kManifest1}, {"data/C:/x", "x"}}, "the move file has a bad name in it: data/C:/x"},
      {"a drive letter after a dot", {{"tessary-move.json", kManifest1}, {"data/./d:x", "x"}}, "the move file has a bad name in it: data/./d:x"},
      {"climbs out after a folder", {{"tessary-move.json", kManifest1}, {"data/a/../../x", "x"}},
       "the move file has a bad name in it: data/a/../../x"},
      {"a link", {{"tessary-move.json", kManifest1}, {"data/l", "/etc/passwd", true}}, "the move file has a bad name in it: data/l"},
      {"newer", {{"tessary-move.json", R"({"kind": "tessary-move", "version": 2})"}},
       "this move file was made by a newer Tessary Setup - update Tessary Setup on this computer first"},
      {"no manifest", {{"data/a.json", "{}"}}, "m.tessarymove isn't a Tessary move file"},
      {"another kind", {{"tessary-move.json", R"({"kind": "other", "version": 1})"}}, "m.tessarymove isn't a Tessary move file"},
      {"a file short", {{"tessary-move.json", kManifest1}, {"data/a/", ""}}, "the move file holds 0 files, but says it should have 1 - it's damaged"},
  };
  for (const auto& c : cases) {
    // The name is fixed because some of the expected messages quote it.
    fs::path file = tmp / "m.tessarymove";
    makeZip(file, c.entries);
    auto u = unpackMove(file.string());
    ASSERT_FALSE(u) << c.what;
    EXPECT_EQ(u.error().message(), c.error) << c.what;
  }
  // The '#' of "data/a#b" turned into a NUL wherever the archive stores the name.
  auto putNulInName = [](const fs::path& file, std::string bytes) {
    // A zip stores each name twice, before the data and in the central directory, so every match
    // is changed. "data/a" is 6 bytes, which puts the '#' at offset 6. Swapping one byte for
    // another keeps all lengths and offsets in the archive valid.
    for (size_t at = bytes.find("data/a#b"); at != std::string::npos; at = bytes.find("data/a#b", at))
      bytes[at + 6] = '\0';
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  };
  {
    // A NUL in a stored name (libzip would show it as a blank): written in by hand.
    fs::path file = tmp / "m.tessarymove";
    makeZip(file, {{"tessary-move.json", kManifest1}, {"data/a#b", "x"}});
    std::string bytes = readFile(file);
    putNulInName(file, bytes);
    auto u = unpackMove(file.string());
    ASSERT_FALSE(u);
    // The message spells the NUL as a backslash and a 0, so the name isn't cut off there.
    EXPECT_EQ(u.error().message(), "the move file has a bad name in it: data/a\\0b");
    EXPECT_FALSE(fs::exists(tmp / "config" / "restore-tmp" / "a b"));
  }
  {
    // The same behind more entries than the plain end record counts (a large shop: zip64).
    fs::path file = tmp / "big.tessarymove";
    std::vector<ZipEntry> entries{{"tessary-move.json", kManifest1}};
    // 65536 folders, the manifest and one file make 65538 entries, more than the 65535 a 16-bit
    // count can hold. Folders are used so that the number of files stays at the manifest's 1.
    for (int i = 0; i < 65536; ++i) entries.push_back({"data/" + std::to_string(i) + "/", ""});
    entries.push_back({"data/a#b", "x"});
    makeZip(file, entries);
    std::string bytes = readFile(file);
    // Makes sure the archive really has the zip64 record; otherwise this block would only repeat
    // the small case above.
    ASSERT_NE(bytes.find("PK\x06\x06"), std::string::npos) << "a zip64 end record";
    putNulInName(file, bytes);
    auto u = unpackMove(file.string());
    ASSERT_FALSE(u);
    EXPECT_EQ(u.error().message(), "the move file has a bad name in it: data/a\\0b");
  }
  // One step up from restore-tmp is the config folder and two steps up is tmp, so both are checked
  // for the "x" of the climbing names.
  EXPECT_FALSE(fs::exists(tmp / "x")) << "nothing written outside the folder";
  EXPECT_FALSE(fs::exists(tmp / "config" / "x"));

  // Not an archive at all: the message differs from that for a zip without a manifest, and names
  // the file without its folder.
  std::ofstream(tmp / "not.tessarymove") << "not a zip";
  auto r = readMoveManifest((tmp / "not.tessarymove").string());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "not.tessarymove isn't a Tessary move file (or it's damaged)");
}

TEST_F(MoveFile, UnpackWritesOwnerOnlyFilesAndFolders) {
  // Neither this folder nor its parent exists, so unpacking has to make the whole chain.
  env.set("TESSARY_CONFIG_DIR", (tmp / "new-computer" / "config").string());  // not made yet
  fs::path file = tmp / "ok.tessarymove";
  // Version 0 is accepted too. The count of 1 covers a.json alone, not the manifest or the two
  // folders.
  makeZip(file, {{"tessary-move.json", R"({"kind": "tessary-move", "version": 0, "shop": "Acme", "files": 1,
                   "info": {"update_url": "https://u.example/"}})"},
                 {"data/empty/", ""},
                 {"data/zuriredu/", ""},
                 {"data/zuriredu/a.json", "{\"a\":1}"}});
  auto u = unpackMove(file.string());
  ASSERT_TRUE(u) << u.error().message();
  EXPECT_EQ(u->manifest.shop, "Acme");
  EXPECT_EQ(u->manifest.info.at("update_url"), "https://u.example/");
  EXPECT_EQ(readFile(fs::path(u->dir) / "zuriredu" / "a.json"), "{\"a\":1}");
  // An empty folder has no file to bring it into being, so it must come from its own entry.
  EXPECT_TRUE(fs::is_directory(fs::path(u->dir) / "empty"));
  struct stat st {};
  ASSERT_EQ(::stat(u->dir.c_str(), &st), 0);
  // The mask strips the file type bits and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((fs::path(u->dir) / "zuriredu").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((fs::path(u->dir) / "zuriredu" / "a.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The files the server form offers: the sticks' roots and top folders, the home folders and
// $TESSARY_MOVE_DIR, each file once, only real move files, newest first.
TEST_F(MoveFile, SearchFindsEachMoveFileOnceNewestFirst) {
  // "files" is 0 because these archives hold nothing but their manifest.
  auto manifest = [](const std::string& shop, const std::string& at) {
    return R"({"kind": "tessary-move", "version": 1, "shop": ")" + shop + R"(", "at": ")" + at +
           R"(", "files": 0})";
  };
  fs::path stick = tmp / "media" / "STICK";
  for (const char* d : {"media/STICK/backup/deeper", "media/STICK/$RECYCLE.BIN",
                        "media/STICK/System Volume Information", "home/Downloads", "home/Desktop"})
    fs::create_directories(tmp / d);
  makeZip(stick / "old.tessarymove", {{"tessary-move.json", manifest("Old", "2026-03-01T10:00:00Z")}});
  // The upper-case ending must be found as well.
  makeZip(stick / "backup" / "Newest.TESSARYMOVE",
          {{"tessary-move.json", manifest("Newest", "2026-05-01T10:00:00Z")}});
  // Two folders below the stick's root, deeper than the search goes. Its June date, like that of
  // the other decoys with a manifest, would put it first if it were listed by mistake.
  makeZip(stick / "backup" / "deeper" / "deep.tessarymove",
          {{"tessary-move.json", manifest("Deep", "2026-06-01T10:00:00Z")}});
  makeZip(stick / "$RECYCLE.BIN" / "bin.tessarymove",
          {{"tessary-move.json", manifest("Bin", "2026-06-01T10:00:00Z")}});
  makeZip(stick / "System Volume Information" / "sv.tessarymove",
          {{"tessary-move.json", manifest("Sv", "2026-06-01T10:00:00Z")}});
  makeZip(tmp / "home" / "Downloads" / "mid.tessarymove",
          {{"tessary-move.json", manifest("Mid", "2026-04-01T12:00:00+02:00")}});
  // The right ending without an archive behind it, and next to it a good manifest under the wrong
  // ending: neither may be listed.
  std::ofstream(tmp / "home" / "Desktop" / "broken.tessarymove") << "not a zip";
  makeZip(tmp / "home" / "Desktop" / "other.zip",
          {{"tessary-move.json", manifest("Zip", "2026-06-01T10:00:00Z")}});
  env.set("TESSARY_MOVE_MEDIA", (tmp / "media").string());
  env.set("HOME", (tmp / "home").string());
  env.set("TESSARY_MOVE_DIR", stick.string());  // searched twice: listed once
  json::Value found = findMoveFiles();
  std::vector<std::string> shops;
  for (const auto& f : found.array()) shops.push_back(f.memberText("shop"));
  // Comparing the whole list checks the order, the single listing and the absence of every decoy
  // at once.
  EXPECT_EQ(shops, (std::vector<std::string>{"Newest", "Mid", "Old"}));
  EXPECT_EQ(found.array()[0].memberText("path"), (stick / "backup" / "Newest.TESSARYMOVE").string());
}

// "<>:" becomes one blank, is trimmed to nothing and so ends as "shop". In "Acme: Locks/Keys" the
// colon turns into a blank beside the one already there, and blanks that were in the name aren't
// merged, hence two. The control characters 1 and 2 form one run and give one blank. The literal
// is split before "C" because C would otherwise be read as part of the hex escape.
TEST(MoveSafeName, UnsafeRunsBlankEmptyShopAndCut) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"<>:", "shop"},
      {"  ", "shop"},
      {"Acme: Locks/Keys", "Acme  Locks Keys"},
      {"A\tB\x01\x02" "C", "A B C"},
      {std::string(61, 'x'), std::string(60, 'x')},
  };
  for (const auto& c : cases) EXPECT_EQ(safeName(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace tessary::setup
