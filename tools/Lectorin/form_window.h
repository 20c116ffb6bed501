// The Qt view of the main form: a tool window with the flag picture, the
// logo, the read and stop buttons, both pop-up menus, the tray icon, the
// hidden text edit the clipboard is pasted into and the 330 ms timer. Every
// user action goes to the form's presenter (TFrmMain).
#pragma once
#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

#include "form_widgets.h"
#include "key_state.h"
#include "lectorin/main_form.h"

namespace lectorin_app {

using LogLine = std::function<void(const std::string&)>;

class FormWindow : public QWidget, public lectorin::TFormView {
  Q_OBJECT
 public:
  explicit FormWindow(LogLine log);
  // Ties the presenter (made after the view) to the widgets; starts the timer.
  void Attach(lectorin::TFrmMain* form);
  // Centres the form on the screen and shows it.
  void ShowCentred();

  // TFormView
  void ShowForm() override;
  void EnableVoice(int row) override;
  void SetImage1(const std::string& hint, int image) override;
  void EnableControls() override;
  void SetChecked(lectorin::FormCheck item, bool checked) override;
  bool AskYesNo(lectorin::DialogKind kind, const std::string& text) override;
  void ShowMessage(lectorin::DialogKind kind, const std::string& text) override;
  void Popup(lectorin::FormMenu menu, lectorin::FormPoint screen) override;
  lectorin::FormPoint FormPosition() override;
  lectorin::FormPoint Image1Position() override;
  std::string PasteClipboard() override;
  bool CtrlAndCDown() override;
  void SetTopmost(bool topmost) override;
  void BringToFront() override;
  void CloseForm() override;
  void OpenUrl(const std::string& url) override;
  void Terminate() override;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void changeEvent(QEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  void BuildMenus();
  QAction* Add(QMenu* menu, const char* text, void (lectorin::TFrmMain::*handler)());

  LogLine log_;
  lectorin::TFrmMain* form_ = nullptr;
  PictureWidget* image1_;
  PictureWidget* image2_;
  ImageButtonWidget* bt_read_;
  ImageButtonWidget* bt_stop_;
  QTextEdit* edit1_;
  QMenu popup_menu1_, popup_langue_only_;
  QAction* voice_language_[lectorin::kVoiceCount] = {};
  QAction* voice_popup_[lectorin::kVoiceCount] = {};
  QAction* checks_[5] = {};
  QSystemTrayIcon* tray_ = nullptr;
  QTimer timer1_;
  QImage pictures_[lectorin::kFlagCount];
  KeyState keys_;
  bool layout_logged_ = false;
};

}  // namespace lectorin_app
