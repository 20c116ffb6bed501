// The audio output: the one object that owns the sample FIFO, sends the
// output samples to the client window as WM_COPYDATA records no faster than
// the client says it has room, sends phoneme, bookmark and prosody records,
// and tells the client when each utterance ends. Worker thread only; every
// send blocks for at most AUDIO_SEND_TIMEOUT_MS.
#pragma once
#include <cstdint>
#include "kernel/item.h"
#include "kernel/module.h"
#include "platform/window.h"
#include "server/engine_protocol.h"

// Notification kinds of AudioOutNotif.
enum : int {
  AUDIO_EV_NOTIF = 0, AUDIO_EV_PHOSYNC = 1, AUDIO_EV_BOOKMARK = 2, AUDIO_EV_END = 3, AUDIO_EV_PROSO = 5,
};
constexpr plat::UINT AUDIO_SEND_TIMEOUT_MS = 5000;

// The send every message goes through: the platform's SendMessageTimeout by
// default; tests put a fake client here.
extern plat::LRESULT (*audio_out_send)(plat::HWND, plat::UINT, plat::WPARAM, plat::LPARAM, plat::UINT,
                                       plat::UINT, plat::LRESULT*);
// The client window the records go to (0: nothing is sent); by default the
// hand-over's client window.
extern plat::HWND (*audio_out_client)();

// Creates the object (settings read once): 1, or 0 with the trace of the error.
int AudioOutCreate(int rate, int format_tag);
// Lets the FIFO drain to a client that plays (the end marked first; gives up
// after 5 s without progress), then frees the object.
void AudioOutDestroy();
// 1 when the item's bytes were taken into the FIFO, 0 when refused.
int AudioOutPush(const SycItem& item);
// Kind 3 marks the end of the utterance; other kinds send records (data is
// the value for kinds 0 and 2, the record's address for kinds 1 and 5).
int AudioOutNotif(const SycTask* channel, uintptr_t data, int kind);
// Sends the volume v as v | v << 16.
void AudioOutVolume(int v);
int AudioOutExists();
// Drops what the FIFO holds, clears the end mark and zeroes the counters: 1.
int AudioOutDiscard();
// 0 the FIFO is empty (it is emptied while the server closes); else lets
// audio flow and waits for the input once, then 1 when the FIFO is below
// half full and holds less than DBufSize bytes (or only the phoneme-sync
// gate holds its audio back), 2 otherwise.
int AudioOutWaitRoom();
// 1 when the FIFO holds DBufSize bytes or more (2 s of audio by default):
// the chain waits before it goes further ahead of the client.
int AudioOutAhead();
// The pump: 1 when samples were sent.
int PopSigToWaveOut();

// Figures for tests: FIFO capacity and bytes held, FifoSize.
struct AudioOutFigures {
  size_t capacity, held;
  int fifo_size;
};
AudioOutFigures AudioOutGetFigures();
