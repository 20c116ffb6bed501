// The pictures drawn at start: every flag covers its square, the Russian one
// is white, blue and red from the top, and the button states differ.
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "lectorin/form_images.h"
#include "lectorin/main_form.h"

using namespace lectorin;

namespace {

// Pixels are stored row by row and nothing checks the range, so x and y must lie inside the
// bitmap: at width 32, (15, 5) reads index 5 * 32 + 15 = 175.
uint32_t at(const TBitmap& b, int x, int y) { return b.pixels[size_t(y) * b.width + x]; }

TEST(FormImages, FlagsCoverTheirSquareAndDiffer) {
  // Shared by both sizes, but vectors of 256 and 1024 pixels can't be equal, so a failed insert
  // means two flags of the same size match.
  std::set<std::vector<uint32_t>> seen;
  for (int size : {16, 32})
    for (int i = 0; i < kFlagCount; i++) {
      TBitmap f = FlagBitmap(i, size);
      ASSERT_EQ(f.width, size);
      ASSERT_EQ(f.pixels.size(), size_t(size) * size);
      for (uint32_t p : f.pixels) ASSERT_EQ(p >> 24, 0xFFu) << kFlagNames[i];
      EXPECT_TRUE(seen.insert(f.pixels).second) << kFlagNames[i];
    }
  EXPECT_TRUE(FlagBitmap(8, 32).Empty());
  EXPECT_TRUE(FlagBitmap(-1, 32).Empty());
}

TEST(FormImages, RussianFlagIsWhiteBlueRed) {
  // The flag is reached through the voice table, so reordering kVoices breaks this test too.
  TBitmap f = FlagBitmap(kVoices[14].image, 32);
  auto rgb = [](uint32_t p) { return std::array<int, 3>{int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255)}; };
  // Both edges and the middle are sampled; rows 5, 16 and 27 sit near the centres of three bands
  // of about 10.7 rows.
  for (int x : {0, 15, 31}) {
    auto w = rgb(at(f, x, 5)), b = rgb(at(f, x, 16)), r = rgb(at(f, x, 27));
    EXPECT_TRUE(w[0] > 200 && w[1] > 200 && w[2] > 200);
    EXPECT_TRUE(b[2] > 120 && b[0] < 60 && b[1] < 100);
    EXPECT_TRUE(r[0] > 180 && r[1] < 80 && r[2] < 80);
  }
}

TEST(FormImages, ButtonStatesDiffer) {
  for (ButtonKind k : {ButtonKind::Read, ButtonKind::Stop}) {
    TBitmap n = ButtonBitmap(k, ButtonState::Normal, 36), p = ButtonBitmap(k, ButtonState::Pressed, 36),
            d = ButtonBitmap(k, ButtonState::Disabled, 36);
    EXPECT_NE(n.pixels, p.pixels);
    EXPECT_NE(n.pixels, d.pixels);
    // The whole pixel must be zero, colour as well as alpha.
    EXPECT_EQ(at(n, 0, 0), 0u);  // round: the corners are clear
    EXPECT_EQ(at(n, 18, 18) >> 24, 0xFFu);
  }
  EXPECT_NE(ButtonBitmap(ButtonKind::Read, ButtonState::Normal, 36).pixels,
            ButtonBitmap(ButtonKind::Stop, ButtonState::Normal, 36).pixels);
  EXPECT_EQ(LogoBitmap(148, 60).pixels.size(), 148u * 60);
  EXPECT_EQ(TrayIconBitmap(22).width, 22);
}

}  // namespace
