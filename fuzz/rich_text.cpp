// fuzz-libs: pufkin_engine_ui
// Rich text (<color>, <b>, <i>) as chat lines and phrase-book answers bring it from the network.
#include <cstdint>
#include <string_view>

#include "engine/ui/rich_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)pk::ParseRichText(text, true);
  (void)pk::ParseRichText(text, false);
  (void)pk::StripRichText(text);
  (void)pk::Utf8Length(text);
  (void)pk::Utf8Prefix(text, size / 2);
  if (!text.empty()) (void)pk::Utf8LastCharStart(text);
  pk::Color c;
  (void)pk::ParseColorValue(text, c);
  return 0;
}
