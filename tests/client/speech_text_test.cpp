// The application's text made into the server's: code page, bookmark
// tags, and the attribute scales.
#include <gtest/gtest.h>

#include <string>

#include "client/speech_engine.h"
#include "client/speech_text.h"
#include "test_support.h"

namespace {

TEST(SpeechText, Utf8BecomesCp866WithBlanksForWhatItLacks) {
  struct Case {
    std::string in, out;
    int missing;
  } cases[] = {
      {"abc 1.", "abc 1.", 0},
      {"Привет, ёж №5", testsup::to_cp866("Привет, ёж №5"), 0},
      {"мир€!", testsup::to_cp866("мир") + " !", 1},  // no euro sign in CP866
      {"a\xFF" "b\xD0", "a b ", 2},                    // no UTF-8: one blank per byte
      {"\xF0\x9F\x98\x80x", " x", 1},                  // four bytes, one character
      {"", "", 0},
  };
  for (const Case& c : cases) {
    int missing = 0;
    EXPECT_EQ(Utf8ToCp866(c.in, &missing), c.out) << c.in;
    EXPECT_EQ(missing, c.missing) << c.in;
  }
}

TEST(SpeechText, BookmarkTagsBecomeServerNotifications) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"ab\\Mrk=5\\cd", "ab\\notif{QK:5}cd"},
      {"\\mrk=12\\\\MRK=0\\", "\\notif{QK:12}\\notif{QK:0}"},
      {"\\Pit=100\\ x", "\\Pit=100\\ x"},  // other commands pass
      {"\\Mrk=\\ \\Mrk=5 \\Mrk=x\\", "\\Mrk=\\ \\Mrk=5 \\Mrk=x\\"},
      {"end \\Mrk=7", "end \\Mrk=7"},
  };
  for (const Case& c : cases) EXPECT_EQ(BookmarkTagsToNotif(c.in), c.out) << c.in;
  EXPECT_EQ(EngineText("да\\Mrk=3\\"), testsup::to_cp866("да") + "\\notif{QK:3}");
}

TEST(SpeechText, SpeedAndVolumeScales) {
  struct Case {
    plat::DWORD value;
    int speed, gain;
  } cases[] = {{145, 100, 0}, {190, 131, 0}, {95, 66, 0}, {0, 0, 0}, {65535, 45197, 100}, {32768, 22599, 50}};
  for (const Case& c : cases) {
    EXPECT_EQ(SpeedPercent(c.value), c.speed) << c.value;
    EXPECT_EQ(GainPercent(c.value), c.gain) << c.value;
  }
}

}  // namespace
