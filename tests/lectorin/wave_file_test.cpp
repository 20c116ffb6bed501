// WAV files of the audio destination: header layout, sizes at close, reading
// a header back, appending, and the file names of the file outputs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "lectorin/wave_file.h"
#include "test_support.h"

using namespace lectorin;
using plat::WAVEFORMATEX;
using namespace std::string_literals;

namespace {

// Checks the bytes of WAV files written, read back and appended to, and the file names made ready
// for them. Most tests write a file through the create, write and close calls, load it whole and
// compare fields at fixed offsets. The sizes in the header are checked after CloseWaveFile, which
// fills them in. The reading and appending tests build their damaged inputs by cutting and
// splicing a good file, so each case differs from it in one known place. Where soxi is installed,
// it gives a second opinion on the header.
uint32_t u32(const std::string& s, size_t at) {
  // Each char goes through uint8_t so that bytes from 0x80 up are not sign-extended, and the top
  // byte is widened to unsigned before it is shifted into bit 31.
  return uint8_t(s[at]) | uint8_t(s[at + 1]) << 8 | uint8_t(s[at + 2]) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

bool have_sox() { return system("command -v soxi >/dev/null 2>&1") == 0; }
// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body,
// after the checks that can do without soxi.
#define NEED_SOX() \
  if (!have_sox()) GTEST_SKIP() << "needs sox and soxi: apt-get install sox (listed in scripts/packages.d/audio.txt)"

// What soxi says of a file with one option, or "fails".
std::string soxi(const char* option, const std::string& path) {
  testsup::RunResult r = testsup::run_captured(".", "soxi", std::string(option) + " '" + path + "'");
  while (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
  return r.status == 0 ? r.out : "fails";
}

// Writes a WAV file with bytes of audio and closes it.
void write_wav(const std::string& path, const WAVEFORMATEX* f, const std::string& audio) {
  int fd;
  WavWriterState st;
  // A failed ASSERT leaves only this helper, not the test that called it.
  ASSERT_TRUE(CreateWaveFile(path, &fd, f, &st));
  ASSERT_TRUE(WriteWaveData(fd, audio.data(), audio.size()));
  // Closing answers false when no audio was written, so the expected result depends on the input.
  ASSERT_EQ(CloseWaveFile(&fd, &st), !audio.empty());
  EXPECT_EQ(fd, kNoFile);
}

TEST(WaveFile, HeaderLayoutAndSizesAtClose) {
  std::string dir = testsup::temp_dir();
  std::string path = dir + "/a.wav";
  WAVEFORMATEX f = plat::pcm_format(8000, 16, 1);
  write_wav(path, &f, std::string(16000, '\x01'));
  std::string s = testsup::read_file(path);
  // 58 is 12 bytes of RIFF header, 8 + 18 of fmt, 8 + 4 of fact and the 8-byte head of the data
  // chunk.
  ASSERT_EQ(s.size(), 58u + 16000);
  EXPECT_EQ(s.substr(0, 4), "RIFF");
  EXPECT_EQ(u32(s, 4), s.size() - 8);
  EXPECT_EQ(s.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(u32(s, 16), 18u);
  EXPECT_EQ(memcmp(s.data() + 20, &f, 18), 0);
  EXPECT_EQ(s.substr(38, 4), "fact");
  EXPECT_EQ(u32(s, 42), 4u);
  EXPECT_EQ(u32(s, 46), 0u);  // the count is not updated for PCM
  EXPECT_EQ(s.substr(50, 4), "data");
  EXPECT_EQ(u32(s, 54), 16000u);

  NEED_SOX();
  EXPECT_EQ(soxi("-r", path), "8000");
  EXPECT_EQ(soxi("-c", path), "1");
  // 16000 bytes at 2 bytes a sample.
  EXPECT_EQ(soxi("-s", path), "8000");
}

TEST(WaveFile, ExtraFormatBytesAndTheFactCountAtClose) {
  std::string path = testsup::temp_dir() + "/x.wav";
  uint8_t block[20];
  // The last field announces 2 extra bytes, which must follow the 18-byte structure directly; the
  // larger block gives them that place.
  WAVEFORMATEX f{plat::WAVE_FORMAT_MULAW, 1, 8000, 8000, 1, 8, 2};
  memcpy(block, &f, 18);
  block[18] = 0xAB, block[19] = 0xCD;
  int fd;
  WavWriterState st;
  ASSERT_TRUE(CreateWaveFile(path, &fd, reinterpret_cast<WAVEFORMATEX*>(block), &st));
  // The 2 extra bytes lengthen fmt to 20 and move everything behind it: 12 + 28 + 12 + 8 = 60.
  EXPECT_EQ(st.data_start, 60u);
  ASSERT_TRUE(WriteWaveData(fd, std::string(300, 'u').data(), 300));
  ASSERT_TRUE(CloseWaveFile(&fd, &st, 1));
  std::string s = testsup::read_file(path);
  EXPECT_EQ(u32(s, 16), 20u);
  EXPECT_EQ(uint8_t(s[38]), 0xAB);
  EXPECT_EQ(s.substr(40, 4), "fact");
  EXPECT_EQ(u32(s, 48), 300u);  // samples of a 1-byte block
  EXPECT_EQ(u32(s, 56), 300u);
}

TEST(WaveFile, AnEmptyFileKeepsBothSizesAtZeroAndDoesNotReadBack) {
  std::string path = testsup::temp_dir() + "/e.wav";
  WAVEFORMATEX f = plat::pcm_format(8000, 16, 1);
  write_wav(path, &f, "");
  std::string s = testsup::read_file(path);
  ASSERT_EQ(s.size(), 58u);
  EXPECT_EQ(u32(s, 4), 0u);
  EXPECT_EQ(u32(s, 54), 0u);
  int fd;
  std::vector<uint8_t> fmt;
  WavWriterState st;
  // A data size of 0 is refused by the reader, so a file closed without audio cannot be reopened
  // this way.
  EXPECT_FALSE(ReadWaveHeader(path, &fd, &fmt, &st));
  EXPECT_EQ(fd, kNoFile);
  EXPECT_TRUE(fmt.empty());
}

// A header in the layout other writers use: fmt of 16 bytes, no fact chunk.
std::string plain_header(uint32_t data_size) {
  // The s suffix keeps the zero bytes inside the literal; a plain C string would end at the first
  // one. The RIFF size stays 0, and the reader accepts that.
  std::string h = "RIFF\0\0\0\0WAVEfmt \x10\0\0\0"s;
  WAVEFORMATEX f = plat::pcm_format(16000, 16, 1);
  // Leaves out the last 2 bytes of the structure, the count of extra bytes, which gives a data
  // start of 12 + 24 + 8 = 44.
  h.append(reinterpret_cast<char*>(&f), 16);
  h += "data";
  for (int i = 0; i < 4; i++) h += char(data_size >> (8 * i));
  return h;
}

TEST(WaveFile, ReadsHeadersOfOtherWritersAndRefusesDamagedOnes) {
  std::string dir = testsup::temp_dir();
  WAVEFORMATEX f = plat::pcm_format(8000, 16, 1);
  std::string good = dir + "/good.wav";
  write_wav(good, &f, std::string(100, 'a'));
  std::string own = testsup::read_file(good);

  // The cuts and splices rely on the 58-byte layout: the fmt id is at 12, its size at 16 and the
  // data id at 50.
  struct Case {
    const char* what;
    std::string bytes;
    bool ok;
    uint32_t data_start, fmt_size;
  } cases[] = {
      {"own", own, true, 58, 18},
      {"plain", plain_header(8) + "12345678", true, 44, 16},
      {"40 bytes", own.substr(0, 40), false, 0, 0},
      {"not RIFF", "RIFX" + own.substr(4), false, 0, 0},
      {"not WAVE", own.substr(0, 8) + "AVI " + own.substr(12), false, 0, 0},
      {"no fmt first", own.substr(0, 12) + "LIST" + own.substr(16), false, 0, 0},
      {"fmt past the end", own.substr(0, 16) + "\xff\xff\xff\x7f"s + own.substr(20), false, 0, 0},
      {"data of size 0", plain_header(0) + "12345678", false, 0, 0},
      {"no data chunk", own.substr(0, 50) + "junk" + own.substr(54), false, 0, 0},
  };
  for (const Case& c : cases) {
    std::string path = dir + "/case.wav";
    testsup::write_file(path, c.bytes);
    // Left unset on purpose of the check below: a refused file must itself set the descriptor to
    // kNoFile.
    int fd;
    std::vector<uint8_t> fmt;
    WavWriterState st;
    EXPECT_EQ(ReadWaveHeader(path, &fd, &fmt, &st), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(st.data_start, c.data_start) << c.what;
      EXPECT_EQ(fmt.size(), c.fmt_size) << c.what;
      // After success the descriptor stands on the first audio byte and belongs to the caller, who
      // closes it.
      EXPECT_EQ(lseek(fd, 0, SEEK_CUR), off_t(c.data_start)) << c.what;
      close(fd);
    } else {
      EXPECT_EQ(fd, kNoFile) << c.what;
      EXPECT_TRUE(fmt.empty()) << c.what;
    }
  }
  int fd;
  std::vector<uint8_t> fmt;
  WavWriterState st;
  EXPECT_FALSE(ReadWaveHeader(dir + "/missing.wav", &fd, &fmt, &st));
}

TEST(WaveFile, AppendsOnlyToAReadableFileOfTheSameFormat) {
  std::string dir = testsup::temp_dir();
  WAVEFORMATEX f8 = plat::pcm_format(8000, 16, 1);
  std::string first(100, 'a'), more(60, 'b');
  std::string own_bytes;
  {
    write_wav(dir + "/own.wav", &f8, first);
    own_bytes = testsup::read_file(dir + "/own.wav");
  }
  // A file that cannot be continued is not an error: it is started again in the requested format,
  // and then holds only the new audio.
  struct Case {
    const char* what;
    std::string bytes;  // the file before (empty: none)
    WAVEFORMATEX format;
    bool appends;
  } cases[] = {
      {"same format", own_bytes, f8, true},
      {"16-byte fmt of the same format", plain_header(100) + first, plat::pcm_format(16000, 16, 1), true},
      {"other rate", own_bytes, plat::pcm_format(11025, 16, 1), false},
      {"other width", own_bytes, plat::pcm_format(8000, 8, 1), false},
      {"40 bytes", own_bytes.substr(0, 40), f8, false},
      {"empty audio", own_bytes.substr(0, 58), f8, false},
      {"missing", "", f8, false},
  };
  for (const Case& c : cases) {
    std::string path = dir + "/case.wav";
    // The cases share one path, so the file of the previous case has to go, above all for the
    // missing one.
    unlink(path.c_str());
    if (!c.bytes.empty()) testsup::write_file(path, c.bytes);
    // The call gets a pointer it may write through, so it works on a copy and the case keeps the
    // format to compare with.
    WAVEFORMATEX f = c.format;
    int fd;
    WavWriterState st;
    ASSERT_TRUE(OpenWaveAppend(path, &fd, &f, &st)) << c.what;
    EXPECT_EQ(memcmp(&f, &c.format, 18), 0) << c.what;  // the file's format is the same
    ASSERT_TRUE(WriteWaveData(fd, more.data(), more.size()));
    ASSERT_TRUE(CloseWaveFile(&fd, &st)) << c.what;
    std::string s = testsup::read_file(path);
    uint32_t start = st.data_start;
    EXPECT_EQ(u32(s, 4), s.size() - 8) << c.what;
    // The data size is the 4 bytes just before the audio. For the first case, 100 + 60 bytes after
    // a start of 58 give 160 here and 210 in the RIFF size.
    EXPECT_EQ(u32(s, start - 4), s.size() - start) << c.what;
    EXPECT_EQ(s.substr(start), c.appends ? first + more : more) << c.what;
    if (!c.appends) {
      // Only restarted files are compared over 18 bytes, as a continued one may keep its 16-byte
      // fmt.
      EXPECT_EQ(memcmp(s.data() + 20, &c.format, 18), 0) << c.what;
    }
  }
}

TEST(WaveFile, FileNamesTakeBothSeparatorsAndMakeTheirFolder) {
  std::string dir = testsup::temp_dir();
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  // A name that ends in a separator names no file and is refused, and a refused name is left as it
  // was.
  struct Case {
    std::string name;
    bool ok;
    std::string resolved;
  } cases[] = {
      {dir + "\\a/b\\c.wav", true, dir + "/a/b/c.wav"},
      {dir + "//d.wav", true, dir + "/d.wav"},
      {"plain.wav", true, std::string(cwd) + "/plain.wav"},
      {dir + "/new\\", false, ""},
      {"", false, ""},
      {"\\", false, ""},
  };
  for (const Case& c : cases) {
    std::string name = c.name;
    EXPECT_EQ(ResolveWaveFileName(&name), c.ok) << c.name;
    EXPECT_EQ(name, c.ok ? c.resolved : c.name) << c.name;
  }
  struct stat st;
  // The first case must have made both folder levels, a and then b.
  EXPECT_TRUE(stat((dir + "/a/b").c_str(), &st) == 0 && S_ISDIR(st.st_mode));
  // A folder that cannot be made: a file stands in its way.
  testsup::write_file(dir + "/file", "x");
  std::string name = dir + "/file/sub/x.wav";
  EXPECT_FALSE(ResolveWaveFileName(&name));
}

}  // namespace
