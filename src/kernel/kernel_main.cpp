/*
 * Starts, runs and shuts down the kernel: SycMain picks these phases by flag and refuses to run or
 * close what was not initialised. SykInit reads the options, loads static data, resources, voices
 * and channels, initialises the modules, builds the tasks, connects their rings and output, opens
 * the tasks and, outside base generation, opens the external input last. The phases share the
 * global record K and the start-up record S. Once the options are accepted, a failing start-up
 * step goes through unwind, which releases in reverse what had been built.
 */
#include "kernel/kernel_main.h"
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "kernel/channel_file.h"
#include "kernel/item_stream.h"
#include "kernel/master.h"
#include "kernel/master_link.h"
#include "kernel/plain_items.h"
#include "kernel/resource.h"
#include "kernel/scheduler.h"
#include "kernel/static_data.h"
#include "kernel/voice_file.h"

SycKernelState syc_kernel;
SykHooks syk_hooks;

namespace {
// A reference, so assigning a fresh record to K in SykInit resets the global that the other files
// see.
SycKernelState& K = syc_kernel;

// What the start-up keeps beside the state record: the module table of the
// run, the channel record, the task argument texts and the option errors.
struct StartUp {
  // The table comes from canaux_modules and is not freed here; its last row is the null module.
  SycModule* modules = nullptr;
  int module_count = 0;
  // Set by canaux_load and null again after a normal start-up; channel_method answers SYC_ITF_SYC
  // while it is null.
  const SycCanaux* canaux = nullptr;
  std::vector<std::string> errors;  // option messages, written once the output is known
  // The argument words given to TaskOpen point into these strings, so they must outlive the
  // start-up; SykInit clears them at the next start.
  std::string prm[SYC_SET_COUNT];   // copies of the sets' parameter strings
  // Lets unwind close just these tasks when a later step fails, without calling TaskClose on one
  // whose open was refused.
  std::vector<SycTask*> opened;     // tasks whose TaskOpen succeeded, in order
  // K.options points here during start-up. SykRun still reads the file name in it when a base is
  // generated.
  SykOptionsRec options{};
};
StartUp S;

// Gives the modules a null-terminated list when there are no module options, so that mod_argv is
// not null.
const char* const kNoArgs[] = {nullptr};

// Messages can be built before a name is known, so a null name gets a default.
const char* program() { return K.program != nullptr ? K.program : "DIVI32"; }

// Copies the name, because task argument lists use K.program_copy as their word 0 and messages
// keep their own shorter copy.
void set_program(const char* name) {
  snprintf(K.program_copy, sizeof K.program_copy, "%s", name != nullptr ? name : "");
  K.program = K.program_copy;
  // Messages carry the name in a short field: cut to fit.
  const size_t n = strnlen(K.program_copy, sizeof syc_msg.program - 1);
  memcpy(syc_msg.program, K.program_copy, n);
  syc_msg.program[n] = '\0';
}

void option_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Options are parsed before the error output is chosen, so the text is stored in S.errors and
// written later by flush_option_errors. A text over 511 characters is cut.
void option_error(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  S.errors.emplace_back(text);
}

// A slash word counts as an option when it holds no second slash: "/e" is an option, "/tmp/x" is a
// path. An optional file argument directly under the root, such as "/data", is therefore taken for
// an option.
bool is_option_word(const char* w) { return w != nullptr && w[0] == '/' && strchr(w + 1, '/') == nullptr; }
bool starts_digit(const char* w) { return w != nullptr && w[0] >= '0' && w[0] <= '9'; }
// A word an optional file argument may be: not missing, not '-', not an option.
bool file_word(const char* w) { return w != nullptr && w[0] != '-' && !is_option_word(w); }

// The whole word must be a decimal number: "12" passes, "12x" and an empty word do not. A minus
// sign is accepted, so callers that need a positive value test it themselves.
bool number_word(const char* w, int32_t* out) {
  if (w == nullptr || *w == '\0') return false;
  char* end = nullptr;
  long v = strtol(w, &end, 10);
  if (*end != '\0') return false;
  *out = static_cast<int32_t>(v);
  return true;
}

void side_line(SykSideLine* side, const char* word) {
  // The first character decides: "5" gives descriptor 5 with an empty name, "trace" gives
  // descriptor -1 and the name. One of the two fields thus tells the reader which kind it is.
  if (starts_digit(word)) {
    side->fd = atoi(word);
    side->name[0] = '\0';
  } else {
    side->fd = -1;
    snprintf(side->name, sizeof side->name, "%s", word);
  }
}

void where(const SycTask* t) { SycWhere(t, nullptr, 0); }

// ---- Sets and lines ---------------------------------------------------------

SycTask* first_of(int s) { return K.sets[s].count > 0 ? K.sets[s].tasks[0] : nullptr; }
SycTask* last_of(int s) { return K.sets[s].count > 0 ? K.sets[s].tasks[K.sets[s].count - 1] : nullptr; }

int channel_method(int s) { return S.canaux != nullptr ? S.canaux->set[s].method : SYC_ITF_SYC; }

// The sets that have tasks, in channel order.
std::vector<int> live_sets() {
  // Leaving out empty sets is what bridges them: with tasks in the first and last set alone, the
  // list holds these two and SykOpenRings joins them directly.
  std::vector<int> v;
  for (int s = 0; s < SYC_SET_COUNT; ++s) {
    if (K.sets[s].count > 0) v.push_back(s);
  }
  return v;
}

// The channel's first task reads the external input, its last task writes
// the external output; a set without tasks lends its line to its neighbour.
SycTask* input_task() {
  std::vector<int> v = live_sets();
  return v.empty() ? nullptr : first_of(v.front());
}
SycTask* output_task() {
  std::vector<int> v = live_sets();
  return v.empty() ? nullptr : last_of(v.back());
}

// Wires the ring between the last task of set a and the first task of set b.
int wire_ring(int a, int b) {
  SycTask* writer = last_of(a);
  SycTask* reader = first_of(b);
  // in_pending is -1 from SykBuildSets and marks a line not opened yet. Testing it lets
  // SykOpenRings run twice without opening a second ring on the same reader.
  if (reader->in_pending < 0) {
    reader->in_method = SYC_ITF_BUFT;
    if (!SykOpenIn(reader, nullptr)) {
      where(reader);
      SycMessage(MSG_FATALE, "SykOpenIn() interne impossible, %s aborte.\n", program());
      return 0;
    }
  }
  writer->out_method = SYC_ITF_BUFT;
  // Both ends share one handle, which belongs to the reader; free_task relies on this and does not
  // close a ring from the writer's side. An out_state of 0 marks the output as connected.
  writer->out_handle = reader->in_handle;
  writer->out_state = 0;
  return 1;
}

// A named file that the channel's input would read must be readable before
// the start-up creates or truncates any output: a failed start destroys
// nothing. Lines that open no file (rings, null, a module's own reader) and
// the standard input pass. 1, or 0 after the messages.
int check_input(const char* input) {
  SycTask* in = input_task();
  // The name from the options wins over the one in the channel, the same choice SykOpenLines makes
  // when it opens the line for good.
  const char* name = input != nullptr ? input : K.sets[SYC_SET_IN].line;
  if (in == nullptr || name == nullptr || *name == '\0') return 1;
  const int method = channel_method(SYC_SET_IN);
  // A plain input counts as a file just when the module uses the standard opener fopen_nos_in;
  // with another opener the name may mean something else.
  const bool file = method == SYC_ITF_SYC || method == SYC_ITF_SYC1 || method == SYC_ITF_NBLK ||
                    (method == SYC_ITF_PLAIN && in->module->OpenIn == fopen_nos_in);
  if (!file) return 1;
  // Non-blocking, so that a named pipe without a writer yet does not hold the start.
  const int fd = open(name, O_RDONLY | O_NONBLOCK);
  // errno is saved at once, since the later calls may change it before the message is written.
  int err = fd < 0 ? errno : 0;
  if (fd >= 0) {
    struct stat st;
    // Opening a directory for reading succeeds, so it takes fstat to turn it into an error here.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) err = EISDIR;
    close(fd);
  }
  if (err == 0) return 1;
  where(in);
  SycMessage(MSG_PERTE, "-> impossible d'ouvrir l'entree %s.\n-> %s: %s\n", name, name, strerror(err));
  where(in);
  SycMessage(MSG_FATALE, "SykOpenIn() de %s impossible, %s aborte.\n", name, program());
  return 0;
}

// Accepts null, because a set whose build failed midway has its full count but still lacks its
// first tasks.
void free_task(SycTask* t) {
  if (t == nullptr) return;
  SykCloseIn(t);
  // A ring is closed once, by its reader's SykCloseIn; closing it here too would release the same
  // handle twice.
  if (t->out_method != SYC_ITF_BUFT) SykCloseOut(t);
  free(t);
}
}  // namespace

int SykSplitParams(char* text, int* argc, char** argv) {
  // Counting starts at 1 because the caller owns argv[0]. The words are cut in place: "a  b #c"
  // gives argv[1] "a", argv[2] "b", argc 3 and result 1. A '#' starts a comment at the head of a
  // word but is kept inside one, as in "a#b". Words past SYK_TASK_ARGS are dropped, and a null or
  // blank text gives argc 1 and result 0.
  int n = 1;
  char* p = text;
  while (p != nullptr && *p != '\0' && n < SYK_TASK_ARGS) {
    while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
    if (*p == '\0' || *p == '#') break;
    argv[n++] = p;
    while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\n') ++p;
    if (*p != '\0') *p++ = '\0';
  }
  *argc = n;
  return n > 1 ? 1 : 0;
}

int SykOptions(SykOptionsRec* o, int argc, const char* const* argv, int* mod_first) {
  *o = SykOptionsRec{};
  *mod_first = argc;
  // The index is shared with SycGetOpt: each case moves it past the arguments it consumes, so the
  // next call goes on from there. Skipping that step would make an argument be read as an option.
  int i = 0;
  int c;
  // The argument of the letter at word i: the next word, which is then consumed.
  auto argument = [&](int letter, const char** out) {
    if (i + 1 >= argc || argv[i + 1] == nullptr) {
      option_error("Missing argument after option \"-%c\"\n", letter);
      return false;
    }
    *out = argv[++i];
    return true;
  };
  while ((c = SycGetOpt(argc, argv, &i)) != 0) {
    // Letters are accepted in both cases except p, where "-p" names the process and "-P" the
    // program.
    const int letter = c == 'p' || c == 'P' ? c : tolower(c);
    const char* arg = nullptr;
    switch (letter) {
      case ' ':
        break;
      case 'a':
      case 'u':
        if (!argument(c, &arg)) return 0;
        side_line(letter == 'a' ? &K.side_a : &K.side_u, arg);
        break;
      case 'c':
        if (!argument(c, &o->channels)) return 0;
        break;
      case 'd':
        if (i + 1 < argc && argv[i + 1] != nullptr && strcmp(argv[i + 1], "shm") == 0) {
          ++i;
          // Two words must follow "shm", at i + 1 and i + 2. With argc 5 and "shm" at word 2 they
          // are words 3 and 4, the last ones allowed.
          if (i + 2 >= argc) {
            option_error("Missing shared memory segment identifiers arguments after \"-d shm\"\n");
            return 0;
          }
          const char* a = argv[i + 1];
          const char* b = argv[i + 2];
          i += 2;
          if (!number_word(a, &o->numbers[0]) || !number_word(b, &o->numbers[1]) ||
              o->numbers[0] < 0 || o->numbers[1] < 0) {
            option_error("Incorrect Arguments - shared memory segment identifiers: %s %s\n", a, b);
            return 0;
          }
          o->load = "shm";
        } else if (i + 1 < argc && file_word(argv[i + 1])) {
          o->load = argv[++i];
        } else {
          // An empty name, unlike null, records that the option was given without a file.
          o->load = "";
        }
        break;
      case 'e':
        if (!argument(c, &o->errors)) return 0;
        break;
      case 'f':
        if (!argument(c, &arg)) return 0;
        syc_msg.master_trace = atoi(arg);
        break;
      case 'g':
        if (!argument(c, &arg)) return 0;
        syc_msg.kernel_trace = atoi(arg);
        break;
      case 'i':
        if (!argument(c, &o->input)) return 0;
        break;
      case 'm':
        *mod_first = i;
        // Parsing ends here: the rest of the line belongs to the modules. mod_first is the index
        // of the option word itself, which then serves as word 0 of their list.
        i = argc;
        goto done;
      case 'o':
        if (!argument(c, &o->output)) return 0;
        break;
      case 'P':
        if (!argument(c, &o->program)) return 0;
        break;
      case 'p':
        if (!argument(c, &o->process)) return 0;
        break;
      case 'r':
        if (!argument(c, &o->resource)) return 0;
        break;
      case 's':
        o->generate = "";
        // The file name and both numbers are optional. "-s base 3 4" gives the name "base" and the
        // numbers 3 and 4; "-s 3" leaves the name empty and sets the first number, which is why a
        // word starting with a digit is not taken as the name.
        if (i + 1 < argc && file_word(argv[i + 1]) && !starts_digit(argv[i + 1])) o->generate = argv[++i];
        for (int k = 0; k < 2 && i + 1 < argc && starts_digit(argv[i + 1]); ++k) {
          o->numbers[k] = atoi(argv[++i]);
        }
        break;
      case 'v':
        if (!argument(c, &o->voices)) return 0;
        break;
      case 'w':
        o->banner = 1;
        break;
      default:
        option_error("Unrecognized process option: \"-%c\"\n", c);
        return 0;
    }
  }
done:
  if (o->load != nullptr && (o->channels != nullptr || o->voices != nullptr)) {
    option_error("-p, -v or -c process options are uncompatible with -d\n");
    return 0;
  }
  // When one of the two names is given it stands for both; with neither, both stay null.
  if (o->program == nullptr && o->process != nullptr) o->program = o->process;
  if (o->process == nullptr && o->program != nullptr) o->process = o->program;
  return 1;
}

void SykBanner() {
  SycMessage(MSG_MESSAGE, "\n\n");
  SycMessage(MSG_MESSAGE, "%s     \tcompiled      \t%s %s\n\n", program(), __DATE__, __TIME__);
  SycMessage(MSG_MESSAGE, "kernel     \tversion %s\t%s\n", "1.1", "28/11/94");
  for (int i = 0; i < S.module_count; ++i) {
    const SycModule& m = S.modules[i];
    // The version table is indexed like the module table; the table or an entry may be missing,
    // and then the name alone is printed.
    const SycModuleVersion* v = syc_canaux.versions != nullptr ? &syc_canaux.versions[i] : nullptr;
    const char* name = m.Name != nullptr ? m.Name : "";
    if (v != nullptr && v->version != nullptr && *v->version != '\0')
      SycMessage(MSG_MESSAGE, "%s     \tversion %s\t%s\n", name, v->version, v->rest ? v->rest : "");
    else
      SycMessage(MSG_MESSAGE, "%s\n", name);
  }
  SycMessage(MSG_MESSAGE, "\n");
}

// Creates the contexts from the last task to the first, so that a task's successor and its input
// ring exist when the task is linked to them. The rings between sets are left to SykOpenRings,
// which knows which sets turned out empty. On failure it returns 0 and leaves the partial sets for
// unwind.
int SykBuildSets() {
  const SycCanaux* c = S.canaux;
  const SycModule* null_row = S.module_count > 0 ? &S.modules[S.module_count - 1] : nullptr;
  for (int s = SYC_SET_OUT; s >= SYC_SET_IN; --s) {
    const SycChannel& ch = c->set[s];
    SycSet& set = K.sets[s];
    int count = ch.count;
    if (count < 0) count = 0;
    // The count is held to the size of the modules array, as the loop below indexes it with values
    // from count - 1 down to 0.
    if (count > SYC_CANAUX_TASKS) count = SYC_CANAUX_TASKS;
    // At least one entry is requested, since calloc of zero elements may return null and look like
    // a failure.
    set.tasks = static_cast<SycTask**>(calloc(count > 0 ? count : 1, sizeof(SycTask*)));
    if (set.tasks == nullptr) {
      SycMessage(MSG_FATALE, "Impossible memory allocation for 1 channel, %s aborted.\n", program());
      return 0;
    }
    set.activity = 0;
    set.line = s != SYC_SET_SYN ? SycStaticDataText(SYC_DATA_EXEC, ch.line) : nullptr;
    if (s != SYC_SET_SYN && set.line == nullptr) set.line = "";
    memcpy(set.voice_flags, ch.voice_flags, sizeof set.voice_flags);
    set.count = 0;
    SycTask* downstream = nullptr;
    for (int i = count - 1; i >= 0; --i) {
      const int row = ch.modules[i];
      if (row < 0 || row >= S.module_count) {
        SycMessage(MSG_FATALE, "Incorrect channel description, %s aborted.\n", program());
        return 0;
      }
      SycTask* t = static_cast<SycTask*>(calloc(1, sizeof(SycTask)));
      if (t == nullptr) {
        SycMessage(MSG_FATALE, "Impossible memory allocation for 1 task, %s aborted.\n", program());
        return 0;
      }
      t->module = &S.modules[row];
      t->name = t->module->Name;
      t->set = s;
      t->channel = 0;
      t->index = i;
      // -1 here and in out_state means not opened; later steps use the sign to tell which lines
      // still need work.
      t->in_pending = -1;
      t->out_state = -1;
      t->next_task = downstream;
      t->next_run = downstream != nullptr ? downstream->module->TaskRun : nullptr;
      set.tasks[i] = t;
      if (set.count == 0) set.count = count;  // the record owns the contexts from now on
      if (t->module == null_row) {
        // The null module stands for an empty set, so it is accepted only alone and outside the
        // SYN set.
        if (s == SYC_SET_SYN || count > 1) {
          where(t);
          if (s == SYC_SET_SYN)
            SycMessage(MSG_FATALE, "Module \"null\" dans un canal du SYN_SET, %s aborte.\n", program());
          else
            SycMessage(MSG_FATALE,
                       "Module \"null\" accompagne de module effectifs dans son canal, %s aborte.\n",
                       program());
          return 0;
        }
        // The set then counts as empty, and live_sets makes its neighbours take over its line.
        free(t);
        set.tasks[i] = nullptr;
        set.count = 0;
        break;
      }
      if (s == SYC_SET_IN && i == 0) {
        t->in_method = channel_method(SYC_SET_IN);
      } else {
        t->in_method = SYC_ITF_BUFT;
        // The first task of a set is not opened here: it may turn out to read the external input
        // rather than a ring.
        if (i > 0 && !SykOpenIn(t, nullptr)) {
          where(t);
          SycMessage(MSG_FATALE, "SykOpenIn() interne impossible, %s aborte.\n", program());
          return 0;
        }
      }
      if (downstream != nullptr) {
        t->out_method = SYC_ITF_BUFT;
        t->out_handle = downstream->in_handle;
        t->out_state = 0;
      } else if (s == SYC_SET_OUT) {
        t->out_method = channel_method(SYC_SET_OUT);
      } else {
        // The writer's method is set but out_state stays -1 until wire_ring gives it the next
        // set's ring. If no later set has tasks, SykOpenRings replaces the method with that of the
        // external output.
        t->out_method = SYC_ITF_BUFT;
      }
      downstream = t;
    }
  }
  return 1;
}

// Runs twice in a normal start: before the tasks open, because they may put items then, and again
// from SykOpenLines. What the first call connected is recognised by its state and left alone.
int SykOpenRings(const char* output) {
  std::vector<int> v = live_sets();
  for (size_t k = 0; k + 1 < v.size(); ++k) {
    if (!wire_ring(v[k], v[k + 1])) return 0;
  }
  SycTask* in = input_task();
  // When the IN set is empty, the first task of a later set reads the external input, so the ring
  // method from SykBuildSets must be replaced.
  if (in != nullptr && in->set != SYC_SET_IN) in->in_method = channel_method(SYC_SET_IN);
  SycTask* out = output_task();
  if (out == nullptr || out->out_state >= 0) return 1;
  if (out->set != SYC_SET_OUT) out->out_method = channel_method(SYC_SET_OUT);
  const char* name = output != nullptr ? output : K.sets[SYC_SET_OUT].line;
  if (!SykOpenOut(out, name)) {
    where(out);
    SycMessage(MSG_FATALE, "SykOpenOut() de %s impossible, %s aborte.\n", name ? name : "", program());
    return 0;
  }
  return 1;
}

int SykOpenLines(const char* input, const char* output) {
  // The input is opened after every TaskOpen, so a task can still change its input method, as
  // SycSetInput does, before the method is used.
  SycTask* in = input_task();
  if (in != nullptr && in->in_pending < 0) {
    const char* name = input != nullptr ? input : K.sets[SYC_SET_IN].line;
    if (!SykOpenIn(in, name)) {
      where(in);
      SycMessage(MSG_FATALE, "SykOpenIn() de %s impossible, %s aborte.\n", name ? name : "", program());
      return 0;
    }
  }
  if (!SykOpenRings(output)) return 0;
  for (int s = 0; s < SYC_SET_COUNT; ++s) {
    const int sched = K.schedule[s];
    for (int i = 0; i < K.sets[s].count; ++i) {
      SycTask* t = K.sets[s].tasks[i];
      // Only the first task of a set with a schedule of 0 or more gets the limit 10; the others
      // get -1.
      const int limit = i == 0 && sched >= 0 ? 10 : -1;
      t->go_limit = t->flush_limit = limit;
    }
  }
  // A set with schedule -2 is not activated on its own: the last task of the set before it is
  // linked to its first task, so the call chain runs on across the set border. Nothing is linked
  // if either set is empty.
  auto pass = [](int a, int b) {
    SycTask* last = last_of(a);
    SycTask* first = first_of(b);
    if (K.schedule[b] != -2 || last == nullptr || first == nullptr) return;
    last->next_task = first;
    last->next_run = first->module->TaskRun;
  };
  pass(SYC_SET_IN, SYC_SET_SYN);
  pass(SYC_SET_SYN, SYC_SET_OUT);
  K.paused = 0;
  K.pause_number = 0;
  for (int r = 0; r < 4; ++r) K.role_set[r] = K.role_index[r] = -1;
  int last_active = -1;
  for (int s = 0; s < SYC_SET_COUNT; ++s) {
    SycSet& set = K.sets[s];
    // Schedules -1, -2, -1 on three sets with tasks first give activities 1, 0, 1; the last active
    // set is then raised to 2, so the result is 1, 0, 2.
    set.activity = K.schedule[s] != 0 && K.schedule[s] != -2 && set.count > 0 ? 1 : 0;
    if (set.activity == 1) last_active = s;
    for (int i = 0; i < set.count; ++i) {
      SycTask* t = set.tasks[i];
      t->pause = &K.paused;
      t->mode = SYC_MODE_STANDARD;
      t->go_state = SYC_GO_RESUMED;
      t->flow_notice = 0;
      // Bit r of a task's roles records its set and index as holder of role r: a value of 5 fills
      // roles 0 and 2. If several tasks have the same bit, the last one in channel order stays,
      // and a role nobody holds keeps -1.
      for (int bit = 1, r = 0; r < 4; bit <<= 1, ++r) {
        if (t->roles & bit) {
          K.role_set[r] = s;
          K.role_index[r] = i;
        }
      }
    }
  }
  if (last_active >= 0) K.sets[last_active].activity = 2;
  return 1;
}

void SykFreeSets() {
  for (int s = SYC_SET_OUT; s >= SYC_SET_IN; --s) {
    SycSet& set = K.sets[s];
    if (set.tasks != nullptr) {
      for (int i = set.count - 1; i >= 0; --i) free_task(set.tasks[i]);
      // A set emptied by the null module may still hold contexts past its count.
      free(set.tasks);
    }
    // Clearing the record makes a second call harmless: it finds no tasks and a count of 0.
    set = SycSet{};
  }
}

namespace {
// Ends the modules initialised so far, in reverse table order.
void end_modules() {
  // modules_done counts the modules that passed their initialisation. If the one at index 2 fails,
  // the count is 2 and modules 1 and 0 are ended.
  for (int i = K.modules_done - 1; i >= 0; --i) {
    if (S.modules[i].ModTerm != nullptr) S.modules[i].ModTerm();
  }
  K.modules_done = 0;
}

// Undoes a start-up that failed: tasks opened (closed in reverse order),
// their lines and contexts, the modules, the loaders' state, static data.
int unwind() {
  // Tasks are closed while their lines and contexts still exist, and modules end after the tasks
  // that use them. The 0 it returns is SykInit's failure result.
  for (auto it = S.opened.rbegin(); it != S.opened.rend(); ++it) {
    SycTask* t = *it;
    if (t->module->TaskClose != nullptr) t->module->TaskClose(t);
  }
  S.opened.clear();
  SykFreeSets();
  end_modules();
  canaux_reset();
  vox_reset();
  // The start-up may fail before the static data was opened, so the mode is tested first.
  if (SycStaticDataMode() != SYC_DATA_CLOSED) SycStaticDataFreeExec();
  K.options = nullptr;
  K.initialised = 0;
  return 0;
}

// Messages written before the error output is known go to "/e" when it can
// be opened, else to standard error.
void flush_option_errors() {
  // An "/e" name counts here if it was parsed before the faulty option; parsing stops at the first
  // error.
  if (syc_msg.out == nullptr) {
    if (S.options.errors == nullptr || !SycMessageOpen(S.options.errors) || syc_msg.out == nullptr)
      syc_msg.serious = stderr;
  }
  for (const std::string& e : S.errors) SycMessage(MSG_FATALE, "%s", e.c_str());
}
}  // namespace

int SykInit(int argc, const char* const* argv) {
  // Everything a previous run left in the global records is cleared first, so that the kernel can
  // be started again in the same process.
  SycMessageClose();
  syc_msg.serious = nullptr;
  syc_msg.lost = 0;
  SycStreamReset();
  K = SycKernelState{};
  syk_link.active = syk_link.polls = 0;
  S.errors.clear();
  S.opened.clear();
  S.canaux = nullptr;
  S.modules = nullptr;
  S.module_count = 0;
  for (std::string& p : S.prm) p.clear();
  syc_msg.kernel_trace = syc_msg.master_trace = 0;
  set_program(argc > 0 && argv[0] != nullptr ? argv[0] : "DIVI32");

  if (syc_module_count > MAX_SYC_MODULE) {
    option_error("%s aborted, too much module %d (max MAX_SYC_MODULE = %d).\n", program(),
                 syc_module_count, MAX_SYC_MODULE);
    flush_option_errors();
    return 0;
  }
  K.options = &S.options;
  int mod_first = argc;
  if (!SykOptions(&S.options, argc, argv, &mod_first)) {
    option_error("Incorrect process options, %s aborted.\n", program());
    flush_option_errors();
    K.options = nullptr;
    // Set after the reset of K, so a caller can tell wrong options from other start-up failures.
    K.bad_options = 1;
    return 0;
  }
  const SykOptionsRec& o = S.options;
  if (mod_first < argc) {
    K.mod_argc = argc - mod_first;
    K.mod_argv = argv + mod_first;
  } else {
    K.mod_argc = 0;
    K.mod_argv = kNoArgs;
  }

  // Without "/e" (or with an empty name) the warnings and errors (levels 2
  // to 6) still reach the user on standard error; "/e" takes every message,
  // "/e null" none.
  const bool own_errors = o.errors != nullptr && o.errors[0] != '\0';
  syc_msg.serious = own_errors ? nullptr : stderr;
  if (own_errors) {
    if (strcmp(o.errors, "null") == 0) {
      SycMessageOpen("null");
      SycMessage(MSG_FONCTION, "pas de sortie d'erreur.\n");
    } else if (!SycMessageOpen(o.errors)) {
      syc_msg.out = stderr;
      SycMessage(MSG_FONCTION, "sortie d'erreur sur stderr, impossible d'ouvrir %s\n", o.errors);
    }
  }
  // Messages before this point carry the name from argv[0]; from here on they use the one chosen
  // in the options.
  if (o.program != nullptr) set_program(o.program);

  K.generating = o.generate != nullptr;
  const bool shm = o.load != nullptr && strcmp(o.load, "shm") == 0;
  // The two numbers matter just when a base is generated; a plain load passes zeros.
  if (shm || !SycStaticDataOpen(o.load, o.generate, o.generate ? o.numbers[0] : 0,
                                o.generate ? o.numbers[1] : 0)) {
    SycMessage(MSG_FATALE, "%s aborted, impossible acces to static datas.\n", program());
    return unwind();
  }
  if (!rsrc_load(o.resource)) {
    SycMessage(MSG_FATALE, "incorrect ressource description, %s aborted.\n", program());
    return unwind();
  }
  if (!vox_load(o.voices)) {
    SycMessage(MSG_FATALE, "Incorrect voice description, %s aborted.\n", program());
    return unwind();
  }
  S.canaux = canaux_load(o.process, o.channels);
  if (S.canaux == nullptr) {
    SycMessage(MSG_FATALE, "Incorrect channel description, %s aborted.\n", program());
    return unwind();
  }
  S.modules = canaux_modules(&S.module_count);
  if (o.banner) SykBanner();

  SycMessage(MSG_FONCTION, "MODULES INITIALISATION \n\n");
  for (int i = 0; i < S.module_count; ++i) {
    SycModule& m = S.modules[i];
    if (m.ModInit != nullptr) {
      if (syc_msg.kernel_trace >= 1)
        SycMessage(MSG_FONCTION, "               %10s:          INITIALISATION DE MODULE\n",
                   m.Name ? m.Name : "");
      if (!m.ModInit(S.canaux->module_flags[i], K.mod_argc, K.mod_argv)) {
        SycMessage(MSG_FATALE, "%s aborted.\n", program());
        return unwind();
      }
    }
    // Raised after success, and also for a module without ModInit, so that the count stays equal
    // to the table position.
    K.modules_done = i + 1;
  }

  K.tick_period = 0;
  for (int s = 0; s < SYC_SET_COUNT; ++s) {
    K.schedule[s] = S.canaux->schedule[s];
    // The tick is the smallest positive schedule: 50, -1 and 20 give 20. With none above 0 it
    // stays 0 and no set is periodic.
    if (K.schedule[s] > 0 && (K.tick_period == 0 || K.schedule[s] < K.tick_period))
      K.tick_period = K.schedule[s];
  }
  K.periodic_sets = K.tick_period > 0;

  if (!SykBuildSets()) return unwind();
  // Tasks put items when they open: the rings and the external output must
  // exist by then (a base being generated writes no output).
  if (!K.generating && (!check_input(o.input) || !SykOpenRings(o.output))) return unwind();

  SycMessage(MSG_FONCTION, "TASK INITIALISATION \n\n");
  for (int s = SYC_SET_IN; s <= SYC_SET_OUT; ++s) {
    SycSet& set = K.sets[s];
    for (int i = 0; i < set.count; ++i) {
      SycTask* t = set.tasks[i];
      // One entry more than SYK_TASK_ARGS leaves room for the closing null when the list is full.
      char* words[SYK_TASK_ARGS + 1] = {};
      int n = 1;
      words[0] = K.program_copy;
      const char* prm = SycStaticDataText(SYC_DATA_INIT, S.canaux->set[s].params);
      std::string text;
      // The module option words are added inside this branch, so a set without a parameter string
      // passes its tasks the program name alone.
      if (prm != nullptr && S.canaux->set[s].params != 0) {
        text = prm;
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back('\0');
        // Copied anew for each task, because the split writes null characters into the text and a
        // second split would stop at the first of them.
        S.prm[s].assign(buffer.begin(), buffer.end());
        SykSplitParams(S.prm[s].data(), &n, words);
        bool dropped = false;
        // Starts at 1 to leave out the option word that opened the module list.
        for (int k = 1; k < K.mod_argc; ++k) {
          if (n >= SYK_TASK_ARGS) {
            dropped = true;
            break;
          }
          words[n++] = const_cast<char*>(K.mod_argv[k]);
        }
        if (dropped) SycMessage(MSG_FONCTION, "to many command line option extra ignored\n");
      }
      words[n] = nullptr;
      if (syc_msg.kernel_trace >= 3) {
        where(t);
        SycMessage(MSG_TRACE, "TASK INITIALISATION\n");
      }
      if (t->module->TaskOpen != nullptr &&
          !t->module->TaskOpen(t, set.voice_flags, n, const_cast<const char* const*>(words))) {
        where(t);
        SycMessage(MSG_FATALE, "%s aborted.\n", program());
        return unwind();
      }
      // A task without TaskOpen is recorded too; unwind checks for a missing TaskClose.
      S.opened.push_back(t);
    }
  }
  K.initialised = 1;
  // A base being generated needs no input line or run state. The start-up data is kept, since
  // SykRun has yet to save it, and SykClose frees it.
  if (K.generating) return 1;

  if (!SykOpenLines(o.input, o.output)) return unwind();
  for (int s = 0; s < SYC_SET_COUNT; ++s) {
    for (int i = 0; i < K.sets[s].count; ++i) {
      SycTask* t = K.sets[s].tasks[i];
      t->mode = SYC_MODE_STANDARD;
      // Items put while the tasks were opening are not to count in the run's first turn.
      t->put_count = 0;
      t->go_state = SYC_GO_RESUMED;
    }
  }
  // The parameter texts have been copied into S.prm, and the line names come from the execution
  // data, so nothing kept in the sets depends on what is freed here.
  SycStaticDataFreeInit();
  S.canaux = nullptr;
  K.options = nullptr;
  return 1;
}

void SykRun() {
  // Generation replaces the run: the loaded data is saved and no task is scheduled.
  if (K.generating) {
    if (!SycStaticDataSave(S.options.generate))
      SycMessage(MSG_FATALE, "%s aborted,impossible  data static saving.\n", program());
    return;
  }
  SycMessage(MSG_FONCTION, "%s : EXECUTION\n", program());
  if (!SykCanRun()) {
    SycMessage(MSG_FATALE, "no task can run in this channel\n");
    K.lost = 1;
    return;
  }
  if (!SykLinkOpen()) {
    SycWhere(nullptr, "SYCMAIN", 1278);
    SycMessage(MSG_FATALE, "connection au SycMaster impossible: %s aborte.\n", program());
    return;
  }
  syc_msg.now = SycClock();
  syc_msg.start = syc_msg.now;
  // A link that polls needs a tick of at most 200: a period of 500 becomes 200, 50 stays, and 200
  // is used when no set is periodic. periodic_sets is left as it was, so the tick alone does not
  // make a set periodic.
  if (syk_link.polls && (!K.periodic_sets || K.tick_period > 200)) K.tick_period = 200;
  K.tick_mark = SycTime{0, 0};
  K.active = 1;
  // Must be set before SykLoop, which starts with a master exchange due and no periodic turn due.
  K.master_due = 1;
  K.periodic_due = 0;
  K.run = 1;
  SycMessage(MSG_FONCTION, "EXECUTION\n\n");
  SykLoop();
  K.active = 0;
  SykLinkClose();
}

void SykClose() {
  SycMessage(MSG_FONCTION, "CLOSE TASK\n\n");
  // Goes from the last task of the channel to the first and closes them all before SykFreeSets
  // releases any line, so a TaskClose can still use its rings.
  for (int s = SYC_SET_OUT; s >= SYC_SET_IN; --s) {
    SycSet& set = K.sets[s];
    for (int i = set.count - 1; i >= 0; --i) {
      SycTask* t = set.tasks[i];
      if (t->module->TaskClose != nullptr) t->module->TaskClose(t);
    }
  }
  S.opened.clear();
  SykFreeSets();
  SycMessage(MSG_FONCTION, "CLOSE MODULE\n\n");
  end_modules();
  canaux_reset();
  // A normal start has already freed the start-up data at the end of SykInit; a generating one
  // kept it for the save.
  if (K.generating) {
    SycStaticDataFreeInit();
    K.options = nullptr;
  }
  vox_reset();
  // Comes after SykFreeSets, because the sets' line names may point into this data.
  SycStaticDataFreeExec();
  SycMessage(MSG_FONCTION, "%s terminated.\n", program());
  K.initialised = 0;
}

// The phases may be asked for in one call or in several, since K.initialised carries over between
// calls. The result is 1 when the start-up fails and 0 otherwise; a run that could not start is
// reported by messages, not by the result.
int SycMain(int argc, const char* const* argv, void* window, int flags, int threaded) {
  if (flags & SYC_MAIN_INIT) {
    if (!SykInit(argc, argv)) {
      SycMessageClose();
      return 1;
    }
    // Stored after SykInit, which resets K and would erase them.
    K.window = window;
    K.threaded = threaded;
  }
  if ((flags & SYC_MAIN_RUN) && K.initialised) {
    K.running = 1;
    syc_streams.kernel_running = 1;
    SykRun();
    syc_streams.kernel_running = 0;
    K.running = 0;
  }
  if ((flags & SYC_MAIN_CLOSE) && K.initialised) {
    SykClose();
    SycMessageClose();
  }
  return 0;
}
