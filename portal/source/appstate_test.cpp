#include "portal/source/appstate.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "portal/source/brand.h"
#include "portal/source/publicsite.h"
#include "shared/web/recorder.h"
#include "tests/support/inprocess.h"

namespace tessary::portal {
namespace {

namespace fs = std::filesystem;

TEST(Frame, StrAndClip) {
  // Only text is text: a PIN sent as the number 123456.4 is no PIN, a phone stored as a number no phone.
  auto v = json::parse(R"({"n":12,"pin":123456.4,"b":true,"s":" text ","Up":"case","nil":null})");
  ASSERT_TRUE(v);
  const std::pair<const char*, const char*> cases[] = {
      {"s", " text "}, {"Up", "case"}, {"up", ""}, {"n", ""}, {"pin", ""}, {"b", ""}, {"nil", ""}, {"missing", ""},
  };
  for (const auto& [key, want] : cases) EXPECT_EQ(v->memberText(key), want) << key;

  EXPECT_EQ(clip(" a\tb\rc\nd ", 80), "a b c\nd");
  EXPECT_EQ(clip("ab\xC3\xA9"
                 "d",
                 3),
            "ab\xC3\xA9");
  EXPECT_EQ(clip("\x01\x02 ", 5), "");
}

TEST(Brand, ShortNames) {
  struct Case {
    const char *name, *want;
  } cases[] = {
      {"Smith & Sons Locksmiths", "Smith"},
      {"Acme Lock, Inc", "Acme Lock"},
      {"Supercalifragilistic Locks", "Supercalifra"},
      {"Twelve Chars", "Twelve Chars"},
      {"Keys and Locks of Texas", "Keys"},
      {"Bolt LLC of the Americas", "Bolt"},
  };
  for (const auto& c : cases) EXPECT_EQ(shortName(c.name), c.want) << c.name;
}

// The data folder is worked out at every use from the settings beside the program's folder.
TEST(Frame, DataFolderRules) {
  fs::path root = fs::temp_directory_path() / ("portal-frame-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "appdata");
  fs::create_directories(root / "config");
  ::setenv("TESSARY_APPDATA", (root / "appdata").c_str(), 1);
  ::setenv("TESSARY_CONFIG_DIR", (root / "config").c_str(), 1);
  auto settings = [&](const char* program, const std::string& text) {
    fs::create_directories(root / "appdata" / program);
    std::ofstream(root / "appdata" / program / "settings.json") << text;
  };
  // Nothing anywhere: the key shop program's folder, even though it doesn't exist.
  EXPECT_EQ(dataDir(), (root / "appdata/TessaryBitwell").string());
  EXPECT_FALSE(reachable(dataDir()));
  settings("TessaryBitwell", R"({"dataDir":"/shop/keys"})");
  EXPECT_EQ(dataDir(), "/shop/keys");
  settings("TessaryZuriredu", R"({"dataDir":" /shop/dispatch "})");
  EXPECT_EQ(dataDir(), "/shop/dispatch");
  // Blanks in the portal's own setting are passed over; an unreadable file too.
  settings("TessaryCustomerPortal", R"({"dataDir":"   "})");
  settings("RoreduvUridevevAdivor", "{broken");
  EXPECT_EQ(dataDir(), "/shop/dispatch");
  settings("TessaryCustomerPortal", R"({"dataDir":"/shop/portal","publicUrl":"https://x/"})");
  EXPECT_EQ(dataDir(), "/shop/portal");
  EXPECT_EQ(localSettings().at("publicUrl"), "https://x/");
  fs::remove_all(root);
}

}  // namespace
}  // namespace tessary::portal

namespace tessary::portal {
namespace {

// A handler that throws answers 500 in plain text, leaves one line in portal.log, and the next
// request is served as usual.
TEST(Frame, FailingRequestIsCaughtAndLogged) {
  fs::path root = fs::temp_directory_path() / ("portal-catch-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "appdata");
  ::setenv("TESSARY_APPDATA", (root / "appdata").c_str(), 1);
  openLog();
  auto h = catchFailures([](web::ResponseWriter& w, web::Request& r) {
    if (r.path == "/boom") throw std::runtime_error("the disk said no");
    (void)w.write("fine");
  });
  auto rec = tessary::testing::callInProcess(h, "POST", "/boom", R"({"pin":"123456"})");
  EXPECT_EQ(rec.status(), 500);
  EXPECT_EQ(rec.body(), "internal error\n");
  EXPECT_EQ(tessary::testing::callInProcess(h, "GET", "/ok", {}).body(), "fine");
  std::ifstream f(root / "appdata/TessaryCustomerPortal/portal.log");
  std::string log{std::istreambuf_iterator<char>(f), {}};
  EXPECT_NE(log.find(" request POST /boom failed: the disk said no\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("123456"), std::string::npos);  // bodies never reach the log
  fs::remove_all(root);
}

// The bytes of the portal's JSON answers: what the customers' pages read.
TEST(Frame, JsonAnswerBytes) {
  web::Recorder value, error;
  jsonOut(value, 201, json::Value(json::Object{{"b", "<&>"}, {"a", 1}}));
  jsonError(error, 403, "no <access> & \"x\"");
  const std::string head = "Content-Type: application/json; charset=utf-8\nCache-Control: no-store\n\n";
  EXPECT_EQ(value.text(), "201\n" + head + "{\"a\":1,\"b\":\"\\u003c\\u0026\\u003e\"}\n");
  EXPECT_EQ(error.text(), "403\n" + head + "{\"error\":\"no \\u003caccess\\u003e \\u0026 \\\"x\\\"\"}\n");
}

}  // namespace
}  // namespace tessary::portal
