/*
 * Gives wall-clock milliseconds since the Unix epoch; clock adjustments can move it backwards.
 */
#pragma once
#include <chrono>
#include <cstdint>

namespace pk::server {

inline int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace pk::server
