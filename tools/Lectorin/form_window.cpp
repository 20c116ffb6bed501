/*
 * Builds the small main window with its menus, tray icon and timer, and forwards what the user
 * does to a TFrmMain. The constructor makes the widgets with the controls disabled; Attach then
 * stores the form, builds the menus and connects the callbacks. The remaining methods let a caller
 * change the window, show dialogs, read the clipboard or end the program. Attach has to run before
 * voices are enabled, since the menu items do not exist until then.
 */
#include "form_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QUrl>

#include "lectorin/form_images.h"

namespace lectorin_app {

using lectorin::FormCheck;
using lectorin::kVoiceCount;
using lectorin::kVoices;
using lectorin::TFrmMain;

namespace {

// Client area 164 x 140: the logo above, the flag and the two buttons below.
constexpr int kWidth = 164, kHeight = 140;
constexpr int kButton = 36;

QString text(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

}  // namespace

// A tool window does not keep the application running or end it by being closed, so closeEvent
// quits explicitly.
FormWindow::FormWindow(LogLine log) : QWidget(nullptr, Qt::Tool), log_(std::move(log)) {
  setWindowTitle(text(lectorin::kFormCaption));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  setFixedSize(kWidth, kHeight);

  for (int i = 0; i < lectorin::kFlagCount; i++) pictures_[i] = ToImage(lectorin::FlagBitmap(i, 32));

  image2_ = new PictureWidget(this, false);
  image2_->setGeometry(8, 8, 148, 60);
  image2_->SetImage(ToImage(lectorin::LogoBitmap(148, 60)));
  image2_->setToolTip("Click here to see menu");
  image1_ = new PictureWidget(this, true);
  image1_->setGeometry(8, 84, 48, 32);
  image1_->setToolTip("Select your language");
  // The flag stays disabled, like both buttons below, until EnableControls is called.
  image1_->setEnabled(false);

  bt_read_ = new ImageButtonWidget(this);
  bt_stop_ = new ImageButtonWidget(this);
  // With a button side of 36 the two cover x 72 to 108 and 118 to 154, inside the width of 164;
  // from y 82 they end at 118, inside the height of 140.
  struct {
    ImageButtonWidget* w;
    lectorin::ButtonKind kind;
    int x;
  } buttons[] = {{bt_read_, lectorin::ButtonKind::Read, 72}, {bt_stop_, lectorin::ButtonKind::Stop, 118}};
  for (auto& b : buttons) {
    lectorin::TImageButton& tb = b.w->Button();
    tb.SetBitmap(lectorin::ButtonBitmap(b.kind, lectorin::ButtonState::Normal, kButton));
    tb.SetBitmapDown(lectorin::ButtonBitmap(b.kind, lectorin::ButtonState::Pressed, kButton));
    tb.SetBitmapDisabled(lectorin::ButtonBitmap(b.kind, lectorin::ButtonState::Disabled, kButton));
    b.w->move(b.x, 82);
    b.w->SetButtonEnabled(false);
  }
  bt_read_->setToolTip("Read");
  bt_stop_->setToolTip("Stop");

  // This editor is never shown to the user: PasteClipboard uses it to turn the clipboard's
  // contents into plain text.
  edit1_ = new QTextEdit(this);
  edit1_->setAcceptRichText(false);
  edit1_->setPlainText("Use clipboard.");
  edit1_->hide();

  setWindowIcon(QIcon(QPixmap::fromImage(ToImage(lectorin::TrayIconBitmap(32)))));
}

// The handler is a member pointer called on whatever form_ holds when the item is chosen, so a
// choice made without a form does nothing.
QAction* FormWindow::Add(QMenu* menu, const char* caption, void (TFrmMain::*handler)()) {
  QAction* a = menu->addAction(caption);
  connect(a, &QAction::triggered, this, [this, handler] {
    if (form_) (form_->*handler)();
  });
  return a;
}

void FormWindow::BuildMenus() {
  QIcon small[lectorin::kFlagCount];
  for (int i = 0; i < lectorin::kFlagCount; i++)
    small[i] = QIcon(QPixmap::fromImage(ToImage(lectorin::FlagBitmap(i, 16))));

  Add(&popup_menu1_, "&Read", &TFrmMain::Read1Click);
  Add(&popup_menu1_, "&Stop", &TFrmMain::Stop1Click);
  QMenu* language = popup_menu1_.addMenu("&Language");
  // Every voice item selects its voice, those without a click action of
  // their own included.
  for (int row = 0; row < kVoiceCount; row++) {
    // Each voice gets two items, the first in the Language submenu and the second in the flag's
    // own popup. Both call VoiceClick with the same row.
    for (bool popup : {false, true}) {
      QMenu* menu = popup ? &popup_langue_only_ : language;
      QAction* a = menu->addAction(kVoices[row].caption);
      a->setObjectName(popup ? kVoices[row].popup_item : kVoices[row].language_item);
      // The popup shows a flag for every voice, the submenu only where the table asks for one.
      if (popup || kVoices[row].language_item_image) a->setIcon(small[kVoices[row].image]);
      // Voices start out unavailable; EnableVoice turns on both items of a row.
      a->setEnabled(false);
      connect(a, &QAction::triggered, this, [this, row] {
        if (form_) form_->VoiceClick(row);
      });
      (popup ? voice_popup_ : voice_language_)[row] = a;
    }
  }
  Add(language, "Download a language", &TFrmMain::mnyDownloadClick);
  Add(&popup_langue_only_, "Download a language...", &TFrmMain::mnyDownloadClick);

  QMenu* options = popup_menu1_.addMenu("&Options");
  checks_[int(FormCheck::Alwaystotop1)] = Add(options, "Always on &top", &TFrmMain::Alwaystotop1Click);
  QMenu* speed = options->addMenu("Speed");
  checks_[int(FormCheck::mnySpeedFast)] = Add(speed, "Fast", &TFrmMain::mnySpeedFastClick);
  checks_[int(FormCheck::mnySPeedMedium)] = Add(speed, "Medium", &TFrmMain::mnySPeedMediumClick);
  checks_[int(FormCheck::mnySPeedSlow)] = Add(speed, "Slow", &TFrmMain::mnySPeedSlowClick);
  checks_[int(FormCheck::mnyCtrlC)] = Add(options, "Handle Ctrl+C Key", &TFrmMain::mnyCtrlCClick);
  // The loop does not test for null, so every slot of checks_ must have been filled by the lines
  // above. The speed items form no exclusive group: checking one does not uncheck the others,
  // which is left to SetChecked calls.
  for (QAction* a : checks_) a->setCheckable(true);
  checks_[int(FormCheck::mnyCtrlC)]->setChecked(true);
  Add(&popup_menu1_, "&About...", &TFrmMain::About1Click);
  Add(&popup_menu1_, "&Close", &TFrmMain::Close1Click);
}

// The callbacks set here use form_ without a null test, so form must be valid and outlive the
// window's use. BuildMenus comes first because the Ctrl+C step below needs its menu item.
void FormWindow::Attach(TFrmMain* form) {
  form_ = form;
  BuildMenus();
  image1_->Popup = &popup_langue_only_;
  image1_->OnClick = [this] { form_->Image1Click(); };
  image2_->Popup = &popup_menu1_;
  image2_->OnClick = [this] { form_->Image2Click(); };
  bt_read_->Button().OnClick = [this](lectorin::TImageButton&) { form_->btReadClick(); };
  bt_stop_->Button().OnClick = [this](lectorin::TImageButton&) { form_->btStopClick(); };

  if (WaylandSession() || !keys_.Available()) {
    // No global key state: the option is off for good.
    form_->mnyCtrlCClick();
    // Disabling the item keeps the user from turning the option on again.
    checks_[int(FormCheck::mnyCtrlC)]->setEnabled(false);
    log_(WaylandSession() ? "Ctrl+C disabled: a Wayland session has no global key state"
                          : "Ctrl+C disabled: no X display for the key state");
  }

  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    tray_ = new QSystemTrayIcon(QIcon(QPixmap::fromImage(ToImage(lectorin::TrayIconBitmap(22)))), this);
    tray_->setToolTip(text(lectorin::kFormCaption));
    tray_->setContextMenu(&popup_menu1_);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
      // Only a plain click is forwarded; the context menu is opened by the tray icon itself
      // through setContextMenu.
      if (r == QSystemTrayIcon::Trigger) form_->StTrayIcon1Click();
    });
    tray_->show();
  } else {
    log_("no system tray: the form alone is shown");
  }

  // The form's timer handler runs about three times a second.
  timer1_.setInterval(330);
  connect(&timer1_, &QTimer::timeout, this, [this] { form_->Timer1Timer(); });
  timer1_.start();
}

void FormWindow::ShowCentred() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen) {
    // The available area leaves out panels and docks. For one of 1920 x 1040 at the origin, the
    // centre (959, 519) less (82, 70) puts the window at (877, 449).
    QRect area = screen->availableGeometry();
    move(area.center() - QPoint(kWidth / 2, kHeight / 2));
  }
  show();
}

void FormWindow::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // The position is logged once, on the first showing, however often the window is hidden and
  // shown again.
  if (layout_logged_) return;
  layout_logged_ = true;
  // The zero timer puts this off until control is back in the event loop, after the current show
  // call has finished.
  QTimer::singleShot(0, this, [this] {
    QPoint at = image1_->mapToGlobal(QPoint(0, 0));
    log_("layout Image1 " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " " +
         std::to_string(image1_->width()) + " " + std::to_string(image1_->height()));
  });
}

// Hiding is queued so that it does not happen in the middle of the state change being handled.
// Without a tray icon the window is simply minimised, as there would be no icon to bring it back
// with.
void FormWindow::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // Minimised to the tray when there is one.
  if (e->type() == QEvent::WindowStateChange && isMinimized() && tray_) QTimer::singleShot(0, this, &QWidget::hide);
}

void FormWindow::contextMenuEvent(QContextMenuEvent* e) { popup_menu1_.popup(e->globalPos()); }

// The form can refuse by clearing can_close, and the window then stays open. Without an attached
// form closing always succeeds.
void FormWindow::closeEvent(QCloseEvent* e) {
  bool can_close = true;
  if (form_) form_->FormCloseQuery(can_close);
  if (!can_close) {
    e->ignore();
    return;
  }
  e->accept();
  QCoreApplication::quit();
}

void FormWindow::ShowForm() { show(); }

// row is an index into the voice table from 0 to kVoiceCount - 1 and is not checked here.
void FormWindow::EnableVoice(int row) {
  voice_language_[row]->setEnabled(true);
  voice_popup_[row]->setEnabled(true);
}

void FormWindow::SetImage1(const std::string& hint, int image) {
  image1_->setToolTip(text(hint));
  // An index outside the flag table changes the hint but keeps the picture shown before.
  if (image >= 0 && image < lectorin::kFlagCount) image1_->SetImage(pictures_[image]);
  // repaint draws at once, where update would wait for the event loop.
  image1_->repaint();
}

void FormWindow::EnableControls() {
  bt_read_->SetButtonEnabled(true);
  bt_stop_->SetButtonEnabled(true);
  image1_->setEnabled(true);
}

void FormWindow::SetChecked(FormCheck item, bool checked) {
  // The slot may still be empty before the menus are built. setChecked does not emit triggered, so
  // the item's handler is not run again from here.
  if (QAction* a = checks_[int(item)]) a->setChecked(checked);
}

bool FormWindow::AskYesNo(lectorin::DialogKind kind, const std::string& message) {
  QMessageBox box(kind == lectorin::DialogKind::Warning ? QMessageBox::Warning : QMessageBox::Information,
                  text(lectorin::kFormCaption), text(message), QMessageBox::Yes | QMessageBox::No, this);
  // exec runs its own event loop, so the timer's ticks keep reaching the form while the question
  // is open. Any result but Yes counts as no.
  return box.exec() == QMessageBox::Yes;
}

void FormWindow::ShowMessage(lectorin::DialogKind kind, const std::string& message) {
  QMessageBox box(kind == lectorin::DialogKind::Warning ? QMessageBox::Warning : QMessageBox::Information,
                  text(lectorin::kFormCaption), text(message), QMessageBox::Ok, this);
  box.exec();
}

// popup returns at once instead of waiting for a choice; the chosen item's handler runs later.
void FormWindow::Popup(lectorin::FormMenu menu, lectorin::FormPoint screen) {
  (menu == lectorin::FormMenu::PopupMenu1 ? popup_menu1_ : popup_langue_only_).popup(QPoint(screen.x, screen.y));
}

// This is a place on the screen, window frame included, while Image1Position is relative to the
// form's client area.
lectorin::FormPoint FormWindow::FormPosition() { return {pos().x(), pos().y()}; }
lectorin::FormPoint FormWindow::Image1Position() { return {image1_->x(), image1_->y()}; }

// Takes the ordinary clipboard, not the X mouse selection. Clearing first drops the text of the
// previous call, and a clipboard without text gives an empty string.
std::string FormWindow::PasteClipboard() {
  edit1_->clear();
  edit1_->insertPlainText(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
  return edit1_->toPlainText().toStdString();
}

bool FormWindow::CtrlAndCDown() { return keys_.CtrlAndCDown(); }

void FormWindow::SetTopmost(bool topmost) {
  // Changing a window flag makes Qt hide the window and may move it, so position and visibility
  // are noted first and restored afterwards. A window that was hidden stays hidden.
  QPoint at = pos();
  bool visible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
  move(at);
  if (visible) show();
}

void FormWindow::BringToFront() {
  // The window may be hidden in the tray as well as minimised, so it is shown and restored before
  // being raised and given the focus.
  show();
  setWindowState(windowState() & ~Qt::WindowMinimized);
  raise();
  activateWindow();
}

// Goes through closeEvent, so the form's close query can still refuse.
void FormWindow::CloseForm() { close(); }

void FormWindow::OpenUrl(const std::string& url) { QDesktopServices::openUrl(QUrl(text(url))); }

// Quits without asking the form. The queued call lets the current handler finish before the event
// loop ends.
void FormWindow::Terminate() { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); }

}  // namespace lectorin_app
