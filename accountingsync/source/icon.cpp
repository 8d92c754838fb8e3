#include "accountingsync/source/icon.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace tessary::acctsync {
namespace {

constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

void put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
void put32(std::string& s, uint32_t v) {
  put16(s, static_cast<uint16_t>(v & 0xFFFF));
  put16(s, static_cast<uint16_t>(v >> 16));
}

// One image as an icon's bitmap: the header, BGRA rows bottom-up, and the all-clear AND mask.
std::string image(int n) {
  std::string s;
  put32(s, 40);
  put32(s, static_cast<uint32_t>(n));
  put32(s, static_cast<uint32_t>(2 * n));  // colour rows and mask rows
  put16(s, 1);
  put16(s, 32);
  for (int i = 0; i < 6; ++i) put32(s, 0);
  double c = (n - 1) / 2.0, outer = n * 0.30, inner = n * 0.18, corner = n * 0.2;
  for (int y = n - 1; y >= 0; --y) {
    for (int x = 0; x < n; ++x) {
      // A blue rounded square with a white ring: the sync's two sides meeting.
      double dx = std::max(0.0, std::abs(x - c) - (c - corner)), dy = std::max(0.0, std::abs(y - c) - (c - corner));
      bool inside = dx * dx + dy * dy <= corner * corner;
      double r = std::hypot(x - c, y - c);
      bool ring = r <= outer && r >= inner;
      uint8_t b = ring ? 255 : 139, g = ring ? 255 : 95, red = ring ? 255 : 31;
      s += static_cast<char>(b);
      s += static_cast<char>(g);
      s += static_cast<char>(red);
      s += static_cast<char>(inside ? 255 : 0);
    }
  }
  int maskRow = ((n + 31) / 32) * 4;
  s.append(static_cast<size_t>(maskRow * n), '\0');
  return s;
}

std::string build() {
  std::vector<std::string> images;
  for (int n : kSizes) images.push_back(image(n));
  std::string ico;
  put16(ico, 0);
  put16(ico, 1);
  put16(ico, static_cast<uint16_t>(images.size()));
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    int n = kSizes[i];
    ico += static_cast<char>(n == 256 ? 0 : n);
    ico += static_cast<char>(n == 256 ? 0 : n);
    ico += '\0';
    ico += '\0';
    put16(ico, 1);
    put16(ico, 32);
    put32(ico, static_cast<uint32_t>(images[i].size()));
    put32(ico, offset);
    offset += static_cast<uint32_t>(images[i].size());
  }
  for (const auto& img : images) ico += img;
  return ico;
}

}  // namespace

const std::string& iconFile() {
  static const std::string ico = build();
  return ico;
}

void serveFavicon(web::ResponseWriter& w, web::Request&) {
  w.header().set("Content-Type", "image/x-icon");
  w.header().set("Cache-Control", "max-age=86400");
  (void)w.write(iconFile());
}

}  // namespace tessary::acctsync
