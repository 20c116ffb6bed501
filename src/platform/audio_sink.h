// Audio sinks: where the programs that play send their samples. A sink is
// named by a text, normally the environment variable SORELDA_AUDIO:
//   "alsa[:DEVICE]"  an ALSA device, "default" when none is named (it reaches
//                    PulseAudio or PipeWire through their ALSA plugins);
//   "null"           paced by the monotonic clock, the samples discarded;
//   "file:PATH"      a WAV file written at the pace of the clock. One file
//                    per process: the first open of PATH creates it, later
//                    opens append in the same format (another format is
//                    refused); both size fields are rewritten after every
//                    period, so the file reads correctly at any moment;
//   "manual"         nothing plays until audio_sink_advance moves it (tests).
// Frames are interleaved samples of the open format, little-endian: 8-bit
// unsigned, 16, 24 (3 bytes) or 32-bit signed. The clock-paced and manual
// sinks hold 100 ms of audio in periods of 20 ms.
//
// Any call may be made from any thread while another thread waits in a
// write or a drain; a pause, a resume or a close wakes it. No call may start
// once audio_sink_close has been called.
#pragma once
#include <cstdint>
#include <string>

namespace plat {

struct AudioFormat {
  uint32_t rate;      // frames per second, 1000 to 384000
  uint32_t channels;  // 1 to 8
  uint32_t bits;      // 8, 16, 24 or 32
};

enum : int {
  AUDIO_OK = 0,
  AUDIO_CLOSED = -1,       // the sink was closed while the call waited
  AUDIO_BAD_NAME = -2,     // unknown kind, or no path after "file:"
  AUDIO_BAD_FORMAT = -3,   // a format outside AudioFormat's ranges, or refused
  AUDIO_OPEN_FAILED = -4,  // the device or file cannot be opened
  AUDIO_IO_ERROR = -5,     // the device or file failed while playing
  AUDIO_NOT_MANUAL = -6,   // audio_sink_advance on another kind
};

struct AudioSink;

struct AudioSinkStats {
  uint64_t written;    // frames the sink has taken
  uint64_t played;     // frames played so far (a pause stops the count)
  uint64_t underruns;  // times the sink ran dry while playing (recovered)
  uint64_t periods;    // periods taken
  uint32_t period_frames, buffer_frames;
};

// The sink the programs that play use: SORELDA_AUDIO when set and not
// empty, else "alsa".
const char* audio_sink_name();

// Opens the sink called name (null: audio_sink_name()). AUDIO_OK and
// *sink, or an error code and, when error is given, a message that names
// the sink, the reason and the kinds there are.
int audio_sink_open(const char* name, const AudioFormat& format, AudioSink** sink, std::string* error);

// Plays count frames, waiting at the device's pace while it is full or
// paused. AUDIO_OK once all are taken; AUDIO_CLOSED or AUDIO_IO_ERROR
// otherwise (audio_sink_stats tells how many were taken).
int audio_sink_write(AudioSink* sink, const void* frames, uint64_t count);

// Frames a write takes now without waiting.
uint64_t audio_sink_room(AudioSink* sink);

// Pause stops playing (and the count of frames played) where it is; resume
// goes on from there. Both answer AUDIO_OK; repeating one does nothing.
int audio_sink_pause(AudioSink* sink);
int audio_sink_resume(AudioSink* sink);

// Waits until every frame written has played (while paused, until the
// resume). AUDIO_OK, or AUDIO_CLOSED when the sink was closed meanwhile.
int audio_sink_drain(AudioSink* sink);

AudioSinkStats audio_sink_stats(AudioSink* sink);

// "manual" only: the device plays up to frames more frames (nothing while
// paused); asking past what was written counts an underrun.
int audio_sink_advance(AudioSink* sink, uint64_t frames);

// Drops what has not played, wakes the calls that wait (they answer
// AUDIO_CLOSED), waits for them to return and frees the sink.
void audio_sink_close(AudioSink* sink);

}  // namespace plat
