/*
 * Tests the low-level helpers of kernel/standard.h: byte swapping, rounding, Latin-1 folding,
 * second and millisecond arithmetic, the configuration line reader, path resolution and the data
 * folder lookup. Most tests walk a table of inputs and expected results and stream the row's input
 * or label into the failure message. The line reader and path tests first build real files in
 * temporary folders, through lines_of and touch, and the path tests then switch the current folder
 * because relative names depend on it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/standard.h"
#include "message_capture.h"
#include "test_support.h"

TEST(Standard, ByteSwapping) {
  uint8_t w16[] = {1, 2, 3, 4, 5, 6, 7};
  // Three pairs starting at the second byte: 2 3, 4 5, 6 7 become 3 2, 5 4, 7 6. The leading 1 is
  // a guard that must stay as it was.
  bswap16_n(w16 + 1, 3);  // unaligned on purpose
  EXPECT_EQ(std::vector<uint8_t>(w16, w16 + 7), (std::vector<uint8_t>{1, 3, 2, 5, 4, 7, 6}));
  uint8_t w32[] = {9, 1, 2, 3, 4, 5, 6, 7, 8};
  bswap32_n(w32 + 1, 2);
  EXPECT_EQ(std::vector<uint8_t>(w32, w32 + 9), (std::vector<uint8_t>{9, 4, 3, 2, 1, 8, 7, 6, 5}));
  // A count of zero must write nothing, so the first byte is still 9.
  bswap32_n(w32, 0);
  EXPECT_EQ(w32[0], 9);
}

TEST(Standard, Rounding) {
  // Halves round away from zero: 2.5 gives 3 and -0.5 gives -1. Values beyond the int range stop
  // at its ends, so 1e12 gives 2147483647. The lowest int is written as a subtraction because
  // 2147483648 alone does not fit an int.
  struct Case {
    double x;
    int r;
  } cases[] = {{2.5, 3}, {-2.5, -3}, {0.0, 0}, {0.49, 0}, {-0.49, 0}, {1.5, 2},
               {-1.5, -2}, {2.4999, 2}, {-0.5, -1}, {1e12, 2147483647}, {-1e12, -2147483647 - 1}};
  for (const Case& c : cases) EXPECT_EQ(round_nearest(c.x), c.r) << c.x;
  struct Four {
    int in, out;
  } fours[] = {{0, 0}, {1, 4}, {3, 4}, {4, 4}, {5, 8}, {1001, 1004}};
  for (const Four& c : fours) {
    int v = c.in;
    // The value is rounded up in place to a multiple of 4: 1001 becomes 1004, while 0 and 4 stay.
    round4(&v);
    EXPECT_EQ(v, c.out) << c.in;
  }
}

TEST(Standard, ToLowerLatin1AllBytes) {
  // Upper-case letters of code page 1252 and their lower-case forms; every
  // other byte folds to itself.
  std::vector<int> expected(256);
  for (int c = 0; c < 256; ++c) expected[c] = c;
  for (int c = 'A'; c <= 'Z'; ++c) expected[c] = c + 32;
  // The range stops before 0xDF, the sharp s, and skips 0xD7, the multiplication sign; neither has
  // a lower-case partner 32 places up.
  for (int c = 0xC0; c <= 0xDE; ++c)
    if (c != 0xD7) expected[c] = c + 32;
  // These four do not follow the distance of 32: the first three move by 16 and the last goes from
  // 0x9F to 0xFF.
  expected[0x8A] = 0x9A;  // S caron
  expected[0x8C] = 0x9C;  // OE
  expected[0x8E] = 0x9E;  // Z caron
  expected[0x9F] = 0xFF;  // Y diaeresis
  for (int c = 0; c < 256; ++c) EXPECT_EQ(tolower_latin1(c), expected[c]) << "byte " << c;
  EXPECT_EQ(tolower_latin1(0xC9), 0xE9);
  EXPECT_EQ(tolower_latin1(0xDF), 0xDF);
  EXPECT_EQ(tolower_latin1(0xD7), 0xD7);
}

TEST(Standard, TimeArithmetic) {
  SycTime d;
  // The milliseconds need a borrow: 100 - 900 is -800, so one second is taken over, leaving 1 s
  // and 200 ms.
  time_sub(&d, SycTime{5, 100}, SycTime{3, 900});
  EXPECT_EQ(d.seconds, 1);
  EXPECT_EQ(d.millis, 200);
  time_sub(&d, SycTime{5, 900}, SycTime{3, 100});
  EXPECT_EQ(d.seconds, 2);
  EXPECT_EQ(d.millis, 800);
  EXPECT_EQ(time_diff_ms(SycTime{5, 100}, SycTime{3, 900}), 1200);
  EXPECT_EQ(time_diff_ms(SycTime{3, 900}, SycTime{5, 100}), -1200);
  // Carries and borrows must keep the milliseconds within 0 to 999. For example 4 s 500 ms less
  // 1501 ms is 2999 ms, that is 2 s 999 ms.
  struct Add {
    SycTime t;
    int32_t n;
    SycTime r;
  } adds[] = {
      {{1, 900}, 250, {2, 150}}, {{1, 100}, -200, {0, 900}}, {{0, 0}, 2000, {2, 0}},
      {{4, 500}, -1500, {3, 0}}, {{4, 500}, -1501, {2, 999}}, {{7, 999}, 1, {8, 0}},
  };
  for (const Add& a : adds) {
    SycTime r = time_add_ms(a.t, a.n);
    EXPECT_EQ(r.seconds, a.r.seconds) << a.n;
    EXPECT_EQ(r.millis, a.r.millis) << a.n;
  }
}

namespace {

// Every line fgetuns returns for the text, until null.
std::vector<std::string> lines_of(const std::string& text, int size = 64) {
  std::string path = testsup::temp_dir() + "/conf.dsc";
  testsup::write_file(path, text);
  // Binary mode hands CR LF through unchanged on every platform, so fgetuns itself has to deal
  // with it.
  FILE* f = std::fopen(path.c_str(), "rb");
  std::vector<std::string> lines;
  std::vector<char> buffer(size);
  while (char* line = fgetuns(buffer.data(), size, f)) {
    // The returned line need not begin at the start of the buffer, since leading white space may
    // be skipped, but it must lie inside it.
    EXPECT_GE(line, buffer.data());
    EXPECT_LT(line, buffer.data() + size);
    // The text is copied at once because the next call fills the same buffer.
    lines.push_back(line);
    // Ends the loop if the reader never returns null; the tables here expect far fewer lines.
    if (lines.size() > 50) break;
  }
  std::fclose(f);
  return lines;
}

}  // namespace

TEST(Fgetuns, Lines) {
  using V = std::vector<std::string>;
  // White space before a joining backslash shrinks to one space, while the space inside "key :
  // one" is kept. A backslash joins only when it ends the line, so one followed by a comment
  // remains in the text.
  struct Case {
    const char* what;
    std::string text;
    V lines;
  } cases[] = {
      {"join", "a \\\nb\n", {"a b"}},
      {"join removes white space before the backslash", "key :  one\t \\\ntwo \\\nthree\n",
       {"key :  one two three"}},
      {"comment after a value", "key : value // note\n", {"key : value"}},
      {"comment and blank lines skipped", "// head\n\n   \n\t// indented\nx\n\ny\n", {"x", "y"}},
      {"CR LF reads as LF", "a \\\r\nb\r\nc\r\n\r\nd", {"a b", "c", "d"}},
      {"trimmed", " \t lead and trail \t\v\f\r\n", {"lead and trail"}},
      {"last line without newline", "one\ntwo", {"one", "two"}},
      {"backslash with a comment is not a join", "a \\ // c\nb\n", {"a \\", "b"}},
      {"a single backslash line is a join", "\\\nz\n", {"z"}},
      {"joined part at the end of the file", "x\ny \\\n", {"x", "y"}},
      {"comment line inside a join", "a \\\n// skipped\nb\n", {"a b"}},
      {"empty file", "", {}},
      {"only comments", "//a\n//b\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(lines_of(c.text), c.lines) << c.what;
}

TEST(Fgetuns, LongLines) {
  using V = std::vector<std::string>;
  std::string longline(40, 'x');
  std::string longcomment = "//" + std::string(40, 'c');
  // The tables use a 16-byte buffer. The join row fails although both pieces are short: 8 letters,
  // a space and 9 letters make 18 characters, more than the 15 that fit beside the terminator.
  struct Case {
    const char* what;
    std::string text;
    V lines;
    bool warned;
  } cases[] = {
      // Room for 15 characters: a 15-character line fits, newline or not.
      {"exact fit", "abcdefghijklmno\nq\n", {"abcdefghijklmno", "q"}, false},
      {"exact fit at the end", "abcdefghijklmno", {"abcdefghijklmno"}, false},
      {"too long ends the file", "a\n" + longline + "\nb\n", {"a"}, true},
      {"too long comment skipped whole", longcomment + "\nb\n", {"b"}, false},
      {"join that grows too long", "abcdefgh \\\nijklmnopq\nz\n", {}, true},
  };
  for (const Case& c : cases) {
    std::string err = testsup::temp_dir() + "/err.txt";
    SycMessageReset();
    ASSERT_EQ(SycMessageOpen(err.c_str()), 1);
    EXPECT_EQ(lines_of(c.text, 16), c.lines) << c.what;
    // The message file is closed before it is read back, so the search sees what was written.
    SycMessageClose();
    std::string written = testsup::read_file(err);
    EXPECT_EQ(written.find("STANDARD: line too long:\n") != std::string::npos, c.warned)
        << c.what << ": " << written;
  }
}

TEST(Fgetuns, LongLineTailNotReadBack) {
  std::string path = testsup::temp_dir() + "/conf.dsc";
  // The first line has 34 characters. Null therefore means "too long" as well as end of file, and
  // a caller that goes on reading must get the next line, not the leftover tail.
  testsup::write_file(path, std::string(30, 'x') + "tail\nnext\n");
  FILE* f = std::fopen(path.c_str(), "rb");
  char buffer[16];
  SycMessageReset();
  EXPECT_EQ(fgetuns(buffer, sizeof buffer, f), nullptr);
  char* line = fgetuns(buffer, sizeof buffer, f);
  ASSERT_NE(line, nullptr);
  EXPECT_STREQ(line, "next");
  std::fclose(f);
}

namespace {

// Makes the file (and its folders) under root.
void touch(const std::string& root, const std::string& rel) {
  std::string path = root + "/" + rel;
  // Makes each parent in turn, root/a and then root/a/b for a/b/c.txt. The result of mkdir is
  // ignored because a folder may exist from an earlier call.
  for (size_t i = root.size() + 1; i < path.size(); ++i)
    if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
  testsup::write_file(path, "x");
}

}  // namespace

TEST(Paths, FullPath) {
  std::string root = testsup::temp_dir();
  touch(root, "a/b/c.txt");
  testsup::Cwd cwd(root + "/a");
  // Relative names start from root/a. Going up past the file system root stays there, which is why
  // the row with the long run of ".." still resolves.
  struct Case {
    std::string name;
    const char* result;  // relative to root; null: not found
  } cases[] = {
      {"b/c.txt", "/a/b/c.txt"},
      {"./b/./c.txt", "/a/b/c.txt"},
      {"b\\c.txt", "/a/b/c.txt"},
      {"../a/b/../b/c.txt", "/a/b/c.txt"},
      {root + "//a\\b/c.txt", "/a/b/c.txt"},
      {"b", "/a/b"},
      {"b/missing.txt", nullptr},
      {"../../../../../../../../../../../../../../../../.." + root + "/a/b/c.txt", "/a/b/c.txt"},
  };
  for (const Case& c : cases) {
    char out[260];
    char* r = full_path(c.name.c_str(), out);
    if (!c.result) {
      EXPECT_EQ(r, nullptr) << c.name;
      continue;
    }
    // On success the function returns the caller's own buffer, not a pointer to other storage.
    ASSERT_EQ(r, out) << c.name;
    EXPECT_EQ(std::string(out), root + c.result) << c.name;
  }
  // Too long a name, too many parts, too small an output: null.
  char out[260];
  EXPECT_EQ(full_path((std::string(260, '.') + "/b/c.txt").c_str(), out), nullptr);
  std::string many;
  // The "." parts count towards the limit even though they vanish from the result: 33 of them plus
  // b and c.txt are 35 parts.
  for (int i = 0; i < 33; ++i) many += "./";
  EXPECT_EQ(full_path((many + "b/c.txt").c_str(), out), nullptr);
  // The result ends in /a/b/c.txt, 10 characters by itself, so 8 bytes cannot hold it.
  EXPECT_EQ(full_path("b/c.txt", out, 8), nullptr);
}

TEST(Paths, FindFileOrder) {
  std::string root = testsup::temp_dir();
  // The same name exists in two folders on purpose: rsrc.dsc in work and synth, voix.dsc in synth
  // and other. The path found thus shows which folder was tried first.
  touch(root, "work/rsrc.dsc");
  touch(root, "synth/rsrc.dsc");
  touch(root, "synth/voix.dsc");
  touch(root, "other/voix.dsc");
  touch(root, "work/sub/canaux.dsc");
  const std::string w = root + "/work", s = root + "/synth", o = root + "/other";
  testsup::Cwd cwd(w);
  struct Case {
    const char* what;
    std::string name;
    std::vector<std::string> folders;
    const char* found;   // relative to root; null: not found
    const char* folder;
  } cases[] = {
      {"current folder first", "rsrc.dsc", {"", s}, "/work/rsrc.dsc", "/work"},
      {"folders in turn", "voix.dsc", {"", s, o}, "/synth/voix.dsc", "/synth"},
      {"folder with trailing separator", "voix.dsc", {o + "/"}, "/other/voix.dsc", "/other"},
      {"backslash folder", "voix.dsc", {root + "\\other"}, "/other/voix.dsc", "/other"},
      {"relative folder", "voix.dsc", {"../other"}, "/other/voix.dsc", "/other"},
      {"dot name: first folder only", "./voix.dsc", {"", s}, nullptr, nullptr},
      {"dot name in first folder", ".\\voix.dsc", {s, o}, "/synth/voix.dsc", "/synth"},
      {"dotdot name", "../other/voix.dsc", {"", o}, "/other/voix.dsc", "/other"},
      {"subfolder name", "sub\\canaux.dsc", {s, ""}, "/work/sub/canaux.dsc", "/work/sub"},
      {"absolute name that exists", s + "/voix.dsc", {o}, "/synth/voix.dsc", "/synth"},
      {"absolute name missing: its file name in the folders", root + "/gone/voix.dsc", {o},
       "/other/voix.dsc", "/other"},
      {"not found", "missing.dsc", {"", s, o}, nullptr, nullptr},
      {"no folders", "rsrc.dsc", {}, nullptr, nullptr},
      {"too long a combination passed over", "voix.dsc",
       {std::string(200, '.') + std::string(60, '/') + o, s}, "/synth/voix.dsc", "/synth"},
  };
  for (const Case& c : cases) {
    std::string found = "?", folder = "?";
    int r = find_file_in(&found, &folder, c.name.c_str(), c.folders);
    EXPECT_EQ(r, c.found ? 1 : 0) << c.what;
    // Paths are compared only for a hit; the expected pointers are null otherwise and must not be
    // appended to root.
    if (c.found && r) {
      EXPECT_EQ(found, root + c.found) << c.what;
      EXPECT_EQ(folder, root + c.folder) << c.what;
    }
  }
  std::string found, folder;
  // The folders are a variable argument list that must end with a null pointer.
  EXPECT_EQ(find_file(&found, &folder, "rsrc.dsc", "", s.c_str(), nullptr), 1);
  EXPECT_EQ(found, w + "/rsrc.dsc");
  EXPECT_EQ(find_file(&found, &folder, "voix.dsc", "", o.c_str(), s.c_str(), nullptr), 1);
  EXPECT_EQ(found, o + "/voix.dsc");
  EXPECT_EQ(find_file(&found, &folder, nullptr, "", nullptr), 0);
  EXPECT_EQ(find_file(nullptr, &folder, "rsrc.dsc", "", nullptr), 0);
}

TEST(Paths, DataDir) {
  const char* old = std::getenv("SORELDA_DATA");
  // Copied because setenv may invalidate the pointer from getenv; afterwards old serves only to
  // tell whether the variable was set.
  std::string saved = old ? old : "";
  setenv("SORELDA_DATA", "/opt/voices/data", 1);
  EXPECT_STREQ(syc_data_dir(), "/opt/voices/data");
  // Without the variable the folder built into the program is used.
  unsetenv("SORELDA_DATA");
  EXPECT_STREQ(syc_data_dir(), SORELDA_DATA_DIR);
  if (old) setenv("SORELDA_DATA", saved.c_str(), 1);
}
