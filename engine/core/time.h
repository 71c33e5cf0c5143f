#pragma once
// Game time. Kept in integer microseconds inside the engine; components read floats.
#include <cstdint>

namespace pk {

constexpr int64_t kMicrosPerSecond = 1000000;
constexpr int64_t kFixedStepMicros = 20000;  // 0.02 s physics step
constexpr float kFixedStep = 0.02f;

inline int64_t SecondsToMicros(double s) { return static_cast<int64_t>(s * 1e6 + (s >= 0 ? 0.5 : -0.5)); }
inline double MicrosToSeconds(int64_t us) { return static_cast<double>(us) / 1e6; }

struct Time {
  float deltaTime = 0;          // scaled frame time, seconds
  float unscaledDeltaTime = 0;  // real frame time, seconds
  float fixedDeltaTime = kFixedStep;
  float timeScale = 1;
  float time = 0;               // scaled seconds since the current scene started
  float unscaledTime = 0;       // unscaled seconds since the current scene started
  float realtimeSinceStartup = 0;
  int64_t frameCount = 0;
  // Exact counters behind the floats.
  int64_t timeMicros = 0;        // scaled, since the world started (never reset)
  int64_t sceneStartMicros = 0;  // timeMicros when the current scene was built
  int64_t unscaledTimeMicros = 0;
  int64_t startupMicros = 0;
};

// The wall clock that the game reads for dates (the needs drain in real time). Injected so that
// tests and scripts can jump it; the engine never reads the system clock itself.
class WallClock {
 public:
  virtual ~WallClock() = default;
  virtual int64_t NowUnixMicros() const = 0;
  int64_t NowUnixSeconds() const { return NowUnixMicros() / kMicrosPerSecond; }
};

// The real clock, with an optional offset for debugging.
class SystemClock final : public WallClock {
 public:
  int64_t NowUnixMicros() const override;
  int64_t offsetMicros = 0;
};

// A clock that only moves when told to: the headless runner advances it with game frames and the
// script's "clock +SECONDS" jumps it.
class ManualClock final : public WallClock {
 public:
  explicit ManualClock(int64_t startUnixMicros) : now_(startUnixMicros) {}
  int64_t NowUnixMicros() const override { return now_; }
  void Advance(int64_t micros) { now_ += micros; }
  void Set(int64_t unixMicros) { now_ = unixMicros; }

 private:
  int64_t now_;
};

}  // namespace pk
