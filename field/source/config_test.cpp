// The settings file: first start, the older folder, keeping an unreadable file aside, the file's
// form and its sealed secrets, and the PIN hash.

#include "field/source/config.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "field/source/testsupport.h"
#include "shared/core/clock.h"
#include "shared/core/crypto.h"
#include "shared/core/hex.h"
#include "shared/web/baseports.h"
#include "shared/webguard/webguard.h"
#include "tests/support/env.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace tessary::field {
namespace {

namespace fs = std::filesystem;

using tessary::testing::readFile;

using tessary::testing::writeFile;

// The mask drops the file-type bits that st_mode also carries, so a regular file's 0100600
// compares equal to 0600.
unsigned mode(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

// Sorted because directory_iterator gives entries in no fixed order. Comparing the whole list with
// an expected one also catches stray files.
std::vector<std::string> names(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Tests seed field.json in app() before loadConfig and look there afterwards for what was written.
class ConfigTest : public testing::AppFoldersTest {
 protected:
  fs::path app() const { return fieldJson().parent_path(); }
  // Reads the disk, not cfg. Text that doesn't parse comes back as a null value, so a test's
  // isObject() check fails instead of an empty result being dereferenced.
  json::Value fileDoc() const {
    auto v = json::parse(readFile(app() / "field.json"));
    return v ? *v : json::Value();
  }
};

// With no file to read, the record holds defaults plus the new secret. A size of 1 therefore also
// shows that port 0, the empty maps and the false switches are left out.
TEST_F(ConfigTest, FirstStartWritesOnlyTheSecretOwnerOnly) {
  loadConfig();
  json::Value doc = fileDoc();
  ASSERT_TRUE(doc.isObject());
  ASSERT_EQ(doc.size(), 1u);
  ASSERT_NE(doc.find("secret"), nullptr);
  EXPECT_EQ(mode(app()), 0700u);
  EXPECT_EQ(mode(app() / "field.json"), 0600u);
  EXPECT_EQ(names(app()), std::vector<std::string>{"field.json"}) << "no temporary file is left behind";
  // Copied before the second loadConfig, which fills cfg again. Equality afterwards proves that
  // the sealed value was opened and not replaced by a newly made one.
  std::string secret = cfg().secret;
  EXPECT_EQ(secret.size(), 64u);
  EXPECT_EQ(secret.find_first_not_of("0123456789abcdef"), std::string::npos);
  // The secret is sealed at rest, and the next start reads the same one back.
  EXPECT_EQ(readFile(app() / "field.json").find(secret), std::string::npos);
  loadConfig();
  EXPECT_EQ(cfg().secret, secret);
}

// The older folder has to exist before loadConfig runs. The test covers both directions: the
// values are read from there, and a later save goes back there.
TEST_F(ConfigTest, OnlyTheOlderFolderIsUsedWhereItIs) {
  fs::path old = tmp_ / "appdata" / "WendlesRovarin";
  // The offset keeps the value apart from kField itself, so falling back on that number would not
  // pass the check below.
  const int own = web::baseport::kField + 60;  // a port of the settings file's own
  writeFile(old / "field.json",
            R"({"secret":")" + std::string(64, 'a') + R"(","port":)" + std::to_string(own) + "}");
  loadConfig();
  EXPECT_FALSE(fs::exists(app())) << "no new folder is made";
  EXPECT_EQ(cfg().secret, std::string(64, 'a'));
  EXPECT_EQ(cfg().port, own);
  // saveConfigLocked needs the caller to hold cfgMu, and so does changing cfg. The guard lasts to
  // the end of the test.
  std::lock_guard lock(cfgMu());
  cfg().dataDir = "/srv/office";
  ASSERT_TRUE(saveConfigLocked());
  EXPECT_NE(readFile(old / "field.json").find("/srv/office"), std::string::npos);
}

// A file that is there but doesn't read whole is never lost: its bytes stay in field.json.bad-<time>,
// the crash log says so, and what did decode (here the secret) is kept.
TEST_F(ConfigTest, UnreadableFileIsKeptAside) {
  // secretKept says whether the text parses as an object from which the secret can still be taken.
  // Where it doesn't, loadConfig makes a random one, which won't equal the 64 letters used here.
  struct Case {
    const char* name;
    std::string text;
    bool secretKept;
  };
  std::string secret(64, 'c');
  // The first text breaks off after a comma, so there is no document at all; the second parses but
  // has no members. The last two are objects in which one bad member sits beside a good secret.
  const Case cases[] = {
      {"not JSON", "{\"secret\": \"" + secret + "\", ", false},
      {"not an object", "[1, 2]", false},
      {"a member of the wrong type", R"({"secret":")" + secret + R"(","techs":["Ann"]})", true},
      {"a sealed value that doesn't open",
       R"({"secret":")" + secret + R"(","techs":{"Ann":{"salt":"s","hash":"protected:AAAA"}}})", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without the folder, so the single kept copy counted below belongs to this
    // case and not to the one before.
    fs::remove_all(app());
    writeFile(app() / "field.json", c.text);
    loadConfig();
    std::vector<fs::path> kept;
    for (const auto& e : fs::directory_iterator(app())) {
      if (e.path().filename().string().starts_with("field.json.bad-")) kept.push_back(e.path());
    }
    ASSERT_EQ(kept.size(), 1u);
    // Compared byte for byte: the copy must be the file as it was found, not a re-encoded form of
    // what could be decoded.
    EXPECT_EQ(readFile(kept[0]), c.text);
    EXPECT_NE(readFile(tmp_ / "crash.log").find(kept[0].filename().string()), std::string::npos);
    EXPECT_TRUE(fileDoc().isObject()) << "a fresh file is written";
    EXPECT_EQ(cfg().secret == secret, c.secretKept);
  }
}

// The kept copy is named by the injected clock's local time.
TEST_F(ConfigTest, KeptAsideFileIsNamedByTheClock) {
  FakeClock at(std::chrono::system_clock::from_time_t(1'700'000'000));
  ScopedClock fixed(at);
  writeFile(app() / "field.json", "[1, 2]");
  loadConfig();
  // The expected name comes from the same second through localtime_r, so the test holds in
  // whatever time zone it runs.
  std::time_t t = 1'700'000'000;
  std::tm tm{};
  localtime_r(&t, &tm);
  // The name takes 15 characters of prefix, 8 for the day, a dash and 6 for the time: 30 plus the
  // closing zero, well within 48.
  char want[48];
  std::strftime(want, sizeof want, "field.json.bad-%Y%m%d-%H%M%S", &tm);
  EXPECT_EQ(readFile(app() / want), "[1, 2]");
}

TEST_F(ConfigTest, FileFormRoundTripsAndSealsHashes) {
  Config c;
  c.secret = std::string(64, 'e');
  c.techs["Ann"] = {.salt = "ab",
                    .hash = "HASH-OF-ANN",
                    .set = "2025-01-02",
                    .feat = {{"keyOrders", true}},
                    .opId = "op1",
                    .bwHash = "BW-HASH-OF-ANN",
                    .bwPerm = std::map<std::string, BwRight>{{"quotes", {.see = true}}}};
  // An empty hash means that Bob can't sign in. It must come out as an empty text, neither sealed
  // nor left out.
  c.techs["Bob"] = {.salt = "cd", .hash = "", .off = true};
  // count stays 0 here so that the check further down can show it missing from the file.
  c.sessions["k1"] = {.tech = "Ann",
                      .name = "iPhone",
                      .created = "2025-01-02T03:04:05.5-06:00",
                      .lastSeen = "2025-01-02T03:04:05.5-06:00",
                      .keys = {{.id = "id1",
                                .pub = "pk",
                                .alg = -7,
                                .rp = "shop",
                                .kind = "face",
                                .added = "2025-01-02T03:04:05-06:00",
                                .used = "0001-01-01T00:00:00Z"}}};
  c.lockSecs = 300;
  c.noAR = true;
  c.mail.reset();  // e-mail off: left out
  c.quoteLinks = json::Value::newObject();
  c.quoteLinks.set("on", true);
  auto text = encodeConfig(c);
  ASSERT_TRUE(text);
  // "HASH-OF-ANN" is also the tail of the bwHash value, so the first search covers both. Eight e's
  // are enough to find even a piece of the 64-character secret.
  for (const char* secretText : {"HASH-OF-ANN", "BW-HASH-OF-ANN", "eeeeeeee"}) {
    EXPECT_EQ(text->find(secretText), std::string::npos) << secretText << " must not be stored plain";
  }
  auto doc = json::parse(*text);
  ASSERT_TRUE(doc);
  std::vector<std::string> keys;
  for (const auto& [k, v] : doc->object()) keys.push_back(k);
  // The parsed object hands out its keys sorted, so this shows only which members exist. Their
  // order in the file is checked on the text itself.
  EXPECT_EQ(keys,
            (std::vector<std::string>{"lockSecs", "noAR", "quoteLinks", "secret", "sessions", "techs"}));
  // Members in the file's own order (techs first), empty ones left out, salt and hash always.
  EXPECT_LT(text->find("\"techs\""), text->find("\"sessions\""));
  EXPECT_LT(text->find("\"sessions\""), text->find("\"secret\""));
  EXPECT_EQ((*doc)["techs"]["Bob"].size(), 3u) << "salt, hash and off";
  EXPECT_EQ((*doc)["techs"]["Bob"]["hash"].str(), "");
  EXPECT_EQ((*doc)["sessions"]["k1"]["keys"].at(0).find("count"), nullptr);

  // Starts true because the decoder reports trouble through it; a clean round trip has to leave it
  // so.
  bool ok = true;
  Config back = decodeConfig(*doc, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(back.secret, c.secret);
  EXPECT_EQ(back.techs["Ann"].hash, "HASH-OF-ANN");
  EXPECT_EQ(back.techs["Ann"].bwHash, "BW-HASH-OF-ANN");
  EXPECT_TRUE((*back.techs["Ann"].bwPerm)["quotes"].see);
  EXPECT_TRUE(back.techs["Bob"].off);
  EXPECT_EQ(back.sessions["k1"].keys.at(0).alg, -7);
  EXPECT_EQ(back.lockSecs, 300);
  // Encoding the decoded record again must give the same number of top-level members, 6 here, so
  // none was lost on the way.
  auto again = encodeConfig(back);
  ASSERT_TRUE(again);
  EXPECT_EQ(json::parse(*again)->size(), doc->size());
}

// Values without the "protected:" mark seen in the sealed case above are taken as they stand. They
// become sealed only when the record is next written, which the test does by hand.
TEST_F(ConfigTest, PlainValuesOfOlderFilesAreReadAndSealedAtTheNextSave) {
  std::string secret(64, 'f');
  writeFile(
      app() / "field.json",
      R"({"secret":")" + secret + R"(","techs":{"Ann":{"salt":"s1","hash":"plainhash"}},"unknownKey":1})");
  loadConfig();
  EXPECT_EQ(cfg().secret, secret);
  EXPECT_EQ(cfg().techs["Ann"].hash, "plainhash");
  std::lock_guard lock(cfgMu());
  ASSERT_TRUE(saveConfigLocked());
  std::string text = readFile(app() / "field.json");
  EXPECT_EQ(text.find("plainhash"), std::string::npos);
  EXPECT_EQ(text.find(secret), std::string::npos);
  EXPECT_EQ(text.find("unknownKey"), std::string::npos) << "unknown keys are dropped at the next save";
}

// The salt "ab" goes in as the two bytes 0x61 0x62, not as the single byte 0xAB that its hex
// reading would give. Changing that would alter the result for the same PIN, and stored hashes
// would stop matching. 32 derived bytes make the 64 characters.
TEST(HashPin, SaltIsUsedAsTextAndMatters) {
  std::string a = hashPin("1234", "ab");
  EXPECT_EQ(a.size(), 64u);
  EXPECT_NE(a, hashPin("1234", "cd"));
  EXPECT_EQ(a, codec::hexEncode(*crypto::pbkdf2("1234", "ab", 210000, 32)));
  EXPECT_NE(a, codec::hexEncode(*crypto::pbkdf2("1234", "\xab", 210000, 32)));
  EXPECT_EQ(randHex(32).size(), 64u);
  EXPECT_NE(randHex(32), randHex(32));
}

}  // namespace
}  // namespace tessary::field
