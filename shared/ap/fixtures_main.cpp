// Writes the fixture invoices into a folder, for the browser tests: invoice.pdf (one page),
// invoice4.pdf (four pages), blank.pdf, invoice.png and sideways.jpg (EXIF-turned).

#include <filesystem>
#include <fstream>
#include <iostream>

#include "shared/ap/testinvoices.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: ap_fixtures <folder>\n";
    return 2;
  }
  namespace fs = std::filesystem;
  using namespace tessary::ap::testing;
  const fs::path dir = argv[1];
  fs::create_directories(dir);
  const std::pair<const char*, std::string> files[] = {{"invoice.pdf", invoicePdf(1)},
                                                       {"invoice4.pdf", invoicePdf(4)},
                                                       {"blank.pdf", invoicePdf(0)},
                                                       {"invoice.png", invoicePng()},
                                                       {"sideways.jpg", invoiceSidewaysJpeg()}};
  for (const auto& [name, bytes] : files) {
    if (bytes.empty()) {
      std::cerr << "ap_fixtures: " << name << " could not be made\n";
      return 1;
    }
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  return 0;
}
