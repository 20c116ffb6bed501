// The unit matcher in process: pitch at joins as a table, then the task on a
// 26-phone test voice between rings: phrase cuts, merged pauses, marks,
// voice changes and fallbacks, damaged phonemes, clearing half-way through a
// put.
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "go_script.h"
#include "kernel/channel_file.h"
#include "kernel/item_stream.h"
#include "item_files.h"
#include "message_capture.h"
#include "psola/appr_pitch.h"
#include "psola/appr_task.h"
#include "task_chain.h"
#include "test_support.h"
#include "unit_voice.h"
#include "voice_fixture.h"

// Feeds typed items into a task chain, calls appr_run and compares what comes out, turned into
// short text lines. The pitch test bypasses the task and edits a two-phoneme phrase directly. For
// the rest, the fixture writes dictionaries and a voice list to a temporary directory; open() has
// to come before run(), since it performs appr_init and appr_open, which TearDown undoes in
// reverse. Output is read in instalments, so tests call out() once after opening to drop the item
// that opening itself emits.
SycModule* syc_module_table[] = {&appr_module, &syc_null_module};
// Has to match the number of entries in syc_module_table.
int syc_module_count = 2;

namespace {

// Builds a phoneme from (duration, step) pairs. Durations are narrowed to an unsigned byte and
// steps to a signed one, so a step cannot exceed 127. An empty list gives n = 0, which the join
// table uses for a pause.
SycPhoData pho(int code, std::vector<std::pair<int, int>> segs) {
  SycPhoData p{};
  p.n = static_cast<int16_t>(segs.size());
  p.phoneme[0] = 'a';
  p.phoneme[1] = ' ';
  p.pitch = static_cast<int16_t>(code);
  for (size_t i = 0; i < segs.size(); ++i) {
    p.seg[i].dur = static_cast<uint8_t>(segs[i].first);
    p.seg[i].step = static_cast<int8_t>(segs[i].second);
  }
  return p;
}

std::vector<int> steps(const SycPhoData& p) {
  std::vector<int> s;
  for (int i = 0; i < p.n; ++i) s.push_back(p.seg[i].step);
  return s;
}

TEST(ApprPitch, JoinsMoveBothEdgesOrTakeTheOne_ThatExists) {
  struct Case {
    const char* what;
    SycPhoData left, right;
    int left_code;
    std::vector<int> left_steps;
    int right_code;
    std::vector<int> right_steps;
  };
  // In the first row the left phoneme ends at 100 + 10 + 10 = 120 and the right one starts at 140,
  // so both meet at 130: the left's last step grows to 20, and the right starts at 130 with a
  // first step of 10, which still brings it to 140. With an odd sum the mean drops its half: -4
  // and 131 give 63, hence steps 67 and 68. In the ramp row, the rise of 40 from 100 to 140 is
  // shared over two 50 ms segments as 20 and 20; with no duration to share over, the last step
  // takes it all and stops at 127.
  const Case cases[] = {
      {"mean of 120 and 140", pho(100, {{40, 10}, {40, 10}}), pho(140, {{40, 0}, {40, 0}}), 100, {10, 20}, 130,
       {10, 10}},
      {"left unvoiced", pho(0, {{40, 0}}), pho(150, {{40, 0}}), 0x2000 + 150, {0}, 150, {0}},
      {"right unvoiced", pho(100, {{40, 20}}), pho(0, {{40, 0}}), 100, {20}, 0x6000 + 120, {0}},
      {"steps saturate", pho(100, {{40, 0}}), pho(500, {{40, 100}}), 100, {127}, 300, {127}},
      {"negative mean", pho(-4, {{40, 0}}), pho(131, {{40, 0}}), -4, {67}, 63, {68}},
      {"pause on the right", pho(100, {{40, 0}}), pho(0, {}), 100, {0}, 0, {}},
      {"start-only right keeps its range", pho(100, {{40, 0}}), pho(0x6000 + 140, {{40, 0}}), 100, {20},
       0x6000 + 120, {20}},
      {"end-only left keeps its range", pho(0x2000 + 100, {{40, 0}}), pho(140, {{40, 0}}), 0x2000 + 100, {20}, 120,
       {20}},
      {"ramp from a start-only code", pho(0x6000 + 100, {{50, 0}, {50, 0}}), pho(140, {{40, 0}}), 100, {20, 20}, 140,
       {0}},
      {"ramp over no time", pho(0x6000 + 100, {{0, 5}, {0, 5}}), pho(300, {{40, 0}}), 100, {0, 127}, 300, {0}},
  };
  for (const Case& c : cases) {
    // The smoothing rewrites pitch and steps in place, so it works on copies and the table stays
    // constant.
    SycPhoData l = c.left, r = c.right, closing{};
    UnitNode nl, nr, nc;
    nl.data = &l;
    nr.data = &r;
    nc.data = &closing;
    // The closing entry has a zero first field and an empty phoneme behind it, so the right
    // phoneme also has a successor to look at.
    PhraseEntry phrase[] = {{1, &nl}, {1, &nr}, {0, &nc}};
    pho_smooth_joins(phrase, 2);
    EXPECT_EQ(l.pitch, c.left_code) << c.what;
    EXPECT_EQ(steps(l), c.left_steps) << c.what;
    EXPECT_EQ(r.pitch, c.right_code) << c.what;
    EXPECT_EQ(steps(r), c.right_steps) << c.what;
  }
  SycPhoData p = pho(100, {{40, 0}});
  EXPECT_EQ(pho_start_pitch(&p), 100);
  // Without segments there is no start pitch even though the pitch field still holds 100; the
  // answer is -1.
  p.n = 0;
  EXPECT_EQ(pho_start_pitch(&p), -1);
}

// A phoneme item's payload: code, pitch, one segment per duration.
std::string payload(const std::string& code, std::vector<int> ms, int hz = 120, int n_field = -1) {
  SycPhoData p{};
  // n_field lets the header claim a segment count that differs from the bytes sent; a negative
  // value means the true count.
  p.n = static_cast<int16_t>(n_field >= 0 ? n_field : int(ms.size()));
  p.phoneme[0] = code[0];
  p.phoneme[1] = code.size() > 1 ? code[1] : ' ';
  p.pitch = static_cast<int16_t>(code == "#" ? 0 : hz);
  for (size_t i = 0; i < ms.size() && i < 10; ++i) p.seg[i].dur = static_cast<uint8_t>(ms[i]);
  // The length follows the durations given, not p.n, which is what makes a false n_field a
  // truncated item.
  return std::string(reinterpret_cast<const char*>(&p), size_t(pho_length(int(ms.size()))));
}


// Fixture with one task, its chain and captured messages. The two flags record how far open() got,
// so TearDown undoes only the steps that succeeded.
class ApprTask : public ::testing::Test {
 public:
  std::string dir = testsup::temp_dir();
  std::unique_ptr<testsup::VoiceFixture> voices;
  testsup::TaskChain chain;
  testsup::MessageCapture messages;
  bool opened = false, inited = false;

  // Voices: A (rules a.rgl: b becomes c), B ("-": none), X (an access table
  // that cannot be read), all on 26-phone descriptors.
  void SetUp() override {
    const testsup::UnitDictSpec dict = testsup::every_pair_dict();
    testsup::write_unit_dict(dir, "t26", dict);
    testsup::write_unit_dict(dir, "x26", dict);
    // Comes after write_unit_dict, which also writes x26.axm; the other way round the table would
    // be readable again.
    testsup::write_file(dir + "/x26.axm", "bad");
    testsup::write_file(dir + "/t26.rgl", "PHONEMES\n");
    testsup::write_file(dir + "/x26.rgl", "PHONEMES\n");
    testsup::write_file(dir + "/a.rgl", "PHONEMES\nb := c ;\n");
    const std::string rest = " ru.RUS.cp1251 - m 80 130 200 100 100 0 dia ";
    testsup::write_file(dir + "/voix.dsc", "A" + rest + "a.rgl t26.dsc l16\nB" + rest + "- t26.dsc l16\nX" + rest +
                                               "- x26.dsc l16\nN" + rest + "- t26.dsc l16\n");
    voices = std::make_unique<testsup::VoiceFixture>(dir + "/voix.dsc");
    ASSERT_TRUE(voices->loaded());
    SycStreamReset();
  }
  void TearDown() override {
    // The task is closed before the module is terminated, the reverse of open().
    if (opened) appr_close(&chain.task);
    if (inited) appr_term();
  }
  // A on demand, B the channel's voice, X on demand, N not handled.
  void open(std::vector<const char*> options = {}) {
    // Entries follow the order of the lines in voix.dsc, and the same index is the value of a
    // SYC_VOX item: 0 is A, 1 is B, 2 is X, 3 is N.
    int32_t flags[SYC_VOICE_FLAGS] = {VOX_FLAG_AFTER, VOX_FLAG_FIRST, VOX_FLAG_AFTER, VOX_FLAG_OFF};
    // The first argument is the module's name, as in argv, so options start at index 1.
    options.insert(options.begin(), "appr");
    ASSERT_EQ(appr_init(flags, int(options.size()), options.data()), 1) << messages.text();
    inited = true;
    ASSERT_EQ(appr_open(&chain.task, flags, 0, nullptr), 1) << messages.text();
    opened = true;
  }
  // Only queues the item; nothing is processed until run().
  void phone(const std::string& code, std::vector<int> ms = {80}) { chain.send(SYC_PHO, payload(code, ms)); }
  void run() {
    testsup::go_script({});
    chain.task.go_calls = 0;
    appr_run(&chain.task);
  }
  // What came out: "PHO b", "PROSO b", "UAC n:first id", other items as
  // TYPE=value.
  std::vector<std::string> out() {
    std::vector<std::string> lines;
    for (const std::string& s : chain.received()) {
      // Items with a binary payload are printed as NAME[bytes]; those without a bracket are
      // already in TYPE=value form.
      const size_t cut = s.find('[');
      if (cut == std::string::npos) {
        lines.push_back(s);
        continue;
      }
      // The 2 takes off both the opening and the closing bracket.
      const std::string name = s.substr(0, cut), bytes = s.substr(cut + 1, s.size() - cut - 2);
      if (name == "SYC_UAC_ID") {
        SycUacIdData u{};
        // Copied out because the bytes inside a string need not be aligned for the structure.
        std::memcpy(&u, bytes.data(), sizeof u);
        lines.push_back("UAC " + std::to_string(u.count) + ":" + std::to_string(u.ids[0]));
      } else {
        // The two code characters follow the 16-bit segment count, hence offset 2. A one-letter
        // code is padded with a space, which is removed.
        std::string code = bytes.substr(2, 2);
        if (code[1] == ' ') code.resize(1);
        lines.push_back((name == "SYC_PHO" ? "PHO " : "PROSO ") + code);
      }
    }
    return lines;
  }
  // Output without the prosody copies.
  std::vector<std::string> phrase_out() {
    std::vector<std::string> lines;
    for (const std::string& s : out())
      if (s.rfind("PROSO", 0) != 0) lines.push_back(s);
    return lines;
  }
};

// Diphone id of the test voice.
std::string uac(const std::string& a, const std::string& b) {
  // The test dictionary stores units by row of the first phone and column of the second, 2112
  // apart. With a = 1 and b = 2 among 26 phones, the pair (a, b) is unit 28 and its id 28 * 2112 =
  // 59136.
  return "UAC 2:" + std::to_string((testsup::unit_phone(a) * testsup::kUnitPhones + testsup::unit_phone(b)) * 2112);
}

using Lines = std::vector<std::string>;

TEST_F(ApprTask, APhraseEndsAtItsMarksPausesAndVoiceChanges) {
  open();
  EXPECT_EQ(out(), (Lines{"SYC_C_UAC=3"}));
  struct Case {
    const char* what;
    std::function<void(ApprTask*)> send;
    Lines expected;
  };
  // The rows run in order on the same task, so each one has to leave an empty phrase and voice B
  // current for the next. That is why the rows that change voice finish back on voice 1.
  const Case cases[] = {
      {"a word, then a mark kind PHR, once",
       [](ApprTask* t) {
         t->phone("b");
         t->chain.send(SYC_SGM, item_subcode_value(SGM_MOT, 0));
         t->phone("d");
         t->chain.send(SYC_SGM, item_subcode_value(SGM_PHR, 3));
       },
       {"PHO #", uac("#", "b"), "PHO b", uac("b", "d"), "SYC_SGM=" + std::to_string(item_subcode_value(SGM_MOT, 0)),
        "PHO d", uac("d", "#"), "PHO #", "SYC_SGM=" + std::to_string(item_subcode_value(SGM_PHR, 3))}},
      {"a pause first merges into the opening one and ends nothing",
       [](ApprTask* t) {
         t->phone("#", {100});
         t->phone("b");
         t->chain.send(SYC_FLUSH, 0);
       },
       {"PHO #", uac("#", "b"), "PHO b", uac("b", "#"), "PHO #", "SYC_FLUSH=0"}},
      {"a silence on an empty buffer passes alone",
       [](ApprTask* t) { t->chain.send(SYC_SIL, 40); },
       {"SYC_SIL=40"}},
      {"three pauses after a word, then a sounding phoneme",
       [](ApprTask* t) {
         // The pauses come out as one silence of 3 * 100 = 300 between the two phrases, and only
         // once "c" shows that sound follows.
         t->phone("b");
         for (int k = 0; k < 3; ++k) t->phone("#", {100});
         t->phone("c");
         t->chain.send(SYC_SIL, 0);
       },
       {"PHO #", uac("#", "b"), "PHO b", uac("b", "#"), "PHO #", "SYC_SIL=300", "PHO #", uac("#", "c"), "PHO c",
        uac("c", "#"), "PHO #", "SYC_SIL=0"}},
      {"a voice change to the current voice still ends the phrase",
       [](ApprTask* t) {
         // Voice 1 is already current, so the phrase ends but no new SYC_C_UAC follows.
         t->phone("b");
         t->chain.send(SYC_VOX, 1);
       },
       {"PHO #", uac("#", "b"), "PHO b", uac("b", "#"), "PHO #", "SYC_VOX=1"}},
      {"an unknown code is left out: its neighbours join",
       [](ApprTask* t) {
         t->phone("b");
         // Sent twice so that the check after the loop can tell one warning per code from one per
         // phoneme.
         t->phone("zz");
         t->phone("zz");
         t->phone("c");
         t->chain.send(SYC_FLUSH, 0);
       },
       {"PHO #", uac("#", "b"), "PHO b", uac("b", "c"), "PHO c", uac("c", "#"), "PHO #", "SYC_FLUSH=0"}},
      {"the on-demand voice A brings its own rules",
       [](ApprTask* t) {
         t->chain.send(SYC_VOX, 0);
         // Comes out as "c" through the rule in a.rgl; the same phoneme under B stays "b".
         t->phone("b");
         t->chain.send(SYC_VOX, 1);
         t->phone("b");
         t->chain.send(SYC_FLUSH, 0);
       },
       {"SYC_VOX=0", "SYC_C_UAC=3", "PHO #", uac("#", "c"), "PHO c", uac("c", "#"), "PHO #", "SYC_VOX=1",
        "SYC_C_UAC=3", "PHO #", uac("#", "b"), "PHO b", uac("b", "#"), "PHO #", "SYC_FLUSH=0"}},
      {"an on-demand voice that cannot load keeps the current one",
       [](ApprTask* t) {
         // The request itself passes downstream first, so the task has to send SYC_VOX=1 after it
         // to bring later tasks back to B.
         t->chain.send(SYC_VOX, 2);
         t->phone("b");
         t->chain.send(SYC_FLUSH, 0);
       },
       {"SYC_VOX=2", "SYC_VOX=1", "SYC_C_UAC=3", "PHO #", uac("#", "b"), "PHO b", uac("b", "#"), "PHO #",
        "SYC_FLUSH=0"}},
      {"a voice not handled: phonemes pass unchanged, no copies",
       [](ApprTask* t) {
         t->chain.send(SYC_VOX, 3);
         t->phone("b");
         t->chain.send(SYC_VOX, 1);
       },
       {"SYC_VOX=3", "PHO b", "SYC_VOX=1", "SYC_C_UAC=3"}},
  };
  for (const Case& c : cases) {
    c.send(this);
    run();
    EXPECT_EQ(phrase_out(), c.expected) << c.what << "\n" << messages.text();
  }
  const std::string text = messages.text();
  EXPECT_EQ(text.find("zz"), text.rfind("zz")) << "one warning per code\n" << text;
  // Messages number voices from 1, so item value 2 appears as voice #3.
  EXPECT_NE(text.find("impossible d'utiliser la voix #3 (X)"), std::string::npos) << text;
  EXPECT_NE(text.find("on conserve la voix courante, voix #2 (B)"), std::string::npos) << text;
}

TEST_F(ApprTask, ThreePausesMergeIntoOneDurationByte) {
  open();
  out();
  phone("b");
  // No sounding phoneme or mark follows, so the phrase stays in the buffer where it can be
  // inspected.
  for (int k = 0; k < 3; ++k) phone("#", {100});
  run();
  const ApprTaskData* d = static_cast<const ApprTaskData*>(SycPrivate(&chain.task));
  const PhraseBuffer& b = d->buffers[d->current];
  ASSERT_EQ(b.count, 3);  // opening pause, "b", the merged pause
  const auto* pause = static_cast<const SycPhoData*>(item_ptr(b.slots[2].item));
  EXPECT_EQ(pause->n, 0);
  // The duration field is one byte: 300 - 256 = 44. The full total is kept separately in the
  // buffer's pause field.
  EXPECT_EQ(pause->seg[0].dur, 44);
  EXPECT_EQ(b.pause, 300u);
}

TEST_F(ApprTask, The249thPhonemeStartsTheNextPhraseWithOneCopy) {
  open();
  out();
  // Even k gives "c" and odd k "b", so a phoneme's code tells its position at the cut.
  for (int k = 0; k < 249; ++k) phone(k % 2 ? "b" : "c");
  chain.send(SYC_FLUSH, 0);
  run();
  const Lines lines = out();
  int copies = 0, phonemes = 0;
  std::vector<size_t> silences;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("PROSO", 0) == 0) ++copies;
    if (lines[i].rfind("PHO ", 0) == 0 && lines[i] != "PHO #") ++phonemes;
    if (lines[i].rfind("SYC_SIL", 0) == 0) silences.push_back(i);
  }
  EXPECT_EQ(copies, 249);
  EXPECT_EQ(phonemes, 249);
  // A single silence means the phrase was cut exactly once.
  ASSERT_EQ(silences.size(), 1u);
  EXPECT_EQ(lines[silences[0]], "SYC_SIL=0");
  // The opening pause counts: 247 phonemes make the first phrase; the
  // next one's copy had been put before the phrase was cut.
  int first = 0;
  for (size_t i = 0; i < silences[0]; ++i) first += lines[i].rfind("PHO ", 0) == 0 && lines[i] != "PHO #";
  EXPECT_EQ(first, 247);
  EXPECT_EQ(lines[silences[0] - 1], "PHO #");
  // The first phrase holds k = 0 to 246. The "b" of k = 247 opens the second one, but its copy
  // went out before the silence, so the first copy after it belongs to k = 248, a "c".
  EXPECT_EQ(lines[silences[0] + 1], "PROSO c");
  EXPECT_EQ(lines[silences[0] + 2], "PHO #");
  EXPECT_EQ(lines.back(), "SYC_FLUSH=0");
}

TEST_F(ApprTask, DamagedPhonemesAreBoundedAndCodesChecked) {
  open();
  out();
  // Twenty segments claimed in a 48-byte payload.
  chain.send(SYC_PHO, payload("b", {10, 10, 10, 10, 10, 10, 10, 10, 10, 10}, 120, 20));
  // The voices are declared ru.RUS.cp1251, so French draws the warning and Russian does not.
  // Neither item ends the phrase or shows up in the output.
  chain.send(SYC_LANG, LANG_FRENCH);
  chain.send(SYC_LANG, LANG_RUSSIAN);
  chain.send(SYC_FLUSH, 0);
  run();
  EXPECT_EQ(phrase_out(), (Lines{"PHO #", uac("#", "b"), "PHO b", uac("b", "#"), "PHO #", "SYC_FLUSH=0"}));
  const std::string text = messages.text();
  EXPECT_NE(text.find("SYC_PHO de 20 segments"), std::string::npos) << text;
  // Equal first and last positions would also hold if the text were absent; the next check rules
  // that out.
  EXPECT_EQ(text.find("incompatibilite"), text.rfind("incompatibilite")) << text;
  EXPECT_NE(text.find("incompatibilite"), std::string::npos) << text;
}

TEST_F(ApprTask, ClearingHalfWayThroughAPutDropsTheRestOnce) {
  open();
  out();
  for (const char* c : {"b", "c", "d", "e", "f", "g", "h"}) phone(c);
  // Without a mark the seven phonemes are only buffered, which leaves the closing steps to be
  // called by hand below.
  run();
  ApprTaskData* d = static_cast<ApprTaskData*>(SycPrivate(&chain.task));
  // Closing pause, processing and output are called in the order the phrase needs. The put returns
  // 0 with the phrase only partly sent, and that is the state the interrupt has to clear.
  ASSERT_EQ(appr_add_pause(d), 0);
  ASSERT_EQ(appr_process_phrase(d), 0);
  EXPECT_EQ(appr_put_phrase(d), 0);
  EXPECT_EQ(appr_interrupt(&chain.task, SYC_INT_CLEAR, nullptr), 1);
  // The whole phrase would be 17 items: the opening pause, a unit and a phoneme for each of seven
  // phones, then a last unit and the closing pause. Ten had gone out, and the other seven must not
  // appear in the next phrase.
  EXPECT_EQ(phrase_out().size(), 10u);
  phone("b");
  chain.send(SYC_FLUSH, 0);
  run();
  EXPECT_EQ(phrase_out(), (Lines{"PHO #", uac("#", "b"), "PHO b", uac("b", "#"), "PHO #", "SYC_FLUSH=0"}));
}

TEST_F(ApprTask, WithNoVoiceAtOpenItemsPassUntilAVoiceIsChosen) {
  open({"/H"});
  phone("b");
  run();
  int32_t voice = -1;
  // The variable goes in as -1 and comes back as 1, the voice flagged VOX_FLAG_FIRST.
  EXPECT_EQ(appr_interrupt(&chain.task, SYC_INT_RESET, &voice), 1);
  EXPECT_EQ(voice, 1);
  phone("c");
  chain.send(SYC_FLUSH, 0);
  run();
  // Uses out() rather than phrase_out() because the copies matter here: "b" passes without one
  // before a voice is chosen, while "c" gets one.
  EXPECT_EQ(out(), (Lines{"PHO b", "SYC_C_UAC=3", "PROSO c", "PHO #", uac("#", "c"), "PHO c", uac("c", "#"), "PHO #",
                          "SYC_FLUSH=0"}));
}

}  // namespace
