// The customer portal's runner in process with a fake clock: a handler's answer made the job's
// result, the age limit of a job, and the clean-up of old results and claims.

#include "field/source/portalrunner.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "field/source/signin.h"
#include "field/source/testsupport.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/web/jsonio.h"

namespace tessary::field {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The result's ok follows the handler's status, not its body: a 200 whose body says ok false still
// gives ok true. The expected text is compared whole, so an extra or lost member in the result
// fails the case.
TEST(PortalMailJob, TheHandlersAnswerMakesTheResult) {
  struct Case {
    const char* name;
    int status;
    std::string body, want;
  };
  // An answer that isn't JSON and an error that is an empty string both end in the same stock
  // sentence, so the customer is shown words for every refusal here.
  for (const Case& c : std::vector<Case>{
           {"sent", 200, R"({"ok":true,"to":["a@x.test"]})", R"({"ok":true,"to":["a@x.test"]})"},
           {"refused with its sentence", 404, R"({"error":"This survey isn't at the office yet."})",
            R"({"error":"This survey isn't at the office yet.","ok":false})"},
           {"refused without JSON", 403, "not allowed\n", R"({"error":"It couldn't be emailed just now.","ok":false})"},
           {"refused with an empty sentence", 502, R"({"error":""})",
            R"({"error":"It couldn't be emailed just now.","ok":false})"},
           {"a 200 that claims failure is still sent", 200, R"({"ok":false})", R"({"ok":true})"}}) {
    // The handler stores what it was sent in these, because the request exists only during the
    // call and the checks run after it.
    std::string seenBody, seenWho, seenMethod, seenPath;
    auto handler = [&](web::ResponseWriter& w, web::Request& r) {
      seenMethod = r.method;
      seenPath = r.path;
      seenBody = web::readUpTo(r, 1000).value_or("");
      seenWho = sessionTech(r);
      // Even the "not allowed" case is labelled as JSON, so the result has to come from trying to
      // parse the body and not from its type.
      w.header().set("Content-Type", "application/json");
      w.writeHeader(c.status);
      (void)w.write(c.body);
    };
    json::Value got = portalMailJob(handler, "svmain01", "a@x.test", "Pat (customer app)");
    EXPECT_EQ(json::encode(got), c.want) << c.name;
    EXPECT_EQ(seenMethod, "POST");
    EXPECT_EQ(seenPath, "/internal");
    EXPECT_EQ(seenBody, R"({"id":"svmain01","to":"a@x.test"})");
    EXPECT_EQ(seenWho, "Pat (customer app)") << "the handler acts for the customer app";
  }
}

// The members are built in the order they stand: the clock needs t0_, and scoped_ needs the
// finished clock. They are torn down in reverse, so the fake clock is still alive when its scope
// ends.
class PortalRunnerClock : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    fs::create_directories(box());
  }
  fs::path box() const { return fs::path(portalOutboxDir(dir())); }
  TimePoint t0_ = *timefmt::parseRfc3339("2026-12-01T12:00:00Z");
  FakeClock clock_{t0_};
  ScopedClock scoped_{clock_};
};

// The fake now is noon UTC on 1 December, so the limit falls at noon on 30 November. 11:59:59Z is
// one second too old and 12:00:01Z still runs; 05:59 at -06:00 is 11:59Z, so the offset has to be
// applied. A time that can't be parsed, or is empty, doesn't count as old.
TEST_F(PortalRunnerClock, AJobOlderThanADayIsRefused) {
  struct Case {
    std::string at, want;
  };
  const std::string old = R"({"error":"This request is more than a day old - ask again.","ok":false})";
  const std::string ran = R"({"error":"That couldn't be found.","ok":false})";  // the kind runs nothing
  for (const Case& c : std::vector<Case>{{"2026-11-30T11:59:59Z", old},
                                         {"2026-11-30T12:00:01Z", ran},
                                         {"2026-11-30T05:59:00-06:00", old},
                                         {"yesterday", ran},
                                         {"", ran}}) {
    json::Value job = json::Value::newObject();
    job.set("kind", "fax");
    job.set("ref", "Q-1");
    job.set("at", c.at);
    tessary::testing::writeFile(box() / "job00001.work", json::encode(job));
    EXPECT_EQ(json::encode(portalJob(dir(), (box() / "job00001.work").string())), c.want) << c.at;
  }
  EXPECT_EQ(json::encode(portalJob(dir(), (box() / "nothere1.work").string())),
            R"({"error":"The request couldn't be read.","ok":false})");
}

// The ages lie one hour either side of the limit and are set on the file's own time. The .txt file
// and the .json name with a capital letter must still be there after the pass, neither deleted nor
// renamed as a claim.
TEST_F(PortalRunnerClock, ResultsAndClaimsGoAfter48Hours) {
  auto file = [&](const std::string& name, std::chrono::hours age) {
    tessary::testing::writeFile(box() / name, "{}");
    // The file's time as the fake clock sees it: age before the fake now.
    fs::last_write_time(box() / name, fs::file_time_type::clock::from_sys(t0_ - age));
  };
  file("done0049.done", 49h);
  file("done0047.done", 47h);
  file("work0049.work", 49h);
  file("work0047.work", 47h);
  file("other049.txt", 49h);
  file("Upper049.json", 49h);
  portalOutboxOnce();
  EXPECT_FALSE(fs::exists(box() / "done0049.done"));
  EXPECT_FALSE(fs::exists(box() / "work0049.work"));
  EXPECT_TRUE(fs::exists(box() / "done0047.done"));
  EXPECT_TRUE(fs::exists(box() / "work0047.work"));
  EXPECT_TRUE(fs::exists(box() / "other049.txt"));
  EXPECT_TRUE(fs::exists(box() / "Upper049.json"));
}

}  // namespace
}  // namespace tessary::field
