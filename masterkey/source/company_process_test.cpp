// The company profile and logo routes of the running key shop program, with nobody signed in at
// the desk: the key shop itself is who saves.

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "masterkey/source/testsupport.h"
#include "shared/company/testsupport.h"
#include "shared/core/base64.h"
#include "shared/json/json.h"
#include "shared/web/baseports.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "tests/support/tempdir.h"

namespace tessary::masterkey {
namespace {

namespace fs = std::filesystem;
namespace zt = tessary::testing;
using namespace std::chrono_literals;

using tessary::company::testing::jpeg;
using tessary::company::testing::png;

// One program runs through the whole life of a profile: empty, saved, refused as stale, given
// logos, stripped of them. Each step builds on what the one before it stored, so the order
// matters.
TEST(KeyShopCompany, ProfileAndLogosOverHttp) {
  zt::TempDir tmp;
  fs::path root = tmp.path();
  testing::prepareShopRoot(root);
  testing::Bitwell shop(root, zt::freePortAbove(testing::kShopPort), {}, TESSARY_TEST_PROGRAM);
  ASSERT_TRUE(shop.waitReady());
  auto call = [&](const std::string& method, const std::string& target, const std::string& body = "") {
    return shop.send(method, target, body);
  };
  // An answer that isn't JSON becomes an empty value, so a failed request shows up as failed
  // expectations below.
  auto company = [&] { return json::parse(call("GET", "/api/company").body).value_or(json::Value()); };

  auto first = company();
  // A profile never saved has the empty revision, which the first PUT must send back.
  EXPECT_EQ(first["rev"].str(), "");
  EXPECT_EQ(first["data"], json::Value::newObject());
  EXPECT_FALSE(first["hasLogo"].asBool());
  EXPECT_EQ(first["defaultName"].str(), "Your Company Name");
  EXPECT_TRUE(first["fromEmail"].isString()) << "the key shop's answer names the sender";

  // 400 letters go in and 300 are expected back: a long name is cut, not refused. The body also
  // carries members a client may not set (logo, by) or that don't exist (x); only updated is kept
  // as sent.
  std::string name(400, 'n');
  auto put = call("PUT", "/api/company",
                  R"({"rev":"","data":{"name":")" + name +
                      R"(","logo":"forged","by":"Mallory","updated":"2026-03-01T10:00:00Z","x":1}})");
  ASSERT_EQ(put.status, 200) << put.body;
  auto saved = company();
  EXPECT_EQ(saved["data"]["name"].str(), std::string(300, 'n'));
  EXPECT_EQ(saved["data"].find("logo"), nullptr);
  EXPECT_EQ(saved["data"].find("x"), nullptr);
  EXPECT_EQ(saved["data"]["by"].str(), "Key shop") << "nobody signed in: the key shop saved it";
  EXPECT_EQ(saved["data"]["updated"].str(), "2026-03-01T10:00:00Z");
  // The first save moved the revision on, so "" is now out of date. The 409 carries the stored
  // data, which shows that "B" didn't get in.
  auto stale = call("PUT", "/api/company", R"({"rev":"","data":{"name":"B"}})");
  EXPECT_EQ(stale.status, 409);
  EXPECT_EQ(json::parse(stale.body).value_or(json::Value())["data"]["name"].str(), std::string(300, 'n'));
  EXPECT_EQ(call("PUT", "/api/company", "{").body, "invalid data\n");
  EXPECT_EQ(call("PATCH", "/api/company").status, 405);

  // The printout logo first fills the app logo too; the pictures are served as stored.
  std::string body = R"({"png":"data:image/png;base64,)" + codec::base64Encode(png(60, 20)) +
                     R"(","jpg":"data:image/jpeg;base64,)" + codec::base64Encode(jpeg(60, 20)) +
                     R"(","kind":"print","stamp":"k1","at":"2026-03-01T10:00:00Z"})";
  ASSERT_EQ(call("POST", "/api/company/logo", body).status, 200);
  fs::path dir = root / "data/company";
  EXPECT_EQ(zt::readFile(dir / "logo.png"), png(60, 20));
  EXPECT_EQ(zt::readFile(dir / "logo_print.png"), png(60, 20));
  // Only the app logo's PNG is filled in by a print upload; no JPEG is expected for it.
  EXPECT_FALSE(fs::exists(dir / "logo_app.jpg"));
  auto after = company();
  EXPECT_TRUE(after["hasLogo"].asBool());
  // The stamp sent as "k1" ends up under the member of the chosen kind, while the name beside it
  // comes from the server.
  EXPECT_EQ(after["data"]["printLogo"].str(), "k1");
  EXPECT_EQ(after["data"]["printLogoBy"].str(), "Key shop");
  EXPECT_EQ(after["data"]["name"].str(), std::string(300, 'n')) << "the details stay";
  auto shown = call("GET", "/company/logo_print.jpg");
  EXPECT_EQ(shown.body, jpeg(60, 20));
  EXPECT_EQ(shown.header("content-type"), "image/jpeg");
  // Lets a browser keep the picture but makes it ask each time, so a new logo under the same
  // address is seen.
  EXPECT_EQ(shown.header("cache-control"), "no-cache");

  // Without a kind both go; the built-in logo is served again.
  ASSERT_EQ(call("DELETE", "/api/company/logo").status, 200);
  for (const char* b : {"logo.png", "logo_print.jpg", "logo_app.jpg", "logo_print.png"})
    EXPECT_FALSE(fs::exists(dir / b)) << b;
  // The stamp has to go with the pictures, or the profile would still point to a logo that is no
  // longer there.
  EXPECT_EQ(company()["data"].find("printLogo"), nullptr);
  EXPECT_EQ(call("GET", "/company/logo.png").body, zt::readFile(BUILTIN_LOGO));
}

// The key shop uploading a logo while the dispatch program saves the details, both from the same
// revision, on one data folder: the logo's stamp is never lost, and a details save either wins
// whole or is refused.
TEST(KeyShopCompany, LogoUploadsAndDetailSavesFromTwoProgramsLoseNothing) {
  zt::TempDir tmp;
  fs::path root = tmp.path();
  // Both preparations work on the same root, so the two programs share one company.json.
  zt::prepareRoot(root);
  testing::prepareShopRoot(root);
  testing::Bitwell shop(root, zt::freePortAbove(testing::kShopPort), {}, TESSARY_TEST_PROGRAM);
  // This helper takes a distance from the base port, not a port: a free port 20 above kDispatch is
  // passed as 20.
  zt::Program office(root, zt::freePortAbove(web::baseport::kDispatch, 3) - web::baseport::kDispatch, {},
                     DISPATCH_PROGRAM);
  ASSERT_TRUE(office.waitReady());
  ASSERT_TRUE(office.signIn());
  ASSERT_TRUE(shop.waitReady());
  // Left open after the stamp's opening quote; round 7 appends r7"} to finish it.
  std::string logo = R"({"png":"data:image/png;base64,)" + codec::base64Encode(png(8, 8)) +
                     R"(","jpg":"data:image/jpeg;base64,)" + codec::base64Encode(jpeg(8, 8)) +
                     R"(","stamp":")";
  int saved = 0;
  for (int round = 1; round <= 30; ++round) {
    std::string stamp = "r" + std::to_string(round);
    // Read before either thread starts, so the save is based on the state before this round's
    // upload. If the upload lands first, a 409 is a fair answer.
    std::string rev = json::parse(office.get("/api/company").body).value_or(json::Value())["rev"].str();
    // Each thread writes only its own answer and both are joined before the answers are read, so
    // no lock is needed.
    zt::Answer up, put;
    std::thread a([&] { up = shop.send("POST", "/api/company/logo?kind=app", logo + stamp + "\"}"); });
    std::thread b([&] {
      put =
          office.send("PUT", "/api/company", R"({"rev":")" + rev + R"(","data":{"name":")" + stamp + "\"}}");
    });
    a.join();
    b.join();
    ASSERT_EQ(up.status, 200) << up.body;
    ASSERT_TRUE(put.status == 200 || put.status == 409) << put.status << " " << put.body;
    // Read from disk, not through a program, so neither one's memory can hide a lost write. The
    // stamp differs in each round, so a leftover from the round before is noticed.
    auto p = json::parse(zt::readFile(root / "data/company/company.json")).value_or(json::Value());
    EXPECT_EQ(p["logo"].str(), stamp) << "round " << round << ": the logo's stamp was lost";
    if (put.status == 200) {
      ++saved;
      EXPECT_EQ(p["name"].str(), stamp) << "round " << round << ": a save answered 200 was lost";
    }
  }
  // Were all 30 saves refused, the name check above would never have run and the test would prove
  // nothing about them.
  EXPECT_GT(saved, 0);
}

}  // namespace
}  // namespace tessary::masterkey
