/*
 * Chooses a button's picture from mouse and enable events. The handlers never draw: they record a
 * choice and call Repaint, and the host answers with Paint, which settles the face. shown_ is a
 * copy that lasts until replaced, while drawn_ points at a member bitmap and overrides it for a
 * single paint.
 */
#include "lectorin/image_button.h"

namespace lectorin {

TImageButton::TImageButton() = default;

void TImageButton::Invalidate() {
  if (Repaint) Repaint();
}

void TImageButton::TakeSize(const TBitmap& b) {
  width_ = b.width;
  height_ = b.height;
}

void TImageButton::Show(const TBitmap& b) {
  shown_ = b;
  // Drops a face still pending from MouseUp, which would otherwise be painted instead of this one.
  drawn_ = nullptr;
  TakeSize(b);
  Invalidate();
}

void TImageButton::SetBitmap(const TBitmap& b) {
  bitmap_ = b;
  Show(b);
}
void TImageButton::SetBitmapOver(const TBitmap& b) {
  over_ = b;
  Invalidate();
}
void TImageButton::SetBitmapDown(const TBitmap& b) {
  down_ = b;
  Invalidate();
}
void TImageButton::SetBitmapUp(const TBitmap& b) {
  up_ = b;
  Invalidate();
}
void TImageButton::SetBitmapDisabled(const TBitmap& b) {
  disabled_ = b;
  Invalidate();
}

void TImageButton::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  drawn_ = nullptr;
  Invalidate();
}

void TImageButton::Paint(TButtonCanvas& canvas) {
  if (shown_.Empty()) shown_ = bitmap_;
  const TBitmap* face = &shown_;
  if (drawn_) {
    face = drawn_;
    // Cleared on use, so the next paint falls back to the usual choice.
    drawn_ = nullptr;
  } else if (!enabled_ && !disabled_.Empty()) {
    TakeSize(disabled_);
    face = &disabled_;
  }
  canvas.Fill(width_, height_);
  canvas.Draw(*face);
}

void TImageButton::Click() {
  // The repaint is requested even when the button is disabled; only the handler depends on
  // enabled_.
  Invalidate();
  if (enabled_ && OnClick) OnClick(*this);
}

void TImageButton::MouseDown(TMouseButton button, int x, int y) {
  if (button != TMouseButton::Left || !enabled_) return;
  if (OnMouseDown) OnMouseDown(*this, button, x, y);
  if (!down_.Empty()) Show(down_);
}

void TImageButton::MouseUp(TMouseButton button, int x, int y) {
  if (button != TMouseButton::Left || !enabled_) return;
  if (OnMouseUp) OnMouseUp(*this, button, x, y);
  // Without a CursorOver callback the cursor counts as off the button.
  bool over = CursorOver && CursorOver();
  if (!up_.Empty()) {
    drawn_ = over ? &up_ : &bitmap_;
    TakeSize(*drawn_);
    Invalidate();
  } else {
    Show(over && !over_.Empty() ? over_ : bitmap_);
  }
}

void TImageButton::MouseEnter() {
  if (enabled_ && !over_.Empty()) Show(over_);
}

void TImageButton::MouseLeave() {
  if (enabled_ && !bitmap_.Empty()) Show(bitmap_);
}

}  // namespace lectorin
