// tonegen: the probe server's stand-in for the speech back end. Each byte
// of a text item but line ends becomes one 20 ms "phoneme" at speed 100: a
// one-part SYC_PHO_SYNC, then its SYC_SIG samples (at most 4000 per item) at
// the rate of "/n" (as waveout reads it; 16000 Hz by default). A blank is
// silence, any other byte a sine whose pitch follows the byte. SYC_SIL,
// SYC_NOTIF, SYC_FLUSH, SYC_FIN and SYC_PARAM pass on; the PARAM interrupt
// with sub-code 17 sets the speed (durations x 100 / speed); a clear or a
// reset served inside the puts of a text item drops the rest of it. With
// TONEGEN_SILENT set (not empty) every phoneme is silence: a speaker that
// makes no audio.
#pragma once
#include "kernel/module.h"

constexpr int TONEGEN_PHONEME_MS = 20;
constexpr int TONEGEN_ITEM_SAMPLES = 4000;

extern SycModule tonegen_module;
