/*
 * Imports the first page of sources that claim huge sizes, nest deeply, refer back to themselves
 * or inflate enormously, and checks that each is refused with its own message. A second test calls
 * inflateZlib directly to pin how the budget is counted down and what a cut tail does. Both take
 * their compressed zeros from zeroBomb.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include "pagegraft/filters.h"
#include "pagegraft/importer.h"
#include "pagegraft/testsupport.h"
#include "shared/pdf/document.h"

namespace tessary::pagegraft {
namespace {

using testing::assemble;
using testing::onePage;
using testing::streamBody;

// size bytes of zeros, deflated as zlib data without ever holding them.
std::string zeroBomb(std::size_t size) {
  z_stream zs{};
  deflateInit(&zs, 9);
  std::string in(1 << 20, '\0'), out;
  char buf[1 << 16];
  std::size_t left = size;
  int flush = Z_NO_FLUSH;
  do {
    std::size_t n = std::min(left, in.size());
    left -= n;
    // Z_FINISH goes with the last chunk and ends the outer loop: 257 MiB takes 257 rounds over the
    // same 1 MiB of zeros, and 600 bytes take one.
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    zs.next_in = reinterpret_cast<Bytef*>(in.data());
    zs.avail_in = static_cast<uInt>(n);
    // A full output buffer may mean that more is waiting, so deflate runs again until it leaves
    // room.
    do {
      zs.next_out = reinterpret_cast<Bytef*>(buf);
      zs.avail_out = sizeof buf;
      deflate(&zs, flush);
      out.append(buf, sizeof buf - zs.avail_out);
    } while (zs.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&zs);
  return out;
}

// Each hostile source must end in an error from opening it or importing its first page.
TEST(Hostile, InputsFailWithAnError) {
  std::string deep =
      "<</Type /Catalog /Pages 2 0 R /X " + std::string(600, '[') + std::string(600, ']') + ">>";
  auto page = [](const std::string& contentBody) {
    auto objs = onePage("/MediaBox [0 0 612 792]");
    // Index 3 is object 4, the content stream, which is why /Length 4 0 R below names its own
    // object.
    objs[3] = contentBody;
    return assemble(objs);
  };
  struct Case {
    std::string name, bytes, error;
  } cases[] = {
      {"huge /Count", assemble(onePage("/MediaBox [0 0 10 10]", "x", "/Count 2000000000")),
       "/Count is 2000000000"},
      {"/Length past the end", page("<</Length 999999999>>\nstream\nq Q\nendstream"),
       "passes the end of the file"},
      {"negative /Length", page("<</Length -5>>\nstream\nq Q\nendstream"), "passes the end of the file"},
      {"huge table subsection",
       [] {
         std::string pdf = assemble(onePage(""));
         // The 8 characters searched for end in the entry count. If they aren't found, replace
         // throws on npos, so the case can't pass unedited.
         std::size_t at = pdf.rfind("xref\n0 6");
         return pdf.replace(at, 8, "xref\n0 999999999999");
       }(),
       "Failed to convert"},
      {"deep nesting", assemble({deep, "<</Type /Pages /Kids [] /Count 0>>"}), "nested too deeply"},
      {"page tree that contains itself",
       assemble({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                 "<</Type /Pages /Kids [3 0 R]>>"}),
       "comes back to object 3"},
      {"/Parent chain loop",
       assemble({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                 "<</Type /Page /Parent 4 0 R /Resources <<>>>>", "<</Type /Pages /Parent 3 0 R>>"}),
       "Failed to get page box"},
      {"/Prev pointing at itself",
       [] {
         std::string pdf = assemble(onePage("/MediaBox [0 0 10 10]"));
         std::size_t xref = pdf.rfind("xref\n0 ");
         std::size_t at = pdf.find("/Root 1 0 R", xref);
         // The 11 characters of /Root 1 0 R are put back with /Prev behind them. The edit comes
         // after the table's start, so the offset in xref still holds and the chain closes on
         // itself.
         return pdf.replace(at, 11, "/Root 1 0 R /Prev " + std::to_string(xref));
       }(),
       "loop back"},
      {"/Length that names its own object", page("<</Length 4 0 R>>\nstream\nq Q\nendstream"),
       "refers back to itself"},
      {"inflate bomb", page(streamBody("/Filter /FlateDecode", zeroBomb(kMaxInflatedPerSource + (1 << 20)))),
       "passes 256 MiB"},
  };
  for (auto& c : cases) {
    auto source = std::make_shared<const std::string>(c.bytes);
    Importer imp;
    pdf::Document doc;
    auto id = importPageInto(imp, doc, source, 1);
    ASSERT_FALSE(id) << c.name;
    // The message is matched too, since a source refused for another reason would prove nothing
    // about its case.
    EXPECT_NE(id.error().message().find(c.error), std::string::npos)
        << c.name << ": " << id.error().message();
  }
}

TEST(Hostile, InflateBudgetIsSharedBySource) {
  std::size_t budget = 1000;
  std::string z = zeroBomb(600);
  ASSERT_TRUE(inflateZlib(z, false, budget));
  // 600 of the 1000 are spent, and the next call needs 600 with 400 left.
  EXPECT_EQ(budget, 400u);
  EXPECT_FALSE(inflateZlib(z, false, budget));
  // A damaged tail: kept up to the damage when asked, refused otherwise.
  std::size_t big = 1 << 20;
  // The last 4 bytes are zlib's Adler-32 checksum, so the deflated data is whole and just the end
  // is missing.
  std::string cut = z.substr(0, z.size() - 4);
  EXPECT_TRUE(inflateZlib(cut, true, big));
  EXPECT_FALSE(inflateZlib(cut, false, big));
  EXPECT_FALSE(inflateZlib("not zlib", true, big));
}

}  // namespace
}  // namespace tessary::pagegraft
