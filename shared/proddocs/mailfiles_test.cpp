// A record's library documents as mail files: list order, the room, and what is left out.

#include "shared/proddocs/mailfiles.h"

#include <gtest/gtest.h>

#include "shared/proddocs/proddocs.h"
#include "shared/store/blobs.h"
#include "shared/store/coll.h"
#include "shared/store/records.h"
#include "tests/support/tempdir.h"

namespace tessary::proddocs {
namespace {

// The shift is done in int and gives 1048576, which fits; products such as 12 * MiB are then
// 64-bit.
constexpr int64_t MiB = 1 << 20;

class ProdMailFiles : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = tmp_.path().string(); }
  // Builds content of exactly size bytes: "%PDF" and then the fill character, so size must be at
  // least 4 or the unsigned count wraps. Documents of equal size need different fill characters,
  // since prodSave answers the same content with the record it already has.
  ProdDoc save(const std::string& name, int64_t size, char fill) {
    auto d = prodSave(dir_, name, "", "Ann", "%PDF" + std::string(size - 4, fill));
    EXPECT_TRUE(d);
    return d ? *d : ProdDoc{};
  }
  json::Value record(std::initializer_list<std::string> ids) {
    json::Value r = json::Value::newObject();
    json::Value& list = r.set("prodDocs", json::Value::newArray());
    for (const auto& id : ids) list.push(id);
    return r;
  }
  std::vector<std::string> names(const ProdMail& m) {
    std::vector<std::string> out;
    for (const auto& f : m.files) out.push_back(f.name);
    return out;
  }
  tessary::testing::TempDir tmp_;
  std::string dir_;
};

TEST_F(ProdMailFiles, TakesWhatFitsInListOrder) {
  ProdDoc a = save("twelve.pdf", 12 * MiB, 'a');
  ProdDoc b = save("nine.pdf", 9 * MiB, 'b');
  ProdDoc c = save("three.pdf", 3 * MiB, 'c');
  // 12 MiB goes in and leaves 8, so the 9 MiB document is left out. The loop goes on after that,
  // and the 3 MiB one still fits.
  auto m = prodMailFiles(dir_, record({a.id, b.id, c.id}), 20 * MiB);
  EXPECT_EQ(names(m), (std::vector<std::string>{"twelve.pdf", "three.pdf"}));
  EXPECT_EQ(m.leftOut, std::vector<std::string>{"nine.pdf"});
  ASSERT_EQ(m.files.size(), 2u);
  EXPECT_EQ(m.files[0].type, "application/pdf");
  EXPECT_EQ(static_cast<int64_t>(m.files[1].data.size()), 3 * MiB);
}

TEST_F(ProdMailFiles, SkipsWhatIsGoneAndTrustsNoRecordedSize) {
  auto txt = prodSave(dir_, "notes.txt", "", "Ann", "plain words");
  ASSERT_TRUE(txt);
  ProdDoc gone = save("gone.pdf", 100, 'g');
  ProdDoc noContent = save("nocontent.pdf", 100, 'n');
  ProdDoc liar = save("liar.pdf", 100, 'l');
  ASSERT_TRUE(store::Delete(dir_, store::ProdDocs, gone.id));
  // The record stays, so prodOf still lists the document; it is dropped when its content can't be
  // read and isn't named in leftOut.
  ASSERT_TRUE(store::DeleteBlob(dir_, store::ProdDocs, noContent.id + ".pdf"));
  // The content grew past what its record says.
  ASSERT_TRUE(store::PutBlob(dir_, store::ProdDocs, liar.id + ".pdf", std::string(5000, 'x')));

  // The notes take 11 of the 1000 bytes. The last document passes the first test with its recorded
  // 100 bytes, but its real 5000 are over the 989 left.
  auto m = prodMailFiles(dir_, record({gone.id, txt->id, noContent.id, liar.id}), 1000);
  ASSERT_EQ(names(m), std::vector<std::string>{"notes.txt"});
  // prodType gives "text/plain; charset=utf-8"; the mail file's type ends before the semicolon.
  EXPECT_EQ(m.files[0].type, "text/plain");
  EXPECT_EQ(m.files[0].data, "plain words");
  EXPECT_EQ(m.leftOut, std::vector<std::string>{"liar.pdf"});
}

}  // namespace
}  // namespace tessary::proddocs
