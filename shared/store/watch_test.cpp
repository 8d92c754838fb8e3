// The folder change number: every kind of change moves it, a folder made anew at the same path
// is never taken for the old one, a forked child does not eat the parent's events, and folders
// whose changes this computer may not see are not watched.

#include "shared/store/watch.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "shared/store/files.h"
#include "tests/support/forked.h"
#include "tests/support/tempdir.h"

namespace tessary::store {
namespace {

namespace fs = std::filesystem;

class FolderWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    folder_ = (tmp_ / "orders").string();
    fs::create_directories(folder_);
    std::ofstream(folder_ + "/a.json") << R"({"id":"a"})";
    if (!folderGeneration(folder_)) GTEST_SKIP() << "the temporary folder is not on a watched file system";
  }
  std::string at(const std::string& name) const { return folder_ + "/" + name; }

  tessary::testing::TempDir tmp_;
  std::string folder_;
};

TEST_F(FolderWatchTest, EveryChangeMovesTheNumberAndNothingElseDoes) {
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const std::string outside = (tmp_ / "outside.json").string();
  const std::vector<Case> cases = {
      {"a file made", [&] { std::ofstream(at("b.json")) << "{}"; }},
      {"a file written in place",
       [&] {
         int fd = ::open(at("a.json").c_str(), O_WRONLY | O_APPEND);
         ASSERT_EQ(::write(fd, " ", 1), 1);
         ::close(fd);
       }},
      {"a file cut short", [&] { ASSERT_EQ(::truncate(at("a.json").c_str(), 2), 0); }},
      {"a file touched", [&] { ASSERT_EQ(::utimensat(AT_FDCWD, at("a.json").c_str(), nullptr, 0), 0); }},
      {"a record saved by the store",
       [&] { ASSERT_TRUE(WriteAtomic(at("a.json"), R"({"id":"a","n":1})", "t")); }},
      {"a file renamed within", [&] { fs::rename(at("b.json"), at("c.json")); }},
      {"a file moved out", [&] { fs::rename(at("c.json"), outside); }},
      {"a file moved in", [&] { fs::rename(outside, at("d.json")); }},
      {"a file removed", [&] { fs::remove(at("d.json")); }},
      {"a folder made inside", [&] { fs::create_directory(at("sub")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto before = folderGeneration(folder_);
    ASSERT_TRUE(before);
    EXPECT_EQ(folderGeneration(folder_), before) << "nothing changed yet";
    c.change();
    auto after = folderGeneration(folder_);
    ASSERT_TRUE(after);
    EXPECT_NE(*after, *before);
  }
  // A read changes nothing.
  auto before = folderGeneration(folder_);
  std::ifstream(at("a.json")).get();
  EXPECT_EQ(folderGeneration(folder_), before);
}

// Threads asking at once share looks at the kernel's events; still, each one's own change, made
// just before it asks, is in its answer (and in the marks of the folder).
TEST_F(FolderWatchTest, ThreadsAskingTogetherEachSeeTheirOwnChange) {
  constexpr int kThreads = 8, kRounds = 300;
  std::atomic<int> stale{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string file = at("t" + std::to_string(t) + ".json");
      for (int round = 0; round < kRounds; ++round) {
        auto before = folderGeneration(folder_);
        std::ofstream(file) << round;
        auto after = round % 2 == 0 ? folderGeneration(folder_) : [&]() -> std::optional<uint64_t> {
          auto marks = folderMarks({folder_});
          if (!marks[0]) return std::nullopt;
          return marks[0]->gen;
        }();
        if (!before || !after || *after <= *before) stale.fetch_add(1);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(stale.load(), 0);
}

TEST_F(FolderWatchTest, AFolderMadeAnewAtThePathIsNotTheOldOne) {
  auto first = folderGeneration(folder_);
  ASSERT_TRUE(first);
  // The folder itself moved away and another made in its place.
  fs::rename(folder_, (tmp_ / "old").string());
  fs::create_directories(folder_);
  auto second = folderGeneration(folder_);
  ASSERT_TRUE(second);
  EXPECT_NE(*second, *first);
  // Its parent moved away: the watched folder never hears of it, its path now names a new one.
  const std::string nested = (tmp_ / "p" / "orders").string();
  fs::create_directories(nested);
  auto third = folderGeneration(nested);
  ASSERT_TRUE(third);
  fs::rename(tmp_ / "p", tmp_ / "q");
  fs::create_directories(nested);
  auto fourth = folderGeneration(nested);
  ASSERT_TRUE(fourth);
  EXPECT_NE(*fourth, *third);
  EXPECT_EQ(folderGeneration(nested), fourth);
}

// However far up the path it happens, and however often, a folder moved, swapped or re-pointed
// on the way to a watched folder makes the path's next number one not given before; polls in
// between give the same number.
TEST_F(FolderWatchTest, APathChangedAnywhereAboveLeadsToANewNumber) {
  const fs::path top = tmp_ / "top";
  const std::string nested = (top / "a" / "b" / "orders").string();
  const fs::path other = tmp_ / "other";
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  int n = 0;
  const std::vector<Case> cases = {
      {"the folder two up moved away, another made",
       [&] {
         fs::rename(top / "a", tmp_ / ("gone" + std::to_string(++n)));
         fs::create_directories(nested);
       }},
      {"the top folder moved away, another made",
       [&] {
         fs::rename(top, tmp_ / ("gone" + std::to_string(++n)));
         fs::create_directories(nested);
       }},
      {"the folder above swapped with one just like it",
       [&] {
         fs::create_directories(other / "b" / "orders");
         ASSERT_EQ(::renameat2(AT_FDCWD, (top / "a").c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE), 0);
         fs::remove_all(other);
       }},
      {"an empty folder moved in over it",
       [&] {
         fs::create_directories(other);
         fs::rename(other, nested);
       }},
  };
  fs::create_directories(nested);
  for (int round = 0; round < 3; ++round) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", round " + std::to_string(round));
      auto before = folderMarks({nested})[0];
      ASSERT_TRUE(before);
      EXPECT_EQ(folderMarks({nested})[0]->gen, before->gen) << "nothing changed yet";
      c.change();
      auto after = folderMarks({nested})[0];
      ASSERT_TRUE(after);
      EXPECT_EQ(after->up, 0u);
      EXPECT_NE(after->gen, before->gen);
    }
  }
}

// A path that goes through a link is looked at every time: the link pointed elsewhere gives a
// new number.
TEST_F(FolderWatchTest, APathThroughALinkFollowsTheLink) {
  for (const char* side : {"one", "two"}) fs::create_directories(tmp_ / side / "orders");
  fs::create_directory_symlink(tmp_ / "one", tmp_ / "link");
  const std::string path = (tmp_ / "link" / "orders").string();
  for (int round = 0; round < 4; ++round) {
    auto before = folderGeneration(path);
    ASSERT_TRUE(before);
    EXPECT_EQ(folderGeneration(path), before);
    fs::create_directory_symlink(tmp_ / (round % 2 == 0 ? "two" : "one"), tmp_ / "link.new");
    fs::rename(tmp_ / "link.new", tmp_ / "link");
    auto after = folderGeneration(path);
    ASSERT_TRUE(after);
    EXPECT_NE(*after, *before) << "round " << round;
  }
}

// A file system mounted over a folder on the path, or unmounted from it, tells that folder
// nothing: the path's next number is still a new one.
TEST_F(FolderWatchTest, AMountOnThePathLeadsToANewNumber) {
  const fs::path above = tmp_ / "m";
  const std::string path = (above / "orders").string();
  fs::create_directories(path);
  auto first = folderGeneration(path);
  ASSERT_TRUE(first);
  EXPECT_EQ(folderGeneration(path), first);
  if (::mount("none", above.c_str(), "tmpfs", 0, nullptr) != 0) GTEST_SKIP() << "no right to mount here";
  fs::create_directories(path);
  auto mounted = folderGeneration(path);
  EXPECT_EQ(::umount(above.c_str()), 0);
  ASSERT_TRUE(mounted);
  EXPECT_NE(*mounted, *first);
  auto unmounted = folderGeneration(path);
  ASSERT_TRUE(unmounted);
  EXPECT_NE(*unmounted, *mounted);
  EXPECT_EQ(folderGeneration(path), unmounted);
}

TEST_F(FolderWatchTest, AForkedChildLeavesTheParentItsEvents) {
  auto before = folderGeneration(folder_);
  ASSERT_TRUE(before);
  std::ofstream(at("b.json")) << "{}";  // the event waits in the queue, unread
  EXPECT_EQ(tessary::testing::inProcess([&] { return folderGeneration(folder_) ? 0 : 1; }), 0)
      << "the child watches on its own";
  auto after = folderGeneration(folder_);
  ASSERT_TRUE(after);
  EXPECT_NE(*after, *before);
}

TEST_F(FolderWatchTest, TheNamesChangedSinceANumberAreKnownUntilTooManyPiledUp) {
  auto start = folderGeneration(folder_);
  ASSERT_TRUE(start);
  auto none = folderChangesSince(folder_, *start);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->gen, *start);
  EXPECT_TRUE(none->names.empty());

  std::ofstream(at("b.json")) << "{}";
  fs::rename(at("a.json"), at("c.json"));
  auto mid = folderGeneration(folder_);
  ASSERT_TRUE(mid);
  fs::remove(at("b.json"));
  auto changes = folderChangesSince(folder_, *start);
  ASSERT_TRUE(changes);
  EXPECT_EQ(changes->names, (std::vector<std::string>{"a.json", "b.json", "c.json"})) << "each name once";
  EXPECT_EQ(changes->gone, (std::vector<std::string>{"a.json", "b.json"})) << "moved away, made then removed";
  EXPECT_NE(changes->gen, *mid);
  auto later = folderChangesSince(folder_, *mid);
  ASSERT_TRUE(later);
  EXPECT_EQ(later->names, std::vector<std::string>{"b.json"}) << "only what came after";
  // A name taken away and then written again is there: its last change says so.
  std::ofstream(at("b.json")) << "{}";
  auto back = folderChangesSince(folder_, *start);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->gone, std::vector<std::string>{"a.json"});

  // Thousands of changes later the early ones are forgotten: a listing that old looks again.
  // (Two files in turn: the kernel merges a repeat of the event just before.)
  std::ofstream(at("d.json")) << "{}";
  for (int i = 0; i < 3000; ++i)
    ASSERT_EQ(::utimensat(AT_FDCWD, at(i % 2 ? "c.json" : "d.json").c_str(), nullptr, 0), 0);
  EXPECT_FALSE(folderChangesSince(folder_, *start));
  auto now = folderGeneration(folder_);
  ASSERT_TRUE(now);
  EXPECT_TRUE(folderChangesSince(folder_, *now));

  // A number from an earlier watch of the path says nothing about the folder there now.
  fs::rename(folder_, (tmp_ / "old").string());
  fs::create_directories(folder_);
  EXPECT_FALSE(folderChangesSince(folder_, *now));
}

// One answer's looks: a change before it begins shows at its first look, one during it at the
// next answer's, and the looks of other threads meanwhile are their own.
TEST_F(FolderWatchTest, OneLookPerAnswerSeesEveryChangeBeforeIt) {
  auto before = folderGeneration(folder_);
  ASSERT_TRUE(before);
  std::ofstream(at("b.json")) << "{}";
  std::optional<uint64_t> first;
  {
    OneLook answer;
    first = folderGeneration(folder_);
    ASSERT_TRUE(first);
    EXPECT_NE(*first, *before) << "a change before the answer began";
    std::ofstream(at("c.json")) << "{}";
    std::optional<uint64_t> elsewhere;
    std::thread([&] { elsewhere = folderGeneration(folder_); }).join();
    ASSERT_TRUE(elsewhere);
    EXPECT_NE(*elsewhere, *first) << "another thread looks for itself";
  }
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    std::ofstream(at("d.json")) << i;
    {
      OneLook answer;
      auto next = folderGeneration(folder_);
      ASSERT_TRUE(next);
      EXPECT_NE(*next, *first) << "the next answer looks again";
      OneLook within;
      auto changes = folderChangesSince(folder_, *first);
      ASSERT_TRUE(changes);
      EXPECT_EQ(changes->gen, *next) << "the looks within an answer agree";
      first = next;
    }
  }
}

TEST_F(FolderWatchTest, FoldersItCannotVouchForAreNotWatched) {
  EXPECT_FALSE(folderGeneration(at("missing")));
  EXPECT_FALSE(folderGeneration(at("a.json"))) << "a file is no folder";
  EXPECT_FALSE(folderGeneration("/proc/self")) << "a file system outside the local disks";
  fs::remove_all(folder_);
  EXPECT_FALSE(folderGeneration(folder_)) << "a folder removed";
}

}  // namespace
}  // namespace tessary::store

namespace tessary::store {
namespace {

// Several folders marked at once: a folder by its own number, one that isn't there by the nearest
// folder above it (whose number moves when it is made), and nothing for a path that holds a link
// to nowhere or a file.
TEST_F(FolderWatchTest, MarksCountAMissingFolderByTheOneAbove) {
  fs::create_symlink(tmp_ / "nowhere", tmp_ / "dangling");
  std::ofstream(at("file")) << "x";
  const std::vector<std::string> paths = {folder_, at("quotes"), at("quotes/old"), (tmp_ / "dangling").string(),
                                          at("file")};
  auto marks = folderMarks(paths);
  ASSERT_EQ(marks.size(), paths.size());
  struct Want {
    bool marked;
    uint64_t up;
  } want[] = {{true, 0}, {true, 1}, {true, 2}, {false, 0}, {false, 0}};
  for (size_t i = 0; i < paths.size(); ++i) {
    ASSERT_EQ(marks[i].has_value(), want[i].marked) << paths[i];
    if (!marks[i]) continue;
    EXPECT_EQ(marks[i]->up, want[i].up) << paths[i];
    EXPECT_EQ(marks[i]->at, folder_) << paths[i];
    EXPECT_EQ(marks[i]->gen, *folderGeneration(folder_)) << paths[i];
  }
  // Missing two levels down, made with the folder between in one go: the next marks differ, and
  // from then on it is marked by itself.
  const std::string deep = at("quotes/old");
  for (int i = 0; i < 2; ++i) EXPECT_EQ(folderMarks({deep})[0]->gen, marks[2]->gen) << "nothing changed yet";
  fs::create_directories(deep);
  auto made = folderMarks({deep})[0];
  ASSERT_TRUE(made);
  EXPECT_TRUE(made->gen != marks[2]->gen || made->up != marks[2]->up);
  auto settled = folderMarks({deep})[0];
  ASSERT_TRUE(settled);
  EXPECT_EQ(settled->up, 0u);
  EXPECT_EQ(settled->at, deep);
  fs::remove_all(at("quotes"));
  fs::create_directories(at("quotes"));
  auto after = folderMarks({at("quotes")});
  ASSERT_TRUE(after[0]);
  EXPECT_EQ(after[0]->up, 0u) << "the folder made is marked by itself";
  EXPECT_NE(*folderGeneration(folder_), marks[1]->gen) << "making it moved the number above";
  // Missing one level down and known so, then made: marked by itself at once.
  const std::string po = at("po");
  auto missing = folderMarks({po})[0];
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->up, 1u);
  EXPECT_EQ(folderMarks({po})[0]->gen, missing->gen) << "nothing changed yet";
  fs::create_directory(po);
  auto mine = folderMarks({po})[0];
  ASSERT_TRUE(mine);
  EXPECT_EQ(mine->up, 0u) << "the folder made is marked by itself";
  EXPECT_EQ(mine->at, po);
}

}  // namespace
}  // namespace tessary::store
