#include "shared/keptrows/keptrows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "shared/json/json.h"
#include "shared/store/listing.h"
#include "shared/store/records.h"
#include "tests/support/tempdir.h"

namespace tessary::keptrows {
namespace {

namespace fs = std::filesystem;

// Receipts placed by their day, newest first, noted by technician; a draft makes no row.
std::optional<Row> rowOf(const store::Rec& r) {
  auto v = json::parse(r.Data);
  if (!v || !v->isObject() || (*v)["status"].str() == "draft") return std::nullopt;
  std::string at = (*v)["at"].str();
  for (char& ch : at) ch = static_cast<char>(0xff - static_cast<unsigned char>(ch));
  return Row{at + '\xff' + r.ID, r.Data, (*v)["tech"].str()};
}

std::string receipt(const std::string& id, const std::string& at, const std::string& tech,
                    const std::string& status = "new") {
  return R"({"id":")" + id + R"(","at":")" + at + R"(","tech":")" + tech + R"(","status":")" + status +
         R"(","vendor":"Home Depot #1950","total":4286})";
}

// Receipt ids as the programs make them: "R", twelve digits of the moment, six lower-case hex digits.
std::string rid(int i) {
  char id[24];
  std::snprintf(id, sizeof id, "R260310%02d0915a1b2c3", i);
  return id;
}

std::string joined(const std::vector<web::Segment>& runs) {
  std::string out;
  for (const auto& s : runs) s.body->appendRange(out, s.offset, s.len);
  return out;
}

// The rows as they are made from every record afresh, of the technician tech alone when given.
std::string fresh(const std::string& data, const std::string& tech = "") {
  std::vector<Row> rows;
  auto recs = store::List(data, store::Receipts);
  EXPECT_TRUE(recs);
  for (const auto& r : recs.value_or(std::vector<store::Rec>{})) {
    if (auto row = rowOf(r); row && (tech.empty() || row->note == tech)) rows.push_back(*row);
  }
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
  std::string out;
  for (const Row& r : rows) out += (out.empty() ? "" : ",") + r.text;
  return out;
}

// Every change, made through the store or behind the program's back, shows in the next rows;
// once with a look after each change, once with all of them seen at one look.
TEST(KeptRows, EveryChangeShowsInTheNextRows) {
  for (bool lookEach : {true, false}) {
    tessary::testing::TempDir tmp;
    const std::string data = tmp.path().string();
    const fs::path folder = tmp.path() / "zuriredu/receipts";
    fs::create_directories(folder);
    auto file = [&](const std::string& id) { return folder / (id + ".json"); };
    auto put = [&](const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; };
    for (int i = 0; i < 40; ++i) {
      std::string id = rid(i);
      put(file(id), receipt(id, "2026-03-" + std::to_string(10 + i % 18) + "T09:15:00-06:00", i % 3 ? "Sam" : "Ana"));
    }
    // Found at the first look: a broken record, and one of an older program's with a Latin-1
    // letter (shown as List shows it).
    put(file(rid(41)), "{\"id\":\"" + rid(41) + "\",\"at\":");
    put(file(rid(42)), "{\"id\":\"" + rid(42) + "\",\"at\":\"2026-03-09T10:00:00-06:00\",\"tech\":\"Ana\","
                                               "\"status\":\"new\",\"vendor\":\"Caf\xe9 Lock\"}");
    Rows rows;
    auto look = [&] { return joined(rows.update(data, store::Receipts, rowOf)); };
    ASSERT_EQ(look(), fresh(data));
    struct Change {
      const char* what;
      std::function<void()> make;
    };
    const std::vector<Change> changes = {
        {"saved with a later day (the row moves)",
         [&] { ASSERT_TRUE(store::Write(data, store::Receipts, rid(3), receipt(rid(3), "2026-04-02T08:00:00-06:00", "Sam"))); }},
        {"written over in place", [&] { put(file(rid(7)), receipt(rid(7), "2026-03-17T09:15:00-06:00", "Ana", "done")); }},
        // Told by the folder's changes alone: the look after the first compares revisions.
        {"written over with its size and time as they were (its revision as it was)",
         [&] {
           if (!lookEach) return;
           auto was = fs::last_write_time(file(rid(9)));
           put(file(rid(9)), receipt(rid(9), "2026-03-19T09:15:00-06:00", "Sam"));  // its place as it was
           fs::last_write_time(file(rid(9)), was);
         }},
        {"a new file renamed in",
         [&] {
           put(folder / "new.part", receipt(rid(50), "2026-03-01T07:30:00-06:00", "Ana"));
           fs::rename(folder / "new.part", file(rid(50)));
         }},
        {"removed", [&] { fs::remove(file(rid(12))); }},
        {"made a draft (no row)", [&] { put(file(rid(20)), receipt(rid(20), "2026-03-12T09:15:00-06:00", "Sam", "draft")); }},
        {"broken", [&] { put(file(rid(21)), "{\"id\":\"" + rid(21) + "\",\"at\":"); }},
        {"mended", [&] { put(file(rid(21)), receipt(rid(21), "2026-03-13T09:15:00-06:00", "Sam")); }},
    };
    for (const Change& c : changes) {
      c.make();
      if (lookEach) {
        EXPECT_EQ(look(), fresh(data)) << c.what;
      }
    }
    EXPECT_EQ(look(), fresh(data)) << "all at one look";
    EXPECT_EQ(rows.picked([](std::string_view tech) { return tech == "Ana"; }), fresh(data, "Ana"));
  }
}

// The first look, which reads every record file, stamps the folder as its listing does; where it
// couldn't read them all (a folder named like a record) it gives no stamp, and later looks none.
TEST(KeptRows, FirstLookStampsTheFolderAsItsListingDoes) {
  for (bool folderAmongThem : {false, true}) {
    tessary::testing::TempDir tmp;
    const std::string data = tmp.path().string();
    const fs::path folder = tmp.path() / "zuriredu/receipts";
    fs::create_directories(folder);
    for (int i = 0; i < 5; ++i)
      std::ofstream(folder / (rid(i) + ".json"), std::ios::binary) << receipt(rid(i), "2026-03-11T09:15:00-06:00", "Sam");
    if (folderAmongThem) fs::create_directories(folder / (rid(7) + ".json"));
    Rows rows;
    rows.update(data, store::Receipts, rowOf);
    std::optional<std::string> stamp = rows.wholeReadStamp();
    if (folderAmongThem) {
      EXPECT_FALSE(stamp) << *stamp;
    } else {
      EXPECT_EQ(stamp.value_or("none"), store::StampOf(*store::RevList(data, store::Receipts)));
    }
    ASSERT_TRUE(store::Write(data, store::Receipts, rid(2), receipt(rid(2), "2026-03-12T09:15:00-06:00", "Ana")));
    rows.update(data, store::Receipts, rowOf);
    EXPECT_FALSE(rows.wholeReadStamp());
  }
}

}  // namespace
}  // namespace tessary::keptrows
