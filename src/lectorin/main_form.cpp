/*
 * Turns the form's events into calls on the view and the speaker, and carries one remembered voice
 * name from the registry through the session and back. FormCreate has to run before
 * Speaker1EndTTsEnum, because that handler checks the name against the installed voices and then
 * either selects it or asks the user for one. A click on a voice goes to SelectByName, but the
 * remembered name changes when Speaker1LocutorChange tells which mode the speaker now holds.
 * FormDestroy writes that name for the next start.
 */
#include "lectorin/main_form.h"

#include "platform/registry.h"

namespace lectorin {

// The row number is a voice's identity: the click handlers pass it as a constant, so row 14 must
// stay Russian Drovik. The image number picks from kFlagNames, where 4 is "French". The mode text
// is compared letter by letter with the names the speaker lists.
const VoiceRow kVoices[kVoiceCount] = {
    {"French Varrik", "Sorelda French Varrik", "mnyFrenchMale", "mny2FrenchMale", 4, true},
    {"French Lunessa", "Sorelda French Lunessa", "mnyFrenchFemale", "mny2FrenchFemale", 4, true},
    {"American Dorvan", "Sorelda American Dorvan", "mnyEnglishUSMale", "mny2AmericanMale", 0, true},
    {"American Selmie", "Sorelda American Selmie", "mnyEnglishUSFemale", "mny2AmericanFemale", 0, true},
    {"English Brannoc", "Sorelda English Brannoc", "mnyEnglishUKMale", "mny2EnglishMale", 2, true},
    {"English Tiwenna", "Sorelda English Tiwenna", "mnyEnglishUKFemale", "mny2EnglishFemale", 2, true},
    {"German Haskel", "Sorelda German Haskel", "mnyGermanMale", "mny2GermanMale", 3, true},
    {"German Ystrid", "Sorelda German Ystrid", "mnyGermanFemale", "mny2GermanFemale", 3, true},
    {"Spanish Quirano", "Sorelda Spanish Quirano", "mnySpanishMale", "mny2spanishMale", 6, true},
    {"Spanish Aldessa", "Sorelda Spanish Aldessa", "mnySpanishfemale", "mny2SpanishFemale", 6, true},
    {"Brazilian Calvaro", "Sorelda Brazilian Calvaro", "mnyBrazilianMale", "mny2BrazilianMale", 1, true},
    {"Brazilian Nalvina", "Sorelda Brazilian Nalvina", "mnyBrazilianFemale", "mny2brazilianfemale", 1, true},
    {"Italian Tarvello", "Sorelda Italian Tarvello", "mnyItalianMale", "mny2ItalianMale", 7, false},
    {"Italian Elvanne", "Sorelda Italian Elvanne", "mnyItalianFemale", "mny2ItalianFemale", 7, false},
    {"Russian Drovik", "Sorelda Russian Drovik", "mnyRussianMale", "mny2RussianMale", 5, true},
};

const char* const kFlagNames[kFlagCount] = {"American", "Brazilian", "English", "German",
                                            "French",   "Russian",   "Spanish", "Italian"};

const char* const kFormCaption = "Sorelda Lectorin";
const char* const kRegistryKey = "Software\\Trevane text To Speech\\Lectorin";
const char* const kDefaultWebSite = "https://sorelda.example/";

namespace {

// Blanks and control characters at both ends count as nothing.
bool blank(const std::string& text) {
  // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there and
  // count as blank. Empty text runs no turn and is blank.
  for (char c : text)
    if (static_cast<unsigned char>(c) > ' ') return false;
  return true;
}

// Empty stands alike for a key that won't open, a value that can't be read and a value that is
// empty, so callers need one test.
std::string read_value(const char* name) {
  plat::HKEY key;
  if (plat::RegCreateKeyEx(plat::HKEY_CURRENT_USER, kRegistryKey, 0, plat::KEY_ALL_ACCESS, &key, nullptr) !=
      plat::ERROR_SUCCESS)
    return {};
  std::string out;
  char text[1024];
  if (plat::RegGetString(key, name, text, sizeof text) == plat::ERROR_SUCCESS) out = text;
  plat::RegCloseKey(key);
  return out;
}

// Only a web address is handed to the desktop's opener.
bool web_address(const std::string& url) {
  return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
}

}  // namespace

TFrmMain::TFrmMain(TFormView& view, TFormSpeaker& speaker, std::function<void(const std::string&)> log)
    : view_(view), speaker_(speaker), log_(std::move(log)) {}

void TFrmMain::Log(const std::string& line) {
  if (log_) log_(line);
}

void TFrmMain::FormCreate() {
  remembered_ = read_value("LastEngine");
  web_site_ = read_value("WebSite");
  // A missing value reads as empty, fails the test and gives way to the default, as does a stored
  // file path.
  if (!web_address(web_site_)) web_site_ = kDefaultWebSite;
}

void TFrmMain::FormDestroy() {
  plat::HKEY key;
  if (plat::RegCreateKeyEx(plat::HKEY_CURRENT_USER, kRegistryKey, 0, plat::KEY_ALL_ACCESS, &key, nullptr) !=
      plat::ERROR_SUCCESS) {
    Log("error LastEngine not written");
    return;
  }
  // The size counts the closing zero: "Sorelda French Varrik" has 21 characters and is written as
  // 22 bytes. With no voice remembered an empty text is written, which the next start takes as a
  // first run.
  if (plat::RegSetValueEx(key, "LastEngine", plat::REG_SZ, remembered_.c_str(),
                          static_cast<plat::DWORD>(remembered_.size() + 1)) != plat::ERROR_SUCCESS)
    Log("error LastEngine not written");
  plat::RegCloseKey(key);
}

void TFrmMain::FormCloseQuery(bool& can_close) {
  // Stop comes before the question, so that closing is refused just when speech outlasts the
  // attempt to end it.
  speaker_.Stop();
  if (speaker_.Speaking()) {
    can_close = false;
    view_.ShowMessage(DialogKind::Information, "You can't close application when speaking");
    Log("close refused");
    return;
  }
  // Unloads the voice. TSpeaker returns early for a negative index and raises no OnLocutorChange,
  // so remembered_ keeps its name until FormDestroy writes it.
  speaker_.SetEnumAllItemIndex(-1);
  can_close = true;
}

void TFrmMain::Read() {
  // The clipboard is fetched anew for each read and its text goes to the speaker untrimmed. A
  // failure to speak comes back through Speaker1Error.
  std::string text = view_.PasteClipboard();
  if (blank(text)) {
    Log("read empty");
    view_.ShowMessage(DialogKind::Information, "Your clipboard is empty !");
    return;
  }
  Log("read");
  speaker_.Speak(text);
}

void TFrmMain::btReadClick() { Read(); }
void TFrmMain::Read1Click() { Read(); }
void TFrmMain::btStopClick() { speaker_.Stop(); }
void TFrmMain::Stop1Click() { speaker_.Stop(); }
void TFrmMain::Close1Click() { view_.CloseForm(); }
void TFrmMain::StTrayIcon1Click() { view_.BringToFront(); }
void TFrmMain::Edit1ProtectChange(bool& allow) { allow = true; }
// The prefix decides, whatever text follows: "Error 1001 : ..." is logged and shown, "Error 1003 :
// ..." is logged alone.
void TFrmMain::Speaker1Error(const std::string& message) {
  Log("error " + message);
  // The errors that leave a read unheard (the sound device would not open,
  // the engine refused the text or ended) are shown; the others only logged.
  for (const char* shown : {"Error 1001 ", "Error 1021 ", "Error 1025 "})
    if (message.rfind(shown, 0) == 0) view_.ShowMessage(DialogKind::Warning, message);
}

void TFrmMain::Timer1Timer() {
  // The option is tested first, so the keys are not asked for while it is off. It starts out on.
  if (Checked(FormCheck::mnyCtrlC) && view_.CtrlAndCDown()) Read();
}

std::string TFrmMain::AboutText(const std::string& file_version) const {
  return "Lectorin version " + file_version + ".\n" +
         "Lectorin is a clipboard reader. To use it, copy a text into the\n"
         "clipboard by using 'copy' menu item of your application or Ctrl+C keys.\n"
         "To read the content of your clipboard,click on the play button or hold down the Ctrl+C keys\n"
         "\n"
         "Do you want to visit our web site ?";
}

void TFrmMain::About1Click() {
  if (view_.AskYesNo(DialogKind::Information, AboutText(FileVersion))) mnyDownloadClick();
}

void TFrmMain::mnyDownloadClick() {
  Log("open " + web_site_);
  view_.OpenUrl(web_site_);
}

void TFrmMain::Image1Click() {
  FormPoint f = view_.FormPosition();
  // The menu opens at a fixed offset from the form: with the form at (100, 200) it appears at
  // (130, 230).
  view_.Popup(FormMenu::PopupLangueOnly, {f.x + 30, f.y + 30});
}

void TFrmMain::Image2Click() {
  FormPoint f = view_.FormPosition();
  view_.Popup(FormMenu::PopupMenu1, {f.x + 5, f.y + 5});
}

void TFrmMain::Alwaystotop1Click() {
  bool& checked = checks_[static_cast<int>(FormCheck::Alwaystotop1)];
  // The view gets the new state before the stored one flips: from false, SetTopmost receives true
  // and then checked becomes true.
  view_.SetTopmost(!checked);
  checked = !checked;
  view_.SetChecked(FormCheck::Alwaystotop1, checked);
}

void TFrmMain::SetSpeed(FormCheck item, uint32_t speed, const char* name) {
  // Rewriting all three checks keeps them exclusive: Fast gives true, false, false.
  for (FormCheck c : {FormCheck::mnySpeedFast, FormCheck::mnySPeedMedium, FormCheck::mnySPeedSlow}) {
    checks_[static_cast<int>(c)] = c == item;
    view_.SetChecked(c, c == item);
  }
  speaker_.SetSpeed(speed);
  Log(std::string("speed ") + name + " " + std::to_string(speed));
}

void TFrmMain::mnySpeedFastClick() { SetSpeed(FormCheck::mnySpeedFast, kSpeedFast, "Fast"); }
void TFrmMain::mnySPeedMediumClick() { SetSpeed(FormCheck::mnySPeedMedium, kSpeedMedium, "Medium"); }
void TFrmMain::mnySPeedSlowClick() { SetSpeed(FormCheck::mnySPeedSlow, kSpeedSlow, "Slow"); }

void TFrmMain::mnyCtrlCClick() {
  bool& checked = checks_[static_cast<int>(FormCheck::mnyCtrlC)];
  checked = !checked;
  view_.SetChecked(FormCheck::mnyCtrlC, checked);
}

void TFrmMain::Speaker1EndTTsEnum(bool) {
  std::vector<std::string> items = speaker_.Items();
  for (const std::string& item : items) Log("item " + item);
  // Terminate takes effect after this handler has returned, so the steps below still run.
  if (items.empty() &&
      view_.AskYesNo(DialogKind::Warning,
                     "No sorelda engine seem to be installed !\n"
                     "Do you want to download a Sorelda engine from our web site ?")) {
    mnyDownloadClick();
    view_.Terminate();
  }
  auto installed = [&](const std::string& name) {
    for (const std::string& item : items)
      if (item == name) return true;
    return false;
  };
  // A voice that is no longer installed is forgotten here, which sends the code below down the
  // first-run branch.
  if (!installed(remembered_)) remembered_.clear();
  view_.ShowForm();
  for (int row = 0; row < kVoiceCount; row++) {
    bool on = installed(kVoices[row].mode);
    if (on) view_.EnableVoice(row);
    Log(std::string(on ? "enabled " : "disabled ") + kVoices[row].mode);
    // An installed voice that is not in the table can still be selected below; the picture then
    // stays as it was.
    if (remembered_ == kVoices[row].mode) {
      image1_hint_ = kVoices[row].mode;
      image1_image_ = kVoices[row].image;
      view_.SetImage1(image1_hint_, image1_image_);
    }
  }
  if (!remembered_.empty()) {
    Log("select " + remembered_);
    speaker_.SelectByName(remembered_);
  } else {
    About1Click();
    view_.ShowMessage(DialogKind::Warning,
                      "You run this program for the first time.\n"
                      "Please select a language by using the Language\n"
                      "menu item.");
    // Image1's position is relative to the form, so the sum is a screen position: (100, 50) and
    // (10, 20) give (110, 70).
    FormPoint f = view_.FormPosition(), i = view_.Image1Position();
    view_.Popup(FormMenu::PopupLangueOnly, {f.x + i.x, f.y + i.y});
  }
  view_.EnableControls();
}

void TFrmMain::VoiceClick(int row) {
  if (row < 0 || row >= kVoiceCount) return;
  const VoiceRow& v = kVoices[row];
  Log(std::string("select ") + v.mode);
  speaker_.SelectByName(v.mode);
  image1_hint_ = v.mode;
  image1_image_ = v.image;
  view_.SetImage1(image1_hint_, image1_image_);
}

// After a failed load TSpeaker passes -1, ModeNameAt answers an empty name and nothing stays
// remembered. The Medium preset is then applied, so that the speed and the check marks agree for
// the new voice.
void TFrmMain::Speaker1LocutorChange(int, int new_locutor) {
  remembered_ = speaker_.ModeNameAt(new_locutor);
  Log(remembered_.empty() ? std::string("not loaded") : "loaded " + remembered_);
  mnySPeedMediumClick();
}

}  // namespace lectorin
