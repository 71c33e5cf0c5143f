/*
 * Draws confetti, coins and stars from one fixed pool of particles. Build must run before a burst
 * is asked for, because Take uses the objects it makes. A burst claims slots through Take and
 * writes their starting state, with pixel positions first turned into canvas units by ToCanvas.
 * From then on Update owns them: it waits out the delay, ages and moves each live particle, lets
 * Place set size and fade, and frees the slot when its life is over. The live count that Take
 * raises and Update lowers must stay exact, as Update returns early on zero.
 */
#include "game/ui/feedback_effects.h"

#include <nlohmann/json.hpp>

#include <cmath>

#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/icons.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "game/ui/ui_kit.h"

namespace pufkin {

namespace {
// The party's colours: the HUD's pinks, yellows, greens, blues and lavenders.
constexpr pk::Color kConfettiColors[] = {pk::Color::Hex(0xF2678E), pk::Color::Hex(0xFFC233), pk::Color::Hex(0x3DBE79),
                                         pk::Color::Hex(0x6D8BF5), pk::Color::Hex(0xA98BF0), pk::Color::Hex(0xFF9E5E)};
// Scaled down where used: confetti falls with a quarter of it (-130), stars with half (-260).
constexpr float kGravity = -520;  // canvas units per second squared
}  // namespace

FeedbackEffects* FeedbackEffects::Build(pk::Object& canvas) {
  pk::Object* overlay = kit::MakeFill(canvas, "FeedbackEffects");
  auto* fx = overlay->AddComponent<FeedbackEffects>();
  for (int i = 0; i < kPool; ++i) {
    Particle& p = fx->pool_[static_cast<size_t>(i)];
    p.object = kit::MakeNode(*overlay, "Particle", {12, 12}, {}, {0, 0});
    // Centred, so a particle grows, shrinks and flips around its position instead of from a
    // corner.
    kit::Rect(*p.object).pivot = {0.5f, 0.5f};
    p.piece = p.object->AddComponent<pk::Image>();
    p.piece->Panel(pk::Color::White(), 2);
    p.piece->raycastTarget = false;
    // A slot carries both a piece and an icon, so it can serve any kind; Take enables the one that
    // is needed.
    p.icon = p.object->AddComponent<pk::Icon>();
    p.object->SetActive(false);
  }
  return fx;
}

void FeedbackEffects::Awake() { Instance = this; }

pk::Vec2 FeedbackEffects::CanvasSize() const {
  pk::Object* parent = object().parent();
  const pk::Canvas* canvas = parent ? parent->GetComponent<pk::Canvas>() : nullptr;
  const pk::Vec2 screen = world().screenSize();
  // Without a canvas on the parent, screen pixels serve as canvas units and ToCanvas leaves points
  // unchanged.
  if (!canvas) return screen;
  const pk::Rect r = canvas->CanvasRect(screen);
  return {r.w, r.h};
}

pk::Vec2 FeedbackEffects::ToCanvas(pk::Vec2 px) const {
  const pk::Vec2 screen = world().screenSize(), size = CanvasSize();
  // Guards the divisions below. With a screen 1080 wide and a canvas 540 wide, pixel 200 becomes
  // 100.
  if (screen.x <= 0 || screen.y <= 0) return px;
  return {px.x * size.x / screen.x, px.y * size.y / screen.y};
}

// The oldest slot when the pool is full: a new burst always shows.
FeedbackEffects::Particle* FeedbackEffects::Take(Kind kind) {
  Particle& p = pool_[static_cast<size_t>(next_)];
  next_ = (next_ + 1) % kPool;
  // A slot taken over in mid-flight is already counted; counting it again would keep alive_ from
  // ever returning to zero.
  if (!p.alive) ++alive_;
  p.alive = true;
  // Position, life, size and motion keep the previous user's values, so the caller must set
  // whatever Update and Place read for this kind.
  p.kind = kind;
  p.age = 0;
  p.delay = 0;
  p.icon->SetEnabled(kind != Kind::Confetti);
  p.piece->SetEnabled(kind == Kind::Confetti);
  p.object->SetActive(false);  // shown once its delay has passed
  return &p;
}

void FeedbackEffects::Confetti(int count) {
  const pk::Vec2 size = CanvasSize();
  for (int i = 0; i < count; ++i) {
    Particle& p = *Take(Kind::Confetti);
    // Starts above the top edge, out of sight, and drifts in.
    p.pos = {random_.Range(0.0f, size.x), size.y + random_.Range(10.0f, 80.0f)};
    // Flakes that start faster than 180 downwards are held to 180 from Update's first step on.
    p.vel = {random_.Range(-60.0f, 60.0f), random_.Range(-260.0f, -120.0f)};
    p.delay = random_.Range(0.0f, 0.9f);
    p.life = random_.Range(2.2f, 3.2f);
    p.size = random_.Range(9.0f, 15.0f);
    p.phase = random_.Range(0.0f, 6.28f);
    p.spin = random_.Range(5.0f, 11.0f);
    p.piece->color = kConfettiColors[static_cast<size_t>(i) % std::size(kConfettiColors)];
  }
}

void FeedbackEffects::FlyCoins(pk::Vec2 fromPx, pk::Vec2 toPx, int count) {
  const pk::Vec2 from = ToCanvas(fromPx), to = ToCanvas(toPx);
  for (int i = 0; i < count; ++i) {
    Particle& p = *Take(Kind::Coin);
    p.icon->icon = pk::IconType::Coin;
    // Sets alpha back to full too: a star that used this icon before may have left it faded.
    p.icon->color = pk::Color::White();
    p.from = {from.x + random_.Range(-70.0f, 70.0f), from.y + random_.Range(-40.0f, 40.0f)};
    p.to = to;
    p.pos = p.from;
    // Coins leave one after another: of ten, the first goes after 0.25 s and the last after 0.88
    // s.
    p.delay = 0.25f + 0.07f * static_cast<float>(i);
    p.life = random_.Range(0.7f, 0.9f);
    p.size = 34;
    p.phase = random_.Range(-1.0f, 1.0f);  // which way the arc bows
  }
}

void FeedbackEffects::StarBurst(pk::Vec2 atPx, int count) {
  const pk::Vec2 at = ToCanvas(atPx);
  for (int i = 0; i < count; ++i) {
    Particle& p = *Take(Kind::Star);
    // Each star gets its own slice of the circle and a random place in its first 60 percent: of
    // eight, star 2 flies between 90 and 117 degrees.
    const float angle = 6.2832f * (static_cast<float>(i) + random_.Range(0.0f, 0.6f)) / static_cast<float>(count);
    const float speed = random_.Range(170.0f, 260.0f);
    p.icon->icon = pk::IconType::Star;
    p.icon->color = i % 2 ? pk::Color::Hex(0xFFC233) : pk::Color::Hex(0xFFE68A);
    p.pos = at;
    p.vel = {std::cos(angle) * speed, std::sin(angle) * speed + 60};
    p.life = random_.Range(0.45f, 0.6f);
    p.size = random_.Range(22.0f, 32.0f);
  }
}

void FeedbackEffects::Place(Particle& p) {
  pk::RectTransform& r = kit::Rect(*p.object);
  r.anchoredPosition = p.pos;
  const float k = p.age / p.life;
  switch (p.kind) {
    case Kind::Confetti: {
      // A paper flake turning over: its width swings through zero.
      const float flip = std::cos(p.phase + p.spin * p.age);
      // The width stays between a quarter and the whole of the size: a flake of 12 is 3 to 12 wide
      // and 7.2 high.
      r.sizeDelta = {p.size * (0.25f + 0.75f * std::fabs(flip)), p.size * 0.6f};
      // Fades over the last fifth of its life: at k = 0.9 alpha is 0.5.
      p.piece->color.a = k > 0.8f ? (1 - k) / 0.2f : 1;
      break;
    }
    case Kind::Coin: {
      // Grows off the dialog, shrinks into the counter.
      const float s = k < 0.2f ? 0.6f + 2 * k : 1.0f - 0.45f * (k - 0.2f) / 0.8f;
      // From about 20 units up to the full 34 at a fifth of the flight, then down to about 19.
      r.sizeDelta = {p.size * s, p.size * s};
      break;
    }
    case Kind::Star: {
      const float s = k < 0.25f ? 0.5f + 2 * k : 1.0f - 0.8f * (k - 0.25f) / 0.75f;
      r.sizeDelta = {p.size * s, p.size * s};
      p.icon->color.a = k > 0.6f ? (1 - k) / 0.4f : 1;
      break;
    }
  }
}

void FeedbackEffects::Update(const pk::Time& time) {
  if (alive_ == 0) return;
  const float dt = time.unscaledDeltaTime;
  for (Particle& p : pool_) {
    if (!p.alive) continue;
    if (p.delay > 0) {
      p.delay -= dt;
      if (p.delay > 0) continue;
    }
    if (!p.object->activeSelf()) p.object->SetActive(true);
    p.age += dt;
    // Checked before Place, so k stays below 1 there and the fades cannot go negative.
    if (p.age >= p.life) {
      p.alive = false;
      --alive_;
      p.object->SetActive(false);
      continue;
    }
    switch (p.kind) {
      case Kind::Confetti:
        // Falls at paper's slow terminal speed, swaying.
        p.vel.y = std::max(p.vel.y + kGravity * 0.25f * dt, -180.0f);
        p.pos.x += (p.vel.x + 40 * std::sin(p.phase + 2.3f * p.age)) * dt;
        p.pos.y += p.vel.y * dt;
        break;
      case Kind::Coin: {
        // An eased arc from where it popped up to the counter.
        const float k = p.age / p.life, e = k * k * (3 - 2 * k);
        // The curve's control point: 60 above the higher end and up to 120 to either side. The
        // path is only pulled towards it: from y 100 to 500 the point is at 560, and halfway the
        // coin is at 430.
        const pk::Vec2 mid{(p.from.x + p.to.x) * 0.5f + p.phase * 120, std::max(p.from.y, p.to.y) + 60};
        const float a = 1 - e;
        p.pos = {a * a * p.from.x + 2 * a * e * mid.x + e * e * p.to.x, a * a * p.from.y + 2 * a * e * mid.y + e * e * p.to.y};
        break;
      }
      case Kind::Star:
        // Drag takes three times the step's share of the speed: a step of 1/60 s keeps 95 percent.
        p.vel = {p.vel.x * (1 - 3 * dt), p.vel.y * (1 - 3 * dt) + kGravity * 0.5f * dt};
        p.pos = {p.pos.x + p.vel.x * dt, p.pos.y + p.vel.y * dt};
        break;
    }
    Place(p);
  }
}

void FeedbackEffects::Dump(nlohmann::json& out) const { out["alive"] = alive_; }

}  // namespace pufkin
