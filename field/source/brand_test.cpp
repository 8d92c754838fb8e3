// The shop's name and logos from the company profile, with the built-in logos behind them.

#include "field/source/brand.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "field/source/folders.h"
#include "field/source/phonefiles.h"
#include "shared/company/company.h"
#include "shared/web/recorder.h"
#include "tests/support/env.h"
#include "tests/support/tempdir.h"

namespace tessary::field {
namespace {

namespace fs = std::filesystem;

class BrandTest : public ::testing::Test {
 protected:
  void put(const std::string& name, const std::string& bytes) {
    fs::create_directories(tmp_ / "company");
    std::ofstream(tmp_ / "company" / name, std::ios::binary) << bytes;
  }
  json::Value brand() {
    web::Recorder rec;
    serveBrand(rec, tmp_.path().string());
    EXPECT_EQ(rec.headers().get("Cache-Control"), "no-cache");
    auto v = json::parse(rec.body());
    return v ? *v : json::Value();
  }
  web::Recorder logo(const std::string& path) {
    web::Recorder rec;
    web::Request r = web::Request::make("GET", path);
    serveShopLogo(rec, r, tmp_.path().string(), "BUILT-IN");
    return rec;
  }
  tessary::testing::TempDir tmp_;
};

TEST_F(BrandTest, ProfileMembersAreTrimmedTextOrEmpty) {
  json::Value none = brand();
  for (const char* k : {"company", "phone", "email"}) EXPECT_EQ(none[k].str(), "") << k;
  EXPECT_EQ(none["suite"].str(), "Tessary");
  EXPECT_EQ(none["publisher"].str(), "Tessary");
  EXPECT_FALSE(none["logo"].asBool());

  put("company.json", R"({"name":"  Acme Lock  ","phone":5551234,"email":"a@b.c "})");
  json::Value b = brand();
  EXPECT_EQ(b["company"].str(), "Acme Lock");
  EXPECT_TRUE(b["phone"].isString());
  EXPECT_EQ(b["phone"].str(), "") << "a number is not text";
  EXPECT_EQ(b["email"].str(), "a@b.c");
}

TEST_F(BrandTest, LogosFallBackToTheBuiltInOnes) {
  struct Case {
    const char* path;
    const char* type;
  };
  const Case cases[] = {{"/logo.png", "image/png"}, {"/logo_print.jpg", "image/jpeg"}};
  for (const auto& c : cases) {
    web::Recorder rec = logo(c.path);
    EXPECT_EQ(rec.body(), "BUILT-IN") << c.path;
    EXPECT_EQ(rec.headers().get("Content-Type"), c.type) << c.path;
    EXPECT_EQ(rec.headers().get("Cache-Control"), "no-cache") << c.path;
  }
  put("logo.png", "");
  EXPECT_EQ(logo("/logo.png").body(), "BUILT-IN") << "an empty blob is no logo";
  EXPECT_FALSE(brand()["logo"].asBool());
  put("logo.png", "SHOP-LOGO");
  EXPECT_EQ(logo("/logo.png").body(), "SHOP-LOGO");
  EXPECT_TRUE(brand()["logo"].asBool());
  EXPECT_EQ(logo("/logo_print.jpg").body(), "BUILT-IN");
}

// The phone app's built-in logos are the suite's shared ones, joined into its sorted file set.
TEST(BuiltinLogos, JoinThePhoneAppFiles) {
  const web::EmbeddedSet& set = phoneAppFiles();
  for (const char* path : {"/logo.png", "/logo_print.jpg"}) {
    const web::EmbeddedFile* f = set.find(path);
    ASSERT_NE(f, nullptr) << path;
    EXPECT_EQ(f->data, company::builtinLogos().find(path)->data) << path;
  }
  for (size_t i = 0; i < set.count; ++i)
    EXPECT_EQ(set.find(set.files[i].path), &set.files[i]) << set.files[i].path;
}

TEST(AppFolder, NewNameOverOldNeverCreated) {
  tessary::testing::TempDir tmp;
  std::string base = tmp.path().string();
  EXPECT_EQ(appFolder(base, "New", "Old"), base + "/New");
  EXPECT_FALSE(fs::exists(tmp / "New"));
  fs::create_directories(tmp / "Old");
  EXPECT_EQ(appFolder(base, "New", "Old"), base + "/Old");
  fs::create_directories(tmp / "New");
  EXPECT_EQ(appFolder(base, "New", "Old"), base + "/New");
}

}  // namespace
}  // namespace tessary::field
