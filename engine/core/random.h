#pragma once
// Seedable random numbers with the game's range rules: a whole-number range includes its lower
// bound and excludes its upper bound; a fractional range includes both bounds.
#include <cstdint>

namespace pk {

class Random {
 public:
  explicit Random(uint64_t seed = 0x9E3779B97F4A7C15ull) { Seed(seed); }
  void Seed(uint64_t seed);
  uint64_t NextU64();
  // [lo, hi) ; returns lo when hi <= lo.
  int Range(int lo, int hi);
  // [lo, hi] ; bounds may come in either order.
  float Range(float lo, float hi);
  float Value() { return Range(0.0f, 1.0f); }  // [0, 1]

 private:
  uint64_t s_[4];
};

}  // namespace pk
