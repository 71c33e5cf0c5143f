#pragma once
// Pufkin's spoken lines: content/voice/lines.json names each line (id, category, Russian text);
// the build speaks them into <generated>/voice/<id>.wav. Clips are looked up by category.
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "game/content/voice_lines_file.h"

namespace pk {
class World;
}

namespace pufkin {

using VoiceLine = content::VoiceLine;

class VoiceLines {
 public:
  // Reads and checks a lines file. Bad entries are logged and skipped; a missing or broken file
  // gives no lines (and one error in the log).
  static std::vector<VoiceLine> Read(const std::string& path);
  // content/voice/lines.json of the world's content folder, read once per process.
  static const std::vector<VoiceLine>& All(const pk::World& world);
  // The generated clips of one category, in file order; lines the build did not speak are left
  // out (logged by the sound loader).
  static std::vector<pk::AudioClipPtr> Clips(pk::World& world, std::string_view category);
  static pk::AudioClipPtr Clip(pk::World& world, std::string_view id);
  // Ids are file names: ASCII letters, digits and '_' only.
  static bool ValidId(std::string_view id);
};

// The room controller's voice clips by index: [0] greeting, [1] bedtime, [2] eye touched,
// [3] remark, [4] refusal, [5] nose booped (the Fap zone).
std::vector<pk::AudioClipPtr> RoomVoiceClips(pk::World& world);

}  // namespace pufkin
