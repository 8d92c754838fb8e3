#include "shared/ap/ocrtool.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <map>
#include <optional>

#include "shared/json/json.h"
#include "shared/picture/picture.h"
#include "shared/platform/process.h"

namespace tessary::ap {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Pixels a photo may have before it is decoded.
constexpr int64_t kMaxPixels = 60'000'000;
constexpr int kPdfDpi = 240;
constexpr int kMaxPages = 3;

std::string errAnswer(std::string_view sentence) {
  json::Writer w;
  w.beginObject().member("err", sentence).endObject();
  return w.take();
}

std::optional<std::string> readBytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  if (!f) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(f), {});
}

bool writeBytes(const fs::path& p, std::string_view b) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(b.data(), static_cast<std::streamsize>(b.size()));
  return static_cast<bool>(f);
}

// The width and height in a PNG's header.
std::pair<int, int> pngSize(std::string_view b) {
  if (b.size() < 24) return {0, 0};
  auto be = [&](std::size_t i) {
    int v = 0;
    for (int k = 0; k < 4; ++k) v = (v << 8) | static_cast<unsigned char>(b[i + k]);
    return v;
  };
  return {be(16), be(20)};
}

// The picture scaled to 98 % of the largest side when it is longer.
picture::Image fitted(const picture::Image& img, int largest) {
  if (img.w <= largest && img.h <= largest) return img;
  double f = std::min(double(largest) / img.w, double(largest) / img.h) * 0.98;
  return picture::scale(img, static_cast<int>(img.w * f), static_cast<int>(img.h * f));
}

// Fields of one line of tesseract's TSV.
std::vector<std::string_view> columns(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (i == line.size() || line[i] == '\t') {
      out.push_back(line.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

double num(std::string_view s) {
  try {
    return std::stod(std::string(s));
  } catch (...) {
    return 0;
  }
}

// One page from the TSV: the page's size (level 1) and its words (level 5) in reading order.
void writePage(json::Writer& w, std::string_view tsv) {
  double pw = 0, ph = 0;
  w.beginObject();
  w.key("words").beginArray();
  std::size_t pos = 0;
  while (pos < tsv.size()) {
    auto end = tsv.find('\n', pos);
    if (end == std::string_view::npos) end = tsv.size();
    std::string_view line = tsv.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto c = columns(line);
    if (c.size() < 12) continue;
    if (c[0] == "1") {
      pw = num(c[8]);
      ph = num(c[9]);
    }
    if (c[0] != "5") continue;
    std::string_view t = c[11];
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    if (t.empty()) continue;
    w.beginObject()
        .member("t", t)
        .member("x", num(c[6]))
        .member("y", num(c[7]))
        .member("w", num(c[8]))
        .member("h", num(c[9]))
        .endObject();
  }
  w.endArray();
  w.member("w", pw).member("h", ph);
  w.endObject();
}

// The pages to draw (at most three) with their longer sides in points, from pdfinfo's lines
// "Pages: n" and "Page i size: w x h pts". A later line of a page wins, so text in the document's
// title (printed first) can't stand for a page.
struct PdfPage {
  int no = 0;
  double longer = 0;
};
std::vector<PdfPage> pdfPages(std::string_view info) {
  int count = 0;
  std::map<int, double> sizes;
  std::size_t pos = 0;
  while (pos < info.size()) {
    auto end = info.find('\n', pos);
    if (end == std::string_view::npos) end = info.size();
    const std::string line(info.substr(pos, end - pos));
    pos = end + 1;
    int n = 0;
    double w = 0, h = 0;
    if (std::sscanf(line.c_str(), "Pages: %d", &n) == 1) {
      count = n;
    } else if (std::sscanf(line.c_str(), "Page %d size: %lf x %lf", &n, &w, &h) == 3) {
      sizes[n] = std::max(w, h);
    }
  }
  std::vector<PdfPage> out;
  for (int i = 1; i <= std::min(count, kMaxPages); ++i) out.push_back({i, sizes.contains(i) ? sizes[i] : 0});
  return out;
}

}  // namespace

ReaderRun ocrRead(const std::string& path, std::string_view kind, const OcrTools& tools, const std::string& workDir) {
  ReaderRun run;
  const auto deadline = Clock::now() + tools.deadline;
  auto left = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  };
  // Runs one child within what is left of the deadline; false when the read must stop.
  auto child = [&](const std::vector<std::string>& argv, platform::RunResult& res, std::vector<std::string> env = {}) {
    if (left().count() <= 0) {
      run.timedOut = true;
      return false;
    }
    auto r = platform::run(argv, {.timeout = left(), .dir = workDir, .env = std::move(env)});
    if (!r) {
      run.timedOut = r.error().is(platform::ErrTimedOut);
      run.failed = !run.timedOut;
      run.failure = r.error().message();
      return false;
    }
    res = std::move(*r);
    return true;
  };

  std::vector<fs::path> pictures;
  const fs::path dir(workDir);
  if (kind == "pdf") {
    // The page sizes first, so that no page is drawn larger than the reader takes: a page whose
    // longer side is over the limit at 240 dpi is drawn with that side at the limit instead.
    platform::RunResult info;
    if (!child({tools.pdfinfo, "-f", "1", "-l", std::to_string(kMaxPages), path}, info)) return run;
    if (!info.success()) {
      run.out = errAnswer(kOcrPdfLocked);
      return run;
    }
    for (const PdfPage& pg : pdfPages(info.out)) {
      platform::RunResult res;
      const fs::path prefix = dir / ("page-" + std::to_string(pg.no));
      std::vector<std::string> argv{tools.pdftoppm, "-f", std::to_string(pg.no), "-l", std::to_string(pg.no)};
      if (pg.longer * kPdfDpi / 72 > tools.largestSide) {
        argv.insert(argv.end(), {"-scale-to", std::to_string(tools.largestSide)});
      } else {
        argv.insert(argv.end(), {"-r", std::to_string(kPdfDpi)});
      }
      argv.insert(argv.end(), {"-png", "-singlefile", path, prefix.string()});
      if (!child(argv, res)) return run;
      if (!res.success()) {
        run.out = errAnswer(kOcrPdfLocked);
        return run;
      }
      pictures.push_back(prefix.string() + ".png");
    }
    for (const auto& p : pictures) {
      auto bytes = readBytes(p);
      if (!bytes) continue;
      auto [w, h] = pngSize(*bytes);
      if (w <= tools.largestSide && h <= tools.largestSide) continue;
      auto img = picture::decodeImage(*bytes, kMaxPixels);
      if (!img) {
        run.out = errAnswer("The invoice couldn't be read: " + img.error().message());
        return run;
      }
      auto png = picture::encodePNG(fitted(*img, tools.largestSide));
      if (!png || !writeBytes(p, *png)) {
        run.out = errAnswer("The invoice couldn't be read: a page picture couldn't be written");
        return run;
      }
    }
  } else {
    auto bytes = readBytes(path);
    if (!bytes) {
      run.out = errAnswer("The invoice couldn't be read: the file couldn't be opened");
      return run;
    }
    auto img = picture::decodeImage(*bytes, kMaxPixels);
    if (!img) {
      run.out = errAnswer("The invoice couldn't be read: " + img.error().message());
      return run;
    }
    auto upright = picture::orient(*img, kind == "jpg" ? picture::exifOrientation(*bytes) : 1);
    auto png = picture::encodePNG(fitted(upright, tools.largestSide));
    const fs::path page = dir / "page-1.png";
    if (!png || !writeBytes(page, *png)) {
      run.out = errAnswer("The invoice couldn't be read: the picture couldn't be prepared");
      return run;
    }
    pictures.push_back(page);
  }

  json::Writer w;
  w.beginObject().key("pages").beginArray();
  for (const auto& p : pictures) {
    platform::RunResult res;
    // One thread each: several reads may run at once on a shared computer.
    if (!child({tools.tesseract, p.string(), "stdout", "-l", "eng", "tsv"}, res, {"OMP_THREAD_LIMIT=1"})) return run;
    if (!res.success()) {
      run.failed = true;
      run.failure = "the text reader ended with status " + std::to_string(res.exitCode);
      run.err = res.err;
      return run;
    }
    writePage(w, res.out);
  }
  w.endArray().endObject();
  run.out = w.take();
  return run;
}

}  // namespace tessary::ap
