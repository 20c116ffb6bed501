// Exception items and the phone label tables.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "item_files.h"
#include "kernel/except_data.h"
#include "kernel/item_stream.h"

using testsup::closed_task;
using testsup::MessageCapture;

namespace {

// The languages that have tables. Keep it in step with the counts in the first test below, which
// also checks that the numbers between and beside them have none.
const int kLanguages[] = {1, 2, 3, 4, 5, 9, 10};

TEST(ExceptLabels, TablesAreSortedByBytesAndHaveTheirRows) {
  // Expected row counts per language. The two tables are counted separately, since they differ for
  // some languages: 37 labels against 35 symbols for language 1.
  struct Counts {
    int language, labels, symbols;
  } counts[] = {{1, 37, 35}, {2, 73, 73}, {3, 31, 32}, {4, 47, 48},
                {5, 41, 39}, {9, 66, 66}, {10, 38, 39}};
  for (const Counts& c : counts) {
    for (int which : {EXCEPT_LABELS, EXCEPT_SYMBOLS}) {
      const SycLabelTable* t = except_table(c.language, which);
      ASSERT_NE(t, nullptr) << c.language;
      EXPECT_EQ(t->count, which == EXCEPT_LABELS ? c.labels : c.symbols) << c.language;
      // Strictly less, so a label that occurs twice fails as well as one out of order.
      for (int i = 1; i < t->count; ++i)
        EXPECT_LT(strcmp(t->rows[i - 1].label, t->rows[i].label), 0)
            << "language " << c.language << " table " << which << " row " << i;
    }
  }
  // The gaps inside the range and the numbers on either side of it must give null, not a
  // neighbour's table.
  for (int language : {0, 6, 7, 8, 11, 12})
    EXPECT_EQ(except_table(language, EXCEPT_LABELS), nullptr) << language;
}

TEST(ExceptLabels, EveryRowIsFoundByItsOwnLabel) {
  for (int language : kLanguages)
    for (int which : {EXCEPT_LABELS, EXCEPT_SYMBOLS}) {
      const SycLabelTable* t = except_table(language, which);
      for (int i = 0; i < t->count; ++i) {
        const char* label = t->rows[i].label;
        int n = static_cast<int>(strlen(label));
        const char* got = which == EXCEPT_LABELS ? except_label(language, label, n)
                                                 : except_symbol(language, label, n);
        // Compares the pointers and not the text: the lookup must return the symbol of this very
        // row, which would also expose a hit on another row with the same symbol.
        EXPECT_EQ(got, t->rows[i].symbol) << language << " " << label;
      }
    }
}

TEST(ExceptLabels, Lookups) {
  struct Case {
    int language;
    const char* label;
    // Number of bytes of label to look at. In the zh row only three count, so the xyz behind them
    // must not disturb the match.
    int length;
    const char* want;  // null: not found
  } labels[] = {
      {9, "b1\"", 3, "b'"},  {9, "#", 1, "#"},     {9, "a0\"", 3, "a0"}, {9, "t0\"", 3, "t"},
      {9, "zh\"xyz", 3, "zh"}, {4, "@@\"", 3, "er"}, {4, "u\"", 2, "oo"}, {5, "a:\"", 3, "A:"},
      {1, "ch\"", 3, "CH"},  {10, "##", 2, "##"},   {2, ":", 1, ":"},
  };
  for (const Case& c : labels) {
    const char* got = except_label(c.language, c.label, c.length);
    ASSERT_NE(got, nullptr) << c.language << " " << c.label;
    EXPECT_STREQ(got, c.want) << c.language << " " << c.label;
  }
  const char* text = "anything";
  // Language 0 hands back the caller's own pointer unchanged, although 3 is shorter than the text.
  // except_symbol differs here: it gives null for language 0, as the next test shows.
  EXPECT_EQ(except_label(0, text, 3), text);
  EXPECT_EQ(except_label(9, nullptr, 3), nullptr);
  // Symbols can carry a trailing blank that labels lack, so the two tables are not
  // interchangeable.
  EXPECT_STREQ(except_symbol(9, "-", 1), "- ");
  EXPECT_EQ(except_symbol(9, "#", 1), nullptr);  // the first rows differ
  EXPECT_STREQ(except_symbol(4, "ei\"", 3), "ei ");
  // The same label gives different symbols in languages 1 and 5, which proves that the language
  // picks the table.
  EXPECT_STREQ(except_symbol(1, "ch\"", 3), "CH\"");
  EXPECT_STREQ(except_symbol(5, "ch\"", 3), "CH/");
}

TEST(ExceptLabels, UnknownLabelsAreReportedNoTablesAreSilent) {
  MessageCapture messages;
  EXPECT_EQ(except_label(9, "q9\"", 3), nullptr);
  EXPECT_NE(messages.text().find("ATTENTION"), std::string::npos) << messages.text();
  EXPECT_NE(messages.text().find("EXCEPT (line "), std::string::npos);
  EXPECT_NE(messages.text().find("): entry label \"q9\"\" not recognised\n"), std::string::npos)
      << messages.text();
  // Taken after the first report, so the final comparison shows that the two calls without a table
  // added nothing. Only a failed search in an existing table is worth a message.
  std::string before = messages.text();
  EXPECT_EQ(except_label(7, "a0\"", 3), nullptr);
  EXPECT_EQ(except_symbol(0, "a0\"", 3), nullptr);
  EXPECT_EQ(messages.text(), before);
}

TEST(ExceptConvert, Transcriptions) {
  MessageCapture messages;
  // A label made of letters ends at its double quote, while signs such as the hyphen stand alone.
  // In language 9 the hyphen gives a hyphen and a blank, then a0 follows, which makes the third
  // row "- a0".
  struct Case {
    int language;
    const char* in;
    const char* out;
  } cases[] = {
      {9, "a0\"b1\"i0\"", "a0b'i0"},
      {9, "a0\" b1\"", "a0b'"},      // the blank adds nothing
      {9, "-a0\"", "- a0"},
      {9, "q9\"a0\"", "a0"},         // unknown label: nothing
      {9, "a0", ""},                 // no closing double quote
      {9, "a0\"b", "a0"},            // a lone letter at the end
      {4, "*@@\".", "* @@ . "},
      {3, "'a\".", "'a."},
      {10, "'l^\"", "' l^"},
      {7, "a0\"", ""},
      {9, "", ""},
  };
  for (const Case& c : cases) {
    char out[64];
    // Filled with x so that a missing terminating zero shows up as extra characters, above all in
    // the rows that expect an empty text.
    memset(out, 'x', sizeof out);
    EXPECT_EQ(except_convert(c.language, c.in, out, sizeof out), out);
    EXPECT_STREQ(out, c.out) << c.language << " " << c.in;
  }
}

TEST(ExceptConvert, StopsAtTheLastWholeLabelThatFits) {
  MessageCapture messages;
  // One byte larger than the size passed first, so the x in the last place reveals a write beyond
  // that size.
  char out[6];
  memset(out, 'x', sizeof out);
  except_convert(9, "a0\"b1\"i0\"", out, 5);  // "a0b'" needs 5 bytes with its zero
  EXPECT_STREQ(out, "a0b'");
  EXPECT_EQ(out[5], 'x');
  // With 4 bytes, a0 takes two and b' would need two more plus the zero. The second label is
  // dropped whole and not cut to one character.
  except_convert(9, "a0\"b1\"i0\"", out, 4);
  EXPECT_STREQ(out, "a0");
  except_convert(9, "a0\"", out, 1);
  EXPECT_STREQ(out, "");
  // A long transcription into the phone field never overruns it.
  std::string many;
  // Each label gives two characters, 1200 in all. In 768 bytes 383 labels fit, 766 characters and
  // the zero; one more would need 769 bytes.
  for (int i = 0; i < 600; ++i) many += "b1\"";
  char phone[768];
  except_convert(9, many.c_str(), phone, sizeof phone);
  EXPECT_EQ(strlen(phone), 766u);
}

TEST(ExceptMake, FieldsAtTheirPlacesOverlongTextsCut) {
  MessageCapture messages;
  SycTask task = closed_task(SYC_ITF_NULL, SYC_ITF_NULL);
  SycItem item = except_make(&task, "N", "a0b'", "reg", "word", "p");
  ASSERT_EQ(item.type, SYC_EXCEPT);
  // The size is the sum of the fixed fields, 10 + 768 + 256 + 256 + 2 = 1292, and it is stored
  // negative. The offsets checked below are the running sums of the same sizes.
  ASSERT_EQ(item.length, -1292);
  const char* base = static_cast<const char*>(item_ptr(item));
  EXPECT_EQ(except_gram(item), base);
  EXPECT_EQ(except_phone(item), base + 10);
  EXPECT_EQ(except_reglo(item), base + 778);
  EXPECT_EQ(except_ortho(item), base + 1034);
  EXPECT_EQ(except_pars(item), base + 1290);
  EXPECT_STREQ(except_gram(item), "N");
  EXPECT_STREQ(except_phone(item), "a0b'");
  EXPECT_STREQ(except_reglo(item), "reg");
  EXPECT_STREQ(except_ortho(item), "word");
  EXPECT_STREQ(except_pars(item), "p");
  // Texts that fit must not cause a report, so the five counted later all come from the long ones.
  EXPECT_EQ(messages.text(), "");
  SycSkip(&task, &item);

  // Texts exactly one byte too long for each field, in heap blocks of their
  // own size so that reading past them would show under the sanitizer.
  auto block = [](int n) {
    char* p = new char[n + 1];
    memset(p, 'g', n);
    p[n] = '\0';
    return p;
  };
  // Each length equals the full field size, so the text fits only without its zero. The expected
  // lengths below are therefore the field sizes less one.
  char* gram = block(10);
  char* phone = block(768);
  char* reglo = block(256);
  char* ortho = block(256);
  char* pars = block(2);
  item = except_make(&task, gram, phone, reglo, ortho, pars);
  EXPECT_EQ(strlen(except_gram(item)), 9u);
  EXPECT_EQ(strlen(except_phone(item)), 767u);
  EXPECT_EQ(strlen(except_reglo(item)), 255u);
  EXPECT_EQ(strlen(except_ortho(item)), 255u);
  EXPECT_EQ(strlen(except_pars(item)), 1u);
  std::string text = messages.text();
  int reports = 0;
  // Moves on by one after each hit so that the same report is not found twice. Five reports mean
  // one for each shortened field.
  for (size_t at = 0; (at = text.find("ATTENTION", at)) != std::string::npos; ++at) ++reports;
  EXPECT_EQ(reports, 5) << text;
  SycSkip(&task, &item);
  for (char* p : {gram, phone, reglo, ortho, pars}) delete[] p;

  // Null texts are accepted and give empty fields.
  item = except_make(&task, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_STREQ(except_phone(item), "");
  SycSkip(&task, &item);
}

}  // namespace
