// Halving the sampling rate with a low-pass filter that keeps the band
// below 3.4 kHz and removes what would fold back from above 3.9 kHz.
#pragma once
#include <vector>

// Output sample j (j = 0 .. count - 1) is the filtered input around
// x[center + 2 j]; input outside x reads as 0.
std::vector<float> decimate_by_two(const std::vector<float>& x, int center, int count);
