// Decoding under a pixel cap, GIF pixels, and JPEG encoding read back.

#include "shared/picture/picture.h"

#include <gtest/gtest.h>

#include "shared/pdf/testsupport.h"

namespace tessary::picture {
namespace {

using pdf::testing::makeGif;
using pdf::testing::makeJpeg;
using pdf::testing::makePng;

// A JPEG whose frame header claims w by h (its data stays that of a small picture).
std::string jpegClaiming(int w, int h) {
  std::string j = makeJpeg(16, 16);
  std::size_t sof = j.find("\xFF\xC0");
  EXPECT_NE(sof, std::string::npos);
  j[sof + 5] = static_cast<char>(h >> 8), j[sof + 6] = static_cast<char>(h & 255);
  j[sof + 7] = static_cast<char>(w >> 8), j[sof + 8] = static_cast<char>(w & 255);
  return j;
}

TEST(Picture, SizeIsCheckedFromTheHeaderFirst) {
  // Only the header is there to read: a decoder that went on would fail differently.
  auto huge = decodeImage(jpegClaiming(60000, 60000).substr(0, 700), 100'000'000);
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().message(), "the picture is too large");
  auto gif = decodeImage(makeGif(200, 100, false), 19'999, Kinds::JpegPngGif);
  ASSERT_FALSE(gif);
  EXPECT_EQ(gif.error().message(), "the picture is too large");
  EXPECT_TRUE(decodeImage(makeGif(200, 100, false), 20'000, Kinds::JpegPngGif));
  auto png = decodeImage(makePng(200, 100, false), 19'999);
  ASSERT_FALSE(png);
  EXPECT_EQ(png.error().message(), "the picture is too large");
}

TEST(Picture, GifFirstPicture) {
  EXPECT_FALSE(decodeImage(makeGif(4, 4, false), 1000)) << "GIF is taken only when asked";
  auto img = decodeImage(makeGif(12, 7, true), 1000, Kinds::JpegPngGif);
  ASSERT_TRUE(img) << img.error().message();
  ASSERT_EQ(img->w, 12);
  ASSERT_EQ(img->h, 7);
  int seen = 0, clear = 0;
  for (size_t i = 0; i < img->rgba.size(); i += 4) {
    const uint8_t* p = &img->rgba[i];
    // The palette: red, green, blue, and white (index 3, the transparent one).
    bool white = p[0] == 255 && p[1] == 255 && p[2] == 255;
    EXPECT_TRUE(white || (p[0] + p[1] + p[2] == 255)) << i;
    EXPECT_EQ(p[3], white ? 0 : 255) << i;
    ++seen;
    clear += white;
  }
  EXPECT_EQ(seen, 84);
  EXPECT_GT(clear, 0);
  EXPECT_FALSE(decodeImage(makeGif(12, 7, false).substr(0, 40), 1000, Kinds::JpegPngGif));
}

TEST(Picture, JpegEncodingReadsBack) {
  Image img{5, 3, std::vector<uint8_t>(5 * 3 * 4, 0)};
  for (size_t i = 0; i < img.rgba.size(); i += 4) {
    img.rgba[i] = 200, img.rgba[i + 1] = 40, img.rgba[i + 2] = 90, img.rgba[i + 3] = 255;
  }
  auto jpg = encodeJPEG(img, 85);
  ASSERT_TRUE(jpg) << jpg.error().message();
  auto back = decodeImage(*jpg, 1000);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->w, 5);
  EXPECT_EQ(back->h, 3);
  EXPECT_NEAR(back->rgba[0], 200, 4);
  EXPECT_NEAR(back->rgba[1], 40, 4);
  EXPECT_NEAR(back->rgba[2], 90, 4);
  // A lower quality gives a smaller file of a busy picture.
  auto photo = decodeImage(makeJpeg(300, 200), 1'000'000);
  ASSERT_TRUE(photo);
  EXPECT_LT(encodeJPEG(*photo, 30)->size(), encodeJPEG(*photo, 95)->size());
  EXPECT_FALSE(encodeJPEG(Image{}, 85));
}

// A JPEG-like head with one APP1 EXIF segment (byte order "MM" or "II") giving the orientation.
std::string exifHead(int orientation, bool bigEndian) {
  auto u16 = [&](int v) {
    return bigEndian ? std::string{char(v >> 8), char(v & 0xFF)} : std::string{char(v & 0xFF), char(v >> 8)};
  };
  std::string tiff = bigEndian ? std::string("MM\0\x2A\0\0\0\x08", 8) : std::string("II\x2A\0\x08\0\0\0", 8);
  tiff += u16(1) + u16(0x0112) + u16(3) + (bigEndian ? std::string("\0\0\0\x01", 4) : std::string("\x01\0\0\0", 4));
  tiff += u16(orientation) + std::string(2, '\0') + std::string(4, '\0');
  std::string body = std::string("Exif\0\0", 6) + tiff;
  return std::string("\xFF\xD8\xFF\xE1", 4) + char((body.size() + 2) >> 8) + char((body.size() + 2) & 0xFF) + body +
         "\xFF\xD9";
}

TEST(Picture, ExifOrientationTurnsUpright) {
  for (bool be : {true, false}) {
    for (int o = 1; o <= 8; ++o) EXPECT_EQ(exifOrientation(exifHead(o, be)), o) << o << " " << be;
  }
  EXPECT_EQ(exifOrientation(exifHead(9, true)), 1);
  EXPECT_EQ(exifOrientation("\xFF\xD8\xFF\xDB"), 1);
  EXPECT_EQ(exifOrientation(pdf::testing::makePng(2, 2, false)), 1);

  // A 3 x 2 picture whose pixels are numbered; where the stored top-left pixel ends up.
  Image img{3, 2, {}};
  for (uint8_t i = 0; i < 6; ++i) img.rgba.insert(img.rgba.end(), {i, 0, 0, 255});
  struct Case {
    int o, w, x, y;
  } cases[] = {{1, 3, 0, 0}, {2, 3, 2, 0}, {3, 3, 2, 1}, {4, 3, 0, 1},
               {5, 2, 0, 0}, {6, 2, 1, 0}, {7, 2, 1, 2}, {8, 2, 0, 2}};
  for (const auto& c : cases) {
    Image out = orient(img, c.o);
    ASSERT_EQ(out.w, c.w) << c.o;
    EXPECT_EQ(out.rgba[(static_cast<std::size_t>(c.y) * out.w + c.x) * 4], 0) << c.o;
    EXPECT_EQ(out.rgba.size(), img.rgba.size());
  }
  // A quarter turn right puts the stored left column on top, read from the bottom up.
  Image right = orient(img, 6);
  EXPECT_EQ(right.rgba[0], 3);
  EXPECT_EQ(right.rgba[4], 0);
}

}  // namespace
}  // namespace tessary::picture
