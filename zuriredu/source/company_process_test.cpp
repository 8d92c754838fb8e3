// The company profile routes of the running dispatch program: the shared handlers behind the
// office sign-in, with the signed-in operator as the acting name.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "shared/company/testsupport.h"
#include "shared/json/json.h"
#include "tests/support/http.h"
#include "zuriredu/source/testsupport.h"

namespace tessary::zuriredu::testing {
using namespace tessary::testing;
namespace {

namespace fs = std::filesystem;

class DispatchCompany : public SignedInTest {};

TEST_F(DispatchCompany, ProfileSaveRevisionAndCut) {
  Program& p = *program_;
  // Nothing has been saved yet, so the revision is empty, and the first save below sends that same
  // empty value as its base.
  auto first = json::parse(p.get("/api/company").body).value_or(json::Value());
  EXPECT_EQ(first["rev"].str(), "");
  EXPECT_EQ(first["defaultName"].str(), "Your Company Name");
  EXPECT_EQ(first.find("fromEmail"), nullptr) << "the dispatch answer has no sender";

  // The name is 400 letters long and comes back as 300: a long name is cut, not refused. The logo
  // and by members sent along must not reach the stored profile as given.
  std::string name(400, 'n');
  auto put = p.send("PUT", "/api/company",
                    R"({"rev":"","data":{"name":")" + name + R"(","logo":"x","by":"Mallory"}})");
  ASSERT_EQ(put.status, 200) << put.body;
  auto saved = json::parse(p.get("/api/company").body).value_or(json::Value());
  EXPECT_EQ(saved["data"]["name"].str(), std::string(300, 'n'));
  EXPECT_EQ(saved["data"].find("logo"), nullptr);
  EXPECT_NE(saved["data"]["by"].str(), "Mallory") << "who saved comes from the session";
  // The save above moved the revision on, so an empty one is now stale and has to meet a conflict
  // instead of overwriting.
  EXPECT_EQ(p.send("PUT", "/api/company", R"({"rev":"","data":{"name":"B"}})").status, 409);
  // No logo was uploaded in this test, yet removing it still succeeds.
  EXPECT_EQ(p.send("DELETE", "/api/company/logo?kind=app").status, 200);

  // Pictures are added once and never removed here.
  const std::string png = tessary::company::testing::png(1, 1);
  EXPECT_EQ(p.send("PUT", "/api/image?id=lobby1-front", png).status, 200);
  auto got = p.get("/api/image?id=lobby1-front");
  EXPECT_EQ(got.header("content-type"), "image/png");
  // Even the same bytes are refused under an id that is taken.
  EXPECT_EQ(p.send("PUT", "/api/image?id=lobby1-front", png).status, 409);
  EXPECT_EQ(p.send("DELETE", "/api/image?id=lobby1-front").status, 403);
  EXPECT_EQ(p.send("PUT", "/api/doc?id=lobby1-dab12&ext=txt", "hello").status, 200);
  // Saved with ext=txt and asked for with ext=TXT: the case of the extension must not matter.
  EXPECT_EQ(p.get("/api/doc?id=lobby1-dab12&ext=TXT").body, "hello");
}

}  // namespace
}  // namespace tessary::zuriredu::testing
