// The form's own widgets: a picture (the flag and the logo) and the widget
// that paints a TImageButton and hands it the mouse.
#pragma once
#include <QImage>
#include <QMenu>
#include <QWidget>
#include <functional>

#include "lectorin/image_button.h"

namespace lectorin_app {

// A copy of the bitmap as a Qt image.
QImage ToImage(const lectorin::TBitmap& b);

class PictureWidget : public QWidget {
  Q_OBJECT
 public:
  PictureWidget(QWidget* parent, bool stretch);
  void SetImage(const QImage& image);
  std::function<void()> OnClick;
  QMenu* Popup = nullptr;  // shown on the context-menu request

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  QImage image_;
  bool stretch_;
};

class ImageButtonWidget : public QWidget, private lectorin::TButtonCanvas {
  Q_OBJECT
 public:
  explicit ImageButtonWidget(QWidget* parent);
  lectorin::TImageButton& Button() { return button_; }
  void SetButtonEnabled(bool enabled);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void enterEvent(QEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  void Fill(int width, int height) override;
  void Draw(const lectorin::TBitmap& bitmap) override;
  void FitSize();

  lectorin::TImageButton button_;
  class QPainter* painter_ = nullptr;
};

}  // namespace lectorin_app
