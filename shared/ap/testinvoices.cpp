/*
 * Draws one fixed invoice as a PDF and derives the pictures from it in a chain: PDF to PNG through
 * pdftoppm, PNG to a turned JPEG, then an EXIF segment put in. When drawing, rendering or encoding
 * fails, the result is an empty string and not an error, so a test should check for that first.
 */
#include "shared/ap/testinvoices.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "shared/pdf/document.h"
#include "shared/picture/picture.h"
#include "shared/platform/process.h"

namespace tessary::ap::testing {

namespace {

// The invoice's pages on paper of the size, everything drawn larger by its width over Letter's.
std::string drawInvoice(int pages, pdf::PageSize size) {
  // Letter is 612 points wide, so a width of 3024 gives about 4.94 and the 22-point heading
  // becomes about 109 points.
  const double f = size.w / pdf::kLetter.w;
  pdf::Document doc(pdf::Orientation::Portrait, pdf::Unit::Mm, size);
  auto text = [&](double x, double y, const std::string& s) { doc.text(x * f, y * f, s); };
  // The loop doesn't run for zero pages, so the blank page is added here.
  if (pages == 0) doc.addPage();
  for (int p = 1; p <= pages; ++p) {
    doc.addPage();
    doc.setFont("Helvetica", "B", 22 * f);
    text(20, 30, "ACME SUPPLY CO");
    doc.setFont("Helvetica", "", 14 * f);
    text(20, 40, "1200 Industrial Way, Springfield");
    text(20, 60, "Invoice No. 10442");
    text(120, 60, "Page " + std::to_string(p));
    text(20, 70, "Invoice Date 03/04/2025");
    text(20, 80, "Terms: Net 30");
    text(20, 110, "Door closers and cylinders");
    text(20, 140, "Subtotal");
    text(120, 140, "$100.00");
    text(20, 150, "Tax");
    text(120, 150, "$8.25");
    doc.setFont("Helvetica", "B", 14 * f);
    text(20, 160, "Total");
    text(120, 160, "$108.25");
  }
  auto out = doc.output();
  return out ? *out : std::string();
}

}  // namespace

std::string invoicePdf(int pages) { return drawInvoice(pages, pdf::kLetter); }

std::string invoicePdfPoster() { return drawInvoice(1, {3024, 4032}); }

std::string invoicePng() {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("tessary-invoice-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    // The unnamed stream closes at the end of the statement, so the file is complete before
    // pdftoppm opens it.
    std::ofstream(dir / "in.pdf", std::ios::binary) << invoicePdf(1);
  }
  // With -singlefile the output is out.png, without a page number; the read below relies on that
  // name.
  auto r = platform::run({"/usr/bin/pdftoppm", "-r", "150", "-png", "-singlefile", (dir / "in.pdf").string(),
                          (dir / "out").string()});
  std::string png;
  if (r && r->success()) {
    std::ifstream f(dir / "out.png", std::ios::binary);
    png.assign(std::istreambuf_iterator<char>(f), {});
  }
  fs::remove_all(dir);
  return png;
}

std::string withExifOrientation(const std::string& jpeg, int orientation) {
  // Big-endian TIFF with one entry in IFD0: tag 0x0112, type SHORT, count 1.
  std::string tiff("MM\0\x2A\0\0\0\x08", 8);
  // Lengths are given because the pieces hold zero bytes, which would end a plain literal early.
  tiff += std::string("\0\x01", 2);
  tiff += std::string("\x01\x12\0\x03\0\0\0\x01", 8);
  // The SHORT sits in the first two bytes of the four-byte value field, high byte first; two zeros
  // fill the rest.
  tiff += static_cast<char>(0);
  tiff += static_cast<char>(orientation);
  tiff += std::string("\0\0", 2);
  tiff += std::string("\0\0\0\0", 4);
  std::string body = std::string("Exif\0\0", 6) + tiff;
  // The segment length counts its own two bytes but not the marker: 6 + 26 + 2 = 34.
  std::size_t len = body.size() + 2;
  std::string seg = "\xFF\xE1";
  seg += static_cast<char>(len >> 8);
  seg += static_cast<char>(len & 0xFF);
  seg += body;
  // The segment goes right after the two-byte start marker. A shorter input makes substr throw.
  return jpeg.substr(0, 2) + seg + jpeg.substr(2);
}

std::string invoiceSidewaysJpeg() {
  auto img = picture::decodeImage(invoicePng(), 100'000'000);
  if (!img) return {};
  // Orientation 8 turns the pixels left, and the tag 6 tells a viewer to turn them right, so the
  // two cancel out.
  auto jpeg = picture::encodeJPEG(picture::orient(*img, 8), 92);
  return jpeg ? withExifOrientation(*jpeg, 6) : std::string();
}

}  // namespace tessary::ap::testing
