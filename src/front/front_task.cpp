/*
 * Runs the read loop shared by the front tasks and settles which items a task sees. Each turn of
 * the loop calls the task's own step or else dispatch, which handles voice changes, segment ends,
 * flushes and the end of the run here and offers the rest to the own hook while flags.current is
 * set. Before those common items are handled, the end_pending hook lets the task put what it
 * holds, so held output goes ahead of them. front_open must come first, as it fills the FrontBase
 * that the loop reads.
 */
#include "front/front_task.h"
#include "kernel/item_stream.h"
#include "kernel/task_loop.h"

namespace {
constexpr char kSource[] = "front_task.cpp";

// Segment marks after which the output may go downstream.
bool ends_segment(const SycItem& item) {
  // The range is half open: SGM_PRG counts, SGM_LOG no longer does.
  int kind = item_subcode(item_value(item));
  return kind >= SGM_PRG && kind < SGM_LOG;
}

void end_pending(SycTask* task, const FrontBase* base) {
  if (base != nullptr && base->hooks != nullptr && base->hooks->end_pending != nullptr)
    base->hooks->end_pending(task);
}

// Reads one item and dispatches it: the common items here, the others to the
// task's handler while the current voice is flagged, else passed on.
void dispatch(SycTask* task, FrontBase* base) {
  SycItem item = SycGet(task);
  switch (item.type) {
    case SYC_NULL:
      SycWait(task);
      return;
    case SYC_VOX:
      // Held words belong to the old voice, so they are put before the flag of the new one takes
      // over.
      end_pending(task, base);
      if (base != nullptr)
        base->flags.current = front_voice_flag(base, static_cast<int32_t>(item_value(item)));
      front_pass(task, &item);
      return;
    case SYC_SGM:
      // Other segment marks are treated as ordinary items and may reach the own hook.
      if (!ends_segment(item)) break;
      [[fallthrough]];
    case SYC_FLUSH:
    case SYC_NIP:
      end_pending(task, base);
      front_pass(task, &item);
      SycCommit(task);
      return;
    case SYC_FIN:
      end_pending(task, base);
      // The end item is not passed on as read; its value goes to SycFin instead.
      SycFin(task, static_cast<int>(item_value(item)));
      return;
    default:
      break;
  }
  if (base != nullptr && base->flags.current != 0 && base->hooks != nullptr &&
      base->hooks->own != nullptr) {
    base->hooks->own(task, &item);
    return;
  }
  front_pass(task, &item);
}
}  // namespace

int front_worked_language(int language) {
  return (language >= LANG_FRENCH && language <= LANG_SPANISH) ||
         (language >= LANG_RUSSIAN && language <= LANG_POLISH);
}

void front_languages(int32_t table[MAX_SYC_VOX]) {
  for (int i = 0; i < MAX_SYC_VOX; ++i) {
    const SycVoice* voice = vox_voice(i);
    table[i] = voice != nullptr ? voice->language : 0;
  }
}

void* front_open(SycTask* task, int size, int roles, const FrontHooks* hooks,
                 const int32_t* set_flags, const int32_t* languages, int options) {
  if (size < static_cast<int>(sizeof(FrontBase))) size = sizeof(FrontBase);
  FrontBase* base = static_cast<FrontBase*>(SycOpen(task, size, roles));
  if (base == nullptr) return nullptr;
  base->hooks = hooks;
  base->task = task;
  base->channel_voice = -1;
  for (int i = 0; i < MAX_SYC_VOX && set_flags != nullptr; ++i) {
    // The first voice flagged VOX_FLAG_FIRST wins; with FRONT_CHANNEL_WORKED, one without a worked
    // language is passed over and the search goes on.
    if (set_flags[i] != VOX_FLAG_FIRST) continue;
    if ((options & FRONT_CHANNEL_WORKED) &&
        (languages == nullptr || !front_worked_language(languages[i])))
      continue;
    base->channel_voice = i;
    break;
  }
  if (base->channel_voice < 0) base->channel_voice = vox_index("");
  base->current_voice = base->channel_voice;
  if (options & FRONT_FLAGS) {
    for (int i = 0; i < MAX_SYC_VOX; ++i) {
      int set = set_flags != nullptr ? set_flags[i] : 0;
      int language = languages != nullptr ? languages[i] : 0;
      // The result is 0 or 1, and 1 needs both a set flag in the range and a worked language, so
      // items of other voices bypass the own hook.
      base->flags.flags[i] = set >= VOX_FLAG_FIRST && set <= VOX_FLAG_AFTER &&
                             front_worked_language(language);
    }
    base->flags.current = front_voice_flag(base, base->channel_voice);
  }
  return base;
}

FrontBase* front_base(const SycTask* task) { return static_cast<FrontBase*>(SycPrivate(task)); }

int front_voice_flag(const FrontBase* base, int voice) {
  if (base == nullptr || voice < 0 || voice >= MAX_SYC_VOX) return 0;
  return base->flags.flags[voice];
}

void front_pass(SycTask* task, SycItem* item) {
  if (item->length != 0 && item->data == 0) SycKeep(task, item);
  SycPut(task, item);
}

namespace {
void turn(SycTask* task, void* data) {
  auto* base = static_cast<FrontBase*>(data);
  if (base != nullptr && base->hooks != nullptr && base->hooks->step != nullptr)
    base->hooks->step(task);
  else
    dispatch(task, base);
}
}  // namespace

int front_run(SycTask* task) { return SykTaskLoop(task, kSource, turn, front_base(task)); }

int front_interrupt(SycTask* task, int code, void* data) {
  if (code != SYC_INT_CLEAR && code != SYC_INT_RESET) return 0;
  FrontBase* base = front_base(task);
  // Both codes count as handled even when there is nothing to reset.
  if (base == nullptr || base->hooks == nullptr || base->hooks->reset == nullptr) return 1;
  if (code == SYC_INT_CLEAR) {
    base->hooks->reset(task, nullptr);
  } else {
    // Without data the hook gets the address of -1, which front_reset_flag ignores, so the current
    // flag stays as it was.
    int32_t voice = data != nullptr ? *static_cast<const int32_t*>(data) : -1;
    base->hooks->reset(task, &voice);
  }
  return 1;
}

void front_reset_flag(FrontBase* base, const int32_t* voice) {
  if (base != nullptr && voice != nullptr && *voice >= 0)
    base->flags.current = front_voice_flag(base, *voice);
}

void front_close(SycTask* task) { SycClose(task); }
