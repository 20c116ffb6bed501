// The converter's driver and format lists: filling them from the built-in
// drivers, choosing a driver for a pair of formats, and the matching rules
// of a format list.
#include <gtest/gtest.h>

#include <vector>

#include "lectorin/acm_bin.h"

using namespace lectorin;
using namespace plat;

namespace {

WAVEFORMATEX tagged(uint16_t tag, uint32_t rate, uint16_t bits, uint16_t channels, uint32_t avg) {
  return WAVEFORMATEX{tag, channels, rate, avg, 0, bits, 0};
}

TEST(ACMBin, ListsTheDriversAndTheirFormats) {
  TACMBin bin;
  ASSERT_TRUE(bin.Fill());
  ASSERT_EQ(bin.Count(), 2);
  EXPECT_EQ(bin.Name(0), "Sorelda PCM");
  EXPECT_EQ(bin.Name(1), "Sorelda G.711");
  TDriverInfo& pcm = bin.Info(0);
  EXPECT_TRUE(pcm.FormatsListed);
  EXPECT_EQ(pcm.Support, static_cast<DWORD>(ACMDRIVERDETAILS_SUPPORTF_CONVERTER));
  EXPECT_EQ(pcm.LongName, "Sorelda PCM converter");
  EXPECT_FALSE(pcm.RightsText.empty());
  EXPECT_FALSE(pcm.Licensing.empty());
  EXPECT_FALSE(pcm.Features.empty());
  EXPECT_EQ(pcm.FormatTagCount, 1u);
  ASSERT_NE(pcm.Formats, nullptr);
  EXPECT_TRUE(pcm.Formats->PcmOnly);
  EXPECT_EQ(pcm.Formats->PcmCount(), 28);
  EXPECT_EQ(pcm.Formats->Count(), 0);
  TDriverInfo& g711 = bin.Info(1);
  EXPECT_FALSE(g711.Formats->PcmOnly);
  EXPECT_EQ(g711.Formats->PcmCount(), 8);
  EXPECT_EQ(g711.Formats->Count(), 16);
  EXPECT_EQ(g711.Formats->FormatAt(0)->name, "A-Law, 8000 Hz, Mono");
  bin.Clear();
  EXPECT_EQ(bin.Count(), 0);
}

TEST(ACMBin, ChoosesTheDriverAndCompletesTheFormats) {
  struct Case {
    WAVEFORMATEX src, dst;
    HACMDRIVERID driver;
    WAVEFORMATEX completed;  // dst after a match
  };
  const Case cases[] = {
      // PCM to PCM: the PCM-only driver; the byte rate filled in.
      {pcm_format(8000, 16, 1), tagged(1, 16000, 8, 2, 0), 1, pcm_format(16000, 8, 2)},
      // mu-law of any shape for 16-bit 8000 Hz PCM: the first the G.711 driver lists.
      {pcm_format(8000, 16, 1), tagged(7, 0, 0, 0, 0), 2, tagged(7, 8000, 8, 1, 8000)},
      {pcm_format(22050, 16, 2), tagged(6, 22050, 0, 2, 0), 2, tagged(6, 22050, 8, 2, 44100)},
      // No list holds 12000 Hz PCM; no driver takes a coded source or
      // codes 8-bit PCM.
      {pcm_format(12000, 16, 1), tagged(7, 0, 0, 0, 0), 0, {}},
      {tagged(7, 8000, 8, 1, 8000), pcm_format(8000, 16, 1), 0, {}},
      {pcm_format(8000, 8, 1), tagged(7, 0, 0, 0, 0), 0, {}},
  };
  TACMBin bin;
  ASSERT_TRUE(bin.Fill());
  for (const Case& c : cases) {
    WAVEFORMATEX src = c.src, dst = c.dst;
    EXPECT_EQ(bin.FindDriver(&src, &dst, sizeof dst), c.driver) << c.dst.wFormatTag << " " << c.src.nSamplesPerSec;
    if (c.driver == 0) continue;
    EXPECT_EQ(dst.wFormatTag, c.completed.wFormatTag);
    EXPECT_EQ(dst.nSamplesPerSec, c.completed.nSamplesPerSec);
    EXPECT_EQ(dst.wBitsPerSample, c.completed.wBitsPerSample);
    EXPECT_EQ(dst.nChannels, c.completed.nChannels);
    EXPECT_EQ(dst.nAvgBytesPerSec, c.completed.nAvgBytesPerSec);
    EXPECT_EQ(src.nAvgBytesPerSec, c.src.nAvgBytesPerSec);
  }
}

TEST(ACMformatList, MatchingRules) {
  const WAVEFORMATEX slow = pcm_format(8000, 16, 1), fast = pcm_format(16000, 16, 1);
  TACMformatList pcm_only;
  pcm_only.AddFormat("a", &slow);
  pcm_only.AddFormat("b", &fast);
  EXPECT_TRUE(pcm_only.PcmOnly);
  WAVEFORMATEX src = pcm_format(8000, 16, 1), dst = tagged(1, 16000, 16, 1, 0);
  EXPECT_TRUE(pcm_only.CanConvert(&src, &dst, sizeof dst));
  EXPECT_EQ(dst.nAvgBytesPerSec, 32000u);
  WAVEFORMATEX wrong_rate = tagged(1, 16000, 16, 1, 999);  // a byte rate given must match
  EXPECT_EQ(pcm_only.FindPcm(wrong_rate), -1);
  WAVEFORMATEX mu = tagged(7, 8000, 8, 1, 0);
  EXPECT_FALSE(pcm_only.CanConvert(&src, &mu, sizeof mu));  // a PCM-only list codes nothing

  // A coded format with extra bytes: 0 fields match anything, and the whole
  // entry replaces the destination when it fits.
  struct {
    WAVEFORMATEX f;
    uint8_t extra[2];
  } coded = {{0x31, 1, 8000, 1625, 65, 0, 2}, {0x40, 0x01}};
  TACMformatList list;
  list.AddFormat("pcm", &slow);
  list.AddFormat("gsm", &coded.f);
  EXPECT_FALSE(list.PcmOnly);
  struct Case {
    WAVEFORMATEX asked;
    int found;
  };
  const Case cases[] = {
      {tagged(0x31, 0, 0, 0, 0), 0},     {tagged(0x31, 8000, 4, 1, 1625), 0},  // bits 0 in the entry
      {tagged(0x31, 11025, 0, 0, 0), -1}, {tagged(0x31, 0, 0, 2, 0), -1},
      {tagged(0x31, 0, 0, 0, 1600), -1},  {tagged(0x32, 0, 0, 0, 0), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(list.FindFormat(c.asked), c.found) << c.asked.nSamplesPerSec;
  struct {
    WAVEFORMATEX f;
    uint8_t extra[2];
  } out = {tagged(0x31, 0, 0, 0, 0), {}};
  src = pcm_format(8000, 16, 1);
  EXPECT_FALSE(list.CanConvert(&src, &out.f, sizeof(WAVEFORMATEX)));  // no room for the extra bytes
  EXPECT_TRUE(list.CanConvert(&src, &out.f, sizeof out));
  EXPECT_EQ(out.f.nAvgBytesPerSec, 1625u);
  EXPECT_EQ(out.extra[1], 0x01);
  WAVEFORMATEX pcm = pcm_format(8000, 16, 1);
  EXPECT_FALSE(list.CanConvert(&src, &pcm, sizeof pcm));  // PCM to PCM is not this list's

  list.Delete(5);
  EXPECT_EQ(list.Count(), 1);
  list.Delete(0);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.FormatAt(0), nullptr);
  list.Clear();
  EXPECT_EQ(list.PcmFormat(0), nullptr);
}

}  // namespace
