// Phoneme and pause output: one SYC_PHO item per phone, a pause phone and a
// SYC_SIL after the phrases that make a pause, the kept items right after the
// word they followed.
#include "russian/kalinor_output.h"
#include <cstring>
#include "russian/kalinor_durations.h"
#include "russian/kalinor_forms.h"
#include "russian/kalinor_phrasing.h"
#include "russian/kalinor_transcribe.h"

KalinorWordObserver kalinor_word_observer = nullptr;
void* kalinor_word_observer_user = nullptr;

namespace {
constexpr int kMaxStartPitch = PHO_PITCH_NOSTART - 1;  // higher codes mean "no start pitch"

int clamp_step(int v) { return v < -128 ? -128 : v > 127 ? 127 : v; }

void put_silence(RusCan* c, int ms) {
  SycItem it = item_inline(SYC_SIL, static_cast<uint32_t>(ms < 0 ? 0 : ms));
  kalinor_put(c, &it);
}

// A break at punctuation makes a pause when the stretch since the last
// pause is long or the phrase after the break is: the speaker of the voices
// runs short phrases on both sides of a comma together.
constexpr int kLongStretch = 6;      // vowels since the last pause above which it pauses
constexpr int kLongNext = 2;         // vowels of the next phrase above which it pauses
constexpr int kLongNextLinked = 4;   // ... when the readings link the words either side
// A pause after a stretch of fewer than kFullStretch vowels is shortened to
// (vowels + kStretchOffset) / (kFullStretch + kStretchOffset) of its length.
constexpr int kFullStretch = 6;
constexpr int kStretchOffset = 3;

// Vowels of the words after w up to the next break at punctuation or the
// sentence end.
int vowels_to_next_break(const RusCan* c, int w) {
  int n = 0;
  for (int k = w + 1; k <= c->count; k++) {
    n += kalinor_count_vowels(c->word[k], static_cast<int>(strnlen(c->word[k], RUS_WORD_SIZE)));
    if (strnlen(c->phrase_end[k], RUS_PHRASE_END) >= 2) break;
  }
  return n;
}

// Whether word w's phrase end makes a pause: a sentence end always; a break
// inserted in a long stretch ("/") never; a break at punctuation ("//") not
// after a word that leans on the next, else always at a colon (the speaker
// pauses at every one, longest of her inner pauses), else never between a
// verb (or an adverb after one) and the prepositional phrase that completes
// the verb's, else after more than
// kLongStretch vowels since the last pause or before a next phrase of more than
// kLongNext vowels (kLongNextLinked when the readings link the words either
// side). A phrase end that makes no pause still shapes the intonation.
bool makes_pause(const RusCan* c, int w) {
  const size_t len = strnlen(c->phrase_end[w], RUS_PHRASE_END);
  if (len >= 3) return true;
  if (len != 2 || kalinor_leans_on_next(c, w)) return false;
  if (c->words[w].separator[0] == ':') return true;
  if (kalinor_verb_before_preposition(c, w)) return false;
  if (c->phrase_vowels > kLongStretch) return true;
  return vowels_to_next_break(c, w) > (kalinor_linked(c, w) ? kLongNextLinked : kLongNext);
}

// Length factor of a break at punctuation by its mark: the speaker pauses
// longer at a dash and longest at a colon than at a comma.
double break_factor(const char* separator) {
  switch (separator[0]) {
    case ':': return 1.75;
    case '_': return 1.25;
    default: return 1.0;
  }
}

// The pause after word w, whose phrase end has `len` characters, in
// milliseconds: the phrase end's length, by the break's mark and shortened
// after a short stretch.
int pause_length(const RusCan* c, int w, int len) {
  int m = static_cast<int>(kalinor_param(len <= 1 ? 30 : len == 2 ? 31 : 32));
  m = m + static_cast<int>(-0.1 * m);
  if (len == 2) m = static_cast<int>(m * break_factor(c->words[w].separator));
  if (c->phrase_vowels < kFullStretch)
    m = m * (c->phrase_vowels + kStretchOffset) / (kFullStretch + kStretchOffset);
  return static_cast<int>(m * rus_control.pause);
}
}  // namespace

int kalinor_scale_pitch(int p) {
  const float band = kalinor_param(28);
  if (p == 0 || band == 1.0f) return p;
  const int B = rus_control.pitch;
  return B + static_cast<int>(band * (p - B));
}

double kalinor_pitch_ratio(int p) {
  const int B = rus_control.pitch;
  if (B <= 0) return 1.0;
  double r = static_cast<double>(p) / B;
  const double hi = kalinor_param(19), lo = kalinor_param(20);
  if (r > hi) r = hi;
  if (r < lo) r = lo;
  return r;
}

int kalinor_put_pho(RusCan* c, SycItem* item, SycPhoData* payload) {
  item->type = SYC_PHO;
  item->length = static_cast<int16_t>(pho_length(payload->n));
  item->data = reinterpret_cast<uintptr_t>(payload);
  return kalinor_put(c, item);
}

void kalinor_put_word(int w, RusCan* c) {
  // A sentence without a running pitch takes the word's first target.
  if (c->last_pitch <= 0) {
    int first = 0, last = 0;
    for (int r = 0; r < c->phone_count; r++)
      for (int j = 0; j < static_cast<int>(strnlen(c->phone[r].phones, 2)); j++) {
        int t = c->phone[r].tones[j][0];
        if (first == 0 && t > 0) first = t;
        last = t;
      }
    c->last_pitch = first > 0 ? first : last;
    c->sent_pitch = kalinor_scale_pitch(c->last_pitch);
  }
  const double time = kalinor_param(29);
  const int hard_r_limit = static_cast<int>(kalinor_param(34));
  for (int r = 0; r < c->phone_count; r++) {
    RusPhone& p = c->phone[r];
    for (int j = 0; j < static_cast<int>(strnlen(p.phones, 2)); j++) {
      int32_t* t = p.tones[j];
      int d = t[0] == -2 ? 0 : t[0] == -1 ? c->last_pitch : t[0];
      int start = d < 0 ? 0 : kalinor_scale_pitch(d);
      if (start > kMaxStartPitch) start = kMaxStartPitch;
      if (start < 0) start = 0;
      // The receiver adds the steps to the start pitch: they go on from it,
      // or a phone starting at a new pitch would overshoot by the jump.
      if (start > 0) c->sent_pitch = start;
      if (t[0] == t[1] && t[1] == t[2]) {
        int s = (t[2] - d) / 3;
        t[0] = d + s;
        t[1] = d + 2 * s;
      }
      SycPhoData pho{};
      pho.phoneme[0] = p.names[j][0];
      pho.phoneme[1] = p.names[j][1] ? p.names[j][1] : ' ';
      pho.pitch = static_cast<int16_t>(start);
      pho.aux = 0;
      const bool hard_r = p.names[j][0] == 'r' && p.names[j][1] == 0;
      if (!(hard_r && start >= 0 && start <= hard_r_limit)) {
        int D = p.durations[j];
        int dur = D;
        for (int k = 0; k < 3 && (k == 0 || t[k] != 0); k++) {
          int dk = t[k] == -2 ? 0 : t[k] == -1 ? c->last_pitch : t[k];
          if (dk != 0) {  // saturated before the conversion: table values may be extreme
            const double x = kalinor_pitch_ratio(dk) * time * D;
            dur = !(x > 0) ? 0 : x > 255 ? 255 : static_cast<int>(x);
          }
          SycPhoSegment& sg = pho.seg[pho.n++];
          sg.dur = static_cast<uint8_t>(dur > 255 ? 255 : dur < 0 ? 0 : dur);
          sg.step = 0;
          sg.aux_step = 0;
          if (dk > 0) {
            // Steps saturate and follow the pitch actually sent, so a large
            // rise is never sent as a fall.
            int step = clamp_step(kalinor_scale_pitch(dk) - c->sent_pitch);
            sg.step = static_cast<int8_t>(step);
            c->sent_pitch += step;
          }
          if (dk != 0) c->last_pitch = dk;
        }
      }
      SycItem it{};
      kalinor_put_pho(c, &it, &pho);
      if (p.names[j][1] >= '0' && p.names[j][1] <= '9') c->phrase_vowels++;  // vowels carry a position figure
    }
  }
  c->paused = kalinor_has_phrase_end(c, w) && makes_pause(c, w);
  if (c->paused) {
    const int ms = pause_length(c, w, static_cast<int>(strnlen(c->phrase_end[w], RUS_PHRASE_END)));
    c->phrase_vowels = 0;
    SycPhoData pause{};
    pause.n = 1;
    pause.phoneme[0] = '#';
    pause.phoneme[1] = ' ';
    pause.seg[0].dur = 50;
    SycItem it{};
    kalinor_put_pho(c, &it, &pause);
    put_silence(c, ms);
  }
}

void kalinor_speak_words(RusCan* c) {
  kalinor_flush_kept(0, c, 0);
  if (rus_control.silence > 0) {
    put_silence(c, static_cast<int>(rus_control.silence));
    rus_control.silence = 0;
  }
  c->last_pitch = rus_control.pitch;
  c->sent_pitch = kalinor_scale_pitch(c->last_pitch);
  c->carry = 0;
  c->prev_flags = 0;
  c->phrase_vowels = 0;
  c->paused = 0;
  for (int w = 1; w <= c->count; w++) {
    c->current = w;
    kalinor_transcribe(c, w);
    kalinor_allophones(c);
    kalinor_durations(c);
    kalinor_put_word(w, c);
    if (kalinor_word_observer) kalinor_word_observer(c, w, kalinor_word_observer_user);
    kalinor_flush_kept(w, c, 0);
  }
  kalinor_flush_kept(0, c, 1);
}
