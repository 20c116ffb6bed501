// Tests of the voices' transform coder: its Huffman codes and quantisers,
// and coded regions read back and decoded by the production decoder.
#include <gtest/gtest.h>

#include <cmath>

#include "framecoder.h"
#include "kernel/static_data.h"
#include "psola/tds_decomp.h"
#include "psola/tds_frames.h"
#include "test_support.h"

namespace {

// The bits of a code into decoder bit entries.
std::vector<int16_t> code_bits(int64_t value, int length) {
  std::vector<int16_t> b;
  for (int i = length - 1; i >= 0; --i) b.push_back(int16_t((value >> i) & 1));
  return b;
}

double snr_db(const std::vector<int16_t>& x, const int16_t* y) {
  double e = 0, d = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    e += double(x[i]) * x[i];
    d += (double(x[i]) - y[i]) * (double(x[i]) - y[i]);
  }
  return 10 * std::log10(e / std::max(d, 1e-9));
}

}  // namespace

TEST(FrameCoderHuffman, CompleteCodesTheDecoderBuildsAndReads) {
  const std::vector<std::vector<int64_t>> cases = {
      {5, 0, 3, 1, 1},                               // unused symbol in the middle
      {0, 7, 0},                                     // one symbol used: a second is added
      {0, 0, 0},                                     // none used
      {1, 1, 1, 1},                                  // equal counts: two bits each
      {1000000, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},  // very skewed
  };
  for (const auto& counts : cases) {
    const HuffCode code = huffman_code(counts);
    ASSERT_EQ(code.length.size(), counts.size());
    double kraft = 0;
    int used = 0;
    for (size_t s = 0; s < counts.size(); ++s) {
      if (counts[s] > 0) EXPECT_GT(code.length[s], 0) << "symbol " << s;
      if (code.length[s] == 0) {
        EXPECT_EQ(code.value[s], 0);
        continue;
      }
      ++used;
      kraft += std::ldexp(1.0, -code.length[s]);
      for (size_t o = 0; o < counts.size(); ++o)
        if (counts[o] > counts[s] && code.length[o] > 0) EXPECT_LE(code.length[o], code.length[s]);
    }
    EXPECT_GE(used, 2);
    EXPECT_DOUBLE_EQ(kraft, 1.0);  // complete
    HuffTree tree;
    ASSERT_EQ(huffman_build(&tree, code.value.data(), code.length.data(), int(counts.size())), 1);
    for (size_t s = 0; s < counts.size(); ++s) {
      if (code.length[s] == 0) continue;
      const std::vector<int16_t> bits = code_bits(code.value[s], code.length[s]);
      int pos = 0;
      EXPECT_EQ(huffman_decode(tree, bits.data(), &pos, int(bits.size())), int(s));
      EXPECT_EQ(pos, code.length[s]);
    }
  }
}

TEST(FrameCoderQuantiser, LevelsAreCentroidsAndThresholdsMidpoints) {
  // |X| / r uniform on [0, 1): level 0 is held at 0
  const int bins = 1000;
  std::vector<double> h(bins, 1.0);
  std::vector<double> level, threshold;
  lloyd_max(h, 1.0 / bins, 2, &level, &threshold);
  ASSERT_EQ(level.size(), 2u);
  ASSERT_EQ(threshold.size(), 1u);
  EXPECT_EQ(level[0], 0.0);
  EXPECT_NEAR(level[1], 2.0 / 3, 2e-3);  // centroid of [1/3, 1)
  EXPECT_NEAR(threshold[0], 1.0 / 3, 2e-3);
  for (int v : {3, 6, 16}) {
    lloyd_max(h, 1.0 / bins, v, &level, &threshold);
    ASSERT_EQ(int(level.size()), v);
    EXPECT_EQ(level[0], 0.0);
    for (int i = 0; i + 1 < v; ++i) {
      EXPECT_LT(level[size_t(i)], level[size_t(i + 1)]);
      EXPECT_NEAR(threshold[size_t(i)], 0.5 * (level[size_t(i)] + level[size_t(i + 1)]), 1e-9);
    }
    for (int i = 1; i < v; ++i) {
      const double hi = i + 1 < v ? threshold[size_t(i)] : 1.0;
      EXPECT_NEAR(level[size_t(i)], 0.5 * (threshold[size_t(i - 1)] + hi), 2e-3) << v << " levels, level " << i;
    }
  }
}

// Regions coded, their decompression set written and read back through the
// decoder's readers, and every region decoded from its first frame.
TEST(FrameCoderRegions, DecodeCloseToTheSignalFromTheirSecondBlock) {
  std::vector<std::vector<int16_t>> x(4);
  for (int i = 0; i < 3000; ++i) {  // voiced: harmonics of 120 Hz, a little noise
    double v = 0;
    for (int h = 1; h <= 20; ++h) v += 3000.0 / h * std::sin(2 * M_PI * 120 * h * i / 16000.0 + h);
    x[0].push_back(int16_t(v + double((i * 7919) % 61) - 30));
  }
  x[1].assign(700, 0);  // silence
  x[2].assign(1, 1000);
  for (int i = 0; i < 2000; ++i) x[3].push_back(int16_t(20000 * std::sin(2 * M_PI * 2000 * i / 16000.0)));
  std::vector<const std::vector<int16_t>*> regions;
  for (const auto& r : x) regions.push_back(&r);
  CodedVoice coded;
  std::string err;
  ASSERT_EQ(code_regions(regions, &coded, &err), 1) << err;
  int32_t next = 0;
  for (size_t k = 0; k < x.size(); ++k) {
    EXPECT_EQ(coded.first[k], next);  // regions follow each other, each on a frame
    EXPECT_EQ(coded.count[k], region_frames(int64_t(x[k].size())));
    // the priming block, the samples, and the block the decoder asks for
    // past the last sample (it decodes last / 256 + 1 frames)
    EXPECT_GT(coded.count[k] * CODER_BLOCK, int(x[k].size()) + CODER_BLOCK);
    EXPECT_LE(coded.count[k] * CODER_BLOCK, int(x[k].size()) + 2 * CODER_BLOCK);
    next += coded.count[k];
  }
  ASSERT_EQ(coded.frames.size(), size_t(next) * CODER_FRAME_BYTES);
  ASSERT_EQ(coded.categories.size(), size_t(next) * CODER_BANDS / 2);
  CodedVoice again;
  ASSERT_EQ(code_regions(regions, &again, &err), 1);
  EXPECT_EQ(again.frames, coded.frames);  // deterministic
  EXPECT_EQ(again.categories, coded.categories);

  const std::string dir = testsup::temp_dir();
  ASSERT_EQ(write_decompression_set(dir, "x", 16000, coded), 1);
  ASSERT_EQ(SycStaticDataOpen(nullptr, nullptr, 0, 0), 1);
  DecompSet* set = tds_read_decomp_set((dir + "/x.dcp").c_str(), nullptr);
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(tds_load_decomp_files(set), 1);
  ASSERT_EQ(tds_init_decomp(set), 1);
  tds_noise_reset();
  for (size_t k = 0; k < x.size(); ++k) {
    const int n = coded.count[k] * CODER_BLOCK;
    std::vector<int16_t> out(size_t(n), 0);
    const uint8_t* frames = coded.frames.data() + size_t(coded.first[k]) * CODER_FRAME_BYTES;
    ASSERT_EQ(decode_frames(set, frames, coded.count[k] * CODER_FRAME_BYTES, out.data(), coded.count[k], n,
                            coded.first[k]),
              n);
    const int16_t* y = out.data() + CODER_BLOCK;
    if (k == 1) {
      for (size_t i = 0; i < x[k].size(); ++i) EXPECT_LE(std::abs(y[i]), 4) << "silence at " << i;
    } else if (k != 2) {
      EXPECT_GT(snr_db(x[k], y), 12.0) << "region " << k;
    }
  }
  tds_free_decomp_set(set, 1);
  SycStaticDataFreeExec();
}
