#pragma once
// A game page's own tune on the music channel while the page is shown; the room's music comes
// back when it goes (and stays off if the player had paused it).
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"

namespace pufkin {

class PageMusic final : public pk::Component {
 public:
  pk::AudioClipPtr tune;

  void Dump(nlohmann::json& out) const override;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  bool playing_ = false;
};

// Kept on the music channel while pages play their tunes: what the room played, and how many
// pages hold the channel.
class MusicHome final : public pk::Component {
 public:
  pk::AudioClipPtr clip;
  bool loop = false;
  bool playing = false;
  int holders = 0;
  std::string TypeName() const override { return "MusicHome"; }
};

}  // namespace pufkin
