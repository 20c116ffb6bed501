// The picture button's choice of what it paints: shown, disabled, pressed,
// hovered and released states, and the events it raises.
#include <gtest/gtest.h>

#include "lectorin/image_button.h"

using namespace lectorin;

namespace {

// Every pixel gets the same value, so pixel 0 alone tells which bitmap was painted.
TBitmap solid(int w, int h, uint32_t colour) { return TBitmap{w, h, std::vector<uint32_t>(w * h, colour)}; }

// Records the size filled and the first pixel of the bitmap drawn.
struct Canvas : TButtonCanvas {
  // -1 can't be a filled size, so a Paint that skips Fill stands out from one that fills 0 by 0.
  int fill_w = -1, fill_h = -1;
  uint32_t drawn = 0;
  void Fill(int w, int h) override { fill_w = w, fill_h = h; }
  void Draw(const TBitmap& b) override { drawn = b.pixels.empty() ? 0 : b.pixels[0]; }
};

// Runs a real Paint, with whatever that changes in the button: after a release with BitmapUp set,
// one call gives UP and the next DOWN. Call it once for each paint under test.
uint32_t painted(TImageButton& b) {
  Canvas c;
  b.Paint(c);
  return c.drawn;
}

// Numbering starts at 1 because Canvas reports 0 when nothing, or an empty bitmap, was drawn.
constexpr uint32_t NORMAL = 1, OVER = 2, DOWN = 3, UP = 4, DISABLED = 5;

TEST(ImageButton, BitmapGivesSizeAndShownImage) {
  TImageButton b;
  int repaints = 0;
  b.Repaint = [&] { repaints++; };
  EXPECT_EQ(b.Width(), 50);
  EXPECT_EQ(b.Height(), 50);
  EXPECT_EQ(painted(b), 0u);  // nothing to show yet
  b.SetBitmap(solid(20, 10, NORMAL));
  EXPECT_EQ(b.Width(), 20);
  EXPECT_EQ(b.Height(), 10);
  EXPECT_EQ(repaints, 1);
  Canvas c;
  b.Paint(c);
  EXPECT_EQ(c.drawn, NORMAL);
  EXPECT_EQ(c.fill_w, 20);
  EXPECT_EQ(c.fill_h, 10);
}

TEST(ImageButton, DisabledShowsBitmapDisabledOrElseTheShownBitmap) {
  TImageButton b;
  b.SetBitmap(solid(20, 10, NORMAL));
  b.SetBitmapDown(solid(20, 10, DOWN));
  // The press makes DOWN the shown bitmap, so the fallback below can't be mistaken for a plain
  // return to NORMAL.
  b.MouseDown(TMouseButton::Left, 1, 1);
  b.SetEnabled(false);
  EXPECT_EQ(painted(b), DOWN);  // no BitmapDisabled: the shown bitmap
  b.SetBitmapDisabled(solid(30, 30, DISABLED));
  EXPECT_EQ(painted(b), DISABLED);
  EXPECT_EQ(b.Width(), 30);
  b.SetEnabled(true);
  EXPECT_EQ(painted(b), DOWN);
}

TEST(ImageButton, ReleaseWithoutBitmapUpShowsOverOnTheButtonAndBitmapOffIt) {
  struct Case {
    bool with_over, cursor_over;
    uint32_t shown;
  } cases[] = {{true, true, OVER}, {true, false, NORMAL}, {false, true, NORMAL}};
  // Only the row with both conditions met gives OVER; each of the others takes one condition away
  // and falls back to NORMAL.
  for (const Case& k : cases) {
    TImageButton b;
    b.CursorOver = [&] { return k.cursor_over; };
    b.SetBitmap(solid(20, 10, NORMAL));
    if (k.with_over) b.SetBitmapOver(solid(20, 10, OVER));
    b.SetBitmapDown(solid(20, 10, DOWN));
    b.MouseDown(TMouseButton::Left, 1, 1);
    EXPECT_EQ(painted(b), DOWN);
    b.MouseUp(TMouseButton::Left, 1, 1);
    // Read before any paint, so the change has to come from the release itself.
    EXPECT_EQ(b.Shown().pixels[0], k.shown) << k.with_over << k.cursor_over;
    EXPECT_EQ(painted(b), k.shown);
  }
}

TEST(ImageButton, ReleaseWithBitmapUpDrawsOnceAndKeepsTheShownBitmap) {
  for (bool over : {true, false}) {
    TImageButton b;
    b.CursorOver = [&] { return over; };
    b.SetBitmap(solid(20, 10, NORMAL));
    // 24 by 12 against 20 by 10 lets Width tell whether BitmapUp gave the size.
    b.SetBitmapUp(solid(24, 12, UP));
    b.SetBitmapDown(solid(20, 10, DOWN));
    b.MouseDown(TMouseButton::Left, 1, 1);
    b.MouseUp(TMouseButton::Left, 1, 1);
    EXPECT_EQ(b.Shown().pixels[0], DOWN);
    EXPECT_EQ(b.Width(), over ? 24 : 20);
    EXPECT_EQ(painted(b), over ? UP : NORMAL);
    EXPECT_EQ(painted(b), DOWN);  // the next paint shows the shown bitmap again
  }
}

TEST(ImageButton, EventsOnlyForTheLeftButtonWhileEnabled) {
  TImageButton b;
  b.SetBitmap(solid(20, 10, NORMAL));
  b.SetBitmapOver(solid(20, 10, OVER));
  b.SetBitmapDown(solid(20, 10, DOWN));
  int clicks = 0, downs = 0, ups = 0;
  b.OnClick = [&](TImageButton&) { clicks++; };
  // Sums the coordinates instead of counting: one press at (2, 3) gives 5, which checks the
  // position too.
  b.OnMouseDown = [&](TImageButton&, TMouseButton, int x, int y) { downs += x + y; };
  b.OnMouseUp = [&](TImageButton&, TMouseButton, int, int) { ups++; };
  // Had these right-button calls raised events, downs would end at 7 and ups at 2.
  b.MouseDown(TMouseButton::Right, 1, 1);
  b.MouseUp(TMouseButton::Right, 1, 1);
  EXPECT_EQ(b.Shown().pixels[0], NORMAL);
  b.MouseEnter();
  EXPECT_EQ(b.Shown().pixels[0], OVER);
  b.MouseDown(TMouseButton::Left, 2, 3);
  b.MouseUp(TMouseButton::Left, 2, 3);
  b.Click();
  b.MouseLeave();
  EXPECT_EQ(b.Shown().pixels[0], NORMAL);
  EXPECT_EQ(downs, 5);
  EXPECT_EQ(ups, 1);
  EXPECT_EQ(clicks, 1);
  b.SetEnabled(false);
  b.MouseEnter();
  b.MouseDown(TMouseButton::Left, 2, 3);
  b.MouseUp(TMouseButton::Left, 2, 3);
  b.Click();
  EXPECT_EQ(b.Shown().pixels[0], NORMAL);
  // 5 + 1 + 1 from the enabled part; an event raised while disabled would push the sum above 7.
  EXPECT_EQ(downs + ups + clicks, 7);
}

}  // namespace
