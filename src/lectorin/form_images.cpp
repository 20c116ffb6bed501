/*
 * Computes each picture pixel by pixel: paint walks the bitmap and asks a function for the colour
 * at each pixel centre. Coordinates run from 0 to 1 with y pointing down, so the same shapes serve
 * any size. Flags come from a table of layered shapes, while the buttons and the logo are
 * formulas, and the tray icon is a recoloured read button. Edges are hard, since a pixel is either
 * painted whole or left as it was.
 */
#include "lectorin/form_images.h"

#include <cmath>

namespace lectorin {
namespace {

enum : uint32_t {
  WHITE = 0xFFFFFFFF,
  BLACK = 0xFF000000,
  RED = 0xFFD52B1E,
  BLUE = 0xFF0039A6,
  NAVY = 0xFF012169,
  GREEN = 0xFF009246,
  BR_GREEN = 0xFF009C3B,
  YELLOW = 0xFFFEDF00,
  GOLD = 0xFFFFCC00,
  ES_RED = 0xFFAA151B,
  ES_YELLOW = 0xFFF1BF00,
  FR_BLUE = 0xFF0055A4,
  FR_RED = 0xFFEF4135,
  BR_BLUE = 0xFF002776,
  US_RED = 0xFFB22234,
  US_BLUE = 0xFF3C3B6E,
  DE_RED = 0xFFDD0000,
  IT_RED = 0xFFCE2B37,
  CLEAR = 0x00000000,
};

// A shape in the unit square: which pixels it covers.
enum class Shape { Rect, Cross, Saltire, Diamond, Disc };
struct Part {
  Shape shape;
  double a, b, c, d;  // Rect: x0 y0 x1 y1; Cross, Saltire: half widths; Diamond: margin; Disc: cx cy r
  uint32_t colour;
};
// Only the first count parts are drawn. They go from back to front, so the background must come
// first.
struct Flag {
  Part parts[16];
  int count;
};

constexpr double T = 1.0 / 3, S7 = 1.0 / 7;
const Flag kFlags[8] = {
    // American: seven stripes, the blue canton.
    {{{Shape::Rect, 0, 0, 1, 1, WHITE},
      {Shape::Rect, 0, 0 * S7, 1, 1 * S7, US_RED},
      {Shape::Rect, 0, 2 * S7, 1, 3 * S7, US_RED},
      {Shape::Rect, 0, 4 * S7, 1, 5 * S7, US_RED},
      {Shape::Rect, 0, 6 * S7, 1, 1, US_RED},
      {Shape::Rect, 0, 0, 0.45, 4 * S7, US_BLUE}},
     6},
    // Brazilian: the yellow rhombus and the blue disc on green.
    {{{Shape::Rect, 0, 0, 1, 1, BR_GREEN}, {Shape::Diamond, 0.08, 0, 0, 0, YELLOW},
      {Shape::Disc, 0.5, 0.5, 0.22, 0, BR_BLUE}},
     3},
    // English: the crosses on blue, simplified.
    {{{Shape::Rect, 0, 0, 1, 1, NAVY},
      {Shape::Saltire, 0.10, 0, 0, 0, WHITE},
      {Shape::Saltire, 0.04, 0, 0, 0, RED},
      {Shape::Cross, 0.16, 0, 0, 0, WHITE},
      {Shape::Cross, 0.09, 0, 0, 0, RED}},
     5},
    // German: black, red, gold.
    {{{Shape::Rect, 0, 0, 1, T, BLACK}, {Shape::Rect, 0, T, 1, 2 * T, DE_RED}, {Shape::Rect, 0, 2 * T, 1, 1, GOLD}},
     3},
    // French: blue, white, red.
    {{{Shape::Rect, 0, 0, T, 1, FR_BLUE}, {Shape::Rect, T, 0, 2 * T, 1, WHITE}, {Shape::Rect, 2 * T, 0, 1, 1, FR_RED}},
     3},
    // Russian: white, blue, red.
    {{{Shape::Rect, 0, 0, 1, T, WHITE}, {Shape::Rect, 0, T, 1, 2 * T, BLUE}, {Shape::Rect, 0, 2 * T, 1, 1, RED}}, 3},
    // Spanish: red, yellow twice as wide, red.
    {{{Shape::Rect, 0, 0, 1, 0.25, ES_RED},
      {Shape::Rect, 0, 0.25, 1, 0.75, ES_YELLOW},
      {Shape::Rect, 0, 0.75, 1, 1, ES_RED}},
     3},
    // Italian: green, white, red.
    {{{Shape::Rect, 0, 0, T, 1, GREEN}, {Shape::Rect, T, 0, 2 * T, 1, WHITE}, {Shape::Rect, 2 * T, 0, 1, 1, IT_RED}},
     3},
};

bool covers(const Part& p, double x, double y) {
  switch (p.shape) {
    case Shape::Rect:
      // Half-open edges give a point on a shared border to one rectangle only, so neighbouring
      // stripes neither overlap nor leave a gap.
      return x >= p.a && x < p.c && y >= p.b && y < p.d;
    case Shape::Cross:
      return std::fabs(x - 0.5) < p.a || std::fabs(y - 0.5) < p.a;
    case Shape::Saltire:
      // A point's distance from the diagonal is |x - y| / sqrt 2, so the half width is scaled by
      // 1.4142: 0.10 allows a difference of about 0.141.
      return std::fabs(x - y) < p.a * 1.4142 || std::fabs(x + y - 1) < p.a * 1.4142;
    case Shape::Diamond:
      // The margin is the gap between a corner and the edge of the square: 0.08 puts the corners
      // at 0.08 and 0.92.
      return std::fabs(x - 0.5) + std::fabs(y - 0.5) < 0.5 - p.a;
    case Shape::Disc:
      return (x - p.a) * (x - p.a) + (y - p.b) * (y - p.b) < p.c * p.c;
  }
  return false;
}

TBitmap blank_bitmap(int w, int h, uint32_t colour) { return TBitmap{w, h, std::vector<uint32_t>(size_t(w) * h, colour)}; }

// Pixel centres in the unit square.
template <typename F>
void paint(TBitmap& b, F colour_at) {
  for (int y = 0; y < b.height; y++)
    for (int x = 0; x < b.width; x++) {
      // Adding a half samples the centre: at width 16 x runs from 0.03125 to 0.96875 and never
      // reaches 0 or 1.
      uint32_t c = colour_at((x + 0.5) / b.width, (y + 0.5) / b.height);
      // Zero alpha means no paint. Any other colour replaces the pixel without blending.
      if (c >> 24) b.pixels[size_t(y) * b.width + x] = c;
    }
}

// Scales red, green and blue, rounding down, and keeps alpha. 0xFF2E7D32 at 0.8 gives 0xFF246428.
// f must not exceed 1, or a channel could spill into the next.
uint32_t dim(uint32_t c, double f) {
  auto ch = [&](int shift) { return static_cast<uint32_t>(((c >> shift) & 0xFF) * f) << shift; };
  return (c & 0xFF000000) | ch(16) | ch(8) | ch(0);
}

}  // namespace

TBitmap FlagBitmap(int image, int size) {
  if (image < 0 || image >= 8 || size <= 0) return {};
  TBitmap b = blank_bitmap(size, size, CLEAR);
  const Flag& f = kFlags[image];
  paint(b, [&](double x, double y) {
    uint32_t c = CLEAR;
    // The last part covering the point wins, which is how the American canton hides the stripes
    // under it.
    for (int i = 0; i < f.count; i++)
      if (covers(f.parts[i], x, y)) c = f.parts[i].colour;
    return c;
  });
  return b;
}

TBitmap ButtonBitmap(ButtonKind kind, ButtonState state, int size) {
  TBitmap b = blank_bitmap(size, size, CLEAR);
  uint32_t face = state == ButtonState::Disabled ? 0xFFB0B0B0 : (kind == ButtonKind::Read ? 0xFF2E7D32 : 0xFFC62828);
  if (state == ButtonState::Pressed) face = dim(face, 0.7);
  double shift = state == ButtonState::Pressed ? 0.04 : 0;
  paint(b, [&](double x, double y) -> uint32_t {
    // Moving the sample point back moves the picture right and down, by 2 pixels at size 50.
    x -= shift, y -= shift;
    double dx = x - 0.5, dy = y - 0.5;
    double r2 = dx * dx + dy * dy;
    // The disc's radius is about 0.48, the square root of 0.23. From about 0.44 outwards it gets
    // the darker rim chosen below.
    if (r2 >= 0.23) return CLEAR;
    // The triangle's half height shrinks from about 0.2 at x = 0.38 to nothing at its tip, x =
    // 0.72. The stop square is 0.32 wide.
    bool mark = kind == ButtonKind::Read ? (x > 0.38 && x < 0.72 && std::fabs(dy) < (0.72 - x) * 0.6)
                                         : (std::fabs(dx) < 0.16 && std::fabs(dy) < 0.16);
    if (mark) return state == ButtonState::Disabled ? 0xFFE8E8E8 : WHITE;
    return r2 > 0.19 ? dim(face, 0.8) : face;
  });
  return b;
}

TBitmap LogoBitmap(int width, int height) {
  TBitmap b = blank_bitmap(width, height, CLEAR);
  double aspect = double(width) / height;
  paint(b, [&](double x, double y) -> uint32_t {
    // Three arcs of sound from a point at the left, over a pale band.
    double dx = (x - 0.12) * aspect, dy = y - 0.5;
    double r = std::sqrt(dx * dx + dy * dy);
    // Keeps the arcs in a wedge opening to the right, about 48 degrees above and below the axis.
    // Each arc is 0.14 thick, the first from 0.28 to 0.42.
    if (dx > 0 && std::fabs(dy) < dx * 1.1)
      for (double ring : {0.35, 0.65, 0.95})
        if (std::fabs(r - ring) < 0.07) return 0xFF1565C0;
    if (r < 0.14) return 0xFF1565C0;
    return y > 0.15 && y < 0.85 ? 0xFFE3F2FD : CLEAR;
  });
  return b;
}

TBitmap TrayIconBitmap(int size) {
  TBitmap b = ButtonBitmap(ButtonKind::Read, ButtonState::Normal, size);
  for (uint32_t& p : b.pixels)
    if (p == 0xFF2E7D32) p = 0xFF1565C0;
  return b;
}

}  // namespace lectorin
