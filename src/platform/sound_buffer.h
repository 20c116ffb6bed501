// Looping sound buffers on an audio sink: a device object, a primary buffer
// that carries the output format, and secondary ring buffers that play in a
// loop. The ring is written through Lock and Unlock (one or two regions when
// the span wraps); while it plays, a thread of the layer hands the sink the
// bytes at the play cursor, so the cursor follows what the sink has played.
//
// The sink is chosen by SORELDA_AUDIO (see audio_sink.h) when the first
// ring is made, in the ring's format. With the "manual" sink nothing plays
// by itself: SoundBufferAdvance plays frames and moves the cursor at once.
#pragma once
#include <cstdint>

#include "platform/com.h"
#include "platform/wave_format.h"

namespace plat {

using LONG = int32_t;

enum : DWORD {
  DSBCAPS_PRIMARYBUFFER = 0x00000001,
  DSBCAPS_CTRLVOLUME = 0x00000080,
  DSBCAPS_GLOBALFOCUS = 0x00008000,
  DSBCAPS_GETCURRENTPOSITION2 = 0x00010000,
};
enum : DWORD { DSBPLAY_LOOPING = 1 };
enum : DWORD { DSSCL_NORMAL = 1, DSSCL_PRIORITY = 2 };
enum : LONG { DSBVOLUME_MIN = -10000, DSBVOLUME_MAX = 0 };

constexpr HRESULT DSERR_INVALIDCALL = hresult_of(0x88780032u);
constexpr HRESULT DSERR_BADFORMAT = hresult_of(0x88780064u);
constexpr HRESULT DSERR_NODRIVER = hresult_of(0x88780078u);

struct DSBUFFERDESC {
  DWORD dwFlags;
  DWORD dwBufferBytes;         // 0 for the primary buffer
  const WAVEFORMATEX* lpwfxFormat;  // null for the primary buffer
};

struct SoundDevice;
struct SoundBuffer;

// A device on the sink called name (null: SORELDA_AUDIO). The sink itself
// is opened with the first ring, so this fails only for a name that gives
// no kind of sink (DSERR_NODRIVER).
HRESULT SoundDeviceCreate(const char* name, SoundDevice** device);
// Accepted and kept; a device never takes the sink from another program.
HRESULT SoundDeviceSetCooperativeLevel(SoundDevice* device, uint32_t window, DWORD level);
// The primary buffer (flags DSBCAPS_PRIMARYBUFFER, no size or format) or a
// ring of dwBufferBytes in a 16-bit or 8-bit PCM format (whole frames).
// DSERR_INVALIDCALL for a bad description, DSERR_BADFORMAT for a format the
// sink refuses, DSERR_NODRIVER when the sink cannot be opened.
HRESULT SoundDeviceCreateBuffer(SoundDevice* device, const DSBUFFERDESC& desc, SoundBuffer** buffer);
// Frees the device; its buffers must be released first.
void SoundDeviceRelease(SoundDevice* device);

// The primary buffer takes the output format (PCM only); rings ask for their own.
HRESULT SoundBufferSetFormat(SoundBuffer* buffer, const WAVEFORMATEX& format);
// Lends bytes at offset of a ring: the first region up to the ring's end,
// the second (null, 0 when none) from its start. DSERR_INVALIDCALL when
// bytes exceed the ring or offset lies outside it.
HRESULT SoundBufferLock(SoundBuffer* buffer, DWORD offset, DWORD bytes, void** p1, DWORD* n1, void** p2,
                        DWORD* n2);
HRESULT SoundBufferUnlock(SoundBuffer* buffer, void* p1, DWORD n1, void* p2, DWORD n2);
// Plays from the cursor, looping over the ring (DSBPLAY_LOOPING required).
HRESULT SoundBufferPlay(SoundBuffer* buffer, DWORD flags);
// Stops at the cursor; what the sink still holds is dropped from the count.
HRESULT SoundBufferStop(SoundBuffer* buffer);
// *play (may be null) gets the play cursor, *write the offset past what the
// sink already holds.
HRESULT SoundBufferGetCurrentPosition(SoundBuffer* buffer, DWORD* play, DWORD* write);
// Volume in hundredths of a decibel, DSBVOLUME_MIN..DSBVOLUME_MAX (clamped),
// applied as the gain 10^(v/2000).
HRESULT SoundBufferSetVolume(SoundBuffer* buffer, LONG volume);
HRESULT SoundBufferGetVolume(SoundBuffer* buffer, LONG* volume);
// "manual" sink only: plays frames more frames now and moves the cursor.
// DSERR_INVALIDCALL on other sinks.
HRESULT SoundBufferAdvance(SoundBuffer* buffer, uint64_t frames);
// Stops the ring, closes its sink and frees it.
void SoundBufferRelease(SoundBuffer* buffer);

}  // namespace plat
