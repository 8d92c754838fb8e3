// The names, ids and look-ups of a work order's paperwork.
#include "field/source/docsign.h"

#include <gtest/gtest.h>

namespace tessary::field {
namespace {

// A row gives the name as uploaded and the name of its signed copy. Only the last extension goes,
// so "scan.final.JPG" keeps "scan.final", and a name already marked signed isn't marked twice.
// Characters unfit for a file name turn into spaces, a run of them into one, and a name with
// nothing left becomes "Paperwork". The cut at 90 counts characters, not bytes: the row with "é"
// keeps it and 89 x's, which is 91 bytes.
TEST(SignedDocName, NamesOfTheSignedCopy) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"PO 4471.pdf", "PO 4471 - signed.pdf"},
      {"  scan.final.JPG ", "scan.final - signed.pdf"},
      {"PO 4471 - signed.pdf", "PO 4471 - signed.pdf"},
      {".hidden", ".hidden - signed.pdf"},
      {"a/b\\c:d*e?f\"g<h>i|j", "a b c d e f g h i j - signed.pdf"},
      {"tab\t\n\x01here.pdf", "tab here - signed.pdf"},
      {"???.pdf", "Paperwork - signed.pdf"},
      {"", "Paperwork - signed.pdf"},
      {std::string(95, 'x') + ".pdf", std::string(90, 'x') + " - signed.pdf"},
      {std::string(95, 'x').replace(0, 2, "é") + ".pdf", "é" + std::string(89, 'x') + " - signed.pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(signedDocName(c.in), c.out) << c.in;
}

TEST(OrderDocs, IdsExtensionsAndLookUp) {
  struct Case {
    std::string id, ext, blob;  // blob empty: "bad document"
  } cases[] = {
      {"o261000-dab12", "PDF", "o261000-dab12.pdf"},
      {"o261000-dab12", ".Jpg", "o261000-dab12.jpg"},
      {"o261000-ds0a1b2c3d4e5f", "pdf", "o261000-ds0a1b2c3d4e5f.pdf"},
      {"o26100-dab12", "exe", ""},
      {"o2610-dab12", "pdf", ""},
      {"o261000-dab1", "pdf", ""},
      {"O261000-dab12", "pdf", ""},
      {"o261000-dab12/../x", "pdf", ""},
      {"o261000-dab12", "", ""},
  };
  for (const auto& c : cases) {
    auto doc = json::Value::newObject();
    doc.set("id", c.id);
    doc.set("ext", c.ext);
    auto got = orderDocName(doc);
    // A refused document must give no name at all, whether its id or its extension is at fault.
    if (c.blob.empty()) {
      EXPECT_FALSE(got) << c.id << " " << c.ext;
    } else {
      // ASSERT, since the next line dereferences got.
      ASSERT_TRUE(got) << c.id << " " << c.ext;
      EXPECT_EQ(got->name, c.blob);
    }
  }
  auto order = json::parse(R"({"docs":["o261000-dab12",{"id":"o261000-dab12x"},{"id":"o261000-dab12"}]})").value();
  // The position counts every entry of docs: the bare string at 0 and the longer id at 1 are
  // passed over, not matched.
  EXPECT_EQ(findOrderDoc(order, "o261000-dab12").pos, 2);
  EXPECT_EQ(findOrderDoc(order, "O261000-DAB12").pos, -1);
  for (std::string ext : {"pdf", "jpg", "jpeg", "png", "gif", "webp", "heic"}) EXPECT_TRUE(signExts(ext)) << ext;
  // Unlike orderDocName, signExts doesn't fold case: "PDF" is refused here.
  for (std::string ext : {"docx", "PDF", "tif"}) EXPECT_FALSE(signExts(ext)) << ext;
}

}  // namespace
}  // namespace tessary::field
