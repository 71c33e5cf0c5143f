/*
 * Reads the system's wall clock as microseconds since the Unix epoch, shifted by offsetMicros.
 */
#include "engine/core/time.h"

#include <chrono>

namespace pk {

int64_t SystemClock::NowUnixMicros() const {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() + offsetMicros;
}

}  // namespace pk
