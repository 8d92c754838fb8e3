/*
 * Checks the portal folder's functions against real files in a temporary folder, because much of
 * what they promise is about bytes, names and file times. The fixture lays out an empty folder,
 * and a test then fills it with raw bytes or through the writers and reads it back through the
 * functions under test. Broken or missing files must read as empty or default forms, while an
 * update over a broken file must fail and leave it alone. The later tests set several writers on
 * one file and put file times back by hand to catch a stale kept copy.
 */
#include "shared/portalfolder/portalfolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "shared/agreement/agreement.h"
#include "shared/store/files.h"
#include "tests/support/tempdir.h"

namespace tessary::portalfolder {
namespace {

namespace fs = std::filesystem;

class PortalFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = tmp_.path();
    // An empty path would make the folder relative to the working directory, so this comes before
    // anything is created. A fatal failure here also keeps the test body from running.
    ASSERT_FALSE(root_.empty());
    fs::create_directories(root_ / "zuriredu/portal");
    data_ = root_.string();
  }
  // Writes past the store, its lock and its checks, so a test can plant broken content. The stream
  // is a temporary that closes at the end of the statement, so the bytes are in the file before
  // the next call reads it.
  void put(const std::string& rel, const std::string& bytes) {
    fs::create_directories((root_ / "zuriredu/portal" / rel).parent_path());
    std::ofstream(root_ / "zuriredu/portal" / rel, std::ios::binary) << bytes;
  }
  // A missing file gives "", the same as an empty one.
  std::string get(const std::string& rel) {
    std::ifstream f(root_ / "zuriredu/portal" / rel, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  tessary::testing::TempDir tmp_;
  fs::path root_;
  std::string data_;
};

TEST(Stamp, FixedWidthForm) {
  using namespace std::chrono;
  // The 999 microseconds must be cut off, not rounded: 8.999 ms is written as .008, not .009.
  TimePoint t =
      sys_days(year(2026) / 3 / 4) + hours(5) + minutes(6) + seconds(7) + milliseconds(8) + microseconds(999);
  EXPECT_EQ(stamp(t), "2026-03-04T05:06:07.008Z");
  // Zero parts are still written in full, so the width stays at 24 and stamps sort as text in time
  // order.
  EXPECT_EQ(stamp(sys_days(year(2026) / 1 / 1)), "2026-01-01T00:00:00.000Z");
  ASSERT_TRUE(parseStamp("2026-03-04T05:06:07.008Z"));
  EXPECT_FALSE(parseStamp("2026-03-04T05:06:07Z"));
}

TEST_F(PortalFolder, MissingBlankAndBrokenFilesReadAsDefaults) {
  EXPECT_TRUE(loadAccounts(data_).empty());
  EXPECT_EQ(keyAgreement(data_), agreement::standardText());
  // Only white space counts as blank and brings the standard text back; below, only the outer
  // white space goes and the blanks between words stay.
  put("keyagreement.txt", "  \n\t ");
  EXPECT_EQ(keyAgreement(data_), agreement::standardText());
  put("keyagreement.txt", "\n Our own words. \n");
  EXPECT_EQ(keyAgreement(data_), "Our own words.");

  put("accounts.json", "{not json");
  EXPECT_TRUE(loadAccounts(data_).empty());
  put("public.json", "{\"at\":\"x\",\"url\":\"\"}");
  EXPECT_EQ(readPublic(data_).url, "");

  // An inbox written before settings existed.
  put("inbox.json", R"({"items":{"t:a1234":{"status":"new"}}})");
  auto in = readInbox(data_);
  EXPECT_EQ(in.items.at("t:a1234").status, "new");
  EXPECT_FALSE(in.replies.has_value());
  EXPECT_TRUE(in.effectiveSettings().notify);
  EXPECT_EQ(in.effectiveSettings().remindHrs, 4);
  // A negative value stops at 0 and doesn't fall back to the default of 4.
  put("inbox.json", R"({"settings":{"notify":false,"remindHrs":-3}})");
  EXPECT_EQ(readInbox(data_).effectiveSettings().remindHrs, 0);
}

TEST_F(PortalFolder, AccountsAndDevices) {
  // Two entries share the id acc1 and the one that is off comes first, so the lookup must go on
  // past it instead of stopping at the first matching id. The plain list still holds all three.
  put("accounts.json", R"({"accounts":[{"id":"a1","name":"x"},{"id":"acc1","name":"Off","off":true},
    {"id":"acc1","name":"On","key":"k","pin":"123456","systemIds":["s2","s1"],"created":"c"}]})");
  auto all = loadAccounts(data_);
  ASSERT_EQ(all.size(), 3u);
  auto a = accountByID(data_, "acc1");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->name, "On");
  EXPECT_EQ(a->systemIds, (std::vector<std::string>{"s2", "s1"}));

  Device d{.id = "d260101000000abcdef",
           .account = "acc1",
           .hash = std::string(64, 'a'),
           .name = "Ann",
           .label = "iPhone",
           .created = "c",
           .last = "l"};
  ASSERT_TRUE(writeDevice(data_, d, "portal"));
  // These 32 characters run exactly to the end of the "created" key. They pin the one-blank indent
  // and that "account" comes before "created".
  EXPECT_EQ(get("devices/d260101000000abcdef.json").substr(0, 32),
            "{\n \"account\": \"acc1\",\n \"created\"");
  // The phone was left empty above, and an empty one is left out of the file altogether.
  EXPECT_EQ(get("devices/d260101000000abcdef.json").find("phone"), std::string::npos);
  auto back = readDevice(data_, d.id);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->hash, d.hash);
  ASSERT_FALSE(writeDevice(data_, {.id = "d2", .account = "acc1"}, "portal"));  // bad id
  ASSERT_TRUE(writeDevice(data_, {.id = "dev2", .account = "acc1"}, "portal"));
  // The refused d2 left no file behind, or this would be 3.
  EXPECT_EQ(countActiveDevices(data_), 2);
  ASSERT_TRUE(turnOff(data_, "dev2", "2026-01-01T00:00:00.000Z signed out on the phone"));
  EXPECT_TRUE(deviceOff(data_, "dev2"));
  EXPECT_EQ(countActiveDevices(data_), 1);
  // A marker renamed to a .was file turns the phone on again.
  fs::rename(root_ / "zuriredu/portal/devices/dev2.off",
             root_ / "zuriredu/portal/devices/dev2.off.260101000000.was");
  EXPECT_FALSE(deviceOff(data_, "dev2"));
  EXPECT_EQ(countActiveDevices(data_), 2);
}

TEST_F(PortalFolder, ThreadsAndOfficeDeviceListing) {
  // Markers, the picture folder, a folder named like a message, a broken file and one without
  // an id are no messages.
  put("msgs/acc1/customer.read", " 2026-01-01T00:00:00.000Z\n");
  put("msgs/acc1/office.read", "2026-01-01T00:00:00.000Z");
  put("msgs/acc1/p/pic123.jpg", "x");
  fs::create_directories(root_ / "zuriredu/portal/msgs/acc1/dir.json");
  EXPECT_TRUE(readThread(data_, "acc1").empty());
  put("msgs/acc1/broken.json", "{");
  put("msgs/acc1/noid.json", R"({"at":"2026-01-01T00:00:00.000Z"})");
  put("msgs/acc1/m2.json", R"({"id":"m2","at":"2026-01-02T00:00:00.000Z","from":"office","text":"b"})");
  // m1 has the latest stamp but the first name, so finding it last shows the order comes from
  // "at". m2 and m3 share a stamp and may come either way round, so only the last place is
  // checked.
  put("msgs/acc1/m1.json",
      R"({"id":"m1","at":"2026-01-03T00:00:00.000Z","from":"customer","photos":["pic123"]})");
  put("msgs/acc1/m3.json", R"({"id":"m3","at":"2026-01-02T00:00:00.000Z","from":"office","text":"c"})");
  auto thread = readThread(data_, "acc1");
  ASSERT_EQ(thread.size(), 3u);
  EXPECT_EQ(thread[2].id, "m1");
  EXPECT_EQ(thread[2].photos, std::vector<std::string>{"pic123"});
  EXPECT_EQ(readMarker(data_, "acc1", "customer.read"), "2026-01-01T00:00:00.000Z");
  EXPECT_TRUE(readThread(data_, "../x").empty());

  // The file is named f1 but its content says dev1, which tells apart the two places a marker's
  // name could come from.
  put("devices/f1.json", R"({"id":"dev1","account":"acc1","hash":"secret","name":"Ann"})");
  put("devices/dev1.off", "x");
  put("devices/dev2.json", R"({"id":"dev2","account":"acc2","hash":"secret"})");
  put("devices/dev3.json", "[1]");
  auto listed = listDevices(data_);
  ASSERT_EQ(listed["acc1"].size(), 1u);
  EXPECT_EQ(listed["acc1"][0].find("hash"), nullptr);
  EXPECT_TRUE(listed["acc1"][0]["off"].asBool());  // the id in the content names the marker
  EXPECT_EQ(listed["acc2"][0].find("off"), nullptr);
  // Two groups means the array in dev3.json was dropped and not listed under "".
  EXPECT_EQ(listed.size(), 2u);
}

TEST_F(PortalFolder, PublicFileKeyOrder) {
  ASSERT_TRUE(writePublic(data_, {.at = "2026-01-01T00:00:00.000Z", .url = "https://x/", .version = "1.31"},
                          "portal"));
  // The whole file is compared, which also pins that no newline follows the closing brace.
  EXPECT_EQ(
      get("public.json"),
      "{\n \"at\": \"2026-01-01T00:00:00.000Z\",\n \"url\": \"https://x/\",\n \"version\": \"1.31\"\n}");
}

// Two programs (here: threads with their own tags) changing the inbox at once lose nothing.
TEST_F(PortalFolder, InboxUpdatesNeverLoseAChange) {
  constexpr int kWriters = 4, kRounds = 25;
  std::vector<std::thread> ts;
  for (int w = 0; w < kWriters; ++w) {
    // w is copied because the loop changes it while the threads are already running.
    ts.emplace_back([&, w] {
      for (int i = 0; i < kRounds; ++i) {
        auto st = updateInbox(data_, "w" + std::to_string(w), [&](Inbox& in) {
          in.items["t:acc" + std::to_string(w) + "x" + std::to_string(i)] = {.status = "new"};
          return ok();
        });
        EXPECT_TRUE(st) << st.error().message();
      }
    });
  }
  for (auto& t : ts) t.join();
  // Each writer uses its own keys, from t:acc0x0 to t:acc3x24, so 4 x 25 gives 100 items. An
  // update that read before another's write and wrote after it would leave fewer.
  EXPECT_EQ(readInbox(data_).items.size(), static_cast<size_t>(kWriters * kRounds));
  for (const auto& e : fs::directory_iterator(root_ / "zuriredu/portal")) {
    EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << e.path();
  }
}

TEST_F(PortalFolder, UnreadableInboxIsKept) {
  put("inbox.json", "{\"items\": {broken");
  // The change itself succeeds, so the failure can only come from the file that doesn't decode.
  auto st = updateInbox(data_, "t", [](Inbox& in) {
    in.items["t:abc"] = {.status = "new"};
    return ok();
  });
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().message().find("nothing was changed"), std::string::npos);
  EXPECT_EQ(get("inbox.json"), "{\"items\": {broken");
}

// The accounts are kept between requests; a file changed behind the program's back that keeps its
// size and its modification time is still seen at the next look, whether the kept copy was read
// long after the file's last change or just after it.
TEST(AccountsKept, ChangeKeepingSizeAndTimeIsSeen) {
  const std::string before =
      R"({"accounts":[{"id":"a260312f3c09e5a1d","name":"Lakeview Dental","key":"ABCDEFGHJKLMNPQRSTUVWXYZabcdefgh","pin":"482913","off":false}]})";
  struct Case {
    const char* what;
    std::string after;  // the same size as before
    bool inPlace;       // written over the same file, else a new file renamed over it
    bool settled;       // the kept copy read long after the file was written
    const char* name;   // the account's name then; "" for no account
  };
  // Each replacement keeps the length: "off":false has 11 characters, and so has "off":true with a
  // blank after it, which JSON allows.
  const std::vector<Case> cases = {
      {"renamed in place", std::string(before).replace(before.find("Dental"), 6, "Dentel"), true, true,
       "Lakeview Dentel"},
      {"switched off, new file", std::string(before).replace(before.find("\"off\":false"), 11, "\"off\":true "), false,
       true, ""},
      {"renamed just after its write", std::string(before).replace(before.find("Lakeview"), 8, "Lakeside"), true,
       false, "Lakeside Dental"},
  };
  // One folder per case, so that no case is answered from another's kept copy.
  std::vector<tessary::testing::TempDir> dirs(cases.size());
  auto path = [&](size_t i) { return dirs[i].path() / "zuriredu/portal/accounts.json"; };
  auto write = [](const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  };
  // The settled files are all written before the one wait, so it serves them together; the
  // unsettled one is written just before its first look.
  for (size_t i = 0; i < cases.size(); ++i)
    if (cases[i].settled) write(path(i), before);
  // Long enough for the file times to vouch for the bytes.
  std::this_thread::sleep_for(std::chrono::milliseconds(3200));
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    ASSERT_EQ(c.after.size(), before.size()) << c.what;
    std::string data = dirs[i].path().string();
    if (!c.settled) write(path(i), before);
    // This first look is what fills the kept copy that the change below must get past.
    auto a = accountByID(data, "a260312f3c09e5a1d");
    ASSERT_TRUE(a) << c.what;
    EXPECT_EQ(a->name, "Lakeview Dental") << c.what;
    struct stat st {};
    ASSERT_EQ(::stat(path(i).c_str(), &st), 0);
    if (c.inPlace) {
      write(path(i), c.after);
    } else {
      write(path(i).string() + ".new", c.after);
      fs::rename(path(i).string() + ".new", path(i));
    }
    // Puts back the access and modification times taken before the change, so size and
    // modification time no longer tell the two contents apart. The call can't set the file's
    // change time, which the system moves on by itself.
    timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path(i).c_str(), times, 0), 0);
    auto now = accountByID(data, "a260312f3c09e5a1d");
    EXPECT_EQ(now ? now->name : "", c.name) << c.what;
  }
}

}  // namespace
}  // namespace tessary::portalfolder
