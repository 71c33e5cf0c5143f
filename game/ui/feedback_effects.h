#pragma once
// Little bursts of joy drawn over the screens: confetti falling over a level-up, coins flying
// from the middle of the screen into the coin counter, a puff of stars where a slap landed. All
// particles come from a pool made once, so a running effect allocates nothing; with nothing
// alive the component costs one check a frame. Runs on unscaled time (the level-up dialog
// pauses the room, and the party must go on).
#include <array>
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/math.h"
#include "engine/core/random.h"

namespace pk {
class Icon;
class Image;
class Object;
}  // namespace pk

namespace pufkin {

class FeedbackEffects final : public pk::Component {
 public:
  static inline pk::Handle<FeedbackEffects> Instance;
  static constexpr int kPool = 96;

  // Builds the overlay (fills `canvas`, never takes the pointer) and its particle pool.
  static FeedbackEffects* Build(pk::Object& canvas);

  // Screen points are pixels with the origin bottom left, as pointer events give them.
  void Confetti(int count);
  void FlyCoins(pk::Vec2 fromPx, pk::Vec2 toPx, int count);
  void StarBurst(pk::Vec2 atPx, int count);
  int alive() const { return alive_; }

  std::string TypeName() const override { return "FeedbackEffects"; }
  void Dump(nlohmann::json& out) const override;

 protected:
  void Awake() override;
  void Update(const pk::Time& time) override;

 private:
  enum class Kind : uint8_t { Confetti, Coin, Star };
  struct Particle {
    pk::Object* object = nullptr;
    pk::Image* piece = nullptr;  // confetti
    pk::Icon* icon = nullptr;    // coins and stars
    Kind kind = Kind::Confetti;
    bool alive = false;
    float delay = 0, age = 0, life = 1;
    pk::Vec2 pos, vel, from, to;
    float size = 10, phase = 0, spin = 1;
  };
  Particle* Take(Kind kind);
  void Place(Particle& p);
  pk::Vec2 ToCanvas(pk::Vec2 px) const;
  pk::Vec2 CanvasSize() const;

  std::array<Particle, kPool> pool_{};
  int alive_ = 0;
  int next_ = 0;
  pk::Random random_{20260};
};

}  // namespace pufkin
