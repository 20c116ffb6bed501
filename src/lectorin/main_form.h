// TFrmMain: the clipboard reader's main form as a presenter that knows no
// toolkit. It keeps the form's state (the remembered voice, the checks of the
// options, the flag shown), holds the table of the fifteen voices and runs
// every handler; the toolkit's widgets reach it through TFormView and the
// speech component through TFormSpeaker. The remembered voice is the value
// "LastEngine" of HKCU "Software\Trevane text To Speech\Lectorin".
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lectorin {

// One voice of the menus: its caption, mode name, the names of its item in
// the Language submenu and in PopupLangueOnly, and its image (the index of
// the small flag in the menus and of the picture shown in Image1). Every item
// selects its voice when clicked, the five that had no click action of their
// own included. The two Italian items of the Language submenu show no image.
struct VoiceRow {
  const char* caption;
  const char* mode;
  const char* language_item;
  const char* popup_item;
  int image;
  bool language_item_image;
};
constexpr int kVoiceCount = 15;
extern const VoiceRow kVoices[kVoiceCount];

// The eight flags in image order (menus and pictures), for the view.
constexpr int kFlagCount = 8;
extern const char* const kFlagNames[kFlagCount];

// Speeds of the presets.
enum : uint32_t { kSpeedFast = 190, kSpeedMedium = 145, kSpeedSlow = 95 };

extern const char* const kFormCaption;      // "Sorelda Lectorin"
extern const char* const kRegistryKey;      // under HKEY_CURRENT_USER
extern const char* const kDefaultWebSite;   // used when the key has no "WebSite"

// The speech component as the form drives it (TSpeaker).
struct TFormSpeaker {
  virtual ~TFormSpeaker() = default;
  virtual std::vector<std::string> Items() = 0;
  // True when the mode is selected and loaded.
  virtual bool SelectByName(const std::string& name) = 0;
  // The mode's name; empty (and an error reported) out of range.
  virtual std::string ModeNameAt(int index) = 0;
  virtual bool Speak(const std::string& text) = 0;
  virtual void Stop() = 0;
  virtual bool Speaking() = 0;
  virtual void SetEnumAllItemIndex(int index) = 0;
  virtual void SetSpeed(uint32_t speed) = 0;
};

enum class FormMenu { PopupMenu1, PopupLangueOnly };
enum class FormCheck { Alwaystotop1, mnySpeedFast, mnySPeedMedium, mnySPeedSlow, mnyCtrlC };
enum class DialogKind { Information, Warning };

struct FormPoint {
  int x = 0, y = 0;
};

// The toolkit's side of the form.
struct TFormView {
  virtual ~TFormView() = default;
  virtual void ShowForm() = 0;
  // Enables both menu items of the voice of that row.
  virtual void EnableVoice(int row) = 0;
  // Image1: hint, the picture of that image index, repainted.
  virtual void SetImage1(const std::string& hint, int image) = 0;
  // btRead, BtStop and Image1.
  virtual void EnableControls() = 0;
  virtual void SetChecked(FormCheck item, bool checked) = 0;
  // A dialog with Yes and No: true for Yes.
  virtual bool AskYesNo(DialogKind kind, const std::string& text) = 0;
  // A dialog with OK.
  virtual void ShowMessage(DialogKind kind, const std::string& text) = 0;
  virtual void Popup(FormMenu menu, FormPoint screen) = 0;
  // Screen position of the form and position of Image1 in it.
  virtual FormPoint FormPosition() = 0;
  virtual FormPoint Image1Position() = 0;
  // Empties the hidden text edit, pastes the clipboard as plain text into it
  // and answers its whole text.
  virtual std::string PasteClipboard() = 0;
  // Whether Ctrl and C are both down now.
  virtual bool CtrlAndCDown() = 0;
  virtual void SetTopmost(bool topmost) = 0;
  virtual void BringToFront() = 0;
  virtual void CloseForm() = 0;
  virtual void OpenUrl(const std::string& url) = 0;
  // Asks the application to end once the current handler has returned.
  virtual void Terminate() = 0;
};

class TFrmMain {
 public:
  // log (may be empty) gets one line per event the form handles.
  TFrmMain(TFormView& view, TFormSpeaker& speaker, std::function<void(const std::string&)> log = {});

  void FormCreate();
  void FormDestroy();
  void FormCloseQuery(bool& can_close);
  void btReadClick();
  void btStopClick();
  void Read1Click();
  void Stop1Click();
  void Close1Click();
  void About1Click();
  void StTrayIcon1Click();
  void Image1Click();
  void Image2Click();
  void Alwaystotop1Click();
  void mnySpeedFastClick();
  void mnySPeedMediumClick();
  void mnySPeedSlowClick();
  void mnyCtrlCClick();
  void Timer1Timer();
  void mnyDownloadClick();
  void Edit1ProtectChange(bool& allow);
  void Speaker1EndTTsEnum(bool enabled);
  void Speaker1LocutorChange(int old_locutor, int new_locutor);
  void Speaker1Error(const std::string& message);

  // The voice of a row of kVoices; the fifteen handlers below call it.
  void VoiceClick(int row);
  void mnyFrenchMaleClick() { VoiceClick(0); }
  void mnyFrenchFemaleClick() { VoiceClick(1); }
  void mnyEnglishUSMaleClick() { VoiceClick(2); }
  void mnyEnglishUSFemaleClick() { VoiceClick(3); }
  void mnyEnglishUKMaleClick() { VoiceClick(4); }
  void mnyEnglishUKFemaleClick() { VoiceClick(5); }
  void mnyGermanMaleClick() { VoiceClick(6); }
  void mnyGermanFemaleClick() { VoiceClick(7); }
  void mnySpanishMaleClick() { VoiceClick(8); }
  void mnySpanishFemaleClick() { VoiceClick(9); }
  void mnyBrazilianMaleClick() { VoiceClick(10); }
  void mnyBrazilianFemaleClick() { VoiceClick(11); }
  void mnyItalianMaleClick() { VoiceClick(12); }
  void mnyItalianFemaleClick() { VoiceClick(13); }
  void mnyRussianMaleClick() { VoiceClick(14); }

  const std::string& RememberedVoice() const { return remembered_; }
  bool Checked(FormCheck item) const { return checks_[static_cast<int>(item)]; }
  const std::string& Image1Hint() const { return image1_hint_; }
  int Image1Image() const { return image1_image_; }  // -1 before a voice is shown
  // The product's web site: "WebSite" of the registry key, else the default.
  const std::string& WebSite() const { return web_site_; }
  // The about box's text.
  std::string AboutText(const std::string& file_version) const;
  // Set by the about box's caller: the FileVersion it shows.
  std::string FileVersion;

 private:
  void Read();
  void SetSpeed(FormCheck item, uint32_t speed, const char* name);
  void Log(const std::string& line);

  TFormView& view_;
  TFormSpeaker& speaker_;
  std::function<void(const std::string&)> log_;
  std::string remembered_;
  std::string web_site_;
  bool checks_[5] = {false, false, false, false, true};
  std::string image1_hint_ = "Select your language";
  int image1_image_ = -1;
};

}  // namespace lectorin
