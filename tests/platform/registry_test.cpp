// Registry hives: keys and values, the text files and the command-line tool.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry.h"
#include "test_support.h"

using namespace plat;

namespace {

// Exercises the registry calls in-process and the command-line tool as a child process, both
// working on one hive directory under the test's temporary directory. SetUp publishes that
// directory through an environment variable, which the tool inherits, so what one side writes the
// other can read. The tests write keys and values, read them back in another letter case, and look
// at the hive's text file directly where its content matters. Further cases cover odd characters
// in names, writers running at the same time, and a hand-made hive with a line that does not
// parse.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testsup::temp_dir() + "/registry";  // made on first write
    // The last argument replaces a value left by an earlier test. It must be set before the first
    // registry call of the test and before the tool is started, since a child gets a copy of the
    // environment as it is at that moment.
    setenv("SORELDA_REGISTRY", dir_.c_str(), 1);
  }
  // Keys under HKEY_LOCAL_MACHINE are stored here, so a test can plant or inspect this file beside
  // the calls.
  std::string hive() { return dir_ + "/local_machine.txt"; }
  std::string dir_;
};

std::string get_string(HKEY key, const char* name) {
  char text[64];
  return RegGetString(key, name, text, sizeof text) == ERROR_SUCCESS ? text : "<none>";
}

// Runs the tool; answers its output, with the exit status after a '|'.
std::string tool(const std::string& args) {
  // The command goes through a shell, so callers put key names in single quotes to keep their
  // backslashes and spaces. Error output is dropped and cannot mix with the answer being compared.
  std::string cmd = std::string(REG_TOOL) + " " + args + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  // pclose waits for the tool to end, so its writes are finished when this function returns.
  // "Olga\n" with status 0 becomes "Olga\n|0".
  int status = pclose(p);
  return out + "|" + std::to_string(WEXITSTATUS(status));
}

}  // namespace

TEST_F(Registry, ValuesOfBothKindsInAnyLetterCase) {
  HKEY key;
  DWORD disposition = 0;
  // One call creates the whole path; the parent keys are checked at the end of the test.
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Trevane Text To Speech\\SORELDA\\SpeechParam", 0,
                           KEY_ALL_ACCESS, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
  // Stored as an unsigned 32-bit number, 0xFFFFFFFF is expected back as the signed text "-1".
  uint32_t freq = 16, minus = 0xFFFFFFFFu;
  // A quote, a line feed and a backslash would each break a quoted value on a single line if
  // written raw, so this text checks the round trip. It has 10 characters, 11 bytes with the
  // terminator that sizeof counts.
  const char voice[] = "Olga \"1\"\n\\";
  ASSERT_EQ(RegSetValueEx(key, "DicoFreq", REG_DWORD, &freq, 4), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueEx(key, "FifoSize", REG_DWORD, &minus, 4), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueEx(key, "Voice", REG_SZ, voice, sizeof voice), ERROR_SUCCESS);
  RegCloseKey(key);

  HKEY again;
  // The same path in other letter cases must find the key made above, which the disposition
  // proves: a second key would report REG_CREATED_NEW_KEY.
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "software\\TREVANE text to speech\\Sorelda\\SPEECHPARAM", 0,
                           KEY_READ, &again, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {{"dicofreq", "16"}, {"FIFOSIZE", "-1"}, {"voice", voice}, {"Missing", "<none>"}};
  for (const Case& c : cases) EXPECT_EQ(get_string(again, c.name), c.text) << c.name;

  DWORD type = 0, size = 0;
  // With no data buffer the call still succeeds and reports the type and the size needed, 11 bytes
  // here.
  ASSERT_EQ(RegQueryValueEx(again, "Voice", &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD(REG_SZ));
  EXPECT_EQ(size, DWORD(sizeof voice));
  char small[4];
  size = sizeof small;
  // Four bytes cannot hold 11. The call fails, yet size is raised from 4 to the full length so
  // that a caller can allocate and try again.
  EXPECT_EQ(RegQueryValueEx(again, "Voice", &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, DWORD(sizeof voice));
  uint32_t number = 0;
  size = 4;
  ASSERT_EQ(RegQueryValueEx(again, "DICOFREQ", &type, &number, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD(REG_DWORD));
  EXPECT_EQ(number, 16u);
  char tiny[2];
  // "16" as text needs three bytes with its terminator, one more than the buffer has.
  EXPECT_EQ(RegGetString(again, "DicoFreq", tiny, sizeof tiny), ERROR_MORE_DATA);
  // Setting a value again replaces it, keeping one entry.
  ASSERT_EQ(RegSetValueEx(again, "VOICE", REG_SZ, "Anna", 5), ERROR_SUCCESS);
  EXPECT_EQ(get_string(again, "voice"), "Anna");
  RegCloseKey(again);
  std::string text = testsup::read_file(hive());
  // The old text must be gone from the file too; a lookup alone would not show a stale entry left
  // beside the new one.
  EXPECT_EQ(text.find("Olga"), std::string::npos);

  // The parents exist; an unknown key does not; opening never creates.
  HKEY parent;
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\trevane text to speech", 0, KEY_READ, &parent),
            ERROR_SUCCESS);
  RegCloseKey(parent);
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Other", 0, KEY_READ, &parent), ERROR_FILE_NOT_FOUND);
  // The same path under the other root is not found, so the roots do not share keys.
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\Trevane Text To Speech", 0, KEY_READ, &parent),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegGetString(12345, "x", tiny, sizeof tiny), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, KeyNamesAreNeverPaths) {
  HKEY key;
  // Only the backslash separates keys. Dots, a slash and brackets are ordinary characters of a
  // name, although brackets also enclose key lines in the hive file.
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "..\\..\\etc/passwd\\[x]", 0, KEY_ALL_ACCESS, &key, nullptr),
            ERROR_SUCCESS);
  // The equals sign and the quote also delimit value lines in the file, so the name has to survive
  // being written and parsed again.
  ASSERT_EQ(RegSetValueEx(key, "a=b\"c", REG_SZ, "v", 2), ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "..\\..\\ETC/PASSWD\\[X]", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(get_string(key, "A=B\"C"), "v");
  RegCloseKey(key);
  // A line feed in a key name is refused rather than stored, as a key heading takes one line of
  // the file.
  EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "bad\nname", 0, KEY_ALL_ACCESS, &key, nullptr),
            ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, ToolSetsAndGetsInAnotherLetterCase) {
  const std::string key = "'HKLM\\SOFTWARE\\Trevane Text To Speech\\SORELDA\\Zephal'";
  // A successful set prints nothing, which leaves just the separator and the status.
  EXPECT_EQ(tool("set " + key + " DefVoice sz Olga"), "|0");
  EXPECT_EQ(tool("set " + key + " DicoFreq dword 16"), "|0");
  EXPECT_EQ(tool("get 'hkey_local_machine\\software\\trevane text to speech\\sorelda\\ZEPHAL' defvoice"), "Olga\n|0");
  EXPECT_EQ(tool("get " + key + " DICOFREQ"), "16\n|0");
  // Status 1 means that the value or its key was not found; status 2, below, answers a number that
  // does not parse or an unknown root name.
  EXPECT_EQ(tool("get " + key + " Missing"), "|1");
  EXPECT_EQ(tool("get 'HKLM\\SOFTWARE\\None' DefVoice"), "|1");
  EXPECT_EQ(tool("set " + key + " DicoFreq dword sixteen"), "|2");
  EXPECT_EQ(tool("get 'HKXX\\SOFTWARE' DefVoice"), "|2");
}

TEST_F(Registry, ParallelWritersLoseNothing) {
  // The threads write 4 * 40 = 160 values, and the tool adds one more.
  const int writers = 4, each = 40;
  std::vector<std::thread> threads;
  for (int w = 0; w < writers; w++)
    threads.emplace_back([w] {
      // Each thread opens a handle of its own. A failed ASSERT inside the lambda returns from that
      // lambda only, so the other writers carry on.
      HKEY key;
      ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Parallel", 0, KEY_ALL_ACCESS, &key, nullptr),
                ERROR_SUCCESS);
      for (uint32_t i = 0; i < each; i++) {
        // Names such as "w2_17" are unique across threads. No writer replaces another's value, so
        // a missing name later means a lost update.
        std::string name = "w" + std::to_string(w) + "_" + std::to_string(i);
        ASSERT_EQ(RegSetValueEx(key, name.c_str(), REG_DWORD, &i, 4), ERROR_SUCCESS);
      }
      RegCloseKey(key);
    });
  // A separate process writes at the same time through the tool.
  std::string out = tool("set 'HKLM\\SOFTWARE\\Parallel' FromTool sz done");
  // The join comes before any assertion that can leave the test early, because destroying a
  // std::thread that is still joinable terminates the program.
  for (auto& t : threads) t.join();
  EXPECT_EQ(out, "|0");
  HKEY key;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Parallel", 0, KEY_READ, &key), ERROR_SUCCESS);
  for (int w = 0; w < writers; w++)
    for (int i = 0; i < each; i++) {
      std::string name = "w" + std::to_string(w) + "_" + std::to_string(i);
      EXPECT_EQ(get_string(key, name.c_str()), std::to_string(i)) << name;
    }
  EXPECT_EQ(get_string(key, "FromTool"), "done");
  RegCloseKey(key);
}

TEST_F(Registry, HiveWithABadLineIsReadButNeverRewritten) {
  // Both line endings appear, and the bad line stands between two good values to show that reading
  // goes on after it.
  std::string text =
      "# made by hand\r\n"
      "[SOFTWARE\\Hand]\r\n"
      "\"Kept\"=\"yes\"\r\n"
      "this line is not a value\n"
      "\"Number\"=dword:0x10\n";
  // The file is planted before any registry write, so the directory has to be made by hand.
  ASSERT_EQ(system(("mkdir -p '" + dir_ + "'").c_str()), 0);
  testsup::write_file(hive(), text);
  HKEY key;
  // Opened with full access, so the refusal below cannot be put down to a read-only handle.
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "software\\hand", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  EXPECT_EQ(get_string(key, "kept"), "yes");
  // The hexadecimal 0x10 is read as 16.
  EXPECT_EQ(get_string(key, "number"), "16");
  EXPECT_EQ(RegSetValueEx(key, "New", REG_SZ, "x", 2), ERROR_BAD_FORMAT);
  RegCloseKey(key);
  // The comparison covers the whole text, so the comment, the bad line and the mixed line endings
  // must all be as they were.
  EXPECT_EQ(testsup::read_file(hive()), text);
}
