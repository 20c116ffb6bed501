/*
 * Moves a task from its current voice to the one asked for. The old voice is unloaded before the
 * new one is loaded, so after a failed load the fallbacks, the old voice included, have to be
 * loaded afresh. The caller keeps the state between calls: current is read on entry to decide what
 * to unload, and the fields give the outcome on return.
 */
#include "psola/voice_select.h"
#include "kernel/item_stream.h"
#include "kernel/message.h"
#include "kernel/put_helpers.h"

namespace {
bool handled(const SycVoiceFlags& flags, int voice) {
  return voice >= 0 && voice < MAX_SYC_VOX && flags.flags[voice] != 0;
}

// Origin prefix of a message: the task, or the module alone before a task exists.
void where(const SycTask* task, const VoiceSelectOps& ops) {
  if (task != nullptr)
    SycWhere(task, nullptr, 0);
  else
    SycWhereId(ops.module, SYC_SET_SYN, 0, 0, nullptr, 0);
}

// One fallback step: loads the voice; on success writes `kept` at level 3,
// else `lost` at `lost_level`.
bool try_voice(SycTask* task, const VoiceSelectOps& ops, int voice, const char* kept,
               const char* lost, int lost_level) {
  // A negative voice, such as a previous of -1, fails without reaching load. Messages count from
  // 1, so voice 0 appears as #1.
  bool ok = voice >= 0 && ops.load(ops.owner, voice) != 0;
  where(task, ops);
  SycMessage(ok ? MSG_INTERVENTION : lost_level, ok ? kept : lost, voice + 1, vox_get(voice));
  return ok;
}
}  // namespace

int voice_select(SycTask* task, const VoiceSelectOps& ops, const SycVoiceFlags& flags,
                 int standard, int voice, VoiceSelectState* state) {
  state->changed = 0;
  const int previous = state->current;
  if (previous >= 0) {
    if (previous == voice) return 1;
    ops.unload(ops.owner, previous, 0);
  }
  if (!handled(flags, voice)) {
    state->enabled = 0;
    // Recorded without being loaded, so the next change passes it to unload all the same.
    state->current = voice;
    return 1;
  }
  int kept = voice;
  if (ops.load(ops.owner, voice) == 0) {
    where(task, ops);
    SycMessage(MSG_INTERVENTION, "impossible d'utiliser la voix #%d (%s)\n", voice + 1, vox_get(voice));
    const int base = syc_vox.default_index;
    if (try_voice(task, ops, previous, "on conserve la voix courante, voix #%d (%s)\n",
                  "impossible de retrouver la voix courante, voix #%d (%s)\n", MSG_INTERVENTION))
      kept = previous;
    else if (try_voice(task, ops, standard, "retour a la voix standard du canal, voix #%d (%s)\n",
                       "impossible de retrouver la voix standard du canal, voix #%d (%s)\n",
                       MSG_INTERVENTION))
      kept = standard;
    else if (try_voice(task, ops, base, "retour a la voix de base du processus, voix #%d (%s)\n",
                       "impossible de retrouver la voix de base du processus, voix #%d (%s)\n",
                       MSG_PERTE))
      kept = base;
    else {
      state->current = -1;
      state->enabled = 0;
      return 0;
    }
    // The standard or base voice can be the requested one, loaded at a second attempt; nothing is
    // announced then.
    if (kept != voice) put_item(SYC_VOX, static_cast<uint32_t>(kept), 0, task);
    // Set here because a return to the previous voice leaves kept equal to current, which the last
    // test below does not flag.
    state->changed = 1;
  }
  if (!handled(flags, kept)) {
    state->enabled = 0;
    state->current = kept;
    return 0;
  }
  if (kept != state->current) {
    state->current = kept;
    state->enabled = 1;
    state->changed = 1;
  }
  return 1;
}
