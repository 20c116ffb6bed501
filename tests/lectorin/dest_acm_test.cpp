// The converter output of the audio destination object: 8000 Hz 16-bit PCM
// into a G.711 WAV file, block by block, the last partial block at UnClaim.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lectorin/audio_dx_trevane.h"
#include "platform/format_converter.h"
#include "scripted_engine.h"
#include "test_support.h"

using namespace lectorin;
using namespace plat;
using testsup::ScriptedEngine;

namespace {

// Builds the value least significant byte first, the order WAV headers use. The last byte is
// widened before its shift, because 0x80 or more moved up 24 places would not fit in an int. There
// is no bounds check: s must hold at + 4 bytes, so the tests assert the size first.
uint32_t u32(const std::string& s, size_t at) {
  return uint8_t(s[at]) | uint8_t(s[at + 1]) << 8 | uint8_t(s[at + 2]) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

bool have_sox() { return system("command -v sox >/dev/null 2>&1") == 0; }

// The peak of 9000 stays well inside the int16_t range, so nothing clips.
std::vector<int16_t> tone(size_t n) {
  std::vector<int16_t> s(n);
  for (size_t i = 0; i < n; i++) s[i] = int16_t(9000 * std::sin(2 * M_PI * 440 * double(i) / 8000));
  return s;
}
std::vector<uint8_t> bytes_of(const std::vector<int16_t>& s) {
  std::vector<uint8_t> b(s.size() * 2);
  memcpy(b.data(), s.data(), b.size());
  return b;
}

// Holds the reference that New returned. The destructor body releases it before the engine member
// is destroyed, so the engine still exists during that Release.
struct Converter {
  Converter() : a(TAudioDxTrevane::New()) {
    a->SetDestination(AD_ACM);
    EXPECT_EQ(engine.attach(static_cast<IAudioDest*>(a)), S_OK);
  }
  ~Converter() { a->Release(); }
  // The stated size is independent of f.cbSize, which lets a test claim extra bytes that the block
  // does not include. It may not exceed 40, the zeroed block's length.
  HRESULT format(const WAVEFORMATEX& f, DWORD size = 18) {
    uint8_t block[40] = {};
    memcpy(block, &f, 18);
    return a->WaveFormatSet(SDATA{block, size});
  }
  TAudioDxTrevane* a;
  ScriptedEngine engine;
};

const WAVEFORMATEX k8k = pcm_format(8000, 16, 1);

TEST(ConverterOutput, OneSecondIntoMuLawWithAPartialLastBlock) {
  std::string path = testsup::temp_dir() + "/mu.wav";
  Converter c;
  ASSERT_EQ(c.a->SetFormat(WAVE_FORMAT_MULAW, 8000, 8, 1, 0), S_OK);
  c.a->Set(path.c_str(), 3);
  std::vector<int16_t> samples = tone(8000);
  // 8000 samples are 16000 bytes. With blocks of 8192 source bytes that is one full block and a
  // rest of 7808, which only the release writes.
  ASSERT_EQ(c.engine.speak(k8k, bytes_of(samples), {{0, 1}, {9000, 2}}), S_OK);
  EXPECT_EQ(c.a->FState, AS_UNCLAIMED);
  QWORD total = 0;
  c.a->TotalGet(&total);
  // The total counts source bytes, not the 8000 converted ones.
  EXPECT_EQ(total, 16000u);

  std::string s = testsup::read_file(path);
  // The 58 bytes before the audio are 12 of RIFF header, 26 of format chunk with its 18-byte body,
  // 12 of fact chunk and 8 of data chunk header. That puts the fact value at 46 and the data size
  // at 54.
  ASSERT_EQ(s.size(), 58u + 8000);
  EXPECT_EQ(u32(s, 4), s.size() - 8);
  EXPECT_EQ(u32(s, 20) & 0xFFFF, WAVE_FORMAT_MULAW);
  EXPECT_EQ(u32(s, 46), 8000u);  // the fact chunk counts the samples
  EXPECT_EQ(u32(s, 54), 8000u);
  for (size_t i = 0; i < 8000; i += 997) EXPECT_EQ(uint8_t(s[58 + i]), linear_to_mulaw(samples[i])) << i;

  if (!have_sox()) GTEST_SKIP() << "needs sox: apt-get install sox (listed in scripts/packages.d/audio.txt)";
  testsup::RunResult decoded = testsup::run_captured(".", "sox", "'" + path + "' -t s16 -");
  ASSERT_EQ(decoded.status, 0) << decoded.err;
  const std::string& raw = decoded.out;
  ASSERT_EQ(raw.size(), 16000u);  // 8000 samples
  const int16_t* back = reinterpret_cast<const int16_t*>(raw.data());
  // Near the peak of 9000 mu-law steps are 512 apart, so rounding is off by at most 256, within
  // the 300 allowed.
  for (size_t i = 0; i < 8000; i += 401) EXPECT_NEAR(back[i], samples[i], 300) << i;
}

TEST(ConverterOutput, AClaimWhileDrainingAppendsInTheConvertedFormat) {
  std::string path = testsup::temp_dir() + "/a.wav";
  Converter c;
  ASSERT_EQ(c.a->SetFormat(WAVE_FORMAT_ALAW, 0, 0, 0, 0), S_OK);  // any rate, width, channels
  c.a->Set(path.c_str(), 3);
  ASSERT_EQ(c.format(k8k), S_OK);
  std::vector<uint8_t> audio = bytes_of(tone(3000));
  DWORD room = 0;
  BOOL eof;
  ASSERT_EQ(c.a->Start(), S_OK);  // from unclaimed: claimed and started
  ASSERT_EQ(c.a->FreeSpace(&room, &eof), S_OK);
  EXPECT_EQ(room, 8192u);  // the source bytes of 4096 converted ones
  // These 1000 samples fill less than one block, so they reach the file only through the UnClaim.
  ASSERT_EQ(c.a->DataSet(audio.data(), 2000), S_OK);
  ASSERT_EQ(c.a->UnClaim(), S_OK);
  EXPECT_EQ(c.a->FState, AS_DRAINING);
  ASSERT_EQ(c.a->Claim(), S_OK);
  ASSERT_EQ(c.a->DataSet(audio.data() + 2000, 4000), S_OK);
  ASSERT_EQ(c.a->UnClaim(), S_OK);
  std::string s = testsup::read_file(path);
  // One byte for each sample: 1000 from before the second claim and 2000 after it.
  ASSERT_EQ(s.size(), 58u + 3000);
  EXPECT_EQ(u32(s, 20) & 0xFFFF, WAVE_FORMAT_ALAW);
  EXPECT_EQ(u32(s, 24), 8000u);  // completed from the driver's list
  EXPECT_EQ(u32(s, 46), 3000u);
  EXPECT_EQ(u32(s, 54), 3000u);
}

TEST(ConverterOutput, FormatsNoDriverConvertsAndSourcesBeyondTheirBlockAreRefused) {
  Converter c;
  c.a->Set((testsup::temp_dir() + "/x.wav").c_str(), 1);
  struct Case {
    const char* what;
    DWORD tag, bits;
    WAVEFORMATEX source;
    DWORD given;
    HRESULT result;
  } cases[] = {
      {"mu-law", WAVE_FORMAT_MULAW, 8, k8k, 18, S_OK},
      {"no such coding", 0x55, 0, k8k, 18, AUDERR_INVALIDPARAM},
      {"mu-law from 8-bit", WAVE_FORMAT_MULAW, 8, pcm_format(8000, 8, 1), 18, AUDERR_INVALIDPARAM},
      {"extra bytes beyond the block", WAVE_FORMAT_MULAW, 8, [] {
         WAVEFORMATEX f = k8k;
         // The format now announces 18 + 2 bytes while only 18 are given.
         f.cbSize = 2;
         return f;
       }(), 18, AUDERR_INVALIDPARAM},
  };
  for (const Case& k : cases) {
    // The result of SetFormat is not checked, as the verdict on the pair of formats comes from
    // WaveFormatSet.
    c.a->SetFormat(k.tag, 0, k.bits, 0, 0);
    EXPECT_EQ(c.format(k.source, k.given), k.result) << k.what;
  }
  EXPECT_EQ(c.a->Claim(), E_FAIL);  // the last format chose no driver
  c.a->UnClaim();
  c.a->SetFormat(WAVE_FORMAT_MULAW, 8000, 8, 1, 8000);
  // An accepted format comes first, so that the missing name alone can fail the claim.
  ASSERT_EQ(c.format(k8k), S_OK);
  c.a->Set("", 1);
  EXPECT_EQ(c.a->Claim(), E_FAIL);  // no file name
}

}  // namespace
