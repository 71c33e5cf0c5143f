#pragma once
// content/voice/lines.json: Pufkin's own spoken lines. The build speaks each into
// voice/<id>.wav (tools/voice); the game picks clips by category.
#include <string>
#include <vector>

#include "game/content/content_reader.h"

namespace pufkin::content {

inline constexpr const char* kVoiceLinesFile = "voice/lines.json";

struct VoiceLine {
  std::string id;        // the clip's file name: letters, digits and '_'
  std::string category;  // when he says it: greeting, bedtime, remark, refusal, eye, touch, nose, swear...
  std::string text;      // Russian, what the speech synthesiser says
};

// {"lines": [{"id", "category", "text"}...]}: all three required texts, ids unique. Bad entries
// are reported and left out; the others are kept.
[[nodiscard]] Result<std::vector<VoiceLine>> ReadVoiceLines(const std::string& path, const std::string& shown = {});
[[nodiscard]] Result<std::vector<VoiceLine>> ParseVoiceLines(const nlohmann::json& doc, const std::string& shown);

}  // namespace pufkin::content
