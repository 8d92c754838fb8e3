// The PDF writer on a 20-page document with a photo on every page, against another C PDF
// library (libharu) drawing the same document from the same photos into memory, and against
// writing the finished bytes to a file, in the same run as adjacent short samples. Without
// libharu at build time that pair is left out with a message.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#ifdef TESSARY_BENCH_HPDF
#include <hpdf.h>
#endif

#include "bench/common/adjacent.h"
#include "shared/pdf/document.h"
#include "shared/pdf/testsupport.h"

namespace {

namespace fs = std::filesystem;
using namespace tessary::pdf;

// Both builders, the photo set and libharu's page total follow this count, but the 20 in the text
// main prints is a literal and does not.
constexpr int kPages = 20;

// The photos are made on the first call and kept for the whole process, so both documents draw the
// same bytes. Widths run from 1600 to 1619, which makes each photo a different image, so no page
// can reuse another's.
const std::vector<std::string>& photos() {
  static std::vector<std::string> p = [] {
    std::vector<std::string> v;
    for (int i = 0; i < kPages; ++i) v.push_back(testing::makeJpeg(1600 + i, 1200));
    return v;
  }();
  return p;
}

// Returns an empty string when the output fails, which BM_Document reports as an error. The footer
// lambda holds d by reference, so output() has to run while d is still in scope, as it does here.
std::string buildDocument() {
  Document d(Orientation::Portrait, Unit::Mm, kLetter);
  d.setMargins(16, 14, 16);
  d.setAutoPageBreak(true, 18);
  d.setTitle("Invoice 25-1042 with job photos");
  d.aliasTotalPages();
  d.setFooter([&] {
    d.setY(-13);
    d.setFont("Helvetica", "", 8);
    d.setTextColor(130, 130, 130);
    d.cell(0, 5, "Tessary Locks  -  Invoice 25-1042  -  page " + std::to_string(d.pageNo()) + " of {nb}", {},
           Next::Right, Align::Center);
  });
  for (int i = 0; i < kPages; ++i) {
    std::string name = "photo" + std::to_string(i);
    auto size = d.registerImage(name, photos()[static_cast<std::size_t>(i)], "JPG");
    d.addPage();
    d.setFont("Helvetica", "B", 12);
    d.setTextColor(20, 20, 20);
    d.cell(0, 7, "Job photo " + std::to_string(i + 1), {}, Next::NextLine);
    d.setFont("Helvetica", "", 9);
    d.multiCell(
        0, 4.5,
        "Front door cylinder replaced and rekeyed to the building master; old core returned to the office.");
    // The height of 0 leaves it to follow from the photo's proportions, as buildHaruDocument works
    // out by hand. The first photo, 1600 by 1200, becomes 184 x 138 mm and ends 178 mm down the
    // page, well above the 18 mm break margin, so the photo adds no page.
    d.image(name, 16, 40, 184, 0);
    (void)size;
  }
  auto out = d.output();
  return out ? *out : std::string();
}

// The process id keeps two runs at the same time from writing over each other's file.
std::string path() {
  return (fs::temp_directory_path() / ("bench-pdf-" + std::to_string(::getpid()) + ".pdf")).string();
}

void BM_BaselineWriteFile(benchmark::State& state) {
  // Built once outside the loop, so only opening, writing and closing are timed. There is no
  // fsync, so the time does not include a forced flush to the disk.
  std::string bytes = buildDocument();
  std::string p = path();
  for (auto _ : state) {
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // A short write counts as a failure too, since it would time less than the whole document.
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      state.SkipWithError("write failed");
    }
    ::close(fd);
  }
  fs::remove(p);
  state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}

void BM_Document(benchmark::State& state) {
  // Makes the photos before timing starts; otherwise the first iteration would also pay for
  // encoding 20 JPEGs.
  photos();
  for (auto _ : state) {
    std::string pdf = buildDocument();
    if (pdf.empty()) state.SkipWithError("document failed");
    benchmark::DoNotOptimize(pdf);
  }
}

#ifdef TESSARY_BENCH_HPDF
// The same document through libharu: same page size, margins, fonts, texts, wrapped note, photo
// box and footer, contents deflated as ours are, saved to memory.
std::string buildHaruDocument() {
  HPDF_Doc pdf = HPDF_New(nullptr, nullptr);
  if (pdf == nullptr) return {};
  HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
  HPDF_SetInfoAttr(pdf, HPDF_INFO_TITLE, "Invoice 25-1042 with job photos");
  // libharu measures in points from the bottom left corner, so millimetres are scaled by about
  // 2.83 and distances from the top are written as h minus the distance.
  const float mm = 72.0f / 25.4f;
  HPDF_Font regular = HPDF_GetFont(pdf, "Helvetica", nullptr);
  HPDF_Font bold = HPDF_GetFont(pdf, "Helvetica-Bold", nullptr);
  for (int i = 0; i < kPages; ++i) {
    const std::string& jpeg = photos()[static_cast<std::size_t>(i)];
    HPDF_Image img =
        HPDF_LoadJpegImageFromMem(pdf, reinterpret_cast<const HPDF_BYTE*>(jpeg.data()), static_cast<HPDF_UINT>(jpeg.size()));
    HPDF_Page page = HPDF_AddPage(pdf);
    HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_LETTER, HPDF_PAGE_PORTRAIT);
    float h = HPDF_Page_GetHeight(page), w = HPDF_Page_GetWidth(page);
    HPDF_Page_SetRGBFill(page, 20 / 255.0f, 20 / 255.0f, 20 / 255.0f);
    HPDF_Page_BeginText(page);
    HPDF_Page_SetFontAndSize(page, bold, 12);
    HPDF_Page_TextOut(page, 16 * mm, h - 19 * mm, ("Job photo " + std::to_string(i + 1)).c_str());
    HPDF_Page_SetFontAndSize(page, regular, 9);
    // The box runs from 22 to 40 mm below the top, ending where the photo begins.
    HPDF_Page_TextRect(page, 16 * mm, h - 22 * mm, w - 16 * mm, h - 40 * mm,
                       "Front door cylinder replaced and rekeyed to the building master; old core returned to the "
                       "office.",
                       HPDF_TALIGN_LEFT, nullptr);
    HPDF_Page_EndText(page);
    float iw = 184 * mm, ih = iw * static_cast<float>(HPDF_Image_GetHeight(img)) /
                                   static_cast<float>(HPDF_Image_GetWidth(img));
    // The y given is the image's lower edge, so ih is subtracted to put its top 40 mm down, as in
    // buildDocument.
    HPDF_Page_DrawImage(page, img, 16 * mm, h - 40 * mm - ih, iw, ih);
    std::string footer = "Tessary Locks  -  Invoice 25-1042  -  page " + std::to_string(i + 1) + " of " +
                         std::to_string(kPages);
    HPDF_Page_SetRGBFill(page, 130 / 255.0f, 130 / 255.0f, 130 / 255.0f);
    HPDF_Page_BeginText(page);
    HPDF_Page_SetFontAndSize(page, regular, 8);
    // The width is measured with the page's current font, so the font has to be set first.
    float tw = HPDF_Page_TextWidth(page, footer.c_str());
    // The footer cell in buildDocument starts 13 mm above the bottom edge; a baseline 4 mm below
    // that start lies 9 mm above the edge.
    HPDF_Page_TextOut(page, (w - tw) / 2, 13 * mm - 4 * mm, footer.c_str());
    HPDF_Page_EndText(page);
  }
  std::string out;
  if (HPDF_SaveToStream(pdf) == HPDF_OK) {
    out.resize(HPDF_GetStreamSize(pdf));
    HPDF_UINT32 n = static_cast<HPDF_UINT32>(out.size());
    // n goes in as the room in the buffer and comes back as the bytes read, to which out is then
    // cut. If the save fails, out stays empty and BM_Libharu reports the error.
    HPDF_ReadFromStream(pdf, reinterpret_cast<HPDF_BYTE*>(out.data()), &n);
    out.resize(n);
  }
  // Frees the document with its pages, fonts and images, so the bytes have to be copied out before
  // this.
  HPDF_Free(pdf);
  return out;
}

void BM_Libharu(benchmark::State& state) {
  photos();
  for (auto _ : state) {
    std::string pdf = buildHaruDocument();
    if (pdf.empty()) state.SkipWithError("libharu document failed");
    benchmark::DoNotOptimize(pdf);
  }
}
#endif

}  // namespace

int main(int argc, char** argv) {
  std::printf("bench_pdf: 20-page document with a photo per page (goal: under 50 ms; our wall us below)\n");
  std::vector<tessary::bench::AdjacentPair> pairs;
#ifdef TESSARY_BENCH_HPDF
  // Both documents carry the same photos: their sizes should be close.
  std::printf("document sizes: ours %zu bytes, libharu's %zu bytes\n", buildDocument().size(),
              buildHaruDocument().size());
  pairs.push_back({"document / libharu", BM_Document, BM_Libharu});
#else
  std::printf("libharu (libhpdf-dev) was not found at build time: the pair against it is left out\n");
#endif
  // Added outside the #ifdef, so there is a pair to run with or without libharu.
  pairs.push_back({"document / write file", BM_Document, BM_BaselineWriteFile, 0, false, 50000});
  tessary::bench::runAdjacent(argc, argv, pairs);
  benchmark::Shutdown();
  return tessary::bench::exitCode();
}
