// TImageButton: a picture button that knows no toolkit. It keeps its five
// bitmaps and the shown one, chooses what to paint for its state, and asks its
// host (a widget of the toolkit) to repaint, to draw at once and to tell
// whether the cursor is over it. A bitmap is empty when its width is 0.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace lectorin {

// A bitmap: width x height pixels, 0xAARRGGBB, row after row.
struct TBitmap {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  bool Empty() const { return width == 0; }
};

// Where the button paints: the client rectangle is filled with the brush,
// then a bitmap is drawn at the top left.
struct TButtonCanvas {
  virtual ~TButtonCanvas() = default;
  virtual void Fill(int width, int height) = 0;
  virtual void Draw(const TBitmap& bitmap) = 0;
};

enum class TMouseButton { Left, Right, Middle };

class TImageButton {
 public:
  TImageButton();

  // Bitmap: Bitmap and the shown bitmap become copies, the button takes its
  // size, repaint. The other four copy the value and repaint.
  void SetBitmap(const TBitmap& b);
  void SetBitmapOver(const TBitmap& b);
  void SetBitmapDown(const TBitmap& b);
  void SetBitmapUp(const TBitmap& b);
  void SetBitmapDisabled(const TBitmap& b);
  const TBitmap& Bitmap() const { return bitmap_; }
  const TBitmap& BitmapOver() const { return over_; }
  const TBitmap& BitmapDown() const { return down_; }
  const TBitmap& BitmapUp() const { return up_; }
  const TBitmap& BitmapDisabled() const { return disabled_; }
  const TBitmap& Shown() const { return shown_; }

  void SetEnabled(bool enabled);
  bool Enabled() const { return enabled_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool ShowHint = true;
  bool ParentShowHint = false;

  // Fills the client rectangle and draws, at the top left: a bitmap that
  // MouseUp drew at once (until this paint), else when enabled the shown
  // bitmap, when disabled BitmapDisabled unless empty (the button takes its
  // size), else the shown bitmap. An empty shown bitmap first becomes Bitmap.
  void Paint(TButtonCanvas& canvas);
  // Repaint, then OnClick when enabled.
  void Click();
  // Left button only, when enabled: OnMouseDown; a non-empty BitmapDown is
  // shown (size taken, repaint).
  void MouseDown(TMouseButton button, int x, int y);
  // Left button only, when enabled: OnMouseUp; then with a non-empty BitmapUp
  // it (over the button) or Bitmap (off it) is drawn at once, the shown bitmap
  // unchanged; with an empty BitmapUp, BitmapOver (over the button, when not
  // empty) or Bitmap (off it) is shown.
  void MouseUp(TMouseButton button, int x, int y);
  // Enabled, BitmapOver not empty: BitmapOver is shown. Leave: the same with
  // Bitmap. No events are raised.
  void MouseEnter();
  void MouseLeave();

  std::function<void(TImageButton&)> OnClick;
  std::function<void(TImageButton&, TMouseButton, int x, int y)> OnMouseDown;
  std::function<void(TImageButton&, TMouseButton, int x, int y)> OnMouseUp;
  std::function<void(TImageButton&)> OnMouseEnter;  // kept, never raised
  std::function<void(TImageButton&)> OnMouseLeave;  // kept, never raised

  // The host: repaint through Paint (soon), and whether the cursor is over
  // the button now.
  std::function<void()> Repaint;
  std::function<bool()> CursorOver;

 private:
  void Show(const TBitmap& b);
  void TakeSize(const TBitmap& b);
  void Invalidate();

  TBitmap bitmap_, over_, down_, up_, disabled_, shown_;
  const TBitmap* drawn_ = nullptr;  // drawn at once by MouseUp
  bool enabled_ = true;
  int width_ = 50;
  int height_ = 50;
};

}  // namespace lectorin
