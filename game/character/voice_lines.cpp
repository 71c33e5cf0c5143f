#include "game/character/voice_lines.h"

#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "game/sound/sound_assets.h"

namespace pufkin {

bool VoiceLines::ValidId(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

std::vector<VoiceLine> VoiceLines::Read(const std::string& path) {
  std::vector<VoiceLine> out;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    pk::Log::Error("Voice lines: cannot open ", path);
    return out;
  }
  nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("lines") || !doc["lines"].is_array()) {
    pk::Log::Error("Voice lines: ", path, " is not a lines file");
    return out;
  }
  for (const auto& e : doc["lines"]) {
    if (!e.is_object() || !e.value("id", nlohmann::json()).is_string() || !e.value("category", nlohmann::json()).is_string() ||
        !e.value("text", nlohmann::json()).is_string()) {
      pk::Log::Warning("Voice lines: skipped an entry without id, category and text");
      continue;
    }
    VoiceLine l{e["id"].get<std::string>(), e["category"].get<std::string>(), e["text"].get<std::string>()};
    if (!ValidId(l.id) || l.text.empty()) {
      pk::Log::Warning("Voice lines: skipped entry ", l.id.substr(0, 64));
      continue;
    }
    bool dup = false;
    for (const auto& o : out) dup = dup || o.id == l.id;
    if (dup) {
      pk::Log::Warning("Voice lines: duplicate id ", l.id);
      continue;
    }
    out.push_back(std::move(l));
  }
  return out;
}

const std::vector<VoiceLine>& VoiceLines::All(const pk::World& world) {
  static std::mutex mu;
  static std::map<std::string, std::vector<VoiceLine>> cache;
  std::lock_guard lock(mu);
  std::string path = ContentDir(world) + "/voice/lines.json";
  auto it = cache.find(path);
  if (it == cache.end()) it = cache.emplace(path, Read(path)).first;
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
  if (!ValidId(id)) return nullptr;
  return LoadSound(world, "voice/" + std::string(id));
}

std::vector<pk::AudioClipPtr> RoomVoiceClips(pk::World& world) {
  const char* ids[] = {"greeting_1", "bedtime_1", "eye_1", "remark_1", "refusal_1", "nose_1"};
  std::vector<pk::AudioClipPtr> clips;
  for (const char* id : ids) clips.push_back(VoiceLines::Clip(world, id));
  return clips;
}

}  // namespace pufkin
