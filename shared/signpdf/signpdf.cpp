/*
 * Builds signed PDFs by two routes, both starting from a document without margins or page breaks
 * so that coordinates are plain points from the top left. stampPDF checks the header and hands
 * over to Copier, which counts the pages, reads each one's rotation and box, then imports, places
 * and marks them one by one. pagesPDF makes a page from each picture instead. Both take pictures
 * through decodeDataURL, and failures come back as texts that number the page or signature from 1.
 * Exceptions from the importer are turned into results here.
 */
#include "shared/signpdf/signpdf.h"

#include <exception>
#include <memory>

#include <fmt/format.h>

#include "pagegraft/importer.h"
#include "shared/core/base64.h"
#include "shared/pdf/document.h"
#include "shared/sniff/sniff.h"

namespace tessary::signpdf {
namespace {

// The limit is inclusive: 200 pages are copied, and 201 are refused with the same "no pages" text
// as an empty document.
constexpr int kMaxPages = 200;

Error msg(std::string text) { return Error::msg(std::move(text)); }

// Portrait, points, no page breaks, no margins, compressed.
std::unique_ptr<pdf::Document> newDoc() {
  auto doc = std::make_unique<pdf::Document>(pdf::Orientation::Portrait, pdf::Unit::Pt, pdf::kLetter);
  doc->setMargins(0, 0, 0);
  doc->setAutoPageBreak(false, 0);
  doc->setCompression(true);
  return doc;
}

// Holds references only, so it must not outlive the caller's bytes and marks; stampPDF uses it
// within a single expression.
struct Copier {
  const std::string& bytes;
  const std::vector<SignMark>& marks;

  Result<std::string> run() {
    int n = pdfPageCount(bytes);
    if (n < 1 || n > kMaxPages) return fail(msg("no pages"));
    std::vector<PageInfo> info = pdfPageInfo(bytes, n);
    auto doc = newDoc();
    pagegraft::Importer imp;
    auto src = std::make_shared<const std::string>(bytes);
    for (int p = 1; p <= n; ++p) {
      const PageInfo& pi = info[p - 1];
      auto tpl = pagegraft::importPageInto(imp, *doc, src, p, pi.box);
      if (!tpl) return copyFailed(tpl.error().message());
      // These stay 0 when the page or its box isn't listed, which the size test below turns into a
      // refusal.
      double w = 0, h = 0;
      if (auto sizes = imp.getPageSizes()) {
        auto page = sizes->find(p);
        if (page != sizes->end()) {
          auto box = page->second.find(pi.box);
          if (box != page->second.end()) {
            w = box->second["w"];
            h = box->second["h"];
          }
        }
      } else {
        return copyFailed(sizes.error().message());
      }
      // Written as a negation so that NaN is refused too.
      if (!(w > 0) || !(h > 0)) return fail(msg(fmt::format("page {} has no size", p)));
      // The box is measured before rotation. A 612 x 792 page with rotation 90 becomes 792 x 612,
      // and the mark fractions then apply to that upright page.
      if (pi.rotation == 90 || pi.rotation == 270) std::swap(w, h);
      doc->addPage(pdf::Orientation::Portrait, pdf::PageSize{w, h});
      // The page content goes down first, since what is drawn later covers it; marks drawn before
      // it could be hidden.
      if (auto s = pagegraft::useTemplateOn(imp, *doc, *tpl, 0, 0, w, h); !s) return copyFailed(s.error().message());
      // Passed on unchanged, so the text still begins with "signature" and its number instead of
      // the copy failure's wording.
      if (auto s = drawMarks(*doc, p, w, h); !s) return std::unexpected(s.error());
      if (doc->error()) return copyFailed(doc->error()->message());
    }
    auto out = doc->output();
    if (!out) return copyFailed(out.error().message());
    return out;
  }

  // i counts through the whole list, not the marks of this page, so error numbers match the
  // caller's order and image names stay unique across pages. A mark for a page that doesn't exist
  // is never decoded, so even a bad picture there causes no failure. Example: x = 0.25 on a page
  // 612 wide starts at 153 points.
  Status drawMarks(pdf::Document& doc, int p, double W, double H) {
    for (std::size_t i = 0; i < marks.size(); ++i) {
      const SignMark& m = marks[i];
      if (m.page != p) continue;
      auto pic = decodeDataURL(m.img, kMarkMax);
      if (!pic) return fail(msg(fmt::format("signature {}: {}", i + 1, pic.error().message())));
      std::string name = "mark" + std::to_string(i);
      // The writer checks the pixel size before it decodes anything.
      if (auto size = doc.registerImage(name, pic->bytes, pic->kind); !size) {
        return fail(msg(fmt::format("signature {} can't be read", i + 1)));
      }
      doc.image(name, m.x * W, m.y * H, m.w * W, m.h * H);
    }
    return {};
  }

  static Result<std::string> copyFailed(const std::string& why) {
    return fail(msg("this PDF can't be copied (" + why + ")"));
  }
};

}  // namespace

Result<Picture> decodeDataURL(std::string_view text, std::size_t limit) {
  std::string_view rest = text;
  if (!rest.starts_with("data:image/")) return fail(msg("not a picture"));
  rest.remove_prefix(11);
  bool labelled = false;
  for (std::string_view label : {"png", "jpeg", "jpg"}) {
    if (rest.starts_with(label) && rest.substr(label.size()).starts_with(";base64,")) {
      // The 8 is the length of ";base64,", leaving only the encoded characters.
      rest.remove_prefix(label.size() + 8);
      labelled = true;
      break;
    }
  }
  if (!labelled) return fail(msg("not a picture"));
  // Base64 is 4 characters for 3 bytes: a text that long can't decode within the limit.
  if (rest.empty() || rest.size() / 4 * 3 > limit + 3) return fail(msg("picture missing or too large"));
  // The estimate above allows 3 bytes of slack for padding, so the exact size is tested again.
  // With a limit of 100, 101 bytes take 136 characters, estimated at 102 and let through, then
  // refused here.
  auto bytes = codec::base64Decode(rest);
  if (!bytes || bytes->empty() || bytes->size() > limit) return fail(msg("picture missing or too large"));
  std::string_view type = sniff::imageType(*bytes);
  Picture out;
  if (type == "image/png") {
    out.kind = "PNG";
  } else if (type == "image/jpeg") {
    out.kind = "JPG";
  } else {
    return fail(msg("not a PNG / JPEG picture"));
  }
  out.bytes = std::move(*bytes);
  return out;
}

// Gives 0 both for an unreadable file and for one without pages; callers can't tell them apart.
int pdfPageCount(const std::string& bytes) {
  try {
    pagegraft::Importer imp;
    if (!imp.setSourceStream(std::make_shared<const std::string>(bytes))) return 0;
    auto n = imp.getNumPages();
    return n ? *n : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

std::vector<PageInfo> pdfPageInfo(const std::string& bytes, int n) {
  // A negative n would otherwise turn into a huge unsigned length.
  std::vector<PageInfo> out(n > 0 ? n : 0);
  try {
    pagegraft::Importer imp;
    if (!imp.setSourceStream(std::make_shared<const std::string>(bytes))) return out;
    auto sizes = imp.getPageSizes();
    for (int p = 1; p <= n; ++p) {
      // Read before the sizes are looked at, so a page keeps its rotation even when no sizes could
      // be had.
      out[p - 1].rotation = imp.getPageRotation(p);
      if (!sizes) continue;
      auto page = sizes->find(p);
      if (page == sizes->end()) continue;
      auto crop = page->second.find("/CropBox");
      if (crop != page->second.end() && crop->second["w"] > 0 && crop->second["h"] > 0) out[p - 1].box = "/CropBox";
    }
  } catch (const std::exception&) {
  }
  return out;
}

Result<std::string> stampPDF(const std::string& bytes, const std::vector<SignMark>& marks) {
  // Leading blanks are skipped for this test only; the copier gets the bytes unchanged.
  std::size_t start = bytes.find_first_not_of("\r\n\t ");
  if (start == std::string::npos || std::string_view(bytes).substr(start).substr(0, 4) != "%PDF")
    return fail(msg("not a PDF"));
  try {
    return Copier{bytes, marks}.run();
  } catch (const std::exception& e) {
    return Copier::copyFailed(e.what());
  }
}

Result<std::string> pagesPDF(const std::vector<std::string>& pages, const std::vector<std::pair<double, double>>& sizes) {
  auto doc = newDoc();
  for (std::size_t i = 0; i < pages.size(); ++i) {
    auto pic = decodeDataURL(pages[i], kPageMax);
    if (!pic) return fail(msg(fmt::format("page {}: {}", i + 1, pic.error().message())));
    std::string name = "pg" + std::to_string(i);
    auto size = doc->registerImage(name, pic->bytes, pic->kind);
    if (!size || size->width <= 0 || size->height <= 0 || !doc->ok())
      return fail(msg(fmt::format("page {} can't be read", i + 1)));
    double w = 0, h = 0;
    if (i < sizes.size()) std::tie(w, h) = sizes[i];
    // NaN fails both comparisons and so counts as not sensible.
    auto sensible = [](double v) { return v >= 36 && v <= 14400; };
    // One bad side discards both, since keeping the other would distort the picture. A 100 x 300
    // picture sent with 30 x 500 gets height 792 and width 792 * 100 / 300 = 264.
    if (!sensible(w) || !sensible(h)) {
      double pw = size->width, ph = size->height;
      if (pw >= ph) {
        w = 792, h = 792 * ph / pw;
      } else {
        h = 792, w = 792 * pw / ph;
      }
    }
    doc->addPage(pdf::Orientation::Portrait, pdf::PageSize{w, h});
    doc->image(name, 0, 0, w, h);
  }
  return doc->output();
}

}  // namespace tessary::signpdf
