#include "shared/docno/docno.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "shared/core/timetext.h"
#include "shared/store/mount.h"
#include "shared/store/records.h"
#include "tests/support/elsewherefs.h"
#include "tests/support/tempdir.h"

extern char** environ;

namespace tessary::docno {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

const TimePoint kMid2025 = sys_days{year{2025} / 6 / 15} + hours(12);

class DocNoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.path();
    ASSERT_FALSE(dir_.empty());
  }

  void marker(const std::string& kind, const std::string& no) {
    fs::create_directories(dir_ / "zuriredu/numbers" / kind);
    std::ofstream(dir_ / "zuriredu/numbers" / kind / no) << "x";
  }
  std::string read(const std::string& rel) {
    std::ifstream in(dir_ / rel);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir() const { return dir_.string(); }

  tessary::testing::TempDir tmp_;
  fs::path dir_;
};

TEST_F(DocNoTest, NextNumberAcrossKindsAndYears) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> markers;
    std::string kind;
    std::string want;
  };
  const Case cases[] = {
      {"first of the year", {{"wo", "24-1500"}}, "wo", "25-1000"},
      {"invoice raises work orders", {{"inv", "25-1004"}}, "wo", "25-1005"},
      {"work order raises invoices", {{"wo", "25-1010"}}, "inv", "25-1011"},
      {"names outside the pattern", {{"wo", "25-99"}, {"wo", "25-1234567"}, {"wo", "x"}}, "wo", "25-1000"},
      {"quotes have no twin", {{"wo", "25-1200"}}, "q", "25-1000"},
      {"gap below the highest stays unused", {{"po", "25-1000"}, {"po", "25-1002"}}, "po", "25-1003"},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir_);
    for (const auto& [kind, no] : c.markers) marker(kind, no);
    auto got = claimDocNo(dir(), c.kind, {}, kMid2025);
    ASSERT_TRUE(got) << c.name << ": " << got.error().message();
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

TEST_F(DocNoTest, ClaimWritesBothMarkers) {
  auto no = claimDocNo(dir(), "wo", {}, kMid2025);
  ASSERT_TRUE(no);
  std::string stamp = timefmt::rfc3339Local(kMid2025);
  EXPECT_EQ(read("zuriredu/numbers/wo/25-1000"), stamp);
  EXPECT_EQ(read("zuriredu/numbers/inv/25-1000"), "wo " + stamp);
  EXPECT_FALSE(fs::exists(dir_ / "zuriredu/numbers/q"));
}

TEST_F(DocNoTest, TakenNumberIsSkippedAndStaysBurned) {
  auto no = claimDocNo(
      dir(), "wo", [](const std::string& n) { return n == "25-1000"; }, kMid2025);
  ASSERT_TRUE(no);
  EXPECT_EQ(*no, "25-1001");
  EXPECT_TRUE(fs::exists(dir_ / "zuriredu/numbers/wo/25-1000"));
  EXPECT_EQ(*claimDocNo(dir(), "inv", {}, kMid2025), "25-1002");
}

TEST_F(DocNoTest, Failures) {
  EXPECT_EQ(claimDocNo(dir(), "bill").error().message(), "unknown number kind");
  std::ofstream(dir_ / "zuriredu") << "a file where the folder should be";
  EXPECT_EQ(claimDocNo(dir(), "wo").error().message(), "the data folder can't be reached right now");
}

// The plain disk below a folder, except that listing a numbers folder fails while failures last.
class FailingListings : public tessary::testing::ElsewhereFS {
 public:
  using tessary::testing::ElsewhereFS::ElsewhereFS;
  int failures = 0;  // listings still to fail; -1: every one
  int listings = 0;

  Result<std::vector<store::DirEntry>> ReadDir(const std::string& p) override {
    if (p.find("numbers/") != std::string::npos) {
      ++listings;
      if (failures != 0) {
        if (failures > 0) --failures;
        return fail(Error::msg("the server closed the connection unexpectedly"));
      }
    }
    return tessary::testing::ElsewhereFS::ReadDir(p);
  }
};

// A listing of the numbers taken that fails is tried again; one that keeps failing ends the
// claim. Counting it as empty would hand out a number from a gap below the highest, or try 500
// taken numbers and fail anyway.
TEST_F(DocNoTest, FailedListingIsTriedAgainNeverCountedAsEmpty) {
  std::string root = dir() + "/mounted";
  auto fsys = std::make_shared<FailingListings>(root);
  store::Mount(root, fsys);
  auto mark = [&](const std::string& kind, const std::string& no) {
    fs::create_directories(fs::path(root) / "zuriredu/numbers" / kind);
    std::ofstream(fs::path(root) / "zuriredu/numbers" / kind / no) << "x";
  };
  auto markers = [&](const std::string& kind) {
    return std::distance(fs::directory_iterator(fs::path(root) / "zuriredu/numbers" / kind),
                         fs::directory_iterator());
  };

  // More numbers taken this year than one claim tries, with a passing failure of each listing.
  for (int serial = 1000; serial < 1600; ++serial) mark("wo", "25-" + std::to_string(serial));
  fsys->failures = 1;
  auto no = claimDocNo(root, "wo", {}, kMid2025);
  ASSERT_TRUE(no) << no.error().message();
  EXPECT_EQ(*no, "25-1600");
  fsys->failures = 1;
  fsys->listings = 0;
  no = claimDocNo(root, "inv", {}, kMid2025);
  ASSERT_TRUE(no) << no.error().message();
  EXPECT_EQ(*no, "25-1601");
  EXPECT_EQ(fsys->listings, 3) << "the failed listing once more, then the twin's";

  // A listing that keeps failing: no number below the highest (25-1001 is a gap), none at all.
  fs::remove_all(fs::path(root) / "zuriredu");
  mark("po", "25-1000");
  mark("po", "25-1002");
  fsys->failures = -1;
  no = claimDocNo(root, "po", {}, kMid2025);
  ASSERT_FALSE(no) << *no;
  EXPECT_TRUE(no.error().is(ErrBusy));
  EXPECT_TRUE(no.error().message().starts_with("couldn't get a new number")) << no.error().message();
  EXPECT_EQ(markers("po"), 2);
  fsys->failures = 0;
  EXPECT_EQ(*claimDocNo(root, "po", {}, kMid2025), "25-1003");
}

TEST_F(DocNoTest, InvoiceNumberForWorkOrder) {
  auto wo = claimDocNo(dir(), "wo");
  ASSERT_TRUE(wo);
  // The invoice takes the order's own number and adds no marker.
  auto before =
      std::distance(fs::directory_iterator(dir_ / "zuriredu/numbers/inv"), fs::directory_iterator());
  EXPECT_EQ(*invoiceNoFor(dir(), *wo, "o" + *wo), *wo);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "zuriredu/numbers/inv"), fs::directory_iterator()),
            before);

  // Another order's invoice already carries the number (as a JSON number or string): a new one.
  ASSERT_TRUE(store::Put(dir(), store::Orders, "oX", R"({"id":"oX","invoice":{"no":")" + *wo + R"("}})", ""));
  auto other = invoiceNoFor(dir(), *wo, "o" + *wo);
  ASSERT_TRUE(other);
  EXPECT_NE(*other, *wo);
  EXPECT_TRUE(invoiceNoUsed(dir(), *wo, "o" + *wo));
  EXPECT_FALSE(invoiceNoUsed(dir(), *wo, "oX"));  // its own invoice doesn't count

  // Only records that hold the number in quotes are decoded; the invoice may hold it as a number.
  ASSERT_TRUE(store::Put(dir(), store::Orders, "oY", R"({"id":"oY","invoice":{"no":1005}})", ""));
  EXPECT_FALSE(invoiceNoUsed(dir(), "1005", "oZ"));
  ASSERT_TRUE(store::Put(dir(), store::Orders, "oY", R"({"id":"oY","ref":"1005","invoice":{"no":1005}})",
                         store::RevOf(dir(), store::Orders, "oY")));
  EXPECT_TRUE(invoiceNoUsed(dir(), "1005", "oZ"));
  // An old plain number is never an invoice number of its own.
  auto plain = invoiceNoFor(dir(), "1005", "oZ");
  ASSERT_TRUE(plain);
  EXPECT_NE(*plain, "1005");
}

TEST(DocNoKey, SortKeys) {
  const std::pair<const char*, int64_t> cases[] = {
      {"PO-25-1003", 260'001'003},
      {"25-1003", 260'001'003},
      {"WO-25-1003", 260'001'003},
      {"INV-24-999999", 250'999'999},
      {"1005", 1005},
      {"abc", 0},
      {"25-99", 0},
      {"", 0},
  };
  for (const auto& [no, key] : cases) EXPECT_EQ(docNoKey(no), key) << no;
  EXPECT_LT(docNoKey("99999"), docNoKey("00-1000"));
}

// Several processes claim against one data folder; exclusive creation must keep every number
// unique. Each child is this test binary running only DocNoChild.Claim.
TEST(DocNoChild, Claim) {
  const char* dir = std::getenv("ZURIREDU_CLAIM_DIR");
  if (dir == nullptr) GTEST_SKIP() << "runs only as a child of ManyProcessesNeverShareANumber";
  std::ofstream out(std::getenv("ZURIREDU_CLAIM_OUT"));
  for (int i = 0; i < 50; ++i) {
    auto no = claimDocNo(dir, i % 2 == 0 ? "wo" : "inv");
    ASSERT_TRUE(no) << no.error().message();
    out << *no << "\n";
  }
}

TEST_F(DocNoTest, ManyProcessesNeverShareANumber) {
  constexpr int kProcs = 8;
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::vector<pid_t> pids;
  for (int i = 0; i < kProcs; ++i) {
    std::string envDir = "ZURIREDU_CLAIM_DIR=" + dir();
    std::string envOut = "ZURIREDU_CLAIM_OUT=" + (dir_ / ("out-" + std::to_string(i))).string();
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
    env.push_back(envDir.data());
    env.push_back(envOut.data());
    env.push_back(nullptr);
    std::string filter = "--gtest_filter=DocNoChild.Claim";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, env.data()), 0);
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::set<std::string> seen;
  size_t total = 0;
  for (int i = 0; i < kProcs; ++i) {
    std::ifstream in(dir_ / ("out-" + std::to_string(i)));
    for (std::string no; std::getline(in, no);) {
      ++total;
      EXPECT_TRUE(seen.insert(no).second) << no << " handed out twice";
    }
  }
  EXPECT_EQ(total, kProcs * 50u);
}

}  // namespace
}  // namespace tessary::docno
