// The message routine, origin prefixes, time stamps and the option scanner.
#include "kernel/message.h"

#include <cstring>
#include <ctime>

#include "kernel/standard.h"

SycMessageState syc_msg;

// Closing comes first: it still needs the old record to write out a held prefix and to close an
// owned file, whose pointer the assignment would lose.
void SycMessageReset() {
  SycMessageClose();
  syc_msg = SycMessageState{};
}

// The previous output is closed even when the new one then fails, so a return of 0 leaves no
// output. "null" also leaves none but returns 1. Standard streams are not marked as owned, so
// SycMessageClose leaves them open.
int SycMessageOpen(const char* name) {
  SycMessageClose();
  if (!name) return 0;
  if (std::strcmp(name, "-") == 0) {
    syc_msg.out = stdout;
  } else if (std::strcmp(name, "stderr") == 0) {
    syc_msg.out = stderr;
  } else if (std::strcmp(name, "null") != 0) {
    syc_msg.out = std::fopen(name, "w");
    if (!syc_msg.out) return 0;
    syc_msg.owned = true;
  }
  return 1;
}

namespace {
bool serious_level(int level) { return level >= MSG_ATTENTION && level <= MSG_ERREUR; }

// Settles the origin prefix held for the serious output: it goes out with a
// message that is written; a whole place line ("<file, line n>\n") also goes
// out after the written message it followed. Otherwise it is dropped.
void settle_held(bool next_shown) {
  char* held = syc_msg.held;
  if (held[0] == '\0') return;
  const size_t n = std::strlen(held);
  // Here shown still describes the message before the prefix. After a written error, a held place
  // line therefore goes out even if a mere trace message follows.
  if (syc_msg.serious && (next_shown || (syc_msg.shown && held[n - 1] == '\n'))) {
    std::fputs(held, syc_msg.serious);
    std::fflush(syc_msg.serious);
  }
  held[0] = '\0';
}
}  // namespace

void SycMessageClose() {
  settle_held(false);
  if (syc_msg.out && syc_msg.owned) std::fclose(syc_msg.out);
  syc_msg.out = nullptr;
  syc_msg.owned = false;
}

static const char* level_prefix(int level) {
  switch (level) {
    case MSG_FONCTION: return "\nFONCTION\t";
    case MSG_TRACE: return "";
    case MSG_ATTENTION: return "\tATTENTION      \t";
    case MSG_INTERVENTION: return "\tINTERVENTION   \t";
    case MSG_PERTE: return "\tPERTE DE CANAL \t";
    case MSG_FATALE: return "\tERREUR FATALE  \t";
    case MSG_ERREUR: return "\tERREUR         \t";
    case MSG_MESSAGE: return "MESSAGE\t";
    default: return "SYC\t";
  }
}

int SycMessageV(int level, const char* format, va_list args) {
  // A lost-channel message, whichever task or stream gives it, fails the run.
  if (level == MSG_PERTE) syc_msg.lost = 1;
  FILE* out = syc_msg.out;
  if (!out) {
    if (!syc_msg.serious) return 0;
    const bool show = serious_level(level);
    // The prefix must be settled before shown is updated, since settle_held reads the previous
    // message's value. It also has to reach the stream ahead of its message.
    settle_held(show);
    syc_msg.shown = show;
    if (!show) return 0;
    out = syc_msg.serious;
  }
  std::fputs(level_prefix(level), out);
  std::fflush(out);
  char text[512];
  int n = std::vsnprintf(text, sizeof text, format, args);
  if (n < 0) n = 0;
  // vsnprintf returns the length the full text would have had. A text of 600 characters is cut to
  // 511 in the buffer, and without this limit fwrite would read beyond it.
  if (n > 511) n = 511;
  std::fwrite(text, 1, static_cast<size_t>(n), out);
  std::fflush(out);
  return n;
}

int SycMessage(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = SycMessageV(level, format, args);
  va_end(args);
  return n;
}

// With an output the prefix is written at once; with only the serious stream it is held until the
// next message decides its fate. The local text has the size of the held field, so the whole array
// can be copied.
void SycWhereId(const char* name, int set, int channel, int index, const char* file, int line) {
  FILE* out = syc_msg.out;
  if (!out && !syc_msg.serious) return;
  static const char* const kSets[] = {" in", "syn", "out"};
  char text[sizeof syc_msg.held];
  int n = std::snprintf(text, sizeof text, "%-8s", syc_msg.program);
  auto more = [&](const char* format, auto... args) {
    // After a truncated piece n can exceed the buffer size, and the remaining size would wrap to a
    // huge number; later pieces are then skipped.
    if (n >= 0 && static_cast<size_t>(n) < sizeof text)
      n += std::snprintf(text + n, sizeof text - n, format, args...);
  };
  if (name)
    more("%10s:%s[%d][%d] ", name, set >= 0 && set < 3 ? kSets[set] : "???", channel, index);
  else
    more("%28s", "");
  if (file) more("<%s, line %d>\n", file, line);
  if (out) {
    std::fputs(text, out);
    std::fflush(out);
    return;
  }
  settle_held(false);
  std::memcpy(syc_msg.held, text, sizeof text);
}

SycTime SycClock() {
  if (syc_msg.clock) return syc_msg.clock();
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // The monotonic clock has no fixed origin and ignores changes of the system date, so only
  // differences between stamps carry meaning. Dividing the nanoseconds by a million gives 0 to
  // 999.
  return SycTime{static_cast<int32_t>(ts.tv_sec), static_cast<int16_t>(ts.tv_nsec / 1000000)};
}

const char* SycTimeText(SycTime t) {
  static char text[32];
  SycTime d;
  time_sub(&d, t, syc_msg.start);
  std::snprintf(text, sizeof text, "%03ld.%03ld", static_cast<long>(d.seconds),
                static_cast<long>(d.millis));
  return text;
}

// An option word begins with '/' and holds no other '/'.
static bool option_word(const char* w) { return w && w[0] == '/' && !std::strchr(w + 1, '/'); }

// Returns the letters of a word one by one: "/fg" gives f, then g on the next call with the same
// index. If the caller has stepped the index over an argument, it no longer equals opt_word, and
// the search goes on behind that argument. Word 0 is never examined.
int SycGetOpt(int argc, const char* const* argv, int* index) {
  int i = *index < 0 ? 0 : *index;
  if (i == 0) syc_msg.opt_word = -1;
  // The length test covers "/" alone, where opt_pos is 1 and already at the terminating zero;
  // looking one character further would leave the string.
  if (i == syc_msg.opt_word && i < argc && argv[i] &&
      static_cast<size_t>(syc_msg.opt_pos) < std::strlen(argv[i]) &&
      argv[i][syc_msg.opt_pos + 1] != '\0') {
    syc_msg.opt_pos += 1;
    return static_cast<unsigned char>(argv[i][syc_msg.opt_pos]);
  }
  for (++i; i < argc; ++i) {
    if (!option_word(argv[i])) continue;
    *index = i;
    syc_msg.opt_word = i;
    syc_msg.opt_pos = 1;
    return argv[i][1] ? static_cast<unsigned char>(argv[i][1]) : ' ';
  }
  *index = argc;
  syc_msg.opt_word = -1;
  return 0;
}
