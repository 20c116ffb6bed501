/*
 * Items written as plain text lines are read, written back and checked here, mostly by building a
 * small file, opening it with fopen_nos_in() and pulling items until SYC_FIN. Most tests go
 * through next(), which pairs each item with its bytes, because the reader hands over a payload
 * only on a separate call. Cases that provoke complaints hold a Messages, which sends error output
 * to a file that text() closes and reads back. Each table of cases pairs an input line with the
 * item type, length and contents it must give.
 */
#include "kernel/plain_items.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "item_files.h"
#include "kernel/item_dump.h"
#include "kernel/message.h"
#include "test_support.h"

namespace {

// Error output into a file of a fresh folder for the length of a test.
struct Messages {
  // dir comes before path because members are initialised in order of declaration and path is
  // built from it.
  std::string dir = testsup::temp_dir();
  std::string path = dir + "/errors.txt";
  Messages() {
    SycMessageReset();
    SycMessageOpen(path.c_str());
  }
  ~Messages() { SycMessageReset(); }
  std::string text() {
    // The log is closed before it is read, so call text() only after everything that should have
    // complained has run.
    SycMessageClose();
    return testsup::read_file(path);
  }
};

// One item read with its payload fetched.
struct Read {
  // For an item with bytes, data points into payload below, so it is good only as long as that
  // string lives unchanged.
  SycItem item;
  std::string payload;
};

// Reads one item and, when its length is positive, the bytes that follow it in the stream. An
// inline item has length 0 and keeps its value in data, which is left as read.
Read next(void* in) {
  Read r{fread_nos_item(nullptr, in), {}};
  if (r.item.length > 0) {
    r.payload.resize(r.item.length);
    EXPECT_EQ(fread_nos_data(nullptr, in, r.item.length, r.payload.data()), r.item.length);
    r.item.data = reinterpret_cast<uintptr_t>(r.payload.data());
  }
  return r;
}

std::string one_line_file(const std::string& dir, const std::string& line) {
  const std::string path = dir + "/one.txt";
  testsup::write_file(path, line + "\n");
  return path;
}

// Stands in for the voice table: no name gives 0, "anna" gives 3, and another name gives -1 for
// unknown.
int voice_index(const char* name) {
  if (!*name) return 0;
  return std::strcmp(name, "anna") == 0 ? 3 : -1;
}

// The fixture mixes good lines with faulty ones. Good items must come out in the expected written
// form, while each faulty line leaves its complaint in the error file.
TEST(PlainItems, FileReadAndWrittenBackMatchesItsExpectedForm) {
  Messages msg;
  const std::string out_path = msg.dir + "/out.txt";
  void* in = fopen_nos_in(nullptr, testsup::fixture("kernel/data/plain/input.txt").c_str());
  void* out = fopen_nos_out(nullptr, out_path.c_str());
  ASSERT_NE(in, nullptr);
  ASSERT_NE(out, nullptr);
  for (;;) {
    Read r = next(in);
    // The end is tested before the write, so the closing SYC_FIN never reaches the output file.
    if (r.item.type == SYC_FIN) {
      EXPECT_EQ(r.item.data, static_cast<uintptr_t>(SYC_END_STREAM));
      break;
    }
    EXPECT_EQ(fwrite_nos_item(nullptr, out, r.item), r.item.length);
  }
  // Closing pushes out what the stream still buffers; the comparison below needs the whole file.
  fclose_nos_out(nullptr, out);
  // Every read after the end gives the end again, with a notice.
  SycItem again = fread_nos_item(nullptr, in);
  EXPECT_EQ(again.type, SYC_FIN);
  EXPECT_EQ(again.data, static_cast<uintptr_t>(SYC_END_STREAM));
  fclose_nos_in(nullptr, in);

  EXPECT_EQ(testsup::read_file(out_path), testsup::read_file(testsup::fixture("kernel/data/plain/expected.txt")));
  const std::string errors = msg.text();
  const char* expected[] = {
      "incorrect item SYC_SIL , ", "nosy line ignored: ... 0\n",
      "item SYC_SGM not acceptable, ", "nosy line ignored: ... XYZ 1\n",
      "text item  -> SYC_TXT not acceptable, ", "nosy line ignored: ... no brace\n",
      "item code alpha-> SYC_ALPHA non acceptable, ", "nosy line ignored: ... koi8\n",
      "ligne SYC_PHO incorrecte (ignoree) :\nSYC_PHO\ta 120 0 40 300 0\n",
      "incorrect item SYC_SUPSIL , ",
      "item SYC_PARAM not acceptable, ",
      " incorrect item SYC_PROMPT, ",
      "incorrect item SYC_FLUSH , ",
      "item SYC_PAROLA -> SYC_PAROLA not acceptable, ",
      "item SYC_LNGST -> partie word non acceptable\n",
      "item SYC_LNGST -> partie foo non acceptable\n",
      "item textuel -> SYC_LNGST not acceptable, ",
      "ignored item SYC_SWITCH , ",
      "item SYC_LANG ignored, ",
      "item SYC_UAC_ID non acceptable, ",
      "item SYC_FIN not acceptable, ",
      " incorrect code SYC (SYC_BOGUS), ",
      "item param voix -> SYC_VOX non acceptable, ",
      "item SYC_NULL non acceptable, ", "nosy line ignored: ... \n",
      "Lecture plain sur stream fermé.\n",
  };
  // The search resumes after each match, so the messages must appear in the order listed, and a
  // phrase listed twice must occur twice.
  size_t at = 0;
  for (const char* m : expected) {
    size_t found = errors.find(m, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << m << "\nin:\n" << errors;
    at = found + std::strlen(m);
  }
  EXPECT_EQ(errors.find("Erreur de lecture plain"), std::string::npos);
}

// Each line stands alone in a file and must give exactly one item, then the end.
TEST(PlainItems, LinesBuildTheirItems) {
  const std::string dir = testsup::temp_dir();
  const std::string two = testsup::pho_payload();
  // Inline values pack two halves. "SYC_SGM PHR # 3" gives 0x00300003: code 0x30, which is the 48
  // of "SYC_SGM 48", above the number 3. A number of -1 fills only the low half, as 0x0000FFFF. In
  // "MOD_VOLUM 70" the low half is 0x46, that is 70.
  const struct {
    const char* line;
    uint16_t type;
    // Text counts the newline added to it: "hello" is 5 + 1 = 6, and "SYC_TXT {a}b}" is 4, since
    // only the last brace closes it. SYC_SLCTUND adds none, so {x} is 1.
    int length;
    uint32_t value;        // inline items
    // Payloads with zero bytes are built with an explicit size, as a bare literal would stop at
    // the first zero. "SYC_CRY 5 3" stores its second number first, each in two bytes, low byte
    // first.
    std::string payload;   // payload items
  } cases[] = {
      {"hello", SYC_TXT, 6, 0, "hello\n"},
      {"SYC_SGM          PHR # 3", SYC_SGM, 0, 0x00300003, ""},
      {"SYC_SGM DEB -1", SYC_SGM, 0, 0x0000FFFF, ""},
      {"SYC_SGM 48", SYC_SGM, 0, 0x00300000, ""},
      {"SYC_PHO a 120 0 40 125 0 60 115 0", SYC_PHO, 16, 0, two},
      {"SYC_PHO\ta\r120\v0\f40 125 0 60 115 0\r", SYC_PHO, 16, 0, two},
      {"SYC_PHO b1", SYC_PHO, 8, 0, std::string("\0\0b1d\0\0\0", 8)},
      {"SYC_ALPHA ISO", SYC_ALPHA, 0, 11, ""},
      {"SYC_ALPHA CP1251", SYC_ALPHA, 0, 13, ""},
      {"SYC_PARAM MOD_VOLUM 70", SYC_PARAM, 0, 0x000C0046, ""},
      {"SYC_FLUSH", SYC_FLUSH, 0, 0, ""},
      {"SYC_SUPSIL 0", SYC_SUPSIL, 0, 0, ""},
      {"SYC_ALL_CONST 9", SYC_ALL_CONST, 0, 9, ""},
      {"SYC_CRY 5 3", SYC_CRY, 4, 0, std::string("\3\0\5\0", 4)},
      {"SYC_PRO abc,5", SYC_PRO, 7, 0, std::string("\5\0\0\0abc", 7)},
      {"SYC_PAROLA {ab(c)}", SYC_PAROLA, 9, 0, std::string("\xC8\x17\3\0\0\0ab\0", 9)},
      {"SYC_TXT {a}b}", SYC_TXT, 4, 0, "a}b\n"},
      {"SYC_SLCTUND {x}", SYC_SLCTUND, 1, 0, "x"},
      {"SYC_PUNCT {,}", SYC_TXT, 2, 0, ",\n"},
      {"SYC_DEF_SPELL a 3", SYC_DEF_SPELL, 2, 0, "a\3"},
      {"SYC_LNGST {eos=maybe}", SYC_LNGST, 28 + 10, 0,
       std::string("\0\0\0\0\0\0\0\0\4\0\0\0", 12) + std::string(16, '\0') + std::string("eos\0maybe\0", 10)},
      {"SYC_VOX anna", SYC_VOX, 0, 3, ""},
      {"SYC_VOX", SYC_VOX, 0, 0, ""},
  };
  // The lookup hook is global: it must be set before the SYC_VOX lines are read, and it is cleared
  // after the loop so that later tests do not meet it.
  syc_voice_lookup.index = voice_index;
  for (const auto& c : cases) {
    void* in = fopen_nos_in(nullptr, one_line_file(dir, c.line).c_str());
    ASSERT_NE(in, nullptr);
    Read r = next(in);
    EXPECT_EQ(r.item.type, c.type) << c.line;
    EXPECT_EQ(r.item.length, c.length) << c.line;
    if (c.length == 0)
      EXPECT_EQ(r.item.data, c.value) << c.line;
    else
      EXPECT_EQ(r.payload, c.payload) << c.line;
    EXPECT_EQ(next(in).item.type, SYC_FIN) << c.line;
    fclose_nos_in(nullptr, in);
  }
  syc_voice_lookup.index = nullptr;
}

// Nine triples fill segments 0 to 8 and the last three all land in segment 9. Their durations add
// up to 200 + 200 + 90 = 490, which is held at 255; the two steps stop at 127 and 32767 in the
// same way.
TEST(PlainItems, LaterTriplesAreSummedIntoTheTenthSegmentAndSaturate) {
  const std::string dir = testsup::temp_dir();
  std::string line = "SYC_PHO s 0 0";
  for (int i = 0; i < 9; i++) line += " 1 0 0";
  line += " 200 100 30000 200 200 60000 90 300 60000";
  void* in = fopen_nos_in(nullptr, one_line_file(dir, line).c_str());
  Read r = next(in);
  fclose_nos_in(nullptr, in);
  // The length is asserted first because it decides how many bytes are copied into d.
  ASSERT_EQ(r.item.length, pho_length(MAX_SEGMENT));
  SycPhoData d;
  std::memcpy(&d, r.payload.data(), r.payload.size());
  EXPECT_EQ(d.n, MAX_SEGMENT);
  EXPECT_EQ(d.seg[8].dur, 1);
  EXPECT_EQ(d.seg[9].dur, 255);
  EXPECT_EQ(d.seg[9].step, 127);
  EXPECT_EQ(d.seg[9].aux_step, 32767);
}

// Lines of the longest length the reader takes, one per payload form, each
// read whole and in bounds.
TEST(PlainItems, LongestLinesOfEveryPayloadForm) {
  Messages msg;
  const int max = PLAIN_LINE_MAX;
  // head, units as many as fit, then 'x' up to the tail.
  auto fill = [&](std::string head, const std::string& unit, const std::string& tail) {
    while (head.size() + unit.size() + tail.size() <= static_cast<size_t>(max)) head += unit;
    // What is left is shorter than one unit, so this padding brings the line to exactly max
    // characters.
    head += std::string(max - head.size() - tail.size(), 'x');
    return head + tail;
  };
  // The head has 13 characters and each " a 1" takes 4 and yields 2 payload bytes, hence the
  // expected 2 * ((max - 13) / 4). The blanks added at the end yield nothing.
  std::string spell = "SYC_DEF_SPELL";
  while (spell.size() + 4 <= static_cast<size_t>(max)) spell += " a 1";
  spell += std::string(max - spell.size(), ' ');
  // Many more triples than MAX_SEGMENT go in, yet the item may not grow past
  // pho_length(MAX_SEGMENT).
  std::string pho = "SYC_PHO a 100 0";
  while (pho.size() + 8 <= static_cast<size_t>(max)) pho += " 1 100 0";
  pho += std::string(max - pho.size(), ' ');
  const struct {
    std::string line;
    uint16_t type;
    // Lengths take off the markup and add what the payload stores. "SYC_TXT {" and "}" are 10
    // characters, and a newline adds 1. For {word=...}, 17 characters go; 28 bytes of head, "word"
    // with its zero and the value's zero come in. The comment= length has no max in it, because
    // that value is cut at a fixed size.
    int length;
  } cases[] = {
      {std::string(max, 'x'), SYC_TXT, max + 1},
      {fill("SYC_TXT {", "x", "}"), SYC_TXT, max - 10 + 1},
      {fill("SYC_ORTHO {", "x", "}"), SYC_ORTHO, max - 12},
      {fill("SYC_WORD {", "x", "}"), SYC_TXT, max - 11 + 1},
      {fill("SYC_LNGST {word=", "x", "}"), SYC_LNGST, 28 + 5 + (max - 17) + 1},
      {fill("SYC_LNGST {comment=", "\\:", "}"), SYC_LNGST, 28 + 8 + 245 + 1 + 1},
      {fill("SYC_LNGST {", "eos=:", "}"), SYC_LNGST, 28 + 5},
      {fill("SYC_PRO ", "x", ",5,7"), SYC_PRO, 4 + (max - 12)},
      {fill("SYC_PAROLA {", "x", "}"), SYC_PAROLA, max - 13 + 7},
      {spell, SYC_DEF_SPELL, 2 * ((max - 13) / 4)},
      {pho, SYC_PHO, pho_length(MAX_SEGMENT)},
  };
  for (const auto& c : cases) {
    // Guards the table itself: a line one character off would no longer test the limit.
    ASSERT_EQ(c.line.size(), static_cast<size_t>(max));
    const std::string path = msg.dir + "/long.txt";
    // A short line follows so that leftovers of the long one would show up as a wrong second item.
    testsup::write_file(path, c.line + "\n" + "SYC_SIL 5\n");
    void* in = fopen_nos_in(nullptr, path.c_str());
    Read r = next(in);
    EXPECT_EQ(r.item.type, c.type) << c.line;
    EXPECT_EQ(r.item.length, c.length) << c.line;
    // The line's newline ends it: the next line follows directly.
    EXPECT_EQ(next(in).item.type, SYC_SIL) << c.line;
    fclose_nos_in(nullptr, in);
    std::string back = item_dump(r.item, 1, 1);
    // The dump has to stay within 2047 characters even for the longest payload. r is still alive
    // here, as r.item.data points into its payload.
    EXPECT_LE(back.size(), 2047u);
  }
  // A longer text line is read as two.
  const std::string path = msg.dir + "/longer.txt";
  // With max + 3 characters the first item holds max of them without a newline, and the second
  // holds the other three and the newline.
  testsup::write_file(path, std::string(max + 3, 'y') + "\n");
  void* in = fopen_nos_in(nullptr, path.c_str());
  EXPECT_EQ(next(in).payload, std::string(max, 'y'));
  EXPECT_EQ(next(in).payload, "yyy\n");
  fclose_nos_in(nullptr, in);
}

// The blocks after the first of a long line are more of its text, whatever
// they begin with: together they hold the line's text as a short line would.
TEST(PlainItems, BlocksOfALongLineReadAsTheLine) {
  const std::string dir = testsup::temp_dir();
  const int max = PLAIN_LINE_MAX;
  // The item head and z together fill the first block exactly, so whatever a case appends to them
  // starts the second block.
  const std::string y(max, 'y'), item_head = "SYC_TXT {", z(max - item_head.size(), 'z');
  const struct {
    std::string line;
    // In a braced line only the brace that ends the whole line is dropped: "zz a}b}" gives "zz
    // a}b", and a full block of braces stays text because "q}" still follows. Without an opening
    // brace the final one is kept as well.
    std::vector<std::string> payloads;  // of the SYC_TXT items read from it
  } cases[] = {
      {y + "SYC_SIL 5 end", {y, "SYC_SIL 5 end\n"}},
      {y + "}", {y, "}\n"}},
      {y + y + "SYC_SIL 5", {y, y, "SYC_SIL 5\n"}},
      {item_head + z + "zz a}b}", {z, "zz a}b\n"}},
      {item_head + z + "zz a", {z, "zz a\n"}},
      {item_head + z + std::string(max, '}') + "q}", {z, std::string(max, '}'), "q\n"}},
  };
  for (const auto& c : cases) {
    // Shows the characters on both sides of the first block boundary, where the cases differ.
    SCOPED_TRACE(c.line.substr(max - 5, 20));
    const std::string path = dir + "/blocks.txt";
    testsup::write_file(path, c.line + "\nSYC_SIL 7\n");
    void* in = fopen_nos_in(nullptr, path.c_str());
    ASSERT_NE(in, nullptr);
    for (const std::string& want : c.payloads) {
      Read r = next(in);
      EXPECT_EQ(r.item.type, SYC_TXT);
      EXPECT_EQ(r.payload, want);
    }
    // The next line is read as a line again.
    SycItem after = next(in).item;
    EXPECT_EQ(after.type, SYC_SIL);
    EXPECT_EQ(after.data, 7u);
    fclose_nos_in(nullptr, in);
  }
}

// A user's text written by plain_text_lines reads back as that text only,
// whatever its lines look like: the text items' payloads join to the text.
TEST(PlainItems, UserTextLinesNeverReadAsItems) {
  const std::string dir = testsup::temp_dir();
  const std::string long_line = "SYC_SIL 5 " + std::string(2 * PLAIN_LINE_MAX, 'w');
  const struct {
    // Two changes are allowed: "\r\n" comes back as "\n", and a last line without a newline gains
    // one.
    std::string text, read;  // read: "" when the text itself
  } cases[] = {
      {"Hello\nSYC_SIL 100\nSYC_FIN\nend\n", ""},
      {"SYC_TXT {a} b}\nSYC_VOX {x}\n", ""},
      {"SYC_\n  SYC_SIL 4\nSYC_PHO a 1 2\r\nz\n", "SYC_\n  SYC_SIL 4\nSYC_PHO a 1 2\nz\n"},
      {long_line + "\nSYC_FIN", long_line + "\nSYC_FIN\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 24));
    const std::string path = dir + "/text.txt";
    testsup::write_file(path, plain_text_lines(c.text));
    void* in = fopen_nos_in(nullptr, path.c_str());
    ASSERT_NE(in, nullptr);
    std::string read;
    // The loop stops at the first SYC_FIN, so if the text's own "SYC_FIN" line were taken as an
    // item, read would come out short and the comparison would fail.
    for (Read r = next(in); r.item.type != SYC_FIN; r = next(in)) {
      EXPECT_EQ(r.item.type, SYC_TXT);
      read += r.payload;
    }
    EXPECT_EQ(read, c.read.empty() ? c.text : c.read);
    fclose_nos_in(nullptr, in);
  }
}

// The item is 6 letters and a newline, 7 bytes. Asking for 4, 10 and 10 gives 4, then the 3 left,
// then 0, never bytes beyond the item.
TEST(PlainItems, PayloadCopyStopsAtTheItemsBytes) {
  const std::string dir = testsup::temp_dir();
  void* in = fopen_nos_in(nullptr, one_line_file(dir, "abcdef").c_str());
  SycItem it = fread_nos_item(nullptr, in);
  EXPECT_EQ(it.length, 7);
  EXPECT_EQ(it.data, 0u);
  // Zero filled, so that the string built from it ends after the copied bytes.
  char buf[16] = {};
  EXPECT_EQ(fread_nos_data(nullptr, in, 4, buf), 4);
  EXPECT_EQ(fread_nos_data(nullptr, in, 10, buf + 4), 3);
  EXPECT_EQ(fread_nos_data(nullptr, in, 10, buf + 7), 0);
  EXPECT_EQ(std::string(buf), "abcdef\n");
  fclose_nos_in(nullptr, in);
}

TEST(PlainItems, WriterReportsByteCountsAndFailures) {
  Messages msg;
  void* out = fopen_nos_out(nullptr, (msg.dir + "/w.txt").c_str());
  char text[] = "abc";
  // A negative length still counts as 3 bytes. The text is a local array used again on the next
  // line, so the writer must not release it.
  EXPECT_EQ(fwrite_nos_item(nullptr, out, SycItem{SYC_TXT, -3, reinterpret_cast<uintptr_t>(text)}), 3);
  EXPECT_EQ(fwrite_nos_item(nullptr, out, SycItem{SYC_TXT, 3, reinterpret_cast<uintptr_t>(text)}), 3);
  // An inline item has no payload bytes to count, so success is 0 although a line is written;
  // failure is -1.
  EXPECT_EQ(fwrite_nos_item(nullptr, out, item_inline(SYC_SIL, 40)), 0);
  fclose_nos_out(nullptr, out);
  EXPECT_EQ(syc_msg.lost, 0) << "a stream that closes cleanly is no loss";
  EXPECT_EQ(testsup::read_file(msg.dir + "/w.txt"),
            "SYC_TXT          {abc}\nSYC_TXT          {abc}\nSYC_SIL          40 ms\n");
  EXPECT_EQ(fwrite_nos_item(nullptr, nullptr, item_inline(SYC_SIL, 40)), -1);
  // A device that takes nothing: the write fails; a close that still holds
  // bytes for it fails too, and says so.
  void* full = fopen_nos_out(nullptr, "/dev/full");
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(fwrite_nos_item(nullptr, full, item_inline(SYC_SIL, 40)), -1);
  fclose_nos_out(nullptr, full);
  full = fopen_nos_out(nullptr, "/dev/full");
  ASSERT_NE(full, nullptr);
  // Written straight to the stream, the bytes wait in its buffer, so the error appears only when
  // the close flushes them. The two closes on this device together count as one loss.
  std::fputs("held\n", static_cast<FILE*>(full));
  fclose_nos_out(nullptr, full);
  EXPECT_EQ(syc_msg.lost, 1);
  const std::string said = msg.text();
  EXPECT_NE(said.find("-> erreur a la fermeture de la sortie.\n-> No space left on device\n"), std::string::npos)
      << said;
}

TEST(PlainItems, OpenFailuresAreReported) {
  Messages msg;
  // The folder "none" does not exist, and opening a file for writing does not create folders, so
  // both directions fail.
  const std::string missing = msg.dir + "/none/x.txt";
  EXPECT_EQ(fopen_nos_in(nullptr, missing.c_str()), nullptr);
  EXPECT_EQ(fopen_nos_out(nullptr, missing.c_str()), nullptr);
  const std::string errors = msg.text();
  EXPECT_NE(errors.find("-> impossible to open input " + missing + " in fopen_nos_in() in :\n"), std::string::npos);
  EXPECT_NE(errors.find("-> impossible to open output " + missing + " in fopen_nos_out() in :\n"), std::string::npos);
}

TEST(PlainItems, EmptyFileEndsAtOnce) {
  const std::string dir = testsup::temp_dir();
  testsup::write_file(dir + "/empty.txt", "");
  void* in = fopen_nos_in(nullptr, (dir + "/empty.txt").c_str());
  // Reading on past the end must keep giving the same end item.
  for (int i = 0; i < 3; i++) {
    SycItem it = fread_nos_item(nullptr, in);
    EXPECT_EQ(it.type, SYC_FIN);
    EXPECT_EQ(it.data, static_cast<uintptr_t>(SYC_END_STREAM));
  }
  fclose_nos_in(nullptr, in);
}

}  // namespace
