// fuzz-libs: pufkin_engine_automation
// An automation script as QA or a player's file could hand it to `pufkin --script`.
#include <cstdint>
#include <string_view>

#include "engine/automation/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const pk::automation::Script script = pk::automation::ParseScript(std::string_view(reinterpret_cast<const char*>(data), size));
  (void)script;
  return 0;
}
