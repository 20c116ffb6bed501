// wininput: text from the hand-over in chunks, the opening items, the LOG
// and TXT marks around resets, the end of the run on a client stop, and the
// failures of the open.
#include "front/wininput.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "front/ini.h"
#include "go_script.h"
#include "item_files.h"
#include "kernel/item_stream.h"
#include "server/handover.h"
#include "speak_text.h"
#include "task_chain.h"
#include "test_support.h"
#include "voice_fixture.h"

using Lines = std::vector<std::string>;

namespace {

// Voices of the fixture: 0 Anna ru, 1 Dana Danish, 2 Ivan ru.
enum { ANNA, DANA, IVAN };

std::string sgm(int kind, int number) {
  return "SYC_SGM=" + std::to_string(item_subcode_value(kind, number));
}
std::string vox(int voice) { return "SYC_VOX=" + std::to_string(voice); }

struct Wininput : ::testing::Test {
  testsup::VoiceFixture voices{testsup::fixture("front/data/voices/voix.dsc")};
  testsup::TaskChain chain;
  void SetUp() override {
    ASSERT_TRUE(voices.loaded());
    SycStreamReset();
    ASSERT_EQ(wininput_init(nullptr, 0, nullptr), 1);
    ClearText();
    win_input.synEngFlg = 0;
    win_input.idle = 0;  // a text run never waits here
    chain.task.set = SYC_SET_IN;
  }
  void TearDown() override {
    ini_close(&chain.task);
    wininput_term();
  }
  int open() {
    int32_t flags[MAX_SYC_VOX] = {};
    flags[ANNA] = VOX_FLAG_MORE;
    flags[IVAN] = VOX_FLAG_FIRST;
    return wininput_open(&chain.task, flags, 0, nullptr);
  }
  // Runs the process step for that many read answers of SykGo, then has it
  // return (the task never reads its input, so the stand-in needs the count).
  Lines run(int steps = 1) {
    std::vector<int> answers(static_cast<size_t>(steps), SYC_MODE_STANDARD);
    answers.push_back(SYC_MODE_PAUSE);
    testsup::go_script(answers);
    chain.task.go_calls = 0;
    wininput_run(&chain.task);
    return chain.received();
  }
  Lines interrupt(int code, int32_t* voice) {
    EXPECT_EQ(wininput_interrupt(&chain.task, code, voice), 1);
    return chain.received();
  }
};

TEST_F(Wininput, OpensWithTheChannelVoicePcDosCodeAndTheFirstMark) {
  chain.task.in_method = SYC_ITF_PLAIN;
  ASSERT_EQ(open(), 1);
  EXPECT_EQ(chain.task.in_method, SYC_ITF_NULL);
  chain.task.in_method = SYC_ITF_BUFT;  // the chain closes its ring
  EXPECT_EQ(chain.received(), (Lines{vox(IVAN), "SYC_ALPHA=0", sgm(SGM_DEB, 1)}));
}

TEST_F(Wininput, PutsATextInChunksThenAFlush) {
  ASSERT_EQ(open(), 1);
  chain.received();
  std::string text;
  for (int i = 0; text.size() < 1200; ++i) text += std::string(3 + i % 9, static_cast<char>('a' + i % 26)) + " ";
  text.resize(1200);
  testsup::speak_text(text);

  Lines out = run(3);  // one chunk a step
  ASSERT_EQ(out.size(), 5u) << testing::PrintToString(out);
  EXPECT_EQ(out[0], sgm(SGM_LOG, 1));
  std::string rebuilt;
  for (int i = 1; i <= 3; ++i) {
    ASSERT_EQ(out[i].rfind("SYC_TXT[", 0), 0u) << out[i];
    std::string chunk = out[i].substr(8, out[i].size() - 9);
    EXPECT_LE(chunk.size(), 511u);
    if (i > 1) {
      EXPECT_EQ(chunk[0], ' ');  // cut before a blank
    }
    rebuilt += chunk;
  }
  EXPECT_EQ(rebuilt, text);
  EXPECT_EQ(out[4], "SYC_FLUSH=0");
  EXPECT_EQ(run(), Lines{});  // nothing more: the task waits
}

TEST_F(Wininput, MarksEachRunAndEachReset) {
  ASSERT_EQ(open(), 1);
  chain.received();
  int32_t channel = -1, anna = ANNA;
  EXPECT_EQ(run(), Lines{sgm(SGM_LOG, 1)});
  EXPECT_EQ(run(), Lines{});
  EXPECT_EQ(interrupt(SYC_INT_RESET, &channel), (Lines{vox(IVAN), sgm(SGM_TXT, 1)}));
  EXPECT_EQ(run(), Lines{sgm(SGM_LOG, 2)});
  EXPECT_EQ(interrupt(SYC_INT_CLEAR, nullptr), Lines{sgm(SGM_TXT, 1)});
  EXPECT_EQ(interrupt(SYC_INT_RESET, &anna), (Lines{vox(ANNA), sgm(SGM_TXT, 1)}));
  EXPECT_EQ(run(), Lines{sgm(SGM_LOG, 4)});  // each reset counts
  EXPECT_EQ(wininput_interrupt(&chain.task, SYC_INT_PARAM, nullptr), 0);
  EXPECT_EQ(chain.received(), Lines{});
}

TEST_F(Wininput, AResetDropsThePendingText) {
  ASSERT_EQ(open(), 1);
  chain.received();
  testsup::speak_text("never spoken");
  EXPECT_EQ(interrupt(SYC_INT_CLEAR, nullptr), Lines{sgm(SGM_TXT, 1)});
  EXPECT_EQ(run(), Lines{sgm(SGM_LOG, 2)});
}

TEST_F(Wininput, AStopEndsTheRunAndEveryLaterReset) {
  ASSERT_EQ(open(), 1);
  chain.received();
  int locked = LockInput();
  win_input.synEngFlg = 1;
  UnlockInput(locked);
  EXPECT_EQ(run(), (Lines{sgm(SGM_LOG, 1), "SYC_FIN=2"}));
  EXPECT_EQ(interrupt(SYC_INT_CLEAR, nullptr), (Lines{sgm(SGM_TXT, 1), "SYC_FIN=2"}));
}

TEST_F(Wininput, OpenFailures) {
  {
    chain.task.set = SYC_SET_SYN;  // not a task of the input set: no input to force
    testsup::MessageCapture messages;
    EXPECT_EQ(open(), 0);
    EXPECT_NE(messages.text().find("Impossible de forcer a SYC_ITF_NULL la methode d'entree\n"),
              std::string::npos);
    EXPECT_EQ(SycPrivate(&chain.task), nullptr);
  }
  chain.task.set = SYC_SET_IN;
  chain.task.status = SYC_ERR_OUTPUT;  // every put fails
  testing::internal::CaptureStderr();
  EXPECT_EQ(open(), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("SYC_WIN, line "), std::string::npos) << err;
  EXPECT_NE(err.find(" erreur d'ecriture d'item sur le stream de sortie a l'initialisation.\n"),
            std::string::npos)
      << err;
}

TEST_F(Wininput, AResetWhosePutsFailGoesOn) {
  ASSERT_EQ(open(), 1);
  chain.received();
  testsup::speak_text("dropped");
  chain.task.status = SYC_ERR_OUTPUT;
  testing::internal::CaptureStderr();
  int32_t channel = -1;
  EXPECT_EQ(wininput_interrupt(&chain.task, SYC_INT_RESET, &channel), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(" erreur d'ecriture d'item sur le stream de sortie\n"), std::string::npos) << err;
  chain.task.status = 0;
  EXPECT_EQ(run(), Lines{sgm(SGM_LOG, 2)});  // the text was dropped, the mark is due
}

}  // namespace
