// Tables of the Russian scanner. The source is UTF-8; the build compiles
// this file with CP1251 as execution character set, so every text below is
// CP1251 in the program.
#include <initializer_list>
#include <utility>

#include "russian/rppr_text.h"

namespace {
// Holds the constant data behind the readings: names of letters and signs, address prefixes,
// character sets and fixed Russian words. The functions of the text conversions and the scanner
// actions look entries up by character code or by comparing strings, and append the words found to
// a list. Words meant for such a list end in a space, so that they stay apart when joined. String
// lists without a fixed length end in an empty string, which stops the search in in_list. The
// function below builds the character sets at compile time; it uses an int counter because a byte
// could never pass a range that ends at 0xFF.
constexpr ByteSet ranges(std::initializer_list<std::pair<int, int>> list) {
  ByteSet set{};
  for (auto [lo, hi] : list) {
    for (int c = lo; c <= hi; c++) set.has[c] = true;
  }
  return set;
}
}  // namespace

// Each row gives the small code, the capital code and the spoken name, so both cases share one
// reading. letter_name searches the small codes first and then the capitals. A character without a
// row is skipped when a word is spelled.
const RpprLetterName rppr_letter_names[71] = {
    {0x61, 0x41, "а "}, {0x62, 0x42, "бэ "}, {0x63, 0x43, "сэ "}, {0x64, 0x44, "дэ "},
    {0x65, 0x45, "э "}, {0x66, 0x46, "эф "}, {0x67, 0x47, "гэ "}, {0x68, 0x48, "ха "},
    {0x69, 0x49, "и "}, {0x6A, 0x4A, "ёд "}, {0x6B, 0x4B, "ка "}, {0x6C, 0x4C, "эл "},
    {0x6D, 0x4D, "эм "}, {0x6E, 0x4E, "эн "}, {0x6F, 0x4F, "о "}, {0x70, 0x50, "пэ "},
    {0x71, 0x51, "кю "}, {0x72, 0x52, "эр "}, {0x73, 0x53, "эс "}, {0x74, 0x54, "тэ "},
    {0x75, 0x55, "у "}, {0x76, 0x56, "вэ "}, {0x77, 0x57, "доблю "}, {0x78, 0x58, "икс "},
    {0x79, 0x59, "ипсилон "}, {0x7A, 0x5A, "зэд "},
    {0xE0, 0xC0, "а "}, {0xE1, 0xC1, "бэ "}, {0xE2, 0xC2, "вэ "}, {0xE3, 0xC3, "гэ "},
    {0xE4, 0xC4, "дэ "}, {0xE5, 0xC5, "е "}, {0xE6, 0xC6, "жэ "}, {0xE7, 0xC7, "зэ "},
    {0xE8, 0xC8, "и "}, {0xE9, 0xC9, "и короткое "}, {0xEA, 0xCA, "ка "}, {0xEB, 0xCB, "эл "},
    {0xEC, 0xCC, "эм "}, {0xED, 0xCD, "эн "}, {0xEE, 0xCE, "о "}, {0xEF, 0xCF, "пэ "},
    {0xF0, 0xD0, "эр "}, {0xF1, 0xD1, "эс "}, {0xF2, 0xD2, "тэ "}, {0xF3, 0xD3, "у "},
    {0xF4, 0xD4, "эф "}, {0xF5, 0xD5, "ха "}, {0xF6, 0xD6, "цэ "}, {0xF7, 0xD7, "чэ "},
    {0xF8, 0xD8, "ша "}, {0xF9, 0xD9, "ща "}, {0xFA, 0xDA, "твёрдый знак "}, {0xFB, 0xDB, "ы "},
    {0xFC, 0xDC, "мягкий знак "}, {0xFD, 0xDD, "э "}, {0xFE, 0xDE, "ю "}, {0xFF, 0xDF, "я "},
    {0x83, 0x81, "ге "}, {0x9A, 0x8A, "ле "}, {0x9C, 0x8C, "бе "}, {0x9D, 0x8D, "ке "},
    {0x9F, 0x8F, "ве "}, {0xA1, 0xA2, "ше "}, {0xBC, 0xA3, "ёд "}, {0xB4, 0xA5, "фа "},
    {0xB8, 0xA8, "ё "}, {0xBA, 0xAA, "эе "}, {0xBF, 0xAF, "йи "}, {0xB3, 0xB2, "ы "},
    {0xBE, 0xBD, "се "},
};

// These names are used where a sign is read as punctuation or inside an address. text_symbol
// passes the length 71 as a plain number, so adding or removing a row means changing it there too.
const RpprCharName rppr_symbol_names[71] = {
    {0x21, "восклицательный знак "}, {0x22, "кавычка "}, {0x23, "номер "},
    {0x24, "доллар "}, {0x25, "процентов "}, {0x26, "и "},
    {0x27, "ударение "}, {0x28, "открыть скобки "}, {0x29, "закрыть скобки "},
    {0x2A, "звездочка "}, {0x2B, "плюс "}, {0x2C, "запятая "},
    {0x2D, "тире "}, {0x2E, "точка "}, {0x2F, "полоса "},
    {0x3A, "двоеточие "}, {0x3B, "точка с запятой "}, {0x3C, "открыть скобки "},
    {0x3D, "равный "}, {0x3E, "закрыть скобки "}, {0x3F, "вопросительный знак "},
    {0x40, "собака "}, {0x5B, "квадратная скобка "}, {0x5C, "полоса "},
    {0x5D, "квадратная скобка "}, {0x5E, "шляпа "}, {0x5F, "тире "},
    {0x60, "ударение "}, {0x7B, "открыть скобки "}, {0x7C, "полоса "},
    {0x7D, "закрыть скобки "}, {0x7E, "тильдэ "}, {0x7F, "неизвестное "},
    {0x80, "неизвестное "}, {0x82, "закрыть кавычки "}, {0x84, "закрыть кавычки "},
    {0x85, "многоточие "}, {0x86, "крест "}, {0x87, "крест "},
    {0x88, "евро "}, {0x89, "промилле "}, {0x8B, "открыть скобки "},
    {0x8E, "неизвестное "}, {0x90, "неизвестное "}, {0x91, "открыть кавычки "},
    {0x92, "закрыть кавычки "}, {0x93, "открыть кавычки "}, {0x94, "закрыть кавычки "},
    {0x95, "точка "}, {0x96, "тире "}, {0x97, "подчёркнутый "},
    {0x98, "неизвестное "}, {0x99, "трэидмарк "}, {0x9B, "закрыть скобки "},
    {0x9E, "неизвестное "}, {0xA0, "пространство "}, {0xA4, "деньги "},
    {0xA6, "полоса "}, {0xA7, "параграф "}, {0xA9, "копираит "},
    {0xAB, "открыть кавычки "}, {0xAC, "нет "}, {0xAD, "тире "},
    {0xAE, "забронировать "}, {0xB0, "градус "}, {0xB1, "плюс или минус "},
    {0xB5, "микро "}, {0xB6, "абзац "}, {0xB7, "точка "},
    {0xB9, "номер "}, {0xBB, "закрыть кавычки "},
};

// These are the readings of signs between numbers, so '-' is "минус" here but "тире" in the table
// above. text_math holds the length 10 as a plain number, and a sign without a row adds no words.
const RpprCharName rppr_math_names[10] = {
    {0x2A, "умноженное на "}, {0x2B, "плюс "}, {0x2D, "минус "}, {0x2F, "на "},
    {0x3C, "ниже "}, {0x3D, "равно "}, {0x3E, "выше "}, {0x5E, "степень "},
    {0x96, "минус "}, {0xB1, "плюс или минус "},
};

const RpprPrefix rppr_web_prefixes[17] = {
    {"ftp://ftp.", "эфтэ пэ двоеточие полоса полоса эфтэ пэ точка "},
    {"ftp://", "эфтэ пэ двоеточие полоса полоса "},
    {"ftp.", "эфтэ пэ точка "},
    {"http://www.", "хатэтэ пэ двоеточие полоса полоса вэ вэ вэ точка "},
    {"http://", "хатэтэ пэ двоеточие полоса полоса "},
    {"www.", "вэ вэ вэ точка "},
    {"gopher://", "гофэр двоеточие полоса полоса "},
    {"news://", "нюс двоеточие полоса полоса "},
    {"news.", "нюс точка "},
    {"nntp://", "эн энтэ пэ двоеточие полоса полоса "},
    {"telnet://", "тэлнэтт двоеточие полоса полоса "},
    {"wais://", "уаис двоеточие полоса полоса "},
    {"file://", "файлэ двоеточие полоса полоса "},
    {"prospero://", "проспэро двоеточие полоса полоса "},
    {"mailto:", "мэйту двоеточие "},
    {"mail.", "мэй точка "},
    {"pop.", "поп точка "},
};

// Indexed by the figure itself, for places where figures are read one at a time, such as more than
// two decimals or a percent escape.
const char* const rppr_figure_words[10] = {"0 ", "1 ", "2 ", "3 ", "4 ", "5 ", "6 ", "7 ", "8 ", "9 "};
// In mode 1 act_roman reads these as words rather than numbers, unless one is taken for a ruler's
// number. "CD" is listed although it has two letters.
const char* const rppr_roman_singles[] = {"I", "V", "X", "L", "C", "CD", "D", "M", ""};
// Without this list spell_test would find only consonants in words such as "в" or "с" and have
// them read by letter name. Both cases are listed because the comparison is exact.
const char* const rppr_spell_exceptions[] = {"Б", "б", "В", "в", "Ж", "ж", "К", "к", "С", "с", ""};
// A word containing one of these is spelled out. spell_test lowers the word first, so small
// letters are enough here.
const char* const rppr_triple_vowels[] = {"aaa", "eee", "iii", "ooo", "uuu", ""};

// Decides when text is spelled: a word made up only of these characters is read letter by letter,
// as is a run of them in an address. Adding a vowel would make ordinary words come out spelled.
const ByteSet rppr_consonants = ranges({
    {0x62, 0x64}, {0x66, 0x68}, {0x6A, 0x6E}, {0x70, 0x74}, {0x76, 0x78}, {0x7A, 0x7A},
    {0x81, 0x81}, {0x83, 0x83}, {0x8A, 0x8A}, {0x8C, 0x8D}, {0x8F, 0x8F}, {0x9A, 0x9A},
    {0x9C, 0x9D}, {0x9F, 0x9F}, {0xA1, 0xA3}, {0xA5, 0xA5}, {0xB4, 0xB4}, {0xBC, 0xBE},
    {0xC1, 0xC4}, {0xC6, 0xC7}, {0xCA, 0xCD}, {0xCF, 0xD2}, {0xD4, 0xDA}, {0xDC, 0xDC},
    {0xE1, 0xE4}, {0xE6, 0xE7}, {0xEA, 0xED}, {0xEF, 0xF2}, {0xF4, 0xFA}, {0xFC, 0xFC},
});
// Read by text_translit for the letter after 'c': a member gives "к". The vowels a, o and u are
// tested there separately.
const ByteSet rppr_hard_c = ranges({
    {0x42, 0x44}, {0x46, 0x48}, {0x4A, 0x4E}, {0x50, 0x54}, {0x56, 0x58}, {0x5A, 0x5A},
    {0x62, 0x64}, {0x66, 0x68}, {0x6A, 0x6E}, {0x70, 0x74}, {0x76, 0x78}, {0x7A, 0x7A},
    {0x8A, 0x8A}, {0x8E, 0x8E}, {0x9A, 0x9A}, {0x9E, 0x9E}, {0xC7, 0xC7}, {0xD0, 0xD1},
    {0xDE, 0xDF}, {0xE7, 0xE7}, {0xF0, 0xF1}, {0xFE, 0xFE},
});
// address_class tests this set before the symbols, so a code that is in both counts as a letter.
const ByteSet rppr_address_letters = ranges({
    {0x41, 0x5A}, {0x61, 0x7A}, {0x8A, 0x8A}, {0x8C, 0x8C}, {0x8E, 0x8E}, {0x9A, 0x9A},
    {0x9C, 0x9C}, {0x9E, 0x9F}, {0xC0, 0xD6}, {0xD8, 0xDF}, {0xE1, 0xF6}, {0xF8, 0xFF},
});
// Signs in an address that are named one by one. The range over the percent sign has no effect,
// since address_class handles that sign earlier.
const ByteSet rppr_address_symbols = ranges({
    {0x21, 0x2F}, {0x3A, 0x40}, {0x5B, 0x60}, {0x7B, 0x8B}, {0x8D, 0x9B}, {0x9D, 0x9E},
    {0xA0, 0xBF}, {0xD0, 0xD0}, {0xD7, 0xD8}, {0xDE, 0xDF}, {0xF0, 0xF0}, {0xF7, 0xF8},
    {0xFE, 0xFE},
});

const char rppr_minus[] = "минус ";
const char rppr_plus[] = "плюс ";
// The space on each side may double one already in the list, which does no harm because words are
// split at runs of white space.
const char rppr_and[] = " и ";
const char rppr_tenths[] = "десятых ";
const char rppr_hundredths[] = "сотых ";
const char rppr_times_ten_power[] = " умноженное на 10 степень ";
// Indexed by the month's number minus one; act_date checks for 1 to 12 before it looks here.
const char* const rppr_month_genitives[12] = {"января ", "февраля ", "марта ",    "апреля ",  "мая ",     "июня ",
                                             "июля ",   "августа ", "сентября ", "октября ", "ноября ", "декабря "};
const char rppr_year_genitive[] = "года ";
// Has no space, because act_roman puts it directly behind the figures to form one token.
const char rppr_roman_mark[] = "ъ";
const char rppr_dollars[] = "долларов ";
const char rppr_euros[] = "евро ";
const char rppr_degrees[] = "градусов ";
const char rppr_celsius[] = "цельсия ";
// Joined straight to a two-figure year, so 99 becomes the single word "99го".
const char rppr_ordinal_genitive[] = "го ";
const char rppr_zero[] = "ноль ";
const char rppr_zero_zero[] = "ноль-ноль ";
// Indexed by the minute figure 0 to 2; entry 0 is empty because "00" is handled before the lookup.
// The feminine forms agree with the unspoken word for minutes.
const char* const rppr_minute_words[3] = {"", "одна ", "две "};
// Words after which h.mm may be a time of day; act_word records a match as after_time 1.
const char* const rppr_time_at[] = {"в", "во", "на", ""};
// Recorded as after_time 2, which lets h.mm be a time as well but also drops the "ноль-ноль" for
// full hours.
const char* const rppr_time_span[] = {"с", "со", "до", "от", "к", "ко", "после", "около", ""};
// The three titles are bare words without the closing space that the list words carry.
const char rppr_title_phone[] = "телефон";
const char rppr_title_roubles[] = "рублей";
const char rppr_title_kopecks[] = "копеек";
