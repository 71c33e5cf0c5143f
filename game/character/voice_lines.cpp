/*
 * Turns line ids and categories into sound clips. Read parses a lines file and logs its problems,
 * All keeps the result per path, and Clips filters that list by category. Clip goes straight from
 * an id to the sound, without looking at the lines file.
 */
#include "game/character/voice_lines.h"

#include <map>
#include <mutex>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "game/content/content_dir.h"
#include "game/sound/sound_assets.h"

namespace pufkin {

bool VoiceLines::ValidId(std::string_view id) { return content::IsFileId(id); }

std::vector<VoiceLine> VoiceLines::Read(const std::string& path) {
  auto lines = content::ReadVoiceLines(path);
  content::LogErrors(lines.errors, "that line is left out");
  return std::move(lines.value);
}

const std::vector<VoiceLine>& VoiceLines::All(const pk::World& world) {
  static std::mutex mu;
  static std::map<std::string, std::vector<VoiceLine>> cache;
  // Held during the read too, so threads that ask at the same time cause one read.
  std::lock_guard lock(mu);
  const std::string path = content::PathOf(world.settings(), content::kVoiceLinesFile);
  auto it = cache.find(path);
  // An empty result is kept as well, so a file that failed to read is not tried again.
  if (it == cache.end()) it = cache.emplace(path, Read(path)).first;
  // Usable after the lock is released: map entries do not move on later inserts, and nothing here
  // erases them.
  return it->second;
}

std::vector<pk::AudioClipPtr> VoiceLines::Clips(pk::World& world, std::string_view category) {
  std::vector<pk::AudioClipPtr> clips;
  for (const VoiceLine& l : All(world))
    if (l.category == category)
      if (auto c = LoadSound(world, "voice/" + l.id)) clips.push_back(std::move(c));
  return clips;
}

pk::AudioClipPtr VoiceLines::Clip(pk::World& world, std::string_view id) {
  // The id becomes part of a sound's name, so one with a slash or a dot is refused first.
  if (!ValidId(id)) return nullptr;
  return LoadSound(world, "voice/" + std::string(id));
}

std::vector<pk::AudioClipPtr> RoomVoiceClips(pk::World& world) {
  const char* ids[] = {"greeting_1", "bedtime_1", "eye_1", "remark_1", "refusal_1", "nose_1"};
  std::vector<pk::AudioClipPtr> clips;
  // A null clip is kept here, unlike in Clips, because callers find clips by position.
  for (const char* id : ids) clips.push_back(VoiceLines::Clip(world, id));
  return clips;
}

}  // namespace pufkin
