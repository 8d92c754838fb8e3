// The quote mail job's files: fixed numbers with gaps, the room the PDF leaves, the job written
// last and nothing left behind when it can't be.

#include "shared/mailqueue/quotequeue.h"

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "shared/proddocs/proddocs.h"
#include "shared/store/coll.h"
#include "shared/store/records.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace tessary::mailqueue {
namespace {

namespace fs = std::filesystem;
constexpr int64_t MiB = 1 << 20;
constexpr const char* kId = "m20261228160000deadbeef";

// Each test gets its own data folder with product documents saved through the library, then
// compares the outbox's file names with the exact set expected.
class QuoteJob : public ::testing::Test {
 protected:
  // The outbox has to exist before files() lists it, since directory_iterator throws on a missing
  // folder.
  void SetUp() override {
    dir_ = tmp_.path().string();
    fs::create_directories(box());
  }
  // This has to be the folder mailout::outboxOf gives for dir_, or the tests would look in the
  // wrong place.
  fs::path box() const { return fs::path(dir_) / "zuriredu/mailout"; }
  std::string save(const std::string& name, int64_t size) {
    // The content is exactly `size` bytes, four of them the PDF mark. A size under 4 would turn
    // into a huge string length.
    auto d = proddocs::prodSave(dir_, name, "", "Ann", "%PDF" + std::string(size - 4, name[0]));
    // An EXPECT doesn't leave the function, so a failed save returns an empty id and the test runs
    // on.
    EXPECT_TRUE(d) << name;
    return d ? d->id : "";
  }
  json::Value quote(const std::vector<std::string>& ids) {
    json::Value q = json::Value::newObject();
    q.set("id", "Q-26-1042");
    q.set("no", "Q-26-1042");
    // The reference points into q, so the ids pushed below land in the quote itself.
    json::Value& list = q.set("prodDocs", json::Value::newArray());
    for (const auto& id : ids) list.push(id);
    return q;
  }
  std::set<std::string> files() const {
    // A set, because the order of a directory listing isn't fixed.
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(box())) out.insert(e.path().filename().string());
    return out;
  }
  mailout::Job job() const {
    mailout::Job j{.id = kId, .kind = "quote", .to = {"a@b.com"}};
    j.quote = "Q-26-1042";
    return j;
  }

  tessary::testing::TempDir tmp_;
  std::string dir_;
};

// The 4 MiB PDF leaves 16 MiB. The 100-byte document takes number 3, the unknown id leaves 4
// unused, and the 12 MiB one takes 5. Just under 4 MiB is left, so the 9 MiB document at number 6
// is skipped, while the 200-byte one still fits as 7.
TEST_F(QuoteJob, NumbersByListPlaceAndKeepsToTheRoom) {
  std::string a = save("a.pdf", 100);
  std::string big = save("big.pdf", 12 * MiB);
  std::string second = save("second.pdf", 9 * MiB);  // fits 20 MiB, not what big leaves
  std::string small = save("small.pdf", 200);
  std::string pdf(4 * MiB, 'p');
  mailout::Job j = job();
  ASSERT_TRUE(queueQuoteJob(dir_, j, quote({a, "pd0000000000gone", big, second, small}), pdf, "JPEGLOGO", "t"));
  std::string id = kId;
  EXPECT_EQ(files(), (std::set<std::string>{id + ".json", id + "-1.pdf", id + "-2.jpg", id + "-3.pdf", id + "-5.pdf",
                                            id + "-7.pdf"}));
  auto doc = json::parse(tessary::testing::readFile(box() / (id + ".json")));
  ASSERT_TRUE(doc);
  const auto& list = (*doc)["files"].array();
  // An ASSERT, since the lines below index the list: PDF, logo and three documents.
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0].memberText("name"), "Q-26-1042.pdf");
  EXPECT_EQ(list[1].memberText("cid"), "quotelogo");
  EXPECT_EQ(list[1].memberText("type"), "image/jpeg");
  EXPECT_EQ(list[2].memberText("name"), "a.pdf");
  EXPECT_EQ(list[3].memberText("name"), "big.pdf");
  EXPECT_EQ(list[4].memberText("name"), "small.pdf");
  EXPECT_EQ(list[4].memberText("file"), id + "-7.pdf");
  EXPECT_EQ(list[0].find("cid"), nullptr) << "only the inline logo carries a content id";
  // The job's members in alphabetical order, as written.
  std::string raw = tessary::testing::readFile(box() / (id + ".json"));
  // Zero works as the start because the first key is found at offset 1, after the opening brace.
  std::size_t last = 0;
  for (const char* k : {"app", "at", "body", "by", "files", "html", "id", "kind", "quote", "subject", "to"}) {
    // A line break and exactly two blanks match only the job's own keys; those of the files are
    // indented deeper.
    std::size_t at = raw.find("\n  \"" + std::string(k) + "\":");
    ASSERT_NE(at, std::string::npos) << k;
    EXPECT_GT(at, last) << k;
    last = at;
  }
}

TEST_F(QuoteJob, AJobThatCantBeWrittenLeavesNoFile) {
  std::string a = save("a.pdf", 100);
  // The job's own name is taken by a folder: its write fails after the attachments are written.
  fs::create_directories(box() / (std::string(kId) + ".json") / "in-the-way");
  mailout::Job j = job();
  EXPECT_FALSE(queueQuoteJob(dir_, j, quote({a}), "PDF", "JPEG", "t"));
  // The PDF, the logo and the document were written and then removed; only the folder in the way
  // is left.
  EXPECT_EQ(files(), std::set<std::string>{std::string(kId) + ".json"});
  EXPECT_TRUE(fs::is_directory(box() / (std::string(kId) + ".json")));
}

}  // namespace
}  // namespace tessary::mailqueue
