// kalinor at the end of the Russian chain run by divi32 over the project's
// configuration, and its data from a base that divi32 saved with "/s": the
// task opens with every table, the same values and the same words as from
// a heap load.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "go_script.h"
#include "kernel/item_stream.h"
#include "kernel/static_data.h"
#include "message_capture.h"
#include "russian/kalinor.h"
#include "russian/kalinor_data.h"
#include "task_chain.h"
#include "test_support.h"

namespace {

const std::string kConf = SORELDA_SOURCE_DIR "/data/conf";
const std::string kChannel = std::string(SORELDA_TEST_DATA) + "/russian/data/chain/canaux_kalinor.dsc";
const std::string kEnd = "SYC_FIN          STREAM \n";

struct Start {
  RusValues values;
  RusControl control;
  std::vector<std::string> words;
};

void collect(const RusCan* c, void* user) {
  auto* words = static_cast<std::vector<std::string>*>(user);
  for (int i = 1; i <= c->count; i++) words->push_back(std::string(c->word[i]) + "|" + c->words[i].separator);
}

// Starts the module from the configuration's data folder (a mapped base
// when one is open), opens a task and speaks a sentence through it.
Start start_and_speak(const std::string& sentence) {
  Start s{};
  testsup::Messages quiet;
  EXPECT_EQ(kalinor_start((kConf + "/../ru").c_str()), 1);
  EXPECT_EQ(kalinor_missing_table(), nullptr);
  s.values = *rus_data.values;
  s.control = rus_control;
  testsup::TaskChain chain;
  EXPECT_EQ(kalinor_open(&chain.task, nullptr, 0, nullptr), 1);
  kalinor_observer = collect;
  kalinor_observer_user = &s.words;
  chain.send(SYC_PTM_WORD, testsup::to_cp866(sentence));
  chain.send(SYC_FLUSH, 0u);
  testsup::go_script({});
  chain.task.go_calls = 0;
  kalinor_run(&chain.task);
  chain.received();
  kalinor_observer = nullptr;
  kalinor_close(&chain.task);
  kalinor_term();
  return s;
}

TEST(KalinorChain, EndsTheChainAndRunsFromASavedBase) {
  // The configuration with the channel ending in kalinor as its channel
  // file, so that a loaded base finds it by the same name.
  const std::string dir = testsup::temp_dir();
  testsup::write_file(dir + "/rsrc.dsc", "Syc.VoxDsc : " + kConf + "/voix.dsc\nSyc.CanauxDsc : " + kChannel +
                                             "\nSyc.Russkij.Abrev.Abreviations : " + kConf +
                                             "/../ru/abb_rus.txt\nSyc.Russkij.DataDir : " + kConf + "/../ru\n");
  testsup::write_file(dir + "/in.txt", testsup::to_cp1251("Мама мыла раму, ФСБ за<мок. Привет\n"));
  const std::string io = " /i in.txt /o out.txt /e err.txt";
  ASSERT_EQ(testsup::run_in(dir, DIVI32, io), 0) << testsup::read_file(dir + "/err.txt");
  const std::string heap_out = testsup::read_file(dir + "/out.txt");
  ASSERT_GE(heap_out.size(), kEnd.size());
  EXPECT_EQ(heap_out.substr(heap_out.size() - kEnd.size()), kEnd);
  EXPECT_EQ(heap_out.find("SYC_RUS_HLP"), std::string::npos) << "kalinor takes every token";
  EXPECT_EQ(testsup::read_file(dir + "/err.txt").find("ATTENTION"), std::string::npos);

  const std::string base = dir + "/base.dat";
  ASSERT_EQ(testsup::run_in(dir, DIVI32, "/e gen.txt /s base.dat"), 0) << testsup::read_file(dir + "/gen.txt");
  ASSERT_EQ(testsup::run_in(dir, DIVI32, "/d base.dat" + io), 0) << testsup::read_file(dir + "/err.txt");
  EXPECT_EQ(testsup::read_file(dir + "/out.txt"), heap_out);

  // In process: the values record and the control values of a start from the
  // mapped base equal those of a heap load, and so do the words.
  const std::string sentence = "Слово - слово, ФСБ за<мок 1-й.";
  ASSERT_EQ(SycStaticDataOpen(nullptr, nullptr, 0, 0), 1);
  Start heap = start_and_speak(sentence);
  SycStaticDataFreeExec();
  ASSERT_EQ(SycStaticDataOpen(base.c_str(), nullptr, 0, 0), 1);
  Start mapped = start_and_speak(sentence);
  SycStaticDataFreeExec();
  EXPECT_EQ(memcmp(&heap.values, &mapped.values, sizeof heap.values), 0);
  EXPECT_EQ(heap.values.base_pitch, mapped.values.base_pitch);
  EXPECT_EQ(memcmp(heap.values.switches, mapped.values.switches, sizeof heap.values.switches), 0);
  EXPECT_EQ(heap.control.pitch, mapped.control.pitch);
  EXPECT_EQ(heap.control.time, mapped.control.time);
  EXPECT_EQ(heap.control.band, mapped.control.band);
  EXPECT_EQ(memcmp(heap.control.place, mapped.control.place, sizeof heap.control.place), 0);
  EXPECT_EQ(heap.control.rgrup, mapped.control.rgrup);
  EXPECT_FALSE(heap.words.empty());
  EXPECT_EQ(heap.words, mapped.words);
}

}  // namespace
