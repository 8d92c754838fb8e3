// Shrinking a picture: the target size, a few samples per box rather than the whole box, and
// see-through parts turned white.

#include "shared/survey/photos.h"

#include <gtest/gtest.h>

namespace tessary::survey {
namespace {

picture::Image filled(int w, int h, const std::function<std::array<uint8_t, 4>(int x, int y)>& at) {
  picture::Image img{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      auto px = at(x, y);
      std::copy(px.begin(), px.end(), img.rgba.begin() + (static_cast<size_t>(y) * w + x) * 4);
    }
  }
  return img;
}

picture::Image shrunk(const picture::Image& img, int longest) {
  auto jpg = fsvShrink(img, longest, 95);
  EXPECT_TRUE(jpg);
  auto back = picture::decodeImage(jpg.value_or(""), 1'000'000);
  EXPECT_TRUE(back);
  return back.value_or(picture::Image{});
}

TEST(SurveyShrink, SizesSamplesAndWhite) {
  struct Case {
    int w, h, longest, W, H;
  } sizes[] = {{4000, 30, 1600, 1600, 12}, {30, 4000, 1600, 12, 1600}, {50, 50, 20, 20, 20},
               {800, 600, 1600, 800, 600}, {3000, 1, 1600, 1600, 1},    {1, 3000, 360, 1, 360},
               {1001, 3000, 360, 120, 360}, {3000, 1001, 360, 360, 120}};
  for (const auto& c : sizes) {
    picture::Image out = shrunk(filled(c.w, c.h, [](int, int) { return std::array<uint8_t, 4>{9, 9, 9, 255}; }), c.longest);
    EXPECT_EQ(out.w, c.W) << c.w << "x" << c.h;
    EXPECT_EQ(out.h, c.H) << c.w << "x" << c.h;
  }

  // Black in columns 0-4, white in 5-9: the box of 10 is sampled at 0, 2, 4, 6 and 8, so two
  // of five samples are white (102), not half of the box (127).
  picture::Image halves = filled(10, 10, [](int x, int) {
    uint8_t v = x < 5 ? 0 : 255;
    return std::array<uint8_t, 4>{v, v, v, 255};
  });
  picture::Image one = shrunk(halves, 1);
  ASSERT_EQ(one.w, 1);
  EXPECT_NEAR(one.rgba[0], 102, 3);

  // Fully see-through red turns white; half see-through black turns mid grey.
  EXPECT_GE(shrunk(filled(4, 4, [](int, int) { return std::array<uint8_t, 4>{255, 0, 0, 0}; }), 4).rgba[1], 250);
  EXPECT_NEAR(shrunk(filled(4, 4, [](int, int) { return std::array<uint8_t, 4>{0, 0, 0, 128}; }), 4).rgba[0], 127, 3);

  auto empty = fsvShrink(picture::Image{}, 1600, 85);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "empty image");
}

}  // namespace
}  // namespace tessary::survey
