/*
 * Halves the sampling rate with a windowed-sinc low-pass, computed only at the input positions
 * that are kept. The coefficients are built on the first call and shared by later ones.
 */
#include "resample.h"

#include <cmath>

namespace {

constexpr int TAPS = 159;         // odd: the filter is centred on a sample
// At 16 kHz input this is 3650 Hz, below the 4 kHz limit of the halved rate.
constexpr double CUTOFF = 3650.0 / 16000.0;  // of the input rate
constexpr double BETA = 7.857;    // Kaiser window for about 80 dB stop band

double bessel_i0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 50; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
    if (term < 1e-12 * sum) break;
  }
  return sum;
}

const std::vector<double>& taps() {
  static const std::vector<double> h = [] {
    std::vector<double> t(TAPS);
    const int m = (TAPS - 1) / 2;
    double sum = 0;
    for (int k = 0; k < TAPS; ++k) {
      int i = k - m;
      // The middle tap takes the limit of the sinc, as the formula would divide 0 by 0 there.
      double sinc = i == 0 ? 2 * CUTOFF : std::sin(2 * M_PI * CUTOFF * i) / (M_PI * i);
      double r = double(i) / m;
      double w = bessel_i0(BETA * std::sqrt(1 - r * r)) / bessel_i0(BETA);
      t[size_t(k)] = sinc * w;
      sum += t[size_t(k)];
    }
    for (double& v : t) v /= sum;  // unit gain at 0 Hz
    return t;
  }();
  return h;
}

}  // namespace

std::vector<float> decimate_by_two(const std::vector<float>& x, int center, int count) {
  const std::vector<double>& h = taps();
  const int m = (TAPS - 1) / 2;
  const int n = int(x.size());
  // A negative count gives an empty result; cast directly to size_t it would ask for a huge
  // vector.
  std::vector<float> out(size_t(count > 0 ? count : 0));
  for (int j = 0; j < count; ++j) {
    int c = center + 2 * j;
    double acc = 0;
    for (int k = 0; k < TAPS; ++k) {
      int i = c + k - m;
      if (i >= 0 && i < n) acc += h[size_t(k)] * x[size_t(i)];
    }
    out[size_t(j)] = float(acc);
  }
  return out;
}
