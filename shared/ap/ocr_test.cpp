// Reading invoices: the decoder of the reader's answer, and the reader itself on fixture invoices
// drawn by the suite's PDF writer, with fake reader programs for the failures.

#include "shared/ap/ocr.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "shared/ap/fields.h"
#include "shared/ap/ocrtool.h"
#include "shared/ap/testinvoices.h"
#include "tests/support/tempdir.h"

namespace tessary::ap {
namespace {

namespace fs = std::filesystem;

TEST(ApOCRDecode, Answers) {
  const std::string page = R"({"pages":[{"w":10,"h":10,"words":[{"t":"Total","x":1,"y":2,"w":3,"h":4}]}]})";
  struct Case {
    std::string name, out, err;  // err empty: decoded
  } cases[] = {
      {"byte-order mark", "\xEF\xBB\xBF" + page, ""},
      {"text before the brace", "WARNING: something\r\n" + page + "\r\n", ""},
      {"err with exit 0", R"({"err":"Windows can't open PDFs"})", "Windows can't open PDFs"},
      {"no words", R"({"pages":[{"w":10,"h":10,"words":[]},{"w":1,"h":1}]})", kOcrNoWords},
      {"no pages", R"({"pages":[]})", kOcrNoWords},
      {"bad JSON", R"({"pages":[)", "The invoice couldn't be read ("},
  };
  for (const auto& c : cases) {
    auto got = apOCRDecode(c.out);
    if (c.err.empty()) {
      ASSERT_TRUE(got) << c.name << ": " << got.error().message();
      ASSERT_EQ(got->size(), 1u);
      EXPECT_EQ((*got)[0].words[0].t, "Total");
      EXPECT_EQ((*got)[0].words[0].h, 4);
    } else {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error().message().substr(0, c.err.size()), c.err) << c.name;
      if (c.name == "bad JSON") {
        EXPECT_TRUE(got.error().message().ends_with(")."));
      }
    }
  }
}

TEST(ApOCRDecode, FinishedRuns) {
  const std::string pages = R"({"pages":[{"w":10,"h":10,"words":[{"t":"Total","x":1,"y":2,"w":3,"h":4}]}]})";
  // Standard error cut at 300 bytes, on a character boundary: the 300th byte is inside "é".
  const std::string err = std::string(299, 'e') + "\xC3\xA9 tail";
  struct Case {
    std::string name;
    ReaderRun run;
    std::string want;  // empty: decoded
  } cases[] = {
      {"too long, though it printed", {.timedOut = true, .out = pages}, kOcrTooLong},
      {"failed, printed nothing", {.failed = true, .failure = "exit status 1", .out = " \n", .err = "  boom \n"},
       "The invoice couldn't be read (exit status 1 boom)."},
      {"failed, long error", {.failed = true, .failure = "exit status 1", .err = err},
       "The invoice couldn't be read (exit status 1 " + std::string(299, 'e') + ")."},
      {"failed but printed its pages", {.failed = true, .failure = "exit status 1", .out = pages, .err = "x"}, ""},
  };
  for (const auto& c : cases) {
    auto got = apReaderAnswer(c.run);
    if (c.want.empty()) {
      EXPECT_TRUE(got) << c.name;
    } else {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error().message(), c.want) << c.name;
    }
  }
}

// The reader settings for one test, with its own folder for the private folders of each read.
class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = ocrTools();
    ocrTools().tempRoot = (dir_.path() / "tmp").string();
    fs::create_directories(ocrTools().tempRoot);
  }
  void TearDown() override { ocrTools() = saved_; }
  bool tempEmpty() const { return fs::is_empty(ocrTools().tempRoot); }
  // A fake reader program (a test stand-in for the recognizer).
  std::string fakeTool(const std::string& name, const std::string& body) {
    auto p = dir_.path() / name;
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(p, fs::perms::owner_all);
    return p.string();
  }
  tessary::testing::TempDir dir_;
  OcrTools saved_;
};

bool hasWord(const std::vector<OcrPage>& pages, const std::string& t) {
  for (const auto& p : pages) {
    for (const auto& w : p.words) {
      if (w.t == t) {
        EXPECT_GE(w.x, 0);
        EXPECT_GE(w.y, 0);
        EXPECT_LE(w.x + w.w, p.w);
        EXPECT_LE(w.y + w.h, p.h);
        return true;
      }
    }
  }
  return false;
}

TEST_F(ReaderTest, FixtureInvoices) {
  const std::string png = testing::invoicePng();
  ASSERT_FALSE(png.empty());
  struct Case {
    std::string name, bytes, ext;
    std::size_t pages;
  } cases[] = {
      {"one-page PDF", testing::invoicePdf(1), "pdf", 1},
      {"four-page PDF", testing::invoicePdf(4), "pdf", 3},
      {"poster-size PDF page", testing::invoicePdfPoster(), "pdf", 1},
      {"PNG", png, "png", 1},
      {"sideways JPEG", testing::invoiceSidewaysJpeg(), "jpg", 1},
  };
  std::vector<std::string> pngLines;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pages = apOCRBytes(c.bytes, c.ext);
    ASSERT_TRUE(pages) << pages.error().message();
    EXPECT_EQ(pages->size(), c.pages);
    EXPECT_TRUE(hasWord(*pages, "Total"));
    EXPECT_TRUE(hasWord(*pages, "$108.25"));
    // Upright: a Letter page is taller than wide, and the rows read as the invoice's.
    EXPECT_GT((*pages)[0].h, (*pages)[0].w);
    // No page is drawn larger than the reader takes.
    EXPECT_LE((*pages)[0].h, ocrTools().largestSide);
    auto f = apParse({(*pages)[0]}, {{"v1", "ACME Supply Co."}}, "2025-03-10");
    EXPECT_EQ(f.amount, 10825);
    EXPECT_EQ(f.vendor, "ACME Supply Co.");
    EXPECT_EQ(f.billNo, "10442");
    EXPECT_EQ(f.date, "2025-03-04");
    EXPECT_EQ(f.due, "2025-04-03");
    EXPECT_TRUE(tempEmpty());
    // The sideways photo, turned by its EXIF mark, reads as the upright picture: the same rows
    // in the same order (JPEG's blur may cost one letter, as "Page 1" read "Pagel").
    if (c.ext == "png") pngLines = f.lines;
    if (c.ext == "jpg") {
      ASSERT_EQ(f.lines.size(), pngLines.size());
      int differ = 0;
      for (std::size_t i = 0; i < pngLines.size(); ++i) differ += f.lines[i] != pngLines[i];
      EXPECT_LE(differ, 1) << ::testing::PrintToString(f.lines);
    }
  }
}

TEST_F(ReaderTest, ReadsInAPrivateFolder) {
  const auto modeFile = dir_.path() / "mode";
  ocrTools().tesseract = fakeTool(
      "private", "stat -c %a . > " + modeFile.string() + "; printf '5\\t1\\t1\\t1\\t1\\t1\\t10\\t10\\t30\\t12\\t96\\tTotal\\n'");
  auto pages = apOCRBytes(testing::invoicePng(), "png");
  ASSERT_TRUE(pages) << pages.error().message();
  EXPECT_EQ((*pages)[0].words[0].t, "Total");
  std::string mode;
  std::ifstream(modeFile) >> mode;
  EXPECT_EQ(mode, "700");
  EXPECT_TRUE(tempEmpty());
}

TEST_F(ReaderTest, Failures) {
  auto blank = apOCRBytes(testing::invoicePdf(0), "pdf");
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().message(), kOcrNoWords);
  EXPECT_TRUE(tempEmpty());

  auto broken = apOCRBytes("%PDF-1.4 not really", "pdf");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message(), kOcrPdfLocked);
  EXPECT_TRUE(tempEmpty());

  // A reader that fails after printing nothing: its standard error, cut at 300 bytes.
  ocrTools().tesseract = fakeTool("loud", "printf '%0400d' 0 >&2; exit 3");
  auto loud = apOCRBytes(testing::invoicePng(), "png");
  ASSERT_FALSE(loud);
  EXPECT_EQ(loud.error().message(),
            "The invoice couldn't be read (the text reader ended with status 3 " + std::string(300, '0') + ").");
  EXPECT_TRUE(tempEmpty());

  // A reader that hangs past the deadline is killed with its process group.
  const auto pidFile = dir_.path() / "pid";
  ocrTools().tesseract = fakeTool("slow", "echo $$ > " + pidFile.string() + "; exec sleep 30");
  ocrTools().deadline = std::chrono::seconds(1);
  auto slow = apOCRBytes(testing::invoicePng(), "png");
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error().message(), kOcrTooLong);
  EXPECT_TRUE(tempEmpty());
  int pid = 0;
  std::ifstream(pidFile) >> pid;
  ASSERT_GT(pid, 0);
  EXPECT_NE(::kill(pid, 0), 0) << "the reader still runs";
}

}  // namespace
}  // namespace tessary::ap
