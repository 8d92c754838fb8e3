#pragma once
// Fixture invoices for the tests, drawn with the suite's own PDF writer: one page of a vendor's
// invoice (ACME Supply Co., total $108.25, invoice number 10442), the same invoice over four pages, a blank page, and
// the first page as a PNG picture and as a JPEG stored sideways with its EXIF turn.

#include <string>

namespace tessary::ap::testing {

// pages: how many pages of the invoice (0: one blank page).
std::string invoicePdf(int pages);
// The one page on a page of 3024 x 4032 points (as photo-to-PDF apps make them), 13,440 px high
// at 240 dpi.
std::string invoicePdfPoster();
// The first page rendered at 150 dpi.
std::string invoicePng();
// That picture turned a quarter to the left, with EXIF orientation 6 (turn it right to view).
std::string invoiceSidewaysJpeg();
// A JPEG with an APP1 EXIF segment giving the orientation.
std::string withExifOrientation(const std::string& jpeg, int orientation);

}  // namespace tessary::ap::testing
