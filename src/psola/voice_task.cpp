/*
 * Takes a voice task from a descriptor name to a checked record in the initialisation segment, and
 * drives its turns afterwards. The descriptor is searched for, loaded and then checked, and a
 * failed search or load ends in null. The run loop goes through a small adapter, which calls the
 * task's step or, for a task without data, forwards items unchanged.
 */
#include "psola/voice_task.h"
#include <cstdio>
#include <cstring>
#include "kernel/item_stream.h"
#include "kernel/message.h"
#include "kernel/resource.h"
#include "kernel/task_loop.h"
#include "kernel/standard.h"
#include "kernel/voice_file.h"

std::string voice_task_folder(const std::string& path) {
  // Either separator counts, whichever comes last: "a/b\c" gives "a/b". A path such as "/c" gives
  // an empty folder, just like one with no separator.
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

const SycDicophone* voice_task_descriptor(const char* given, const char* folder, const char* module,
                                          SycStad** stad) {
  const char* name = std::strcmp(given, "-") == 0 ? VOICE_TASK_DESCRIPTOR : given;
  const char* voices = vox_folder();
  // The V1 entry takes precedence; the general one is asked for only when it is absent.
  const char* dir = rsrc_get(nullptr, "Syc", "Synthe", "V1", "DescDir", static_cast<const char*>(nullptr));
  if (dir == nullptr) dir = rsrc_get(nullptr, "Syc", "Synthe", "DescDir", static_cast<const char*>(nullptr));
  SycStad* found = SycGetStad(SYC_DATA_INIT, SYC_STAD_SEARCH, name, voices != nullptr ? voices : "", folder, "",
                              dir != nullptr ? dir : "", syc_data_dir(), syc_build_voices(),
                              static_cast<const char*>(nullptr));
  *stad = found;
  // *stad is already written, so after a later failure it still names the descriptor although the
  // result is null.
  if (found == nullptr) {
    SycMessage(MSG_INTERVENTION, "Impossible de localiser le descripteur de dicophone %s,", name);
    SycMessage(MSG_INTERVENTION, " module %s.\n", module);
    return nullptr;
  }
  SycMessage(MSG_TRACE, "\tdescript. de dicophone\t%s\n", found->path);
  // The size test comes before the reference is taken, so that the whole record lies within the
  // segment.
  if (!SycLoadStad(dicophone_read, SYC_DATA_INIT, found, nullptr) ||
      !SycStaticDataHas(SYC_DATA_INIT, found->data, sizeof(SycDicophone))) {
    SycMessage(MSG_PERTE, "Impossible de lire le descripteur de dicophone %s, ", found->path);
    return nullptr;
  }
  const auto* dico = SycStaticDataRef<const SycDicophone>(SYC_DATA_INIT, found->data);
  // The reader refuses such a rate; a saved base's record holds whatever its file does.
  if (!dicophone_rate_ok(dico->sampling)) {
    if (SycStaticDataMode() == SYC_DATA_LOADED) SycStaticDataRefuse("incorrect sample frequency");
    return nullptr;
  }
  // The fields that decide how the voice's tables are read.
  if (const char* why = dicophone_fault(dico); why != nullptr && SycStaticDataMode() == SYC_DATA_LOADED) {
    char text[DICO_NAME + 64];
    std::snprintf(text, sizeof text, "%s in %s", why, found->path);
    SycStaticDataRefuse(text);
    return nullptr;
  }
  // A fault from dicophone_fault stops the voice only in the loaded mode, whereas a bad rate gives
  // null in every mode.
  return dico;
}

void voice_task_trace_interrupt(SycTask* where, int code, bool param) {
  if (syc_msg.kernel_trace <= 7) return;
  if (where != nullptr) SycWhere(where, nullptr, 0);
  // Without param, SYC_INT_PARAM is traced as "non traitee" (not handled), like an unknown code.
  const char* what = code == SYC_INT_RESET            ? "SYC_INT_RESET"
                     : code == SYC_INT_CLEAR          ? "SYC_INT_CLEAR"
                     : param && code == SYC_INT_PARAM ? "SYC_INT_PARAM"
                                                      : "non traitee";
  SycMessage(MSG_TRACE, "Interruption requete %s\n", what);
}

namespace {
// Carries the step and its data through the loop's single pointer.
struct Turn {
  void (*step)(SycTask* task, void* data);
  void* data;
};

void turn(SycTask* task, void* p) {
  const Turn* t = static_cast<const Turn*>(p);
  if (t->data != nullptr) {
    t->step(task, t->data);
    return;
  }
  SycItem item = SycGet(task);
  if (item.type == SYC_NULL) {
    SycWait(task);
    return;
  }
  // SycKeep gets the item's address and must come before SycPut, which passes the item on as it
  // then stands.
  if (item.length != 0 && item.data == 0) SycKeep(task, &item);
  SycPut(task, &item);
}
}  // namespace

int voice_task_run(SycTask* task, const char* source, void* data, void (*step)(SycTask* task, void* data)) {
  // t lives in this stack frame, so the loop may use it only until this function returns.
  Turn t{step, data};
  return SykTaskLoop(task, source, turn, &t);
}
