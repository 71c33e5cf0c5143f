#include "engine/core/random.h"

#include <utility>

namespace pk {
namespace {
uint64_t SplitMix(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

// xoshiro256**: small, fast, and the same sequence on every platform (std distributions are not).
void Random::Seed(uint64_t seed) {
  for (auto& s : s_) s = SplitMix(seed);
}

uint64_t Random::NextU64() {
  uint64_t result = Rotl(s_[1] * 5, 7) * 9;
  uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = Rotl(s_[3], 45);
  return result;
}

int Random::Range(int lo, int hi) {
  if (hi <= lo) return lo;
  uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo);
  // Rejection keeps the draw uniform for spans that do not divide 2^64.
  uint64_t limit = UINT64_MAX - UINT64_MAX % span;
  uint64_t v;
  do v = NextU64(); while (v >= limit);
  return static_cast<int>(lo + static_cast<int64_t>(v % span));
}

float Random::Range(float lo, float hi) {
  if (hi < lo) std::swap(lo, hi);
  // 24 random bits over [0, 2^24] inclusive of both ends.
  uint64_t v = NextU64() % ((1ull << 24) + 1);
  float t = static_cast<float>(v) / static_cast<float>(1u << 24);
  float r = lo + (hi - lo) * t;
  return r > hi ? hi : r;
}

}  // namespace pk
