/*
 * Runs the prosody regulator as a task module: initialisation reads the options, finds and loads
 * the dictionaries of the requested voices, and each opened task then works through its items one
 * step at a time. Phonemes, units and silences go to the regulation code, parameter commands
 * change the duration and pitch factors, and other items pass on, behind the open unit if there is
 * one. The module state is shared by the tasks, while factors, selected voice and waiting items
 * are kept per task. The module must be initialised before a task opens, because opening looks its
 * voices up in that state.
 */
#include "psola/rgl_task.h"
#include <sys/stat.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>
#include "kernel/channel_file.h"
#include "kernel/item_stream.h"
#include "kernel/message.h"
#include "kernel/put_helpers.h"
#include "kernel/resource.h"
#include "kernel/standard.h"
#include "psola/rgl_regulation.h"
#include "psola/voice_task.h"

// Entries of the voice table point into the descriptor chain, which owns the descriptors; voices
// that use the same dictionary share one. Table and chain therefore have to be freed together.
RglModuleState rgl_mod;

SycModule rgl_module = {
    rgl_init, rgl_open, rgl_run, rgl_close, rgl_term, rgl_interrupt,
    "rgl 1.0.3 16/04/97 (regulateur psolav1)", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

namespace {
constexpr char kName[] = "rgl";
constexpr char kSource[] = "SYC_RGL";

// Parameter sub-codes.
enum : int { kPitch = 10, kDuration = 11, kNoVoiceChanges = 13, kDurationAbs = 16, kSpeedAbs = 17, kPitchAbs = 18 };

RglData* data_of(SycTask* task) { return static_cast<RglData*>(SycPrivate(task)); }

// Bytes of a loaded or open data file, -1 when unknown.
int64_t file_size(const SycStad* stad) {
  if (stad == nullptr) return -1;
  if (FILE* f = SycStadStream(stad)) {
    // The open stream is measured at its end and then put back where it stood, so measuring does
    // not disturb a sequential reader.
    const off_t here = ftello(f);
    if (fseeko(f, 0, SEEK_END) != 0) return -1;
    const off_t end = ftello(f);
    fseeko(f, here, SEEK_SET);
    return end;
  }
  struct stat st;
  return stat(stad->path, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

SycStad* find_part_file(const char* name, const std::string& folder) {
  return SycGetStad(SYC_DATA_EXEC, SYC_STAD_SEARCH, name, folder.c_str(), "", static_cast<const char*>(nullptr));
}

void free_chain() {
  // The successor is read before the delete. Data files are not unloaded here, so rgl_term does
  // that first, while the descriptors still name them.
  for (RglDescriptor* r = rgl_mod.chain; r != nullptr;) {
    RglDescriptor* next = r->next;
    delete r;
    r = next;
  }
  rgl_mod.chain = nullptr;
}

// Adapters for voice_select. The context pointer goes unused because loading works on the module
// state alone.
int loader(void*, int voice) { return rgl_load_voice(voice); }
void unloader(void*, int voice, int final) { rgl_unload_voice(voice, final); }

void notify(RglData* d, int code, double value) {
  // The cast cuts toward zero: a pitch slope of 1.256, passed as 125.6, is reported as 125.
  const int32_t v = static_cast<int32_t>(value);
  SycCommand(d->task, code, 0, SYC_CMD_NOTIF, sizeof v, &v);
}

bool trace() { return syc_msg.kernel_trace >= 4; }
}  // namespace

// ---- voices and descriptors ----

const RglVoice* rgl_voice(int voice) {
  // Gives null for an index out of range, such as the -1 of a task with no voice, and for a table
  // not yet allocated; callers have to test for it.
  return voice >= 0 && voice < rgl_mod.voice_count && rgl_mod.voices != nullptr ? &rgl_mod.voices[voice] : nullptr;
}

// Fits the dictionary's pitch range D (min, median, max) to the voice's range V. The threshold
// tells what was built: -1 no conversion, 0 the single line a1*F + b1, above 0 two lines that meet
// at the dictionary median. Combinations of zeros in V that match no case, all three zero among
// them, keep the identity without raising the zero flag.
RglPitchMap rgl_pitch_map(const int32_t D[3], const int32_t V[3], int* zero) {
  RglPitchMap m{1.0, 0.0, 1.0, 0.0, -1};
  *zero = 0;
  const double dmin = D[0], dmed = D[1], dmax = D[2], vmin = V[0], vmed = V[1], vmax = V[2];
  if (vmed != 0 && vmin == 0 && vmax == 0) {
    // The comma expression raises the flag and returns the untouched identity map, so a degenerate
    // dictionary range costs the conversion and not the voice.
    if (dmed == 0) return *zero = 1, m;
    // A median alone gives a pure ratio: D 100 and V 120 make a1 = 1.2.
    m.a1 = vmed / dmed;
    m.b1 = 0;
    m.threshold = 0;
  } else if (vmed == 0 && vmin != 0 && vmax != 0) {
    if (dmax - dmin == 0) return *zero = 1, m;
    // One line through (dmin, vmin) and (dmax, vmax), used when the voice gives no median.
    m.a1 = (vmax - vmin) / (dmax - dmin);
    m.b1 = (dmax * vmin - dmin * vmax) / (dmax - dmin);
    m.threshold = 0;
  } else if (vmed != 0 && vmin != 0 && vmax != 0) {
    if (dmax - dmed == 0 || dmed - dmin == 0) return *zero = 1, m;
    // With D = 80, 120, 200 and V = 100, 150, 240, the upper line is a1 = 90/80 = 1.125, b1 =
    // 1200/80 = 15, and the lower a2 = 50/40 = 1.25, b2 = 0. Both give 150 at 120 Hz, so the pitch
    // does not jump at the threshold.
    m.a1 = (vmax - vmed) / (dmax - dmed);
    m.b1 = (dmax * vmed - dmed * vmax) / (dmax - dmed);
    m.a2 = (vmed - vmin) / (dmed - dmin);
    m.b2 = (dmed * vmin - dmin * vmed) / (dmed - dmin);
    m.threshold = D[1];
  }
  return m;
}

// A factor multiplies durations, so a voice slower than its dictionary gets more than 1: speed 180
// against V = {150, 0} gives phonemes 1.2 and silences 1.0. The cases are not symmetric: a lone
// V[1] drives both factors, a lone V[0] leaves silences as they are.
void rgl_base_factors(int speed, const int32_t V[2], double* phoneme, double* silence) {
  const double s = speed;
  if (V[0] != 0 && V[1] != 0) {
    *phoneme = s / V[0];
    *silence = s / V[1];
  } else if (V[0] == 0 && V[1] != 0) {
    *phoneme = *silence = s / V[1];
  } else if (V[0] != 0) {
    *phoneme = s / V[0];
    *silence = 1.0;
  } else {
    *phoneme = *silence = 1.0;
  }
}

RglDescriptor* rgl_read_descriptor(const char* given) {
  SycStad* stad = nullptr;
  const SycDicophone* dico = voice_task_descriptor(given, rgl_mod.folder.c_str(), kName, &stad);
  if (dico == nullptr) return nullptr;
  // A dictionary already in the chain is reused, and with it its load flag and file sizes, so that
  // voices sharing it also share one set of data.
  for (RglDescriptor* r = rgl_mod.chain; r != nullptr; r = r->next)
    if (r->path == stad->path) return r;
  auto* r = new (std::nothrow) RglDescriptor{};
  if (r == nullptr) {
    // This message and the two below end in a comma without a newline because rgl_init completes
    // the line with the voice that failed.
    SycMessage(MSG_PERTE, "Allocation memoire impossible pour le descripteur de dicophone %s, ", stad->path);
    return nullptr;
  }
  r->path = stad->path;
  // 1 means the data is loaded and released along with voice selection; rgl_init sets it to 0 once
  // it has loaded a voice that is to stay in memory.
  r->load = 1;
  // Copies on past the sampling field, so the fields that follow it in SycDicophone must keep the
  // order and width of format. The first word is the rate in Hz.
  std::memcpy(r->format, &dico->sampling, sizeof r->format);
  // Samples in 10 and 100 ms, rounded down: 160 and 1600 at 16000 Hz, 110 and 1102 at 11025 Hz.
  r->ten_ms = r->format[0] * 10 / 1000;
  r->hundred_ms = r->format[0] * 100 / 1000;
  r->pitch[0] = dico->pitch_min;
  r->pitch[1] = dico->pitch_med;
  r->pitch[2] = dico->pitch_max;
  r->speed = dico->speed;
  r->unit_kind = dico->unit_kind;
  r->compression = dico->compression;
  // Clamped because the count comes from the file and indexes arrays of DICO_PARTS entries.
  r->parts = dico->parts < 0 ? 0 : dico->parts > DICO_PARTS ? DICO_PARTS : dico->parts;
  const std::string own = voice_task_folder(stad->path);
  for (int i = 0; i < r->parts; ++i) {
    // -1 stands for an unknown size, which turns the bounds checks against that file off until
    // loading sets it.
    r->seg_size[i] = r->sig_size[i] = -1;
    char file[DICO_NAME];
    std::memcpy(file, dico->seg[i], DICO_NAME);
    // The name field may fill its whole width without a terminator, so its last byte is forced to
    // zero.
    file[DICO_NAME - 1] = '\0';
    r->seg[i] = find_part_file(file, own);
    if (r->seg[i] == nullptr) {
      SycMessage(MSG_PERTE, "Impossible de localiser la segmentation[%d] %s, descripteur %s, ", i, file, stad->path);
      delete r;
      return nullptr;
    }
    SycMessage(MSG_TRACE, "\tsegmentation[%d]\t\t%s\n", i, r->seg[i]->path);
    // Parts below signal_parts keep a null sig: their signal is not held by this module, and each
    // later use of sig tests the part number or the pointer first.
    if (i < rgl_mod.signal_parts) continue;
    if (rgl_mod.signal_name.empty()) {
      std::memcpy(file, dico->signal[i], DICO_NAME);
      file[DICO_NAME - 1] = '\0';
    } else {
      std::snprintf(file, sizeof file, "%s", rgl_mod.signal_name.c_str());
    }
    r->sig[i] = find_part_file(file, own);
    if (r->sig[i] == nullptr) {
      SycMessage(MSG_PERTE, "Impossible de localiser le signal de parole[%d] %s, descripteur %s, ", i, file,
                 stad->path);
      delete r;
      return nullptr;
    }
    SycMessage(MSG_TRACE, "\tsignal de parole[%d]\t%s\n", i, r->sig[i]->path);
  }
  // Linked at the end once its files are all found, so the failure paths above can delete the
  // descriptor without unlinking it.
  RglDescriptor** tail = &rgl_mod.chain;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = r;
  return r;
}

int rgl_load_voice(int voice) {
  const RglVoice* v = rgl_voice(voice);
  if (v == nullptr) {
    SycMessage(MSG_INTERVENTION, "Voix %d non declaree ? (fichier %s ligne %d)\n", voice + 1, kSource, __LINE__);
    return 0;
  }
  RglDescriptor* r = v->descriptor;
  if (r == nullptr) return 0;
  // Success with nothing loaded: under pass-through no dictionary data is used, and a descriptor
  // whose load flag is 0 already has its data in memory.
  if (rgl_mod.pass) return 1;
  if (r->load != 1) return 1;
  static int32_t fixed = 1;
  for (int i = 0; i < r->parts; ++i) {
    // Files read now (not brought by a saved base) are checked once read.
    const bool fresh = r->seg[i]->state != SYC_STAD_LOADED && r->seg[i]->state != SYC_STAD_STREAM;
    if (!SycLoadStad(seg_read, SYC_DATA_EXEC, r->seg[i], r->compression == 0 ? &fixed : nullptr)) {
      SycMessage(MSG_ATTENTION, "Chargement de la segmentation pour la voix %d impossible (%s).\n", voice + 1,
                 r->seg[i]->path);
      return 0;
    }
    // The size bounds later record reads, and rgl_check_part accepts a part of unknown size
    // without scanning it, so both sizes must be set before that call.
    r->seg_size[i] = file_size(r->seg[i]);
    if (i >= rgl_mod.signal_parts) {
      if (!SycLoadStad(ana_read, SYC_DATA_EXEC, r->sig[i], nullptr)) {
        SycMessage(MSG_ATTENTION, "Chargement du signal de parole pour la voix %d impossible (%s).\n", voice + 1,
                   r->sig[i]->path);
        return 0;
      }
      r->sig_size[i] = file_size(r->sig[i]);
    }
    if (fresh && !rgl_check_part(r, i)) return 0;
  }
  return 1;
}

int rgl_unload_voice(int voice, int final) {
  const RglVoice* v = rgl_voice(voice);
  if (v == nullptr) {
    SycMessage(MSG_ATTENTION, "Voix %d non declaree ? (fichier %s ligne %d)\n", voice + 1, kSource, __LINE__);
    return 0;
  }
  if (rgl_mod.pass) return 1;
  RglDescriptor* r = v->descriptor;
  if (r == nullptr) return 1;
  // A task letting go of its voice leaves data loaded at initialisation in place for the other
  // tasks; a final unload releases it as well.
  if (!final && r->load == 0) return 1;
  for (int i = 0; i < r->parts; ++i) {
    SycUnloadStad(final, nullptr, SYC_DATA_EXEC, r->seg[i], nullptr);
    if (i >= rgl_mod.signal_parts) SycUnloadStad(final, nullptr, SYC_DATA_EXEC, r->sig[i], nullptr);
  }
  return 1;
}

// ---- module ----

int rgl_init(const int32_t* voice_flags, int argc, const char* const* argv) {
  // What a run that never reached its module end left: its data files went
  // with that run's static data, only the memory is freed here.
  std::free(rgl_mod.voices);
  free_chain();
  // Puts the options back to their defaults too, since a second initialisation must not inherit
  // those of the first.
  rgl_mod = RglModuleState{};
  int index = 0;
  for (int c; (c = SycGetOpt(argc, argv, &index)) != 0;) {
    // An option that takes the next argument moves index past it, so that it is not read as an
    // option itself.
    const char* next = index + 1 < argc ? argv[index + 1] : nullptr;
    switch (c) {
      case '@':
        if (next != nullptr) {
          rgl_mod.signal_name = next;
          ++index;
        }
        rgl_mod.library = 1;
        syc_dico.keep_open = 1;
        break;
      case 'C':
        // The number is taken if it starts with a digit, otherwise 6 applies. With 2, parts 0 and
        // 1 have no signal here and parts from 2 on do; with 0 the signals are all held.
        if (next != nullptr && std::isdigit(static_cast<unsigned char>(next[0]))) {
          rgl_mod.signal_parts = std::atoi(next);
          ++index;
        } else {
          rgl_mod.signal_parts = 6;
        }
        break;
      case 'H':
        rgl_mod.pass = 1;
        break;
      case 'Q':
        rgl_mod.no_prosody = 1;
        break;
      case 'S':
      case 's':
        if (next != nullptr) {
          rgl_mod.folder = next;
          ++index;
        }
        break;
      default:
        break;
    }
  }
  rgl_mod.voice_count = syc_vox.count > 0 ? syc_vox.count : MAX_SYC_VOX;
  // Zeroed memory gives voices that were not requested a null descriptor, which loading and
  // rgl_open take as a voice that is not available.
  rgl_mod.voices = static_cast<RglVoice*>(std::calloc(rgl_mod.voice_count, sizeof(RglVoice)));
  if (rgl_mod.voices == nullptr) {
    SycMessage(MSG_INTERVENTION, "Module %s : allocation memoire impossible pour le stockage des voix.\n", kName);
    return 0;
  }
  for (int i = 0; i < rgl_mod.voice_count && voice_flags != nullptr; ++i) {
    if (voice_flags[i] == 0) continue;
    const SycVoice* voice = vox_voice(i);
    SycMessage(MSG_TRACE, "Module %s, Acces a la voix #%d (%s):\n", kName, i + 1, vox_get(i));
    RglDescriptor* r = voice != nullptr ? rgl_read_descriptor(voice->descriptor) : nullptr;
    if (r == nullptr) {
      SycMessage(MSG_INTERVENTION, "Acces impossible a la voix #%d (%s), module %s.\n", i + 1, vox_get(i), kName);
      // What was built so far stays in rgl_mod, where rgl_term or the next rgl_init frees it.
      return 0;
    }
    RglVoice& v = rgl_mod.voices[i];
    v.descriptor = r;
    // Voices flagged VOX_FLAG_AFTER are loaded when a task selects them; the others are loaded now
    // and marked resident.
    if (voice_flags[i] != VOX_FLAG_AFTER) {
      if (!rgl_load_voice(i)) {
        SycMessage(MSG_INTERVENTION, "Chargement du dicophone impossible pour la voix #%d (%s), module %s.\n", i + 1,
                   vox_get(i), kName);
        return 0;
      }
      r->load = 0;
    }
    rgl_base_factors(r->speed, voice->speed, &v.phoneme_base, &v.silence_base);
    int zero = 0;
    v.pitch = rgl_pitch_map(r->pitch, voice->pitch, &zero);
    if (zero)
      SycMessage(MSG_ATTENTION, "Module %s, voix #%d (%s): hauteurs du dicophone incoherentes, pas de conversion\n",
                 kName, i + 1, vox_get(i));
  }
  return 1;
}

void rgl_term() {
  // Unloading reads the table and the descriptors, so it comes before both are freed. The reset
  // below keeps a later rgl_init from freeing them again.
  for (int i = 0; i < rgl_mod.voice_count && rgl_mod.voices != nullptr; ++i)
    if (rgl_mod.voices[i].descriptor != nullptr) rgl_unload_voice(i, 1);
  std::free(rgl_mod.voices);
  free_chain();
  rgl_mod = RglModuleState{};
}

// ---- factors ----

void rgl_set_duration(RglData* d, double x) {
  // A positive x multiplies the current factors; 0 or less returns to the voice's base, or to 1
  // when voice settings are off. Setting a value afresh thus takes two calls: with base 1.2, a
  // call with 0 and then 1.5 gives 1.8.
  const RglVoice* v = rgl_voice(d->voice.current);
  if (x > 0) {
    d->phoneme_factor *= x;
    d->silence_factor *= x;
  } else if (d->voice_changes && v != nullptr) {
    // A base outside 0.1 to 5 is taken as unusable and replaced by 1, not moved to the nearest
    // limit.
    d->phoneme_factor = v->phoneme_base < 0.1 || v->phoneme_base > 5 ? 1.0 : v->phoneme_base;
    d->silence_factor = v->silence_base < 0.1 || v->silence_base > 5 ? 1.0 : v->silence_base;
  } else {
    d->phoneme_factor = d->silence_factor = 1.0;
  }
  auto clamp = [](double f) { return f < 0.1 ? 0.1 : f > 5.0 ? 5.0 : f; };
  // Limiting after each call loses the excess: 4 times 2 is held at 5, and halving it then gives
  // 2.5, not 4.
  d->phoneme_factor = clamp(d->phoneme_factor);
  d->silence_factor = clamp(d->silence_factor);
  const double base = v != nullptr ? v->phoneme_base : 0;
  // The factor relative to the voice's own base: 1.8 on a base of 1.2 gives 1.5. Without a usable
  // base the factor itself stands in.
  d->speed_factor = base != 0 ? d->phoneme_factor / base : d->phoneme_factor;
  if (trace()) {
    SycMessage(MSG_TRACE, "Duree Phoneme= %.3G*d\n", d->phoneme_factor);
    SycMessage(MSG_TRACE, "Duree Silence= %.3G*d\n", d->silence_factor);
  }
}

void rgl_set_pitch(RglData* d, double x) {
  const RglVoice* v = rgl_voice(d->voice.current);
  RglPitchMap& m = d->pitch;
  if (x > 0) {
    // From no conversion, the first scaling starts a single line through the origin. An existing
    // map has slopes and offsets scaled alike, which multiplies its result by x; the threshold
    // stays, because it is compared with the pitch before conversion.
    if (m.threshold < 0) {
      m.a1 = x;
      m.b1 = 0;
      m.threshold = 0;
    } else {
      m.a1 *= x;
      m.b1 *= x;
      if (m.threshold > 0) {
        m.a2 *= x;
        m.b2 *= x;
      }
    }
  } else if (d->voice_changes && v != nullptr) {
    m = v->pitch;
    if (m.a1 < 0.1 || m.a1 > 5) m.a1 = 1.0;
  } else {
    m.threshold = -1;
  }
  // Applies to maps with a threshold of 1 or less. A slope held at a limit loses its offset, which
  // belonged to the former slope.
  if (m.threshold <= 1) {
    if (m.a1 < 0.1) {
      m.a1 = 0.1;
      m.b1 = 0;
    } else if (m.a1 > 5) {
      m.a1 = 5;
      m.b1 = 0;
    }
  }
  const double base = v != nullptr ? v->pitch.a1 : 0;
  d->pitch_factor = base != 0 ? m.a1 / base : m.a1;
  if (trace()) {
    SycMessage(MSG_TRACE, "\n\tPitch= ");
    if (m.threshold < 0)
      SycMessage(MSG_TRACE, "F0\n");
    else if (m.threshold == 0)
      SycMessage(MSG_TRACE, "%.3G*F0 + %.3G\n", m.a1, m.b1);
    else
      SycMessage(MSG_TRACE, "%.3G*F0 + %.3G > %d Hz < %.3G*F0 + %.3G\n", m.a2, m.b2, m.threshold, m.a1, m.b1);
  }
}

namespace {
void reset_duration(RglData* d) {
  // Returns to the voice's base and then reapplies the factor last set by interrupt, which thereby
  // outlasts voice changes and item commands.
  rgl_set_duration(d, 0);
  if (d->base_duration != 1.0) rgl_set_duration(d, d->base_duration);
}
void reset_pitch(RglData* d) {
  rgl_set_pitch(d, 0);
  if (d->base_pitch != 1.0) rgl_set_pitch(d, d->base_pitch);
}
// A duration command: f from the value, v 0 back to the base.
void duration_command(RglData* d, int value, double f, int interrupt, bool multiply_item) {
  // A zero sent by interrupt also clears the task's own base, while a zero in the item flow goes
  // back to that base.
  if (value == 0) {
    if (interrupt) {
      d->base_duration = 1.0;
      rgl_set_duration(d, 0);
    } else {
      reset_duration(d);
    }
  } else if (interrupt) {
    d->base_duration = f;
    rgl_set_duration(d, 0);
    rgl_set_duration(d, f);
  } else if (multiply_item) {
    // Relative commands in the flow add up: two of +50 give 1.5 * 1.5 = 2.25 times the duration.
    // The absolute ones below start again from the voice's base, so the last one counts.
    rgl_set_duration(d, f);
  } else {
    rgl_set_duration(d, 0);
    rgl_set_duration(d, f);
  }
}
void pitch_command(RglData* d, int value, double f, int interrupt) {
  if (value == 0) {
    if (interrupt) {
      d->base_pitch = 1.0;
      rgl_set_pitch(d, 0);
    } else {
      reset_pitch(d);
    }
  } else {
    // Pitch commands do not add up, even relative ones: each starts again from the voice's map.
    if (interrupt) d->base_pitch = f;
    rgl_set_pitch(d, 0);
    rgl_set_pitch(d, f);
  }
}
}  // namespace

int rgl_param(RglData* d, int16_t block[2], int interrupt) {
  // Returns 1 for a command it handled. An unknown one gives 0 with the block zeroed, which an
  // interrupting caller sees in its own data; step passes a copy.
  const int sub = block[0], v = block[1];
  switch (sub) {
    case kPitch:
      if (trace()) SycMessage(MSG_TRACE, "pitch modifie %d \n", v);
      // The value is a change in percent: -20 gives 0.8. At -100 or below the factor is no longer
      // positive, and rgl_set_pitch then goes back to the voice's map.
      pitch_command(d, v, (v + 100) * 0.01, interrupt);
      notify(d, kPitch, d->pitch.a1 * 100);
      return 1;
    case kDuration:
      if (trace()) SycMessage(MSG_TRACE, "duree modifiee %d \n", v);
      duration_command(d, v, (v + 100) * 0.01, interrupt, true);
      notify(d, kDuration, d->phoneme_factor * 100);
      return 1;
    case kNoVoiceChanges:
      if (trace())
        SycMessage(MSG_TRACE, "SAP_NO_MOD_IN_REG: a partir de maintenant, le regulateur ne traite plus les modifs "
                              "de pitch et de duree du vox.dsc\n");
      // Cleared before the two resets, which read it to leave the voice's own factors out. It
      // holds until rgl_reset sets it again.
      d->voice_changes = 0;
      reset_duration(d);
      reset_pitch(d);
      notify(d, kDuration, d->phoneme_factor * 100);
      notify(d, kPitch, d->pitch.a1 * 100);
      return 1;
    case kDurationAbs:
      if (trace()) SycMessage(MSG_TRACE, "set duree %d \n", v);
      duration_command(d, v, v * 0.01, interrupt, false);
      notify(d, kDuration, d->phoneme_factor * 100);
      return 1;
    case kSpeedAbs:
      if (trace()) SycMessage(MSG_TRACE, "set vitesse %d \n", v);
      // Speed is a percentage and durations run against it: 200 gives 0.5, and 150 gives 0.66
      // because 10000 / 150 is cut to 66. Zero is kept out of the division and means a return to
      // the base.
      duration_command(d, v, v != 0 ? (10000 / v) * 0.01 : 1.0, interrupt, false);
      notify(d, kSpeedAbs, d->speed_factor * 10000);
      return 1;
    case kPitchAbs:
      if (trace()) SycMessage(MSG_TRACE, "set pitch %d \n", v);
      pitch_command(d, v, v * 0.01, interrupt);
      notify(d, kPitch, d->pitch.a1 * 100);
      return 1;
    default:
      block[0] = block[1] = 0;
      return 0;
  }
}

// ---- voice selection, reset, FIFO ----

int rgl_select_voice(RglData* d, int voice) {
  if (rgl_mod.pass) {
    // No voice data under pass-through: the index is kept, items pass.
    d->voice.current = voice;
    d->voice.enabled = 0;
    return 1;
  }
  const VoiceSelectOps ops{kName, loader, unloader, d};
  const int result = voice_select(d->task, ops, d->flags, d->standard, voice, &d->voice);
  if (!result) return 0;
  if (d->voice.changed) {
    const RglVoice* v = rgl_voice(d->voice.current);
    // Set before rgl_put_ref, which sends the dictionary's coding and rate. The unit code and the
    // reference go out here, ahead of the new voice's first diphone.
    d->descriptor = v != nullptr ? v->descriptor : nullptr;
    if (put_item(SYC_C_UAC, 3, 0, d->task) < 0) return 0;
    if (rgl_put_ref(d, rgl_mod.signal_parts > 0 ? UAC_REF_PARTS : UAC_REF_ADDRESS) != 0) return 0;
    d->reference_due = 0;
  }
  // Done even when the voice stays the same, so a voice item ends the duration and pitch set by
  // earlier items.
  reset_duration(d);
  reset_pitch(d);
  return 1;
}

void rgl_clear(RglData* d) {
  item_fifo_free(d->task, &d->fifo);
  rgl_drop_unit(d);
  // The counts belong to the text just dropped; left standing, they would weigh on the checks of
  // the next one.
  d->planned = d->sent = 0;
  d->diphones = d->silent = 0;
}

namespace {
int rgl_reset(RglData* d, int voice) {
  rgl_clear(d);
  // These and voice_changes must be set before the voice is selected, because selection computes
  // the factors from them.
  d->base_pitch = d->base_duration = 1.0;
  d->voice_changes = 1;
  return rgl_select_voice(d, voice);
}
}  // namespace

void rgl_pass_item(RglData* d, SycItem* item) {
  if (item->length != 0 && item->data == 0) SycKeep(d->task, item);
  // While a unit is open its diphones are still to come, so the item waits in the ring to leave
  // after them. When the ring is full its oldest item goes out early, which loses nothing and
  // keeps the waiting items in order.
  if (d->voice.enabled && d->uac.count > 0) {
    SycItem oldest = item_fifo_push(&d->fifo, *item);
    if (oldest.type != SYC_NULL) SycPut(d->task, &oldest);
    return;
  }
  SycPut(d->task, item);
}

void rgl_flush_fifo(RglData* d) {
  for (SycItem item = item_fifo_pop(&d->fifo); item.type != SYC_NULL; item = item_fifo_pop(&d->fifo))
    SycPut(d->task, &item);
}

// ---- task ----

int rgl_open(SycTask* task, const int32_t* voice_flags, int, const char* const*) {
  auto* d = static_cast<RglData*>(SycOpen(task, sizeof(RglData), 0));
  if (d == nullptr) return 0;
  d->task = task;
  d->standard = -1;
  for (int i = 0; i < MAX_SYC_VOX && voice_flags != nullptr; ++i) {
    // A voice can be selected in this task if it was requested here and the module has a
    // descriptor for it.
    d->flags.flags[i] = voice_flags[i] != 0 && rgl_voice(i) != nullptr && rgl_voice(i)->descriptor != nullptr;
    if (d->standard < 0 && voice_flags[i] == VOX_FLAG_FIRST) d->standard = i;
  }
  if (d->standard < 0) d->standard = syc_vox.default_index;
  d->voice.current = -1;
  d->previous = 0;
  // The ring and the unit must be valid before rgl_reset, which starts by releasing waiting items.
  item_fifo_init(&d->fifo);
  rgl_drop_unit(d);
  const int voice = rgl_mod.pass ? -1 : d->standard;
  if (!rgl_reset(d, voice)) {
    SycWhere(task, nullptr, 0);
    SycMessage(MSG_INTERVENTION, "Impossible de parametrer la voix standard #%i.\n", d->standard + 1);
    SycClose(task);
    return 0;
  }
  // Set after rgl_reset, whose voice selection may have cleared it.
  d->reference_due = 1;
  return 1;
}

void rgl_close(SycTask* task) {
  RglData* d = data_of(task);
  if (d == nullptr) return;
  if (d->voice.current >= 0 && d->voice.current < rgl_mod.voice_count) rgl_unload_voice(d->voice.current, 0);
  d->voice.current = -1;
  // Scratch buffer and waiting items hang on d, which goes with the task, so they are released
  // before SycClose.
  std::free(d->scratch);
  item_fifo_free(task, &d->fifo);
  SycClose(task);
}

int rgl_interrupt(SycTask* task, int code, void* data) {
  RglData* d = data_of(task);
  voice_task_trace_interrupt(nullptr, code, true);
  // Parameters sent by interrupt change the task's base factors, unlike those that arrive as
  // items.
  if (d != nullptr && code == SYC_INT_PARAM) return data != nullptr ? rgl_param(d, static_cast<int16_t*>(data), 1) : 0;
  return voice_task_interrupt(d, code, data, rgl_clear, rgl_reset);
}

namespace {
// Ends the run on a nonzero reason.
bool ended(SycTask* task, int reason) {
  if (reason == 0) return false;
  SycFin(task, reason);
  return true;
}

// Puts an item that the processing left unconsumed.
void put_unconsumed(SycTask* task, SycItem* item) {
  if (item->type != SYC_NOP) SycPut(task, item);
}

void step(SycTask* task, void* data) {
  auto* d = static_cast<RglData*>(data);
  SycItem item = SycGet(task);
  switch (item.type) {
    case SYC_NULL:
      SycWait(task);
      return;
    case SYC_PHO:
      ended(task, rgl_store_phoneme(d, &item));
      return;
    case SYC_UAC_ID:
    case SYC_SIL: {
      const uint16_t type = item.type;
      if (ended(task, rgl_process_units(d, &item))) {
        SycSkip(task, &item);
        return;
      }
      if (item.type != SYC_NOP) {
        SycPut(task, &item);
        if (type == SYC_SIL) SycCommit(task);
      }
      return;
    }
    case SYC_VOX: {
      // Read first, because processing may consume the item. The open unit is then finished under
      // the old voice, the item goes on, and the new voice's code and reference follow it.
      const int voice = static_cast<int32_t>(item_value(item));
      if (ended(task, rgl_process_units(d, &item))) return;
      put_unconsumed(task, &item);
      if (!rgl_select_voice(d, voice)) {
        SycWhere(task, nullptr, 0);
        SycMessage(MSG_PERTE, "perte complete de voix. on se tait!\n");
        SycFin(task, RGL_ERROR);
      }
      return;
    }
    case SYC_C_UAC:
      if (rgl_mod.pass) break;  // pass-through: the unit code is the next task's
      // The matcher's unit code must equal the one rgl_select_voice sends. The item stops here,
      // since the regulator announces its own code at each voice change.
      if (item_value(item) != 3) {
        SycWhere(task, nullptr, 0);
        SycMessage(MSG_PERTE, "Code d'UAC incorrect: desaccord Apparieur-Regulateur.\n");
        SycFin(task, RGL_ERROR);
      }
      return;
    case SYC_SGM:
      // Smaller segment marks do not close the unit and are passed on like other items; from this
      // value on they finish it as a flush does.
      if (item_value(item) < 0x280000u) break;
      [[fallthrough]];
    case SYC_FLUSH:
    case SYC_NIP:
      if (ended(task, rgl_process_units(d, &item))) return;
      put_unconsumed(task, &item);
      SycCommit(task);
      return;
    case SYC_PARAM: {
      const uint32_t value = item_value(item);
      // The high half is the sub-code and the low half a signed value: 0x000AFFEC is sub-code 10
      // with -20, a pitch factor of 0.8.
      int16_t block[2] = {static_cast<int16_t>(value >> 16), static_cast<int16_t>(value & 0xFFFF)};
      if (rgl_param(d, block, 0)) return;
      break;
    }
    case SYC_FIN: {
      const int reason = static_cast<int>(item_value(item));
      // The remaining diphones are sent while the argument is evaluated, so before the task ends;
      // an error met there is merged into the reason received.
      SycFin(task, reason | rgl_process_units(d, &item));
      return;
    }
    default:
      break;
  }
  rgl_pass_item(d, &item);
}
}  // namespace

int rgl_run(SycTask* task) { return voice_task_run(task, kSource, data_of(task), step); }
