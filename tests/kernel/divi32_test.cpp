// divi32 as users run it: a pass-through channel from a plain file to an
// item file, the same through a generated and loaded static data base.
#include <gtest/gtest.h>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include "kernel/channel_file.h"
#include "kernel/static_data.h"
#include "kernel/voice_file.h"
#include "test_support.h"

namespace {
int divi32(const std::string& dir, const std::string& args) { return testsup::run_in(dir, DIVI32_PROBE, args); }

struct Divi32 : ::testing::Test {
  std::string dir = testsup::temp_dir();
  void SetUp() override {
    for (const char* name : {"rsrc.dsc", "voix.dsc", "canaux.dsc", "in.txt"})
      testsup::write_file(dir + "/" + name, testsup::read_file(testsup::fixture(std::string("kernel/data/divi32/") + name)));
  }
  std::string file(const char* name) { return testsup::read_file(dir + "/" + name); }
};

TEST_F(Divi32, PassThroughRunWritesTheItemFile) {
  ASSERT_EQ(divi32(dir, "/r rsrc.dsc /v voix.dsc /c canaux.dsc /e err.txt"), 0);
  EXPECT_EQ(file("out.syc"), testsup::read_file(testsup::fixture("kernel/data/divi32/out.syc")));
  std::string err = file("err.txt");
  EXPECT_NE(err.find("MODULES INITIALISATION"), std::string::npos) << err;
  EXPECT_NE(err.find("DIVI32 : EXECUTION\n"), std::string::npos) << err;
  EXPECT_NE(err.find("DIVI32 terminated.\n"), std::string::npos) << err;
}

TEST_F(Divi32, GeneratedBaseGivesTheSameOutput) {
  ASSERT_EQ(divi32(dir, "/r rsrc.dsc /v voix.dsc /c canaux.dsc /e gen.txt /s base.dat"), 0);
  EXPECT_FALSE(file("base.dat").empty());
  EXPECT_NE(access((dir + "/out.syc").c_str(), F_OK), 0) << "a generating run writes no output";
  ASSERT_EQ(divi32(dir, "/d base.dat /e load.txt"), 0) << file("load.txt");
  EXPECT_EQ(file("out.syc"), testsup::read_file(testsup::fixture("kernel/data/divi32/out.syc")));
}

TEST_F(Divi32, LoadingRefusesChannelAndVoiceFiles) {
  EXPECT_EQ(divi32(dir, "/d base.dat /v voix.dsc /e err.txt"), 1);
  EXPECT_NE(file("err.txt").find("-p, -v or -c process options are uncompatible with -d\n"),
            std::string::npos);
}
// A saved base opened for changes by record: the descriptor of a data file in
// the initialisation segment, and the records it points to.
struct Base {
  std::string bytes;
  uint32_t u32(size_t at) const {
    uint32_t v;
    memcpy(&v, bytes.data() + at, 4);
    return v;
  }
  // File position of the descriptor of the file whose path ends with name.
  size_t descriptor(const std::string& name) const {
    const size_t seg = u32(12);
    for (uint32_t at = u32(seg); at != 0;) {
      SycStad d;
      memcpy(&d, bytes.data() + seg + at, sizeof d);
      const std::string path = d.path;
      if (path.size() >= name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0)
        return seg + at;
      at = static_cast<uint32_t>(d.next);
    }
    return 0;
  }
  // Changes the record of type T that the named file's descriptor points to.
  template <class T>
  void edit(const std::string& name, const std::function<void(T&)>& change) {
    SycStad d;
    memcpy(&d, bytes.data() + descriptor(name), sizeof d);
    T record;
    const size_t at = u32(12) + d.data;
    memcpy(&record, bytes.data() + at, sizeof record);
    change(record);
    memcpy(bytes.data() + at, &record, sizeof record);
  }
  void edit_descriptor(const std::string& name, const std::function<void(SycStad&)>& change) {
    SycStad d;
    const size_t at = descriptor(name);
    memcpy(&d, bytes.data() + at, sizeof d);
    change(d);
    memcpy(bytes.data() + at, &d, sizeof d);
  }
};

// Bases damaged in one field each: each is refused with the level-5 message
// naming the fault, or the run ends because no task can run; never a hang
// (the time-out) nor a run.
TEST_F(Divi32, DamagedBasesAreRefusedAndTheRunEnds) {
  ASSERT_EQ(divi32(dir, "/r rsrc.dsc /v voix.dsc /c canaux.dsc /e gen.txt /s base.dat"), 0);
  const std::string saved = file("base.dat");
  using Change = std::function<void(Base&)>;
  auto channel = [](std::function<void(SycCanaux&)> f) { return Change([f](Base& b) { b.edit<SycCanaux>("canaux.dsc", f); }); };
  auto voice = [](std::function<void(SycVoice&)> f) { return Change([f](Base& b) { b.edit<SycVoice>("voix.dsc", f); }); };
  const struct {
    const char* what;
    Change change;
    const char* message;
  } cases[] = {
      {"no SYN nor OUT task", channel([](SycCanaux& c) { c.set[SYC_SET_SYN].count = c.set[SYC_SET_OUT].count = 0; }),
       "no task can run in this channel\n"},
      {"an IN task never run", channel([](SycCanaux& c) { c.set[SYC_SET_IN].modules[0] = c.set[SYC_SET_SYN].modules[0]; }),
       "no task can run in this channel\n"},
      {"SYN schedule", channel([](SycCanaux& c) { c.schedule[SYC_SET_SYN] = -65281; }), "refused: incorrect set schedule\n"},
      {"period", channel([](SycCanaux& c) { c.schedule[SYC_SET_IN] = 20; }), "refused: incorrect set schedule\n"},
      {"task count", channel([](SycCanaux& c) { c.set[SYC_SET_SYN].count = 33; }), "refused: incorrect task count\n"},
      {"negative count", channel([](SycCanaux& c) { c.set[SYC_SET_OUT].count = -1; }), "refused: incorrect task count\n"},
      {"module row", channel([](SycCanaux& c) { c.set[SYC_SET_SYN].modules[0] = 400; }), "refused: incorrect task module\n"},
      {"unused module", channel([](SycCanaux& c) { c.module_used[c.set[SYC_SET_SYN].modules[0]] = 0; }),
       "refused: incorrect task module\n"},
      {"channels", channel([](SycCanaux& c) { c.channels[SYC_SET_OUT] = 2; }), "refused: incorrect channel count\n"},
      {"method", channel([](SycCanaux& c) { c.set[SYC_SET_IN].method = 7; }), "refused: incorrect line method\n"},
      {"line", channel([](SycCanaux& c) { c.set[SYC_SET_OUT].line = 0x7ffffff0; }), "refused: incorrect external line\n"},
      {"line boundary", channel([](SycCanaux& c) { c.set[SYC_SET_IN].line += 1; }), "refused: incorrect external line\n"},
      {"SYN line", channel([](SycCanaux& c) { c.set[SYC_SET_SYN].line = c.set[SYC_SET_IN].line; }),
       "refused: incorrect external line\n"},
      {"parameters", channel([](SycCanaux& c) { c.set[SYC_SET_SYN].params = -8; }), "refused: incorrect task parameters\n"},
      {"set voice flag", channel([](SycCanaux& c) { c.set[SYC_SET_SYN].voice_flags[3] = 4; }),
       "refused: incorrect set voice flag\n"},
      {"module voice flag", channel([](SycCanaux& c) { c.module_flags[0][0] = -1; }), "refused: incorrect module voice flag\n"},
      {"set definition", channel([](SycCanaux& c) { c.set_defined[SYC_SET_IN] = 9; }), "refused: incorrect set definition\n"},
      {"voice name", voice([](SycVoice& v) { v.name += 2; }), "refused: voice name outside its segment\n"},
      {"language", voice([](SycVoice& v) { v.language = 77; }), "refused: unknown voice language\n"},
      {"code page", voice([](SycVoice& v) { v.codepage = 5; }), "refused: unknown voice code page\n"},
      {"sex", voice([](SycVoice& v) { v.sex = 2; }), "refused: incorrect voice sex\n"},
      {"pitch", voice([](SycVoice& v) { v.pitch[1] = -1; }), "refused: incorrect voice pitch or speed\n"},
      {"energy", voice([](SycVoice& v) { v.energy = 101; }), "refused: incorrect voice energy\n"},
      {"prosody", voice([](SycVoice& v) { v.prosody = 9; }), "refused: unknown voice prosody\n"},
      {"coding", voice([](SycVoice& v) { v.coding = 55; }), "refused: unknown voice coding\n"},
      {"descriptor text", voice([](SycVoice& v) { memset(v.descriptor, 'x', sizeof v.descriptor); }),
       "refused: voice file name not terminated\n"},
      {"channel record boundary", Change([](Base& b) { b.edit_descriptor("canaux.dsc", [](SycStad& d) { d.data += 2; }); }),
       "refused: descriptor data not on a 4-byte boundary\n"},
      {"voice records boundary", Change([](Base& b) { b.edit_descriptor("voix.dsc", [](SycStad& d) { d.data += 1; }); }),
       "refused: descriptor data not on a 4-byte boundary\n"},
  };
  for (const auto& c : cases) {
    Base base{saved};
    ASSERT_NE(base.descriptor("canaux.dsc"), 0u);
    ASSERT_NE(base.descriptor("voix.dsc"), 0u);
    c.change(base);
    testsup::write_file(dir + "/bad.dat", base.bytes);
    unlink((dir + "/out.syc").c_str());
    EXPECT_EQ(testsup::run_in(dir, "timeout", "20 '" DIVI32_PROBE "' /d bad.dat /e err.txt"), 1) << c.what;
    const std::string err = file("err.txt");
    EXPECT_NE(err.find(c.message), std::string::npos) << c.what << "\n" << err;
    if (std::string(c.message).find("refused") != std::string::npos) {
      EXPECT_NE(access((dir + "/out.syc").c_str(), F_OK), 0) << c.what << ": a refused base opens no output";
    }
  }
  // The base as saved still runs.
  EXPECT_EQ(divi32(dir, "/d base.dat /e load.txt"), 0) << file("load.txt");
}

// A channel lost during the run (a damaged binary input) fails the program.
TEST_F(Divi32, ALostChannelExitsNonZero) {
  testsup::write_file(dir + "/lose.dsc", "IN\ni/o syc bad.syc\nSYN\nmdl m1\nOUT\ni/o syc out.syc\n");
  testsup::write_file(dir + "/bad.syc", "no item file");
  EXPECT_EQ(divi32(dir, "/r rsrc.dsc /v voix.dsc /c lose.dsc /e err.txt"), 1);
  EXPECT_NE(file("err.txt").find("PERTE DE CANAL \tPerte de flux sur erreur"), std::string::npos) << file("err.txt");
}
}  // namespace
