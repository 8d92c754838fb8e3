// GET /api/me against the portal as a process while the office's files change behind its back:
// each change shows in the very next answer, whatever the answer kept from the one before.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "portal/source/testsupport.h"
#include "shared/json/json.h"
#include "tests/support/files.h"

namespace tessary::portal::testing {
namespace {

namespace fs = std::filesystem;

const std::string kKey = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefgh";
const std::string kAccount = "a2612300915000001";

// Rewrites a file in place (the same file) and gives it back its modification time, as a copy
// tool may: its size and times but the change time stay as they were.
void rewriteInPlace(const fs::path& p, const std::string& bytes) {
  // The time has to be read before the truncating write, which would move it.
  auto t = fs::last_write_time(p);
  // The unnamed stream closes at the end of this statement, so the bytes are on file before the
  // old time is put back. A named stream would flush at the end of the function and move the time
  // again.
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
  fs::last_write_time(p, t);
}

// Builds accounts.json with a single account whose id, key and pin stay fixed, so the phone signed
// in by SetUp still belongs to it after a rewrite. Both list arguments are pasted in as raw JSON:
// systems needs its own quotes and commas, and more must begin with a comma, as in ,"off":true.
std::string accounts(const std::string& name, const std::string& systems, const std::string& more = "") {
  return R"({"accounts":[{"id":")" + kAccount + R"(","name":")" + name + R"(","systemIds":[)" + systems +
         R"(],"key":")" + kKey + R"(","pin":"123456")" + more + "}]}";
}

// As with accounts(), more is raw JSON with a leading comma. A record without doors leaves the
// answer's keys false; the Annex record has one, so adding it to the account turns keys true.
std::string system(const std::string& id, const std::string& site, const std::string& more = "") {
  return R"({"id":")" + id + R"(","customer":"Lakeview Dental","site":")" + site +
         R"(","sigCard":{"contact":{"addr1":"1200 W Lake St","zip":"60607"}})" + more + "}";
}

class PortalMe : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests that run side by side out of each other's folders.
    root_ = fs::temp_directory_path() / ("portal-me-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    prepareRoot(root_);
    fs::create_directories(data() / "systems");
    fs::create_directories(data() / "company");
    // The msgs folder exists, but the signed-in account has no thread in it until a step below
    // creates one.
    fs::create_directories(data() / "zuriredu/portal/msgs/a2612300915000002");  // another customer's thread
    std::ofstream(data() / "zuriredu/portal/accounts.json") << accounts("Lakeview", R"("s100001")");
    std::ofstream(data() / "systems/s100001.json") << system("s100001", "Main");
    std::ofstream(data() / "systems/s100002.json")
        << system("s100002", "Annex", R"(,"doors":[{"door":"Front","location":"Lobby","symbol":"AA"}])");
    std::ofstream(data() / "company/company.json") << R"({"name":"Smith Locks","phone":"312-555-0100"})";
    portal_ = std::make_unique<Portal>(root_, freeOffset());
    ASSERT_TRUE(portal_->waitReady());
    // Key and pin must match those in accounts(); the name Sam comes back as "you".
    cookie_ = portal_->registerPhone(R"({"key":")" + kKey + R"(","pin":"123456","name":"Sam","phone":"555"})");
    ASSERT_FALSE(cookie_.empty());
    // Skips four characters and takes what stands before the first dot: "abc=dev1.xyz" has its dot
    // at 8, so 8 - 4 = 4 characters give "dev1". The result names the phone's device file.
    device_ = cookie_.substr(4, cookie_.find('.') - 4);
  }
  void TearDown() override {
    portal_.reset();
    // After a failure the folder stays, so the files can be looked at.
    if (!HasFailure()) fs::remove_all(root_);
  }
  fs::path data() const { return root_ / "data"; }
  fs::path thread() const { return data() / "zuriredu/portal/msgs" / kAccount; }
  fs::path deviceFile() const { return data() / "zuriredu/portal/devices" / (device_ + ".json"); }
  Answer me() const { return portal_->pub({.target = "/api/me", .headers = {{"Cookie", cookie_}}}); }
  // The status is checked with EXPECT because gtest's ASSERT macros can't be used in a function
  // that returns a value.
  json::Value answer() const {
    auto a = me();
    EXPECT_EQ(a.status, 200) << a.body;
    return json::parse(a.body).value_or(json::Value());
  }
  // Puts the sites into one string in the order of the answer, so a comparison covers ids, labels,
  // order and number together.
  static std::string sites(const json::Value& me) {
    std::string out;
    for (const auto& s : me["sites"].array()) out += s.memberText("id") + "=" + s.memberText("label") + ";";
    return out;
  }

  fs::path root_;
  std::unique_ptr<Portal> portal_;
  std::string cookie_, device_;
};

// The steps run in order on the same files and each builds on the one before: the site is still
// Mall when the Annex is added, and the account keeps both systems when it is renamed.
TEST_F(PortalMe, EachChangeShowsInTheNextAnswer) {
  auto first = answer();
  EXPECT_EQ(first["name"].str(), "Lakeview");
  EXPECT_EQ(first["you"].str(), "Sam");
  EXPECT_EQ(sites(first), "s100001=Main;");
  EXPECT_EQ(first["company"].memberText("name"), "Smith Locks");
  EXPECT_EQ(first["unread"].asInt().value_or(-1), 0);
  EXPECT_FALSE(first["keys"].asBool());
  (void)answer();  // kept from here on

  std::string device = tessary::testing::readFile(deviceFile());
  std::string renamed = device;
  // Replaces five characters, quotes included, with five, so the device file keeps its size. If
  // the name weren't found, replace would throw and end the test.
  renamed.replace(renamed.find("\"Sam\""), 5, "\"Kim\"");
  struct Step {
    const char* what;
    std::function<void()> change;
    std::function<void(const json::Value&)> check;
  } steps[] = {
      {"the shop renamed in place, same size and time",
       [&] {
         // Smyth is as long as Smith, so neither size nor modification time gives the change away.
         // Main to Mall and Lakeview to Lakeside work the same way.
         rewriteInPlace(data() / "company/company.json", R"({"name":"Smyth Locks","phone":"312-555-0100"})");
       },
       [](const json::Value& me) { EXPECT_EQ(me["company"].memberText("name"), "Smyth Locks"); }},
      {"a record's site renamed in place",
       [&] { rewriteInPlace(data() / "systems/s100001.json", system("s100001", "Mall")); },
       [](const json::Value& me) { EXPECT_EQ(sites(me), "s100001=Mall;"); }},
      {"a record with doors added to the account",
       [&] {
         rewriteInPlace(data() / "zuriredu/portal/accounts.json",
                        accounts("Lakeview", R"("s100001","s100002")"));
       },
       [](const json::Value& me) {
         EXPECT_EQ(sites(me), "s100001=Mall;s100002=Annex;");
         EXPECT_TRUE(me["keys"].asBool());
       }},
      {"the account renamed",
       [&] {
         rewriteInPlace(data() / "zuriredu/portal/accounts.json",
                        accounts("Lakeside", R"("s100001","s100002")"));
       },
       [](const json::Value& me) { EXPECT_EQ(me["name"].str(), "Lakeside"); }},
      {"the phone's name changed in its device file", [&] { rewriteInPlace(deviceFile(), renamed); },
       [](const json::Value& me) { EXPECT_EQ(me["you"].str(), "Kim"); }},
      {"the office writes to the customer",
       [&] {
         // The thread's folder is created only now, after several answers were given without it.
         fs::create_directories(thread());
         // The message's time matters to the next two steps: a marker at the same 15:16:00.000
         // makes it read, count 0, and one a second earlier at 15:15:59.000 makes it unread again,
         // count 1.
         std::ofstream(thread() / "m261230091600ab12.json")
             << R"({"id":"m261230091600ab12","at":"2026-12-30T15:16:00.000Z","from":"office","by":"Pat","text":"On our way"})";
       },
       [](const json::Value& me) { EXPECT_EQ(me["unread"].asInt().value_or(-1), 1); }},
      {"the customer's read marker moved",
       [&] { std::ofstream(thread() / "customer.read") << "2026-12-30T15:16:00.000Z"; },
       [](const json::Value& me) { EXPECT_EQ(me["unread"].asInt().value_or(-1), 0); }},
      {"the read marker put back in place",
       [&] { rewriteInPlace(thread() / "customer.read", "2026-12-30T15:15:59.000Z"); },
       [](const json::Value& me) { EXPECT_EQ(me["unread"].asInt().value_or(-1), 1); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    step.check(answer());
    // Asked a second time with nothing changed in between, so an answer made from what was kept
    // must be as right as the first.
    step.check(answer());
  }
}

TEST_F(PortalMe, SignedOutByTheOfficeAtTheNextRequest) {
  struct Case {
    const char* what;
    // Each undo has to bring back a state in which the cookie is good, as the next case starts
    // from a 200.
    std::function<void()> change, undo;
  } cases[] = {
      {"the phone turned off", [&] { std::ofstream(deviceFile().replace_extension(".off")) << "turned off"; },
       [&] { fs::remove(fs::path(deviceFile()).replace_extension(".off")); }},
      {"the account turned off",
       [&] {
         rewriteInPlace(data() / "zuriredu/portal/accounts.json",
                        accounts("Lakeview", R"("s100001")", R"(,"off":true)"));
       },
       [&] {
         std::ofstream(data() / "zuriredu/portal/accounts.json") << accounts("Lakeview", R"("s100001")");
       }},
      {"the device file gone", [&] { fs::rename(deviceFile(), root_ / "device.json"); },
       [&] { fs::rename(root_ / "device.json", deviceFile()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Two good answers come first, so the change meets a portal that has already had the chance to
    // keep something.
    ASSERT_EQ(me().status, 200);
    ASSERT_EQ(me().status, 200);
    c.change();
    EXPECT_EQ(me().status, 401);
    c.undo();
    // The same cookie works again without registering anew, so the refusal isn't held on to
    // either.
    EXPECT_EQ(me().status, 200);
  }
}

}  // namespace
}  // namespace tessary::portal::testing
