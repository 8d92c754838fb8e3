#include "portal/source/imaging.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "portal/source/brand.h"
#include "shared/store/blobs.h"

namespace tessary::portal {
namespace {

namespace fs = std::filesystem;

Image solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  Image img{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
  for (size_t i = 0; i < img.rgba.size(); i += 4) {
    img.rgba[i] = r;
    img.rgba[i + 1] = g;
    img.rgba[i + 2] = b;
    img.rgba[i + 3] = a;
  }
  return img;
}

// The bounding box of the pixels that are not white.
struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};
Box inkBox(const Image& img) {
  Box b;
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      const uint8_t* p = img.rgba.data() + (static_cast<size_t>(y) * img.w + x) * 4;
      if (p[0] == 255 && p[1] == 255 && p[2] == 255) continue;
      b.x0 = std::min(b.x0, x);
      b.y0 = std::min(b.y0, y);
      b.x1 = std::max(b.x1, x);
      b.y1 = std::max(b.y1, y);
    }
  }
  return b;
}

TEST(Imaging, ScaleAveragesInPremultipliedColour) {
  // Half opaque red beside fully transparent green: the mean must stay pure red, never greenish.
  Image src = solid(2, 1, 255, 0, 0, 255);
  src.rgba[4] = 0, src.rgba[5] = 255, src.rgba[6] = 0, src.rgba[7] = 0;
  Image one = scale(src, 1, 1);
  EXPECT_EQ(one.rgba[0], 255);
  EXPECT_EQ(one.rgba[1], 0);
  EXPECT_NEAR(one.rgba[3], 127, 1);
  Image big = scale(solid(1, 1, 10, 20, 30, 255), 3, 2);
  EXPECT_EQ(big.w, 3);
  EXPECT_EQ(big.rgba[4 * 5 + 2], 30);
  EXPECT_EQ(scale(src, 0, -4).w, 1);
}

class Icons : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("portal-icons-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "company");
    data_ = root_.string();
  }
  void TearDown() override { fs::remove_all(root_); }
  void logo(const Image& img) {
    auto png = encodePNG(img);
    ASSERT_TRUE(png);
    ASSERT_TRUE(store::PutBlob(data_, store::Company, "logo.png", *png));
  }
  Image icon(const char* path) {
    auto img = decodeImage(shopIcon(data_, path));
    EXPECT_TRUE(img);
    return img ? *img : Image{};
  }
  fs::path root_;
  std::string data_;
};

TEST_F(Icons, LogosLandInTheirBoxes) {
  EXPECT_EQ(shopIcon(data_, "/icon-192.png"), webFile("/icon-192.png"));
  EXPECT_EQ(shopIcon(data_, "/icon-maskable-512.png"), webFile("/icon-maskable-512.png"));

  logo(solid(1000, 250, 0, 0, 0, 255));
  Image wide = icon("/icon-192.png");
  ASSERT_EQ(wide.w, 192);
  Box b = inkBox(wide);
  EXPECT_EQ(b.x0, 23);
  EXPECT_EQ(b.y0, 78);
  EXPECT_EQ(b.x1 - b.x0 + 1, 145);
  EXPECT_EQ(b.y1 - b.y0 + 1, 36);
  // The canvas is opaque white around the logo.
  EXPECT_EQ(wide.rgba[3], 255);
  EXPECT_EQ(wide.rgba[0], 255);

  // A new logo is drawn anew (its revision changed); the wide one's icon is not served again.
  logo(solid(100, 400, 0, 0, 0, 255));
  Image tall = icon("/icon-maskable-512.png");
  ASSERT_EQ(tall.w, 512);
  b = inkBox(tall);
  EXPECT_EQ(b.x0, 220);
  EXPECT_EQ(b.y0, 113);
  EXPECT_EQ(b.x1 - b.x0 + 1, 71);
  EXPECT_EQ(b.y1 - b.y0 + 1, 286);
  EXPECT_EQ(inkBox(icon("/icon-192.png")).y1 - inkBox(icon("/icon-192.png")).y0 + 1, 145);

  // A logo that is not a picture falls back to the app's own icon.
  ASSERT_TRUE(store::PutBlob(data_, store::Company, "logo.png", "<html>not a picture</html>"));
  EXPECT_EQ(shopIcon(data_, "/icon-512.png"), webFile("/icon-512.png"));
}

TEST(Imaging, JpegAndBrokenInput) {
  // The embedded print logo is a JPEG we decode like a shop's own.
  auto jpg = decodeImage(webFile("/logo_print.jpg"));
  ASSERT_TRUE(jpg) << jpg.error().message();
  EXPECT_EQ(jpg->w, 400);
  EXPECT_EQ(jpg->h, 100);
  std::string cut(webFile("/logo_print.jpg").substr(0, 200));
  EXPECT_FALSE(decodeImage(cut));
  EXPECT_FALSE(decodeImage(std::string(webFile("/icon-192.png")).substr(0, 60)));
  // A PNG header that claims a huge picture is refused before any pixel is decoded.
  std::string huge(webFile("/icon-192.png"));
  huge[16] = 0x00, huge[17] = 0x01, huge[18] = 0x00, huge[19] = 0x00;  // width 65536
  huge[20] = 0x00, huge[21] = 0x01, huge[22] = 0x00, huge[23] = 0x00;  // height 65536
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(huge.data() + 12), 17);
  for (int i = 0; i < 4; ++i) huge[29 + i] = static_cast<char>((crc >> (24 - 8 * i)) & 0xFF);
  EXPECT_FALSE(decodeImage(huge));
}

}  // namespace
}  // namespace tessary::portal
