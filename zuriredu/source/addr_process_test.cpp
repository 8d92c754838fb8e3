// The address look-up in the running program: the providers reached over HTTPS (the fake map
// server's test CA trusted through TESSARY_TEST_CA), who may change the key, and the change log
// that records a save without the key.

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "shared/changelog/changelog.h"
#include "shared/maps/fakemaps.h"
#include "shared/operators/opstore.h"
#include "shared/operators/testsupport.h"
#include "zuriredu/source/testsupport.h"

namespace tessary::zuriredu::testing {
namespace {

using operators::testing::person;

using maps::testing::FakeMaps;
using maps::testing::Reply;

// Two operators share the one program: the clerk, whose settings permission stops short of a
// change, and the setter, who may save. A test switches between them by signing in again.
class AddrProgram : public RecordsTest {
 protected:
  void SetUp() override {
    RecordsTest::SetUp();
    fake = std::make_unique<FakeMaps>(root_);
    fake->pointEnv();
    ::setenv("TESSARY_TEST_CA", fake->caFile().c_str(), 1);
    operators::OpFile f;
    operators::Operator clerk = person("clerk", "Cal Clerk", "clerk", "clerk-pass");
    // The two operators' settings permissions differ in the second flag alone, which is what turns
    // the clerk's 403 into the setter's 200.
    clerk.perm["settings"] = {true, false, false};
    f.users.push_back(clerk);
    operators::Operator setter = person("setter", "Sam Setter", "setter", "setter-pass");
    setter.perm["settings"] = {true, true, false};
    f.users.push_back(setter);
    ASSERT_TRUE(operators::opsWrite(data().string(), f));
    // Made last: a process takes its environment when it starts, so TESSARY_TEST_CA has to be set
    // by then, and the operators file is already in place for the first sign-in.
    program_ = std::make_unique<Program>(root_, offset_);
    ASSERT_TRUE(program_->waitReady());
  }
  void TearDown() override {
    RecordsTest::TearDown();
    ::unsetenv("TESSARY_TEST_CA");
  }
  std::unique_ptr<FakeMaps> fake;
};

TEST_F(AddrProgram, KeyChangesAndTheChangeLog) {
  // Nobody has signed in yet, so the look-up itself is refused.
  EXPECT_EQ(program_->get("/api/addr/suggest?q=12%20Main").status, 401);
  ASSERT_TRUE(program_->signIn("clerk", "clerk-pass"));
  Answer refused = program_->send("POST", "/api/addr/settings", R"({"googleKey":"AIzaSECRET"})");
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(parsed(refused.body)["error"].str(), "Only an admin can change the address look-up.");
  // The refusal came before any provider was asked: the fake server saw no request.
  EXPECT_TRUE(fake->hits().empty());

  fake->setDefault("places-suggest",
                   Reply{200, R"({"suggestions":[{"placePrediction":{"placeId":"P1","text":{"text":"12 Main St"}}}]})"});
  ASSERT_TRUE(program_->signIn("setter", "setter-pass"));
  Answer saved = program_->send("POST", "/api/addr/settings", R"({"googleKey":"AIzaSECRET"})");
  ASSERT_EQ(saved.status, 200) << saved.body;
  // The answer to the save must not echo the key back.
  EXPECT_EQ(saved.body.find("AIzaSECRET"), std::string::npos);
  Answer bad = program_->send("POST", "/api/addr/settings", "{oops");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(parsed(readFile(data() / "zuriredu/maps.json"))["googleKey"].str(), "AIzaSECRET")
      << "a body that doesn't decode changes nothing";

  // Any signed-in operator looks up, through Google now, over HTTPS.
  ASSERT_TRUE(program_->signIn("clerk", "clerk-pass"));
  Answer sug = program_->get("/api/addr/suggest?q=12%20Main&s=tok12345");
  ASSERT_EQ(sug.status, 200) << sug.body;
  EXPECT_EQ(parsed(sug.body)["provider"].str(), "google");
  EXPECT_EQ(sug.body.find("AIzaSECRET"), std::string::npos);
  EXPECT_TRUE(fake->base().starts_with("https://"));

  auto log = changelog::List(data().string(), "").value_or(std::vector<changelog::Entry>{});
  // One entry for the whole test: the clerk's 403 and the undecodable body's 400 changed nothing,
  // so neither is logged.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].area, "Address look-up");
  EXPECT_EQ(log[0].who, "Sam Setter");
  // Searches the raw files too, since the key could sit in a member that the listed entries don't
  // show.
  for (const auto& e : std::filesystem::recursive_directory_iterator(data() / "changelog")) {
    if (e.is_regular_file()) {
      EXPECT_EQ(readFile(e.path()).find("AIzaSECRET"), std::string::npos) << e.path();
    }
  }
}

}  // namespace
}  // namespace tessary::zuriredu::testing
