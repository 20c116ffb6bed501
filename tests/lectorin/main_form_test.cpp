// The main form's presenter over a fake view and a fake speech component:
// the end of the enumeration, the first run, selections, reading, the speed
// presets, closing and the remembered voice in the registry.
#include <gtest/gtest.h>

#include <cstdlib>

#include "lectorin/main_form.h"
#include "lectorin/speaker.h"
#include "platform/registry.h"
#include "test_support.h"

using namespace lectorin;

namespace {

// Calls back into the form from inside its own methods: SelectByName reports through
// Speaker1LocutorChange before it returns, and ModeNameAt reports a bad index through
// Speaker1Error. The form pointer must therefore be set before either is used.
struct FakeSpeaker : TFormSpeaker {
  std::vector<std::string> items;
  std::vector<std::string> loadable;  // names whose load succeeds
  TFrmMain* form = nullptr;
  int index = -1;
  // With keeps_speaking set, Stop is counted but Speaking() stays true, like an engine that hasn't
  // finished yet.
  bool speaking = false, keeps_speaking = false;
  std::vector<std::string> spoken, selected;
  std::vector<uint32_t> speeds;
  int stops = 0;

  std::vector<std::string> Items() override { return items; }
  bool SelectByName(const std::string& name) override {
    selected.push_back(name);
    for (size_t i = 0; i < items.size(); i++) {
      // The first item with the name decides. A name that isn't listed falls out of the loop: the
      // result is false, the index stays and the form hears nothing.
      if (items[i] != name) continue;
      int old = index;
      bool ok = false;
      for (auto& l : loadable) ok |= l == name;
      // A listed voice that doesn't load still counts as a change, to -1. With the second voice
      // loaded and the first one refused, the form is told of a change from 1 to -1.
      index = ok ? static_cast<int>(i) : -1;
      form->Speaker1LocutorChange(old, index);
      return ok;
    }
    return false;
  }
  std::string ModeNameAt(int i) override {
    // An index of -1 ends here as well, so asking for the name after a failed selection gives
    // Error 1007 and an empty name.
    if (i < 0 || i >= static_cast<int>(items.size())) {
      form->Speaker1Error("Error 1007 : Given Index is out of bounds");
      return {};
    }
    return items[i];
  }
  bool Speak(const std::string& text) override {
    spoken.push_back(text);
    speaking = true;
    return true;
  }
  void Stop() override {
    stops++;
    speaking = keeps_speaking;
  }
  bool Speaking() override { return speaking; }
  void SetEnumAllItemIndex(int i) override { index = i; }
  void SetSpeed(uint32_t s) override { speeds.push_back(s); }
};

// Actions go into calls in the order they happen, while state such as the hint, the image or the
// topmost flag only overwrites a field. Comparing the whole of calls therefore checks that no
// other dialog, pop-up or action came in between.
struct FakeView : TFormView {
  std::vector<std::string> calls;  // dialogs, pop-ups and other actions in order
  bool enabled[kVoiceCount] = {};
  bool shown = false, controls = false, topmost = false;
  std::string hint;
  int image = -1;
  bool answer = false;
  std::string clipboard;
  bool keys_down = false;

  void ShowForm() override { shown = true; }
  void EnableVoice(int row) override { enabled[row] = true; }
  void SetImage1(const std::string& h, int i) override { hint = h, image = i; }
  void EnableControls() override { controls = true; }
  // Dropped here, since the tests read the check marks from the form through Checked.
  void SetChecked(FormCheck, bool) override {}
  bool AskYesNo(DialogKind, const std::string& text) override {
    // Keeps the first line only; a text without a line break is kept whole, because find then
    // returns npos.
    calls.push_back("ask " + text.substr(0, text.find('\n')));
    return answer;
  }
  void ShowMessage(DialogKind, const std::string& text) override {
    calls.push_back("message " + text.substr(0, text.find('\n')));
  }
  void Popup(FormMenu m, FormPoint p) override {
    calls.push_back(std::string(m == FormMenu::PopupMenu1 ? "popup PopupMenu1 " : "popup PopupLangueOnly ") +
                    std::to_string(p.x) + " " + std::to_string(p.y));
  }
  // Together with the image at (8, 12) this gives the (108, 212) expected for the first-run
  // pop-up.
  FormPoint FormPosition() override { return {100, 200}; }
  FormPoint Image1Position() override { return {8, 12}; }
  std::string PasteClipboard() override { return clipboard; }
  bool CtrlAndCDown() override { return keys_down; }
  void SetTopmost(bool t) override { topmost = t; }
  void BringToFront() override { calls.push_back("front"); }
  void CloseForm() override { calls.push_back("close"); }
  void OpenUrl(const std::string& url) override { calls.push_back("open " + url); }
  void Terminate() override { calls.push_back("terminate"); }
};

const char* const kRussian = "Sorelda Russian Drovik";
const char* const kFrench = "Sorelda French Varrik";

class MainForm : public ::testing::Test {
 protected:
  void SetUp() override {
    // Points the registry at a temporary folder before FormCreate or the helpers below open a key,
    // so the user's own settings stay out of the tests.
    setenv("SORELDA_REGISTRY", testsup::temp_dir().c_str(), 1);
    // Can't be done when speaker is built, because form is the later member.
    speaker.form = &form;
  }
  // Call it before Start: the remembered voice has to be in the registry when the form starts.
  static void SetLastEngine(const char* name) {
    plat::HKEY key;
    ASSERT_EQ(plat::RegCreateKeyEx(plat::HKEY_CURRENT_USER, kRegistryKey, 0, plat::KEY_ALL_ACCESS, &key, nullptr),
              plat::ERROR_SUCCESS);
    // REG_SZ data includes its terminating null, hence the + 1.
    plat::RegSetValueEx(key, "LastEngine", plat::REG_SZ, name, static_cast<plat::DWORD>(strlen(name) + 1));
    plat::RegCloseKey(key);
  }
  static std::string LastEngine() {
    plat::HKEY key;
    if (plat::RegOpenKeyEx(plat::HKEY_CURRENT_USER, kRegistryKey, 0, plat::KEY_READ, &key) != plat::ERROR_SUCCESS)
      return "<no key>";
    // Preset, so a value that couldn't be read differs from one that was saved as an empty string.
    char text[256] = "<no value>";
    plat::RegGetString(key, "LastEngine", text, sizeof text);
    plat::RegCloseKey(key);
    return text;
  }
  void Start(std::vector<std::string> items) {
    // Every listed voice loads at first; a test that wants a refusal narrows loadable after the
    // start.
    speaker.items = speaker.loadable = std::move(items);
    form.FormCreate();
    // The flag tells whether any voice was found, so an empty list reports false.
    form.Speaker1EndTTsEnum(!speaker.items.empty());
  }

  FakeView view;
  FakeSpeaker speaker;
  std::vector<std::string> log;
  // Declared last because it is built from view and speaker and its lambda writes to log. Members
  // are destroyed in reverse order, so the form goes before the things it uses.
  TFrmMain form{view, speaker, [this](const std::string& l) { log.push_back(l); }};
};

TEST_F(MainForm, RememberedVoiceIsSelectedAndOnlyInstalledVoicesEnabled) {
  SetLastEngine(kRussian);
  Start({kFrench, kRussian, "Another Engine"});
  EXPECT_TRUE(view.shown);
  EXPECT_TRUE(view.controls);
  // Rows 0 and 14 belong to the two installed voices. "Another Engine" matches no row and must
  // enable nothing.
  for (int row = 0; row < kVoiceCount; row++)
    EXPECT_EQ(view.enabled[row], row == 0 || row == 14) << kVoices[row].mode;
  EXPECT_EQ(view.hint, kRussian);
  EXPECT_EQ(view.image, 5);
  EXPECT_EQ(speaker.selected, std::vector<std::string>{kRussian});
  EXPECT_EQ(form.RememberedVoice(), kRussian);
  EXPECT_TRUE(view.calls.empty());  // no dialog
  EXPECT_EQ(speaker.speeds, std::vector<uint32_t>{kSpeedMedium});
  EXPECT_NE(std::find(log.begin(), log.end(), "loaded Sorelda Russian Drovik"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "enabled Sorelda Russian Drovik"), log.end());
  // rfind with position 0 is a starts-with test. The 13 lines are the rows left after the two
  // enabled ones.
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](auto& l) { return l.rfind("disabled ", 0) == 0; }), 13);
}

TEST_F(MainForm, RememberedVoiceNotInstalledIsClearedAndFirstRunFollows) {
  // This name isn't among the items, so it has to be dropped without a call of SelectByName;
  // selected stays empty.
  SetLastEngine("Sorelda German Haskel");
  Start({kRussian});
  EXPECT_EQ(form.RememberedVoice(), "");
  EXPECT_TRUE(speaker.selected.empty());
  EXPECT_EQ(view.image, -1);
  // The version is blank because FileVersion was never set, and no site is opened because the view
  // answers no.
  std::vector<std::string> want = {
      "ask Lectorin version .",
      "message You run this program for the first time.",
      "popup PopupLangueOnly 108 212",
  };
  EXPECT_EQ(view.calls, want);
  EXPECT_TRUE(view.controls);
  form.FormDestroy();
  // FormDestroy writes the remembered voice back, so the cleared name replaces the German one in
  // the registry.
  EXPECT_EQ(LastEngine(), "");
}

TEST_F(MainForm, NoEngineAsksToDownload) {
  for (bool yes : {false, true}) {
    // Assigned in place: the form goes on using the same view object, now without the marks and
    // calls of the previous pass.
    view = FakeView{};
    view.answer = yes;
    Start({});
    ASSERT_FALSE(view.calls.empty());
    EXPECT_EQ(view.calls[0], "ask No sorelda engine seem to be installed !");
    if (yes) {
      EXPECT_EQ(view.calls[1], "open " + form.WebSite());
      EXPECT_EQ(view.calls[2], "terminate");
    }
    // The rest of the end of the enumeration runs in both cases.
    EXPECT_TRUE(view.shown);
    EXPECT_TRUE(view.controls);
    for (bool e : view.enabled) EXPECT_FALSE(e);
  }
  EXPECT_EQ(form.WebSite(), kDefaultWebSite);
}

TEST_F(MainForm, FailedSelectionChangesTheFlagAndClearsTheRememberedVoice) {
  SetLastEngine(kRussian);
  Start({kFrench, kRussian});
  // French stays in the list but no longer loads, which is the difference between a refused voice
  // and one that isn't installed.
  speaker.loadable = {kRussian};
  form.mnySpeedFastClick();
  form.mnyFrenchMaleClick();
  // The flag and hint follow the voice that was clicked even though it failed to load; only the
  // remembered name is cleared.
  EXPECT_EQ(view.image, 4);
  EXPECT_EQ(view.hint, kFrench);
  EXPECT_EQ(form.RememberedVoice(), "");
  // Comes from the fake: the failed load leaves index -1, and the form's request for the name at
  // that index is out of bounds.
  EXPECT_NE(std::find(log.begin(), log.end(), "error Error 1007 : Given Index is out of bounds"), log.end());
  // Medium after every change, whatever preset came before.
  EXPECT_EQ(speaker.speeds, (std::vector<uint32_t>{kSpeedMedium, kSpeedFast, kSpeedMedium}));
  EXPECT_TRUE(form.Checked(FormCheck::mnySPeedMedium));
  EXPECT_FALSE(form.Checked(FormCheck::mnySpeedFast));
  // Slow is chosen first so that the return to medium after the voice change can be seen.
  form.mnySPeedSlowClick();
  form.mnyRussianMaleClick();
  EXPECT_EQ(form.RememberedVoice(), kRussian);
  EXPECT_EQ(speaker.speeds.back(), kSpeedMedium);
  form.FormDestroy();
  EXPECT_EQ(LastEngine(), kRussian);
}

TEST_F(MainForm, ItemsWithoutAClickOfTheirOwnSelectTheirVoice) {
  Start({"Sorelda Brazilian Nalvina"});
  view.calls.clear();
  // Nothing was remembered at the start, so the voice can only come from this click on row 11.
  form.VoiceClick(11);  // mny2brazilianfemale and mnyBrazilianFemale alike
  EXPECT_EQ(form.RememberedVoice(), "Sorelda Brazilian Nalvina");
  EXPECT_EQ(view.image, 1);
}

TEST_F(MainForm, ReadingTheClipboard) {
  SetLastEngine(kRussian);
  Start({kRussian});
  // Blanks, tabs and line breaks alone count as an empty clipboard: a message appears and Speak
  // isn't called.
  view.clipboard = " \r\n\t ";
  form.btReadClick();
  EXPECT_EQ(view.calls, std::vector<std::string>{"message Your clipboard is empty !"});
  EXPECT_TRUE(speaker.spoken.empty());
  view.clipboard = "Line one\r\nline two ";
  form.Read1Click();
  ASSERT_EQ(speaker.spoken.size(), 1u);
  EXPECT_EQ(speaker.spoken[0], view.clipboard);  // untrimmed, with its line breaks
  form.btStopClick();
  form.Stop1Click();
  EXPECT_EQ(speaker.stops, 2);
}

TEST_F(MainForm, ErrorsThatLeaveAReadUnheardAreShown) {
  Start({kRussian});
  struct Case {
    const char* message;
    bool shown;
  } cases[] = {
      {"Error 1001 : The audio destination object has signaled an error during initialization, therefore cannot "
       "start",
       true},
      {"Error 1021 : Engine has rejected the current speaker. Cannot speak.", true},
      {kEngineStopped, true},
      {"Error 1007 : Given Index is out of bounds", false},
      {"Error 1017 : Unable to instanciate attributes sink.", false},
  };
  for (const Case& c : cases) {
    // Start has already left its first-run dialogs in calls, and each row adds its own, so both
    // records are emptied for every row.
    view.calls.clear();
    log.clear();
    form.Speaker1Error(c.message);
    // Every error reaches the log, whether or not it is also shown as a message.
    EXPECT_EQ(log, std::vector<std::string>{std::string("error ") + c.message});
    EXPECT_EQ(view.calls, c.shown ? std::vector<std::string>{std::string("message ") + c.message}
                                  : std::vector<std::string>{})
        << c.message;
  }
}

TEST_F(MainForm, CtrlCHeldReadsAtEveryTick) {
  SetLastEngine(kRussian);
  Start({kRussian});
  view.clipboard = "Privet";
  form.Timer1Timer();
  EXPECT_TRUE(speaker.spoken.empty());
  view.keys_down = true;
  // The keys stay down throughout, so the three reads show that no release is needed between
  // ticks.
  for (int tick = 0; tick < 3; tick++) form.Timer1Timer();
  EXPECT_EQ(speaker.spoken.size(), 3u);
  EXPECT_EQ(std::count(log.begin(), log.end(), "read"), 3);
  // The option is on from the start, as the reads above show; this click turns it off and the held
  // keys then do nothing.
  form.mnyCtrlCClick();
  EXPECT_FALSE(form.Checked(FormCheck::mnyCtrlC));
  form.Timer1Timer();
  EXPECT_EQ(speaker.spoken.size(), 3u);
}

TEST_F(MainForm, ClosingWhileSpeakingIsRefused) {
  SetLastEngine(kRussian);
  Start({kRussian});
  view.clipboard = "text";
  form.btReadClick();
  // Stop no longer ends the speech, so the first query has to refuse and leave voice 0 loaded.
  speaker.keeps_speaking = true;
  // Starts as true so that the refusal must be written by the call.
  bool can_close = true;
  form.FormCloseQuery(can_close);
  EXPECT_FALSE(can_close);
  EXPECT_EQ(view.calls.back(), "message You can't close application when speaking");
  EXPECT_EQ(speaker.index, 0);
  speaker.keeps_speaking = false;
  form.FormCloseQuery(can_close);
  EXPECT_TRUE(can_close);
  EXPECT_EQ(speaker.index, -1);  // the voice is unloaded
  EXPECT_GE(speaker.stops, 2);
}

TEST_F(MainForm, MenusOptionsAndTheAboutBox) {
  SetLastEngine(kRussian);
  Start({kRussian});
  form.Image1Click();
  form.Image2Click();
  form.StTrayIcon1Click();
  form.Close1Click();
  view.answer = true;
  form.FileVersion = "1.2.3.4";
  form.About1Click();
  // Both pop-ups are offset from the form at (100, 200): the first by the image's (8, 12) plus
  // (22, 18), the second by (5, 5).
  std::vector<std::string> want = {"popup PopupLangueOnly 130 230", "popup PopupMenu1 105 205", "front", "close",
                                   "ask Lectorin version 1.2.3.4.", "open " + form.WebSite()};
  EXPECT_EQ(view.calls, want);
  EXPECT_EQ(form.AboutText("9"),
            "Lectorin version 9.\n"
            "Lectorin is a clipboard reader. To use it, copy a text into the\n"
            "clipboard by using 'copy' menu item of your application or Ctrl+C keys.\n"
            "To read the content of your clipboard,click on the play button or hold down the Ctrl+C keys\n"
            "\n"
            "Do you want to visit our web site ?");
  form.Alwaystotop1Click();
  EXPECT_TRUE(view.topmost);
  EXPECT_TRUE(form.Checked(FormCheck::Alwaystotop1));
  form.Alwaystotop1Click();
  EXPECT_FALSE(view.topmost);
  // Starts as false, so the true below must come from the handler.
  bool allow = false;
  form.Edit1ProtectChange(allow);
  EXPECT_TRUE(allow);
}

TEST_F(MainForm, WebSiteSettingMustBeAWebAddress) {
  struct Case {
    const char* value;
    std::string site;
  } cases[] = {{"https://voices.example/get", "https://voices.example/get"},
               {"file:///etc/passwd", kDefaultWebSite},
               {"-o evil", kDefaultWebSite}};
  for (const Case& c : cases) {
    plat::HKEY key;
    plat::RegCreateKeyEx(plat::HKEY_CURRENT_USER, kRegistryKey, 0, plat::KEY_ALL_ACCESS, &key, nullptr);
    plat::RegSetValueEx(key, "WebSite", plat::REG_SZ, c.value, static_cast<plat::DWORD>(strlen(c.value) + 1));
    plat::RegCloseKey(key);
    // The setting is read again on each FormCreate, so one form serves all rows. A file address or
    // a text that looks like a command option gives the default site.
    form.FormCreate();
    EXPECT_EQ(form.WebSite(), c.site) << c.value;
  }
}

}  // namespace
