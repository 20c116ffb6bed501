// The front-end task skeleton: the common dispatch, the voice flags, the
// interrupts and the process-step loop, on a probe task between two rings.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "front/front_task.h"
#include "go_script.h"
#include "item_files.h"
#include "kernel/item_stream.h"
#include "task_chain.h"
#include "test_support.h"
#include "voice_fixture.h"

using Lines = std::vector<std::string>;

namespace {

// Voices of the fixture: 0 Anna ru, 1 Dana Danish, 2 Ivan ru, 3 Lucia it,
// 4 Nemo unknown, 5 Piotr pl.
enum { ANNA, DANA, IVAN, LUCIA, NEMO, PIOTR };

// The member file loads the voices before the constructor body runs, and front_languages needs
// them loaded to fill the language table that front_open receives.
struct Voices {
  testsup::VoiceFixture file{testsup::fixture("front/data/voices/voix.dsc")};
  int32_t languages[MAX_SYC_VOX];
  Voices() {
    EXPECT_TRUE(file.loaded());
    front_languages(languages);
  }
};

// The probe marks what its hooks do in its output: its handler puts SYC_TAG
// before passing the item, its end of pending output puts SYC_EOS.
struct Probe {
  // Must stay first: front_open gets only the size of the whole structure, and the common code
  // uses the start of that memory as its FrontBase.
  FrontBase base;
  // Never set to zero in this code, yet the interrupt test expects exactly 5, so the probe counts
  // on front_open returning cleared memory.
  int resets;
  int reset_voice;  // -100: the last reset came without voice
};

void probe_own(SycTask* task, SycItem* item) {
  SycItem tag = item_inline(SYC_TAG, 0);
  SycPut(task, &tag);
  front_pass(task, item);
}
void probe_end(SycTask* task) {
  SycItem eos = item_inline(SYC_EOS, 0);
  SycPut(task, &eos);
}
// Records how it was called, then lets front_reset_flag do the real work on the current flag.
// Without that call the interrupts would leave the voice flag unchanged.
void probe_reset(SycTask* task, const int32_t* voice) {
  Probe* p = static_cast<Probe*>(SycPrivate(task));
  p->resets++;
  p->reset_voice = voice != nullptr ? *voice : -100;
  front_reset_flag(&p->base, voice);
}
const FrontHooks kProbe = {probe_own, probe_end, probe_reset, nullptr};

struct FrontTask : ::testing::Test {
  Voices voices;
  testsup::TaskChain chain;
  int32_t set_flags[MAX_SYC_VOX] = {};
  Probe* probe = nullptr;
  void SetUp() override { SycStreamReset(); }
  void TearDown() override { front_close(&chain.task); }
  // The flags are kept in set_flags, where voices not listed stay 0 and so are outside the set.
  // Each pair is a voice index and its VOX_FLAG value.
  void open(std::initializer_list<std::pair<int, int>> flags, int options = FRONT_FLAGS) {
    for (auto [voice, flag] : flags) set_flags[voice] = flag;
    probe = static_cast<Probe*>(front_open(&chain.task, sizeof(Probe), 0, &kProbe, set_flags,
                                           voices.languages, options));
    ASSERT_NE(probe, nullptr);
  }
  Lines run() {
    testsup::go_script({});
    chain.task.go_calls = 0;
    front_run(&chain.task);
    return chain.received();
  }
  static uint32_t sgm(int kind) { return item_subcode_value(kind, 7); }
  static std::string sgm_line(int kind) { return "SYC_SGM=" + std::to_string(sgm(kind)); }
};

// SYC_TAG in the output means the handler got the item, SYC_EOS that pending output was ended
// first. The segment kinds are tried at the edges: 55 and 127 go to the handler, 56 and 126 end
// the output and pass. SYC_FLUSH, SYC_NIP and SYC_FIN do the same as these two.
TEST_F(FrontTask, CommonItemsAreHandledAlikeTheRestGoesToTheHandler) {
  open({{ANNA, VOX_FLAG_FIRST}});
  chain.text("abc");
  for (int kind : {55, 127, 56, 126}) chain.send(SYC_SGM, sgm(kind));
  chain.send(SYC_FLUSH, 0);
  chain.send(SYC_NIP, 0);
  chain.send(SYC_FIN, SYC_END_USER);
  EXPECT_EQ(run(), (Lines{"SYC_TAG=0", "SYC_TXT[abc]", "SYC_TAG=0", sgm_line(55), "SYC_TAG=0",
                          sgm_line(127), "SYC_EOS=0", sgm_line(56), "SYC_EOS=0", sgm_line(126),
                          "SYC_EOS=0", "SYC_FLUSH=0", "SYC_EOS=0", "SYC_NIP=0", "SYC_EOS=0",
                          "SYC_FIN=4"}));
  EXPECT_EQ(chain.task.commits, 4);
  EXPECT_EQ(chain.task.fins, 1);
  EXPECT_EQ(chain.task.empty_reads, 0) << "the run ended at the SYC_FIN";
  EXPECT_EQ(run(), Lines{});
  EXPECT_EQ(chain.task.empty_reads, 1) << "an empty input is a wait";
}

// A voice item ends the pending output before it passes, even while the work is off, hence the
// SYC_EOS ahead of voice 2. Between Dana and Ivan no SYC_TAG appears: text and segment items
// bypass the handler. Voice 99 switches the work off just as Dana does.
TEST_F(FrontTask, VoiceItemsSwitchTheWorkOnAndOff) {
  open({{ANNA, VOX_FLAG_FIRST}, {DANA, VOX_FLAG_MORE}, {IVAN, VOX_FLAG_AFTER}});
  chain.send(SYC_VOX, DANA);  // Danish: never worked
  chain.text("a");
  chain.send(SYC_SGM, sgm(55));
  chain.send(SYC_VOX, IVAN);
  chain.text("b");
  chain.send(SYC_VOX, 99);  // outside the voice table
  chain.text("c");
  EXPECT_EQ(run(), (Lines{"SYC_EOS=0", "SYC_VOX=1", "SYC_TXT[a]", sgm_line(55), "SYC_EOS=0",
                          "SYC_VOX=2", "SYC_TAG=0", "SYC_TXT[b]", "SYC_EOS=0", "SYC_VOX=99",
                          "SYC_TXT[c]"}));
  EXPECT_EQ(probe->base.current_voice, ANNA) << "a voice item leaves the current voice index";
}

// A voice is flagged when it is in the set and its language is worked, so Dana and Nemo never are.
// The voice with flag 1 becomes the channel voice even if it is not worked, and the current flag
// is then 0. With FRONT_CHANNEL_WORKED the unworked Dana is not taken and the channel falls back
// to voice 0, whose flag is 0 because it is not in the set.
TEST_F(FrontTask, VoiceFlagsFromTheSetAndTheLanguages) {
  struct Case {
    std::vector<std::pair<int, int>> set;
    int options;
    std::vector<int> flagged;  // voices whose flag is 1
    int channel, current;
  } cases[] = {
      {{{ANNA, 1}, {DANA, 2}, {LUCIA, 3}, {NEMO, 2}, {PIOTR, 2}}, FRONT_FLAGS,
       {ANNA, LUCIA, PIOTR}, ANNA, 1},
      {{{IVAN, 1}}, FRONT_FLAGS, {IVAN}, IVAN, 1},
      {{{DANA, 1}, {IVAN, 2}}, FRONT_FLAGS, {IVAN}, DANA, 0},
      {{{IVAN, 3}}, FRONT_FLAGS, {IVAN}, ANNA, 0},  // no voice flagged 1: the default voice
      {{{DANA, 1}, {IVAN, 2}}, FRONT_FLAGS | FRONT_CHANNEL_WORKED, {IVAN}, ANNA, 0},
      {{{NEMO, 1}}, FRONT_FLAGS, {}, NEMO, 0},
  };
  for (const Case& c : cases) {
    int32_t set[MAX_SYC_VOX] = {};
    for (auto [voice, flag] : c.set) set[voice] = flag;
    // A fresh task for each case, with null interfaces, since only the result of front_open is
    // looked at and nothing is run.
    SycTask task = testsup::closed_task(SYC_ITF_NULL, SYC_ITF_NULL);
    auto* base = static_cast<FrontBase*>(
        front_open(&task, sizeof(FrontBase), 0, &kProbe, set, voices.languages, c.options));
    ASSERT_NE(base, nullptr);
    std::vector<int> flagged;
    for (int i = 0; i < MAX_SYC_VOX; ++i)
      if (base->flags.flags[i] != 0) flagged.push_back(i);
    EXPECT_EQ(flagged, c.flagged) << "channel " << c.channel;
    EXPECT_EQ(base->channel_voice, c.channel);
    EXPECT_EQ(base->current_voice, c.channel);
    EXPECT_EQ(base->flags.current, c.current) << "channel " << c.channel;
    front_close(&task);
    EXPECT_EQ(task.own, nullptr);
  }
}

// SYC_INT_RESET without a voice reaches the hook as -1, SYC_INT_CLEAR as a null pointer, recorded
// as -100; neither changes the current flag. Ivan sets it to 1, and voice 40 clears it. The other
// codes return 0 and never reach the hook, so the count stays at 5.
TEST_F(FrontTask, InterruptsResetWithOrWithoutVoice) {
  open({{DANA, VOX_FLAG_FIRST}, {IVAN, VOX_FLAG_MORE}});
  EXPECT_EQ(probe->base.flags.current, 0);
  int32_t voice = IVAN;
  EXPECT_EQ(front_interrupt(&chain.task, SYC_INT_RESET, &voice), 1);
  EXPECT_EQ(probe->reset_voice, IVAN);
  EXPECT_EQ(probe->base.flags.current, 1);
  voice = -1;
  EXPECT_EQ(front_interrupt(&chain.task, SYC_INT_RESET, &voice), 1);
  EXPECT_EQ(probe->base.flags.current, 1) << "-1 leaves the current flag";
  EXPECT_EQ(front_interrupt(&chain.task, SYC_INT_RESET, nullptr), 1);
  EXPECT_EQ(probe->reset_voice, -1);
  EXPECT_EQ(front_interrupt(&chain.task, SYC_INT_CLEAR, nullptr), 1);
  EXPECT_EQ(probe->reset_voice, -100);
  EXPECT_EQ(probe->base.flags.current, 1);
  voice = 40;
  EXPECT_EQ(front_interrupt(&chain.task, SYC_INT_RESET, &voice), 1);
  EXPECT_EQ(probe->base.flags.current, 0) << "outside the voice table";
  EXPECT_EQ(probe->resets, 5);
  for (int code : std::vector<int>{SYC_INT_SYNCHRO, SYC_INT_MARK, SYC_INT_PAUSE, SYC_INT_REPRISE, SYC_INT_PARAM,
                   SYC_INT_MEMO, SYC_INT_ACK, 9})
    EXPECT_EQ(front_interrupt(&chain.task, code, nullptr), 0) << code;
  EXPECT_EQ(probe->resets, 5);
}

// A global, because the task calls downstream through a plain function pointer that cannot carry a
// counter; the test sets it back to 0 before use.
int downstream_runs = 0;
int downstream(SycTask*) {
  ++downstream_runs;
  return 0;
}

TEST_F(FrontTask, LoopFlushesReturnsAndEndsTheRunOnAnUnknownAnswer) {
  open({{ANNA, VOX_FLAG_FIRST}});
  testsup::MessageCapture messages;
  chain.task.next_run = downstream;
  downstream_runs = 0;
  chain.text("x");
  // One answer for each turn of the loop, in order. The first four keep it going; the fifth,
  // SYC_MODE_PAUSE, is unknown to it and ends the run with a message and a SYC_FIN of 48, though
  // front_run still returns 0. The text is handled once, and the next task is run twice on the
  // way.
  testsup::go_script({SYC_MODE_PASS, SYC_MODE_STANDARD, SYC_MODE_PASS, SYC_MODE_REPETITION,
                      SYC_MODE_PAUSE});
  chain.task.go_calls = 0;
  EXPECT_EQ(front_run(&chain.task), 0);
  EXPECT_EQ(testsup::go_calls(), 5);
  EXPECT_EQ(downstream_runs, 2);
  EXPECT_EQ(chain.received(), (Lines{"SYC_TAG=0", "SYC_TXT[x]", "SYC_FIN=48"}));
  EXPECT_NE(messages.text().find("Unknown SykGo return value \n"), std::string::npos)
      << messages.text();
  EXPECT_NE(messages.text().find("front_task.cpp"), std::string::npos);
}

}  // namespace
