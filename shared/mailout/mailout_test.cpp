// The outbox format on a data folder: ids, the job's validity, the queue writer's order, the
// job states and the sender's status as the queuing programs read it.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>

#include "shared/core/random.h"
#include "shared/core/timefmt.h"
#include "shared/mailout/mailout.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace tessary::mailout {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tessary::testing::readFile;
using tessary::testing::writeFile;

// An id that fits the pattern: "m", the 14 digits 20260314092653 and the eight hex digits
// a1b2c3d4, 23 characters in all.
constexpr const char* kID = "m20260314092653a1b2c3d4";

// Each test gets its own fixture object and so its own temporary data folder; nothing a test
// queues is seen by another. box() only names the outbox and doesn't create it.
class MailoutTest : public ::testing::Test {
 protected:
  std::string dir() const { return tmp_.path().string(); }
  fs::path box() const { return tmp_.path() / "zuriredu" / "mailout"; }
  void put(const std::string& name, std::string_view bytes) const { writeFile(box() / name, bytes); }

  tessary::testing::TempDir tmp_;
};

// Each refused id breaks the pattern in one place: the first letter, the length by one digit
// either way, the case of the hex digits, an "x" among the date's digits, a "g" among the hex
// digits, or nothing there at all.
TEST(MailIDTest, PatternAndNewIDs) {
  struct Case {
    std::string id;
    bool ok;
  } cases[] = {
      {kID, true},
      {"M20260314092653a1b2c3d4", false},  // upper-case M
      {"m20260314092653a1b2c3d", false},   // seven hex digits
      {"m20260314092653a1b2c3d45", false},
      {"m20260314092653A1B2C3D4", false},  // upper-case hex
      {"m2026031409265xa1b2c3d4", false},
      {"m20260314092653a1b2c3g4", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(mailID(c.id), c.ok) << c.id;

  // With the time and the random bytes fixed, the new id can be checked piece by piece.
  FakeClock clock(std::chrono::system_clock::from_time_t(1773480413));
  ScopedClock scoped(clock);
  crypto::FakeRandom random(0xa0);
  // The random source is process-wide, so the one before is kept and put back as soon as the id is
  // made, ahead of the checks; later tests would otherwise draw from a local object that is gone.
  crypto::RandomSource* before = crypto::setRandomSource(&random);
  std::string id = mailNewID();
  crypto::setRandomSource(before);
  EXPECT_TRUE(mailID(id)) << id;
  // The expected year is worked out in the local zone, as the id's is, so the check doesn't depend
  // on the machine's time zone.
  timefmt::CivilTime t = timefmt::civil(clock.now(), timefmt::Zone::local());
  EXPECT_EQ(id.substr(1, 4), std::to_string(t.year));
  // The random part starts at index 15, after "m" and 14 digits; the fake source started at 0xa0
  // gives the bytes a0, a1, a2 and a3.
  EXPECT_EQ(id.substr(15), "a0a1a2a3");
}

TEST(MailJobTest, ValidJobsAndWrongTypes) {
  Job j{.id = kID, .kind = "po", .po = "PO-26-1001", .to = {"a@x.test", "b@x.test"}, .subject = "S", .body = "B",
        .files = {{.name = "PO-26-1001.pdf", .type = "", .file = std::string(kID) + "-1.pdf", .cid = ""}},
        .markOrdered = true, .invoice = true, .app = "Tessary Zuriredu 3.102", .by = "Ann", .at = "2026-03-14T09:26:53-05:00"};
  // A round trip compared in its encoded form, as Job has no comparison of its own; a member that
  // encodeJob left out would go unnoticed here.
  auto back = decodeJob(encodeJob(j));
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(encodeJob(*back), encodeJob(j));

  // Members may be missing or null; a wrong type makes the job unreadable.
  EXPECT_TRUE(decodeJob(*json::parse(R"({"to":["a@x.test"],"subject":null,"files":null})")));
  // All of these are valid JSON, so the refusal comes from decodeJob and not from the parser. One
  // wrong element is enough: the 3 after a good address makes the whole job unreadable.
  const char* bad[] = {
      R"([])",
      R"({"to":"a@x.test"})",
      R"({"to":["a@x.test",3]})",
      R"({"subject":1})",
      R"({"invoice":"yes"})",
      R"({"files":[{"file":3}]})",
      R"({"files":["x.pdf"]})",
  };
  for (const char* text : bad) EXPECT_FALSE(decodeJob(*json::parse(text))) << text;
}

TEST_F(MailoutTest, QueueWritesAttachmentsThenTheJob) {
  // The job has no id, so queueJob makes one. It works on its own copy, and j stays without an id;
  // the test has to go by the id returned.
  Job j{.kind = "mail", .to = {"a@x.test"}, .subject = "Invoice", .app = "Tessary Bitwell 3.40"};
  auto id = queueJob(dir(), j,
                     {{.name = "Invoice 26-1.pdf", .ext = ".pdf", .data = "%PDF-1"},
                      {.name = "logo.jpg", .type = "image/jpeg", .cid = "quotelogo", .ext = ".jpg", .data = "JPG"}},
                     "test");
  ASSERT_TRUE(id) << id.error().message();
  EXPECT_TRUE(mailID(*id));
  // Attachments are numbered from 1 in the order given, each with its own extension; the name the
  // recipient sees plays no part in the file name.
  EXPECT_EQ(readFile(box() / (*id + "-1.pdf")), "%PDF-1");
  EXPECT_EQ(readFile(box() / (*id + "-2.jpg")), "JPG");
  auto doc = json::parse(readFile(box() / (*id + ".json")));
  ASSERT_TRUE(doc);
  auto back = decodeJob(*doc);
  ASSERT_TRUE(back);
  // The job file was encoded after the id and the files were filled in, so both can be read back
  // from it.
  EXPECT_EQ(back->id, *id);
  ASSERT_EQ(back->files.size(), 2u);
  EXPECT_EQ(back->files[1].file, *id + "-2.jpg");
  EXPECT_EQ(back->files[1].cid, "quotelogo");
  EXPECT_EQ(jobState(box().string(), *id).state, "queued");

  // An extension that could reach outside the name is refused before anything is written.
  for (const char* ext : {"/../x", ".PDF", "pdf", ".", ".toolong7"}) {
    // A fixed id lets the check below look for the job file by name. The refused extensions have a
    // slash, a capital, no dot, nothing after the dot, and eight characters where six are the
    // limit.
    auto refused = queueJob(dir(), {.id = "m20260314092653000000ff"}, {{.ext = ext, .data = "x"}}, "test");
    EXPECT_FALSE(refused) << ext;
  }
  EXPECT_FALSE(fs::exists(box() / "m20260314092653000000ff.json"));

  // A job file that can't be written takes its attachments with it, so nothing half-queued stays.
  const std::string blocked = "m20260314092653000000ee";
  // A folder that isn't empty stands where the job file belongs, so the rename onto it fails. That
  // is the last write, so both attachments are already there when the clean-up has to run.
  fs::create_directories(box() / (blocked + ".json") / "in-the-way");
  auto failed = queueJob(dir(), {.id = blocked}, {{.ext = ".pdf", .data = "%PDF-1"}, {.ext = ".jpg", .data = "JPG"}}, "test");
  EXPECT_FALSE(failed);
  EXPECT_FALSE(fs::exists(box() / (blocked + "-1.pdf")));
  EXPECT_FALSE(fs::exists(box() / (blocked + "-2.jpg")));

  // The queuing program may lay the job file out itself.
  auto own = queueJob(dir(), {.kind = "mail"}, {}, "test", [](const Job& job) { return "{\"id\":\"" + job.id + "\"}"; });
  ASSERT_TRUE(own);
  EXPECT_EQ(readFile(box() / (*own + ".json")), "{\"id\":\"" + *own + "\"}");
}

TEST_F(MailoutTest, JobStatesFromTheFiles) {
  // The files a job has, as suffix and content, and the state they must give; members of want that
  // aren't named are expected to be empty.
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;
    JobState want;
  } cases[] = {
      {{}, {.state = "gone"}},
      {{{".json", "{}"}}, {.state = "queued"}},
      {{{".json", "{}"}, {".claim", "x"}}, {.state = "sending"}},
      {{{".claim", "cancelled by dispatch"}, {".result.json", R"({"ok":false,"error":"Cancelled.","at":"T"})"}},
       {.state = "failed", .error = "Cancelled.", .at = "T"}},
      {{{".json", "{}"}, {".claim", "x"}, {".result.json", R"({"ok":true,"at":"T","from":"shop@x.test"})"}},
       {.state = "sent", .at = "T", .from = "shop@x.test"}},
      {{{".result.json", "{"}}, {.state = "failed", .error = "The result of this email can't be read."}},
  };
  int n = 0;
  for (const auto& c : cases) {
    // The counter gives each case an id of its own (...00000000, ...00000001 and so on), so files
    // of an earlier case can't change a later one.
    std::string id = fmt::format("m20260314092653{:08x}", n++);
    // The claims are written just now and the clock is the real one, so they are well inside
    // kClaimWindow and read as "sending".
    for (const auto& [suffix, bytes] : c.files) put(id + suffix, bytes);
    JobState got = jobState(box().string(), id);
    EXPECT_EQ(got.state, c.want.state) << id;
    EXPECT_EQ(got.error, c.want.error) << id;
    EXPECT_EQ(got.at, c.want.at) << id;
    EXPECT_EQ(got.from, c.want.from) << id;
  }
}

// A claim left without a result (its sender stopped) reads as sending for a few minutes, then as
// failed with the sentence; a result that comes in late still wins.
TEST_F(MailoutTest, AClaimWithoutAResultFailsAfterTheWindow) {
  put(std::string(kID) + ".json", "{}");
  put(std::string(kID) + ".claim", "Tessary Rovarin 3.50.27 on pc");
  // A claim's age counts from the modification time of its file, not from its content. The fake
  // clock therefore starts at that time, taken from the file itself.
  auto info = store::Stat((box() / (std::string(kID) + ".claim")).string());
  ASSERT_TRUE(info);
  // The file time may tick in another unit than TimePoint, so it is cast before the two can be
  // used together.
  TimePoint claimed = std::chrono::time_point_cast<TimePoint::duration>(info->mtime);
  FakeClock clock(claimed);
  ScopedClock scoped(clock);
  struct Case {
    std::chrono::seconds after;
    const char* state;
    const char* error;
  } cases[] = {{0s, "sending", ""}, {4min + 55s, "sending", ""}, {5min + 5s, "failed", kSenderStopped}, {72h, "failed", kSenderStopped}};
  // The window is five minutes, 300 seconds: 295 seconds after the claim still reads as sending,
  // 305 as failed. The five seconds either way keep the test off the exact limit.
  for (const auto& c : cases) {
    clock.set(claimed + c.after);
    JobState s = jobState(box().string(), kID);
    EXPECT_EQ(s.state, c.state) << c.after.count();
    EXPECT_EQ(s.error, c.error) << c.after.count();
  }
  EXPECT_EQ(std::string(kSenderStopped), "The sender stopped while sending this - check and send it again.");
  // The clock still stands 72 hours after the claim, where the state was "failed"; the result is
  // looked at before the claim, so its age no longer counts.
  put(std::string(kID) + ".result.json", R"({"ok":true,"at":"T"})");
  EXPECT_EQ(jobState(box().string(), kID).state, "sent");
}

TEST_F(MailoutTest, SenderStatusAndItsFreshness) {
  FakeClock clock(std::chrono::system_clock::from_time_t(1773480413));
  ScopedClock scoped(clock);
  // A negative value puts the stamp ahead of the clock: -299s is a sender whose clock runs 299
  // seconds fast, just under the 300 allowed, while 121 seconds old is past the 120.
  struct Case {
    std::chrono::seconds ago;
    bool alive;
  } cases[] = {{0s, true}, {119s, true}, {121s, false}, {-299s, true}, {-301s, false}};
  for (const auto& c : cases) {
    std::string at = timefmt::formatRfc3339(clock.now() - c.ago, timefmt::Zone::local());
    EXPECT_EQ(senderAlive(at, clock.now()), c.alive) << c.ago.count();
  }
  EXPECT_FALSE(senderAlive("yesterday", clock.now()));

  EXPECT_FALSE(rvMailState(dir()).alive);  // no file
  // The text breaks off in the middle, so it can't be parsed.
  put("status.json", "{\"at\":");
  EXPECT_EQ(rvMailState(dir()).at, "");  // unreadable: the empty status
  std::string at = timefmt::formatRfc3339(clock.now() - 30s, timefmt::Zone::local());
  put("status.json", R"({"at":")" + at +
                         R"(","ready":true,"from":"shop@x.test","version":"3.50.27","problem":"",)"
                         R"("respondUrl":"","rvPort":5,"rvHttpsPort":6,"rvUrl":""})");
  SenderStatus s = rvMailState(dir());
  EXPECT_TRUE(s.alive);
  EXPECT_TRUE(s.canQueue());
  EXPECT_EQ(s.from, "shop@x.test");
  EXPECT_EQ(s.rvHttpsPort, 6);
  // The stamp was 30 seconds old and is now 130, past the limit of 120. The file still says ready,
  // but canQueue needs both, so it turns false without the file having changed.
  clock.advance(100s);
  EXPECT_FALSE(rvMailState(dir()).canQueue());
}

TEST_F(MailoutTest, DmailWriteReplacesWholeFilesIndented) {
  // The folder is made here because dmailWrite is given a plain path, not a data folder whose
  // outbox it could set up.
  fs::create_directories(box());
  std::string path = (box() / "status.json").string();
  json::Value v = json::Value::newObject();
  v.set("ok", true);
  ASSERT_TRUE(dmailWrite(path, v, "field"));
  // The text ends at the closing brace, without a line feed.
  EXPECT_EQ(readFile(path), "{\n  \"ok\": true\n}");
  v.set("ok", false);
  ASSERT_TRUE(dmailWrite(path, v, "field"));
  EXPECT_EQ(readFile(path), "{\n  \"ok\": false\n}");
  EXPECT_EQ(std::distance(fs::directory_iterator(box()), fs::directory_iterator()), 1);  // no temporary left
}

}  // namespace
}  // namespace tessary::mailout
