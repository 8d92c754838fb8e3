// A bounded, seeded mutation run over the reader and importer, built with the address and
// undefined-behaviour sanitizers: damaged sources must end in an error, never a crash.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "pagegraft/importer.h"
#include "pagegraft/testsupport.h"
#include "shared/pdf/document.h"
#include "shared/pdf/images.h"
#include "shared/pdf/testsupport.h"

namespace tessary::pagegraft {
namespace {

// Four seeds: a two-page document, the same one rewritten with object streams, and a
// hand-assembled rotated page stored once plainly and once with a cross-reference stream.
// Mutations so land in different ways of storing objects and offsets.
std::vector<std::string> corpus() {
  pdf::Document d(pdf::Orientation::Portrait, pdf::Unit::Mm, pdf::kLetter);
  d.registerImage("p", pdf::testing::makePng(8, 8, true), "PNG");
  d.addPage();
  d.setFont("Helvetica", "", 12);
  d.cell(0, 10, "Fuzz page", {}, pdf::Next::NextLine);
  d.image("p", 10, 30, 20, 0);
  d.addPage(pdf::Orientation::Landscape, pdf::kA4);
  d.cell(0, 10, "Second", {}, pdf::Next::NextLine);
  std::string mine = *d.output();
  auto objs = testing::onePage("/MediaBox [0 0 612 792] /Rotate 90");
  return {mine, pdf::testing::qpdfRewrite(mine, {"--object-streams=generate"}), testing::assemble(objs),
          testing::assembleXrefStream(objs, 2, 1, 4)};
}

// Makes 1 to 4 random edits: overwrite a byte, insert a syntax piece, cut out up to 16 bytes,
// repeat a stretch of up to 64, or drop the rest. An edit can leave the string empty; the loop
// then stops, since a remainder by a size of 0 is undefined.
void mutate(std::string& s, std::mt19937& rng) {
  // Tokens with a meaning in PDF syntax, along with a negative number and one too large for 32
  // bits.
  static const char* pieces[] = {"0", "9", " ",   "\n",     "(",      ")",  "<<",          ">>",  "[", "]",
                                 "/", "R", "obj", "endobj", "stream", "-1", "99999999999", "0 R", "%", "\\"};
  int n = 1 + static_cast<int>(rng() % 4);
  for (int k = 0; k < n && !s.empty(); ++k) {
    std::size_t at = rng() % s.size();
    switch (rng() % 5) {
      case 0:
        s[at] = static_cast<char>(rng() & 255);
        break;
      case 1:
        s.insert(at, pieces[rng() % std::size(pieces)]);
        break;
      case 2:
        s.erase(at, 1 + rng() % 16);
        break;
      case 3:
        s.insert(at, s.substr(rng() % s.size(), 1 + rng() % 64));
        break;
      case 4:
        s.resize(at);
        break;
    }
  }
}

TEST(Fuzz, DamagedSourcesEndInAnError) {
  auto seeds = corpus();
  // The fixed seed repeats the same sequence of edits from run to run; how many of them fit in the
  // time varies.
  std::mt19937 rng(20261217);
  // A few seconds in CI; PAGEGRAFT_FUZZ_SECONDS and PAGEGRAFT_FUZZ_SEED make longer local runs.
  int seconds = 4;
  if (const char* e = std::getenv("PAGEGRAFT_FUZZ_SECONDS")) seconds = std::atoi(e);
  if (const char* e = std::getenv("PAGEGRAFT_FUZZ_SEED")) rng.seed(static_cast<unsigned>(std::atol(e)));
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int runs = 0, read = 0;
  while (std::chrono::steady_clock::now() < until) {
    std::string s = seeds[static_cast<std::size_t>(runs) % seeds.size()];
    mutate(s, rng);
    auto source = std::make_shared<const std::string>(std::move(s));
    // An importer holds its sources until it ends, so a new one per round keeps memory from
    // growing with the number of runs.
    Importer imp;
    pdf::Document doc(pdf::Orientation::Portrait, pdf::Unit::Pt, pdf::kLetter);
    doc.addPage();
    if (imp.setSourceStream(source)) {
      ++read;
      (void)imp.getPageSizes();
      // The generated document has pages 1 and 2. Errors here are let pass, as damage may show
      // only when a page is read; the sanitizers do the judging.
      for (int p = 1; p <= 2; ++p) {
        (void)imp.getPageRotation(p);
        auto id = importPageInto(imp, doc, source, p);
        if (id) (void)useTemplateOn(imp, doc, *id, 10, 10, 100, 0);
      }
      (void)doc.output();
    }
    ++runs;
  }
  std::printf("%d mutated sources, %d of them read\n", runs, read);
  // The run must have exercised both refusals and successful reads.
  EXPECT_GT(runs, 100);
  EXPECT_GT(read, 0);
  EXPECT_LT(read, runs);
}

// The picture readers take outside bytes too (photos, logos, signatures).
TEST(Fuzz, DamagedPicturesEndInAnError) {
  const std::pair<std::string, const char*> seeds[] = {{pdf::testing::makeGif(24, 16, true), "GIF"},
                                                       {pdf::testing::makePng(24, 16, true), "PNG"},
                                                       {pdf::testing::makePng(24, 16, false), "PNG"},
                                                       {pdf::testing::makeJpeg(24, 16), "JPG"}};
  std::mt19937 rng(7);
  int seconds = 2;
  if (const char* e = std::getenv("PAGEGRAFT_FUZZ_SECONDS")) seconds = std::atoi(e);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int runs = 0, read = 0;
  while (std::chrono::steady_clock::now() < until) {
    // The type stays the seed's own whatever the edits do to the bytes, so damaged data still goes
    // to the reader for that type.
    const auto& [bytes, type] = seeds[static_cast<std::size_t>(runs) % std::size(seeds)];
    std::string s = bytes;
    mutate(s, rng);
    auto img = pdf::loadImage(s, type);
    if (img) {
      ++read;
      // Damage may go unnoticed, but a picture that loads must still have a positive width.
      EXPECT_GT(img->width, 0);
    }
    ++runs;
  }
  std::printf("%d mutated pictures, %d of them read\n", runs, read);
  EXPECT_GT(read, 0);
  // At least one refusal and one successful read are needed, so a reader that accepts or refuses
  // everything fails the test.
  EXPECT_LT(read, runs);
}

}  // namespace
}  // namespace tessary::pagegraft
