/*
 * Draws pictures and image buttons with Qt and turns mouse events into callbacks. PictureWidget
 * reports clicks through OnClick. ImageButtonWidget passes events to its TImageButton, which asks
 * for a repaint through a callback and then draws through the widget's Fill and Draw.
 */
#include "form_widgets.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

namespace lectorin_app {

QImage ToImage(const lectorin::TBitmap& b) {
  if (b.Empty()) return {};
  // The wrapper only points at the bitmap's pixels, four bytes each, so a row of 32 pixels takes
  // 128 bytes. copy() gives the result its own memory, letting it outlive the bitmap.
  QImage wrapped(reinterpret_cast<const uchar*>(b.pixels.data()), b.width, b.height, b.width * 4,
                 QImage::Format_ARGB32);
  return wrapped.copy();
}

PictureWidget::PictureWidget(QWidget* parent, bool stretch) : QWidget(parent), stretch_(stretch) {}

void PictureWidget::SetImage(const QImage& image) {
  image_ = image;
  update();
}

void PictureWidget::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QPainter p(this);
  if (stretch_)
    p.drawImage(rect(), image_);
  else
    p.drawImage(0, 0, image_);
}

void PictureWidget::mouseReleaseEvent(QMouseEvent* e) {
  // Releasing inside the picture counts as a click; dragging out first cancels it.
  if (e->button() == Qt::LeftButton && rect().contains(e->pos()) && OnClick) OnClick();
}

void PictureWidget::contextMenuEvent(QContextMenuEvent* e) {
  if (Popup) Popup->popup(e->globalPos());
}

ImageButtonWidget::ImageButtonWidget(QWidget* parent) : QWidget(parent) {
  // A new bitmap may change the button's size, so the widget is refitted before it is redrawn.
  button_.Repaint = [this] {
    FitSize();
    update();
  };
  button_.CursorOver = [this] { return rect().contains(mapFromGlobal(QCursor::pos())); };
  FitSize();
}

void ImageButtonWidget::FitSize() {
  if (size() != QSize(button_.Width(), button_.Height())) setFixedSize(button_.Width(), button_.Height());
}

void ImageButtonWidget::SetButtonEnabled(bool enabled) {
  // Both states are needed: Qt's stops mouse input to the widget, the button's own is what the
  // button goes by.
  setEnabled(enabled);
  button_.SetEnabled(enabled);
}

void ImageButtonWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // painter_ is valid only during Paint, which calls back into Fill and Draw; they must not be
  // called at other times.
  painter_ = &p;
  button_.Paint(*this);
  painter_ = nullptr;
}

void ImageButtonWidget::Fill(int width, int height) {
  painter_->fillRect(0, 0, width, height, palette().color(QPalette::Button));
}

void ImageButtonWidget::Draw(const lectorin::TBitmap& bitmap) {
  if (!bitmap.Empty()) painter_->drawImage(0, 0, ToImage(bitmap));
}

void ImageButtonWidget::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton)
    button_.MouseDown(lectorin::TMouseButton::Left, e->pos().x(), e->pos().y());
}

void ImageButtonWidget::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // A release over the button is a click, handled before the release itself.
  if (rect().contains(e->pos())) button_.Click();
  button_.MouseUp(lectorin::TMouseButton::Left, e->pos().x(), e->pos().y());
}

void ImageButtonWidget::enterEvent(QEvent*) { button_.MouseEnter(); }
void ImageButtonWidget::leaveEvent(QEvent*) { button_.MouseLeave(); }

}  // namespace lectorin_app
