/*
 * Runs loadImage over small generated pictures, with one table of inputs that must load and one of
 * inputs that must fail with a given piece of message. The oversized cases are tiny files whose
 * headers are patched to claim huge sides, so the limits are tested without large pictures.
 */
#include "shared/pdf/images.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "shared/pdf/testsupport.h"

namespace tessary::pdf {
namespace {

using testing::makeGif;
using testing::makeJpeg;
using testing::makePng;

// A PNG whose header claims another size, with the header's checksum made right again.
std::string pngClaiming(uint32_t w, uint32_t h) {
  std::string p = makePng(4, 4, false);
  auto put32 = [&](std::size_t at, uint32_t v) {
    // PNG numbers are big-endian: 30000 is 0x7530 and is written as 00 00 75 30.
    for (int i = 0; i < 4; ++i) p[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
  };
  // Eight signature bytes, a four-byte length and the four letters IHDR put the width at 16 and
  // the height at 20.
  put32(16, w);
  put32(20, h);
  // The checksum covers the chunk's type and its 13 data bytes, 17 in all from offset 12, and is
  // stored right after them at 29. With a wrong one libpng could reject the header before the size
  // check is reached.
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(p.data() + 12), 17);
  put32(29, static_cast<uint32_t>(crc));
  return p;
}

TEST(Images, ReadsEachKind) {
  struct Case {
    std::string name, bytes, type;
    int w, h;
    std::string filter, colorSpacePrefix;
    bool alpha;
  } cases[] = {
      {"jpeg", makeJpeg(40, 30), "JPG", 40, 30, "/DCTDecode", "/DeviceRGB", false},
      {"jpeg sniffed", makeJpeg(8, 9), "", 8, 9, "/DCTDecode", "/DeviceRGB", false},
      {"png", makePng(20, 10, false), "png", 20, 10, "/FlateDecode", "/DeviceRGB", false},
      {"png alpha", makePng(20, 10, true), "PNG", 20, 10, "/FlateDecode", "/DeviceRGB", true},
      {"gif", makeGif(12, 7, false), "GIF", 12, 7, "/FlateDecode", "[/Indexed /DeviceRGB 3 <FF0000", false},
  };
  for (const auto& c : cases) {
    auto img = loadImage(c.bytes, c.type);
    // Stops the test on a failure, because the lines below dereference img.
    ASSERT_TRUE(img) << c.name << ": " << img.error().message();
    EXPECT_EQ(img->width, c.w) << c.name;
    EXPECT_EQ(img->height, c.h) << c.name;
    EXPECT_EQ(img->filter, c.filter) << c.name;
    EXPECT_TRUE(img->colorSpace.starts_with(c.colorSpacePrefix)) << c.name << ": " << img->colorSpace;
    EXPECT_EQ(!img->alpha.empty(), c.alpha) << c.name;
  }
  // The JPEG's own bytes go in unchanged.
  std::string jpeg = makeJpeg(5, 5);
  EXPECT_EQ(loadImage(jpeg, "JPG")->data, jpeg);
  // A GIF's transparent colour becomes a colour-key mask.
  EXPECT_EQ(loadImage(makeGif(4, 4, true), "GIF")->extra, "/Mask [3 3]");
}

TEST(Images, RefusesUnreadableAndOversizedPictures) {
  std::string gifHuge = makeGif(2, 2, false);
  // Logical screen and picture both claim 30000 x 30000 (little-endian 0x7530).
  gifHuge[6] = gifHuge[8] = '\x30';
  gifHuge[7] = gifHuge[9] = '\x75';
  // A comma starts the GIF's image descriptor, with the width 5 bytes after it and the height 7.
  // The first comma found is used, so the header and palette before it must not contain that byte.
  std::size_t desc = gifHuge.find(',');
  gifHuge[desc + 5] = gifHuge[desc + 7] = '\x30';
  gifHuge[desc + 6] = gifHuge[desc + 8] = '\x75';
  // At 20000 x 20000 each side is exactly at its limit, so only the product, 400,000,000 against
  // 40,000,000, can refuse the picture.
  struct Case {
    std::string name, bytes, type, message;
  } cases[] = {
      {"png claiming 30000 x 30000", pngClaiming(30000, 30000), "PNG", "too large"},
      {"png within one side but too many pixels", pngClaiming(20000, 20000), "PNG", "too large"},
      {"gif claiming 30000 x 30000", gifHuge, "GIF", "too large"},
      {"jpeg bytes called png", makeJpeg(4, 4), "PNG", "not a readable PNG"},
      {"cut jpeg", makeJpeg(4, 4).substr(0, 20), "JPG", "not a readable JPEG"},
      {"cut gif", makeGif(8, 8, false).substr(0, 40), "GIF", "not a readable GIF"},
      {"unknown bytes", "hello", "", "not JPEG, PNG or GIF"},
      {"unknown type", makePng(2, 2, false), "BMP", "Unsupported picture type"},
  };
  for (const auto& c : cases) {
    auto img = loadImage(c.bytes, c.type);
    ASSERT_FALSE(img) << c.name;
    EXPECT_NE(img.error().message().find(c.message), std::string::npos)
        << c.name << ": " << img.error().message();
  }
}

}  // namespace
}  // namespace tessary::pdf
