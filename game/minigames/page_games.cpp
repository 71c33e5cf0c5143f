/*
 * Runs two small page games as components that start a new round whenever they are enabled and
 * stop acting once the round is over. In the aiming game, Update swings the sight from a growing
 * phase, and Press compares sight and apple positions to score or end the round. In the burrow
 * game, one countdown switches between Pop and Hide, while BurrowTap passes taps to TapBurrow.
 * Both end the same way: a flag freezes the round, a delayed call opens the shared game-over
 * screen, and the callback given to that screen calls Restart, which clears the flag.
 */
#include "game/minigames/page_games.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/ui/text.h"
#include "game/minigames/window_game_over.h"
#include "game/sound/sound_manager.h"
#include "game/ui/windows.h"

namespace pufkin {

namespace {

void Play(const pk::AudioClipPtr& clip) {
  if (SoundManager* s = SoundManager::Instance.Get(); s && clip) s->PlayClip(clip, 1, 1);
}

void SetScore(const pk::Handle<pk::Text>& text, int score) {
  if (pk::Text* t = text.Get()) t->text = std::to_string(score);
}

}  // namespace

// --- apple aim

void GameAppleAim::OnEnable() {
  Restart();
  if (pk::Text* t = scoreText.Get()) t->object().SetActive(true);
}

void GameAppleAim::OnDisable() {
  if (pk::Text* t = scoreText.Get()) t->object().SetActive(false);
  // A miss just before the page is hidden leaves a delayed call pending; without this the
  // game-over screen could open over another page.
  CancelInvoke(&GameAppleAim::OpenGameOverWindow);
}

void GameAppleAim::Restart() {
  score_ = 0;
  rate_ = kStartRate;
  over_ = false;
  SetScore(scoreText, 0);
  PlaceApple();
}

void GameAppleAim::PlaceApple() {
  pk::Random& r = world().random();
  if (pk::Object* a = apple.Get()) {
    a->localPosition = {r.Range(-kAppleRange, kAppleRange), r.Range(-kAppleRange, kAppleRange), a->localPosition.z};
    // The pop-in is only visual: SightOnApple compares positions, so the apple can be hit at full
    // radius while it is still growing.
    a->localScale = pk::Vec3::One() * 0.6f;
    world().TweenScale(*a, pk::Vec3::One(), 0.2f);
  }
  // The sweep starts again from its left end, in the apple's row.
  phase_ = -1.5707963f;
  if (pk::Object* s = sight.Get(); s && apple.Get()) s->localPosition = {SightX(), apple.Get()->localPosition.y, s->localPosition.z};
}

// The sine turns a steadily growing phase into a swing: a phase of -pi/2 gives -1.3, 0 gives the
// middle and pi/2 gives 1.3. The sight is therefore fastest in the middle and slowest at the ends.
float GameAppleAim::SightX() const { return kSweep * std::sin(phase_); }

bool GameAppleAim::SightOnApple() const {
  const pk::Object* s = sight.Get();
  const pk::Object* a = apple.Get();
  if (!s || !a) return false;
  // PlaceApple puts the sight in the apple's row, so in play this comes down to the horizontal
  // gap: an apple at x 0.5 is hit while the sight is between 0.2 and 0.8.
  return std::hypot(s->localPosition.x - a->localPosition.x, s->localPosition.y - a->localPosition.y) <= kHitRadius;
}

void GameAppleAim::Update(const pk::Time& t) {
  if (over_) return;
  phase_ += rate_ * t.deltaTime;
  // The sight moves before the key is read, so a press is judged against this frame's position.
  if (pk::Object* s = sight.Get()) s->localPosition.x = SightX();
  if (world().input().KeyDown(pk::Key::Space)) Press();
}

void GameAppleAim::Press() {
  // Press is public and can be called from outside Update, so it checks for itself that the round
  // is running and the page is shown.
  if (over_ || !isActiveAndEnabled()) return;
  if (SightOnApple()) {
    ++score_;
    // The rate compounds without a cap: 1.6, then 1.792, then about 2.007 radians per second.
    rate_ *= kSpeedUp;
    SetScore(scoreText, score_);
    Play(hitClip);
    PlaceApple();
    return;
  }
  // Set at once, so that neither the sweep nor another press counts in the half second before the
  // screen opens.
  over_ = true;
  Play(missClip);
  Invoke(&GameAppleAim::OpenGameOverWindow, 0.5f);
}

void GameAppleAim::OpenGameOverWindow() {
  WindowGameOver* over = Windows::GetWindow<WindowGameOver>(world());
  if (!over) {
    pk::Log::Warning("Apple aim: the scene has no game-over screen");
    return;
  }
  // The screen may keep the callback longer than this component lives, so it holds a handle and
  // does nothing if the game is gone.
  pk::Handle<GameAppleAim> self(this);
  over->Open(score_, score_, [self] {
    if (GameAppleAim* g = self.Get()) g->Restart();
  });
}

void GameAppleAim::Dump(nlohmann::json& out) const {
  out["score"] = score_;
  out["over"] = over_;
  out["rate"] = rate_;
  out["phase"] = phase_;
  out["sightX"] = SightX();
  out["sweep"] = kSweep;
  if (const pk::Object* a = apple.Get()) out["apple"] = {a->localPosition.x, a->localPosition.y};
  out["sightOnApple"] = SightOnApple();
}

// --- catch Brumka

void GameCatchBrumka::OnEnable() {
  Restart();
  if (pk::Text* t = scoreText.Get()) t->object().SetActive(true);
}

void GameCatchBrumka::OnDisable() {
  if (pk::Text* t = scoreText.Get()) t->object().SetActive(false);
  CancelInvoke(&GameCatchBrumka::OpenGameOverWindow);
}

pk::Object* GameCatchBrumka::BrumkaIn(int i) const {
  // Takes shownAt_ as it is: -1, meaning nobody is out, gives null here.
  if (i < 0 || i >= static_cast<int>(burrows.size())) return nullptr;
  pk::Object* b = burrows[static_cast<size_t>(i)].Get();
  return b ? b->FindChild("Brumka") : nullptr;
}

void GameCatchBrumka::Restart() {
  score_ = 0;
  lives_ = kLives;
  showFor_ = kStartShow;
  over_ = false;
  // Goes through all burrows instead of just shownAt_, so a Brumka left active in the scene is
  // hidden as well.
  for (int i = 0; i < static_cast<int>(burrows.size()); ++i)
    if (pk::Object* b = BrumkaIn(i)) b->SetActive(false);
  shownAt_ = -1;
  timer_ = 0.8f;
  SetScore(scoreText, 0);
  for (auto& h : hearts)
    if (pk::Object* o = h.Get()) o->SetActive(true);
}

void GameCatchBrumka::Update(const pk::Time& t) {
  if (over_) return;
  timer_ -= t.deltaTime;
  if (timer_ > 0) return;
  // The one timer serves both states, and shownAt_ tells which of them has just run out. Running
  // out while he is shown means he got away, which costs a life.
  if (shownAt_ < 0) Pop();
  else Hide(false);
}

void GameCatchBrumka::Pop() {
  const int n = static_cast<int>(burrows.size());
  if (n == 0) return;
  int next = world().random().Range(0, n);
  if (next == shownAt_) next = (next + 1) % n;
  shownAt_ = next;
  timer_ = showFor_;
  if (pk::Object* b = BrumkaIn(next)) {
    b->SetActive(true);
    b->localScale = {1, 0.2f, 1};
    world().TweenScale(*b, pk::Vec3::One(), 0.12f);
  }
  Play(popClip);
}

void GameCatchBrumka::Hide(bool caught) {
  // The index is needed here, so shownAt_ is cleared only afterwards.
  if (pk::Object* b = BrumkaIn(shownAt_)) b->SetActive(false);
  shownAt_ = -1;
  timer_ = kPause;
  if (caught) return;
  --lives_;
  Play(missClip);
  // Hearts go out from the end of the list: with 2 lives left, hearts 0 and 1 stay on and heart 2
  // goes off.
  for (int i = 0; i < static_cast<int>(hearts.size()); ++i)
    if (pk::Object* o = hearts[static_cast<size_t>(i)].Get()) o->SetActive(i < lives_);
  if (lives_ <= 0) {
    over_ = true;
    Invoke(&GameCatchBrumka::OpenGameOverWindow, 0.5f);
  }
}

void GameCatchBrumka::TapBurrow(int i) {
  // A tap on the wrong burrow costs nothing, and a second tap on the right one is ignored because
  // Hide has already cleared shownAt_.
  if (over_ || shownAt_ < 0 || i != shownAt_) return;
  ++score_;
  // The time out shrinks by 8% per catch: 1.5, 1.38, 1.27 seconds and so on, until the 15th catch
  // reaches the floor of 0.45.
  showFor_ = std::max(kShortest, showFor_ * kFaster);
  SetScore(scoreText, score_);
  Play(catchClip);
  Hide(true);
}

void GameCatchBrumka::OpenGameOverWindow() {
  WindowGameOver* over = Windows::GetWindow<WindowGameOver>(world());
  if (!over) {
    pk::Log::Warning("Catch Brumka: the scene has no game-over screen");
    return;
  }
  pk::Handle<GameCatchBrumka> self(this);
  over->Open(score_, score_, [self] {
    if (GameCatchBrumka* g = self.Get()) g->Restart();
  });
}

void GameCatchBrumka::Dump(nlohmann::json& out) const {
  out["score"] = score_;
  out["lives"] = lives_;
  out["shownAt"] = shownAt_;
  out["showFor"] = showFor_;
  out["timer"] = timer_;
  out["over"] = over_;
}

void BurrowTap::OnPointerDown(const pk::PointerEvent&) {
  // The index must match this burrow's place in the game's burrows list, since TapBurrow compares
  // it with shownAt_.
  if (GameCatchBrumka* g = game.Get()) g->TapBurrow(index);
}

}  // namespace pufkin
