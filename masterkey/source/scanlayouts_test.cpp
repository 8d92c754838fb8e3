/*
 * Calls the scan layouts handler directly, without the router, against a scanlayouts.json in
 * temporary folders. Case tables pair what is stored or sent with the expected status, answer and
 * file content, so a refusal is also checked for leaving the file alone. The permission rules are
 * tested apart from the handler, which does not look at who is asking.
 */
#include "masterkey/source/scanlayouts.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "masterkey/source/appstate.h"
#include "masterkey/source/testsupport.h"
#include "shared/bwperm/bwperm.h"
#include "shared/json/json.h"

namespace tessary::masterkey {
namespace {

using testing::call;
using testing::readFile;
using testing::TempFolders;
using testing::writeFile;

// Written without blanks, just as the server stores a list, so one text serves as both the body
// sent and the file expected: layouts(2) gives [{"id":"l0"},{"id":"l1"}].
std::string layouts(int n) {
  std::string out = "[";
  for (int i = 0; i < n; ++i) out += std::string(i ? "," : "") + R"({"id":"l)" + std::to_string(i) + R"("})";
  return out + "]";
}

// A list that is there but doesn't decode is said so, never shown as none: the scan window would
// save its one change over it.
TEST(ScanLayouts, ReadsStoredBytesOrNoLayouts) {
  TempFolders dirs;
  auto file = dirs.data() / "scanlayouts.json";
  const std::string unreadable =
      "The taught key sheet layouts can't be read (scanlayouts.json in the data folder). Its file is kept as it "
      "is and nothing is saved over it.";
  // The last member is the whole body for a 200 but only the error sentence for a 409. An empty
  // file counts as unreadable, unlike a missing one.
  const std::tuple<const char*, int, std::string> cases[] = {
      {nullptr, 200, "[]"},                                   // no file
      {"{", 409, unreadable},                                 // broken JSON
      {"", 409, unreadable},                                  // empty file
      {R"([ {"id": "a"} ])", 200, R"([ {"id": "a"} ])"},  // kept as stored, blanks and all
      {"null", 200, "null"},
  };
  for (const auto& [stored, status, want] : cases) {
    // Each case starts without the file, so a null pointer means no file whatever ran before.
    std::filesystem::remove(file);
    if (stored) writeFile(file, stored);
    auto got = call(handleScanLayouts, "GET", "/api/scanlayouts");
    EXPECT_EQ(got.status, status) << (stored ? stored : "(no file)");
    if (status == 200) {
      EXPECT_EQ(got.body, want) << (stored ? stored : "(no file)");
    } else {
      auto said = json::parse(got.body).value_or(json::Value());
      EXPECT_EQ(said["error"].str(), want);
      EXPECT_TRUE(said["unreadable"].asBool());
      // The body is a valid list, so the 409 can only come from the stored file.
      EXPECT_EQ(call(handleScanLayouts, "PUT", "/api/scanlayouts", "[]").status, 409);
      EXPECT_EQ(readFile(file), stored) << "never saved over";
    }
  }
}

TEST(ScanLayouts, SavesAWholeListAndRefusesAnythingElse) {
  TempFolders dirs;
  auto file = dirs.data() / "scanlayouts.json";
  const std::string before = R"([{"id":"old"}])";
  struct Case {
    const char* what;
    std::string method;
    std::string body;
    int status;
    std::string answer;
    std::string stored;  // the file afterwards
  };
  // The cap is 2,097,152 bytes and the brackets and quotes take 4. So 2,097,149 x's make 2,097,153
  // bytes, and 2,097,148 make exactly the cap. Both are valid JSON, which leaves the size as the
  // only difference.
  const std::string big = "[\"" + std::string((size_t{2} << 20) - 3, 'x') + "\"]";  // one byte over
  const std::string fits = "[\"" + std::string((size_t{2} << 20) - 4, 'x') + "\"]";
  // The "re-encoded" case shows that blanks go while 1.50 keeps its digits, and that entries need
  // not be objects.
  const Case cases[] = {
      {"200 layouts", "PUT", layouts(200), 200, "{\"ok\":true}", layouts(200)},
      {"201 layouts", "PUT", layouts(201), 400, "invalid layouts\n", before},
      {"an object", "PUT", R"({"id":"a"})", 400, "invalid layouts\n", before},
      {"broken JSON", "PUT", "[{", 400, "invalid layouts\n", before},
      {"over 2 MiB", "PUT", big, 400, "invalid layouts\n", before},
      {"exactly 2 MiB", "PUT", fits, 200, "{\"ok\":true}", fits},
      {"null", "PUT", "null", 200, "{\"ok\":true}", "null"},
      {"re-encoded", "PUT", "[ {\"name\" : \"A\" } , 1.50 ]", 200, "{\"ok\":true}", R"([{"name":"A"},1.50])"},
      {"another method", "POST", layouts(1), 405, "method not allowed\n", before},
  };
  for (const auto& c : cases) {
    // Put back before each case, so no result can come from the file an earlier case left.
    writeFile(file, before);
    auto got = call(handleScanLayouts, c.method, "/api/scanlayouts", c.body);
    EXPECT_EQ(got.status, c.status) << c.what;
    EXPECT_EQ(got.body, c.answer) << c.what;
    EXPECT_EQ(readFile(file), c.stored) << c.what;
  }
}

TEST(ScanLayouts, UnreachableDataFolderWritesNothing) {
  TempFolders dirs;
  auto gone = dirs.root() / "offline";
  setDataDir(gone.string());
  // The list itself is valid, so the request gets as far as the folder check; the missing folder
  // must not be created either.
  auto got = call(handleScanLayouts, "PUT", "/api/scanlayouts", layouts(1));
  EXPECT_EQ(got.status, 503);
  EXPECT_EQ(got.body, "The data folder can't be reached right now.\n");
  EXPECT_FALSE(std::filesystem::exists(gone));
}

// With desk sign-in on, every desk user reads the layouts; saving needs the right to change pricing.
TEST(ScanLayouts, ReadingIsOpenSavingNeedsPricingEdit) {
  // Only the rule table is asked here; the handler is not run.
  EXPECT_EQ(bwperm::Need("GET", "/api/scanlayouts"), (bwperm::Needed{"", "any"}));
  EXPECT_EQ(bwperm::Need("PUT", "/api/scanlayouts"), (bwperm::Needed{"pricing", "edit"}));
}

}  // namespace
}  // namespace tessary::masterkey
