/*
 * Runs a steering game in which a body moves forward along its heading and collects spinners. Each
 * frame sets the velocity from the object's z angle, and then input may change that angle for the
 * next frame. Trigger contacts do the rest: a border turns the heading and pauses steering, while
 * a spinner pays out, puts a new one on the field and shrinks away. The coin sign and the trail
 * look after their own fading, the trail by reusing hidden dots.
 */
#include "game/minigames/bear_snake.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/object.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/rigid_body2d.h"
#include "engine/render/text_mesh.h"
#include "game/character/bear_controller.h"
#include "game/minigames/mini_games.h"
#include "game/sound/sound_manager.h"
#include "game/state/save_manager.h"
#include "game/state/values_controller.h"

namespace pufkin {

namespace {

constexpr float kDegToRad = 3.14159265f / 180;

// fmod keeps the sign of its input, so negative angles need the extra turn: -90 becomes 270, and
// 450 becomes 90.
float Wrap360(float deg) {
  float z = std::fmod(deg, 360.0f);
  if (z < 0) z += 360;
  return z;
}

}  // namespace

// --- BearSnake

void BearSnake::OnEnable() {
  // Pufkin is out of this game: scaled to nothing until the room puts him back.
  if (BearController* bear = BearController::Instance.Get()) bear->SetBearTransform(pk::Vec3::Zero(), pk::Vec3::Zero());
}

void BearSnake::Start() { body_ = object().GetComponent<pk::RigidBody2D>(); }

float BearSnake::Heading() const { return Wrap360(object().localEulerAngles().z); }

// Picks the quarter turn that leads away from the border while keeping the sideways direction. At
// the top border heading 45 (up and left) turns by +90 to 135 (down and left), and heading 315
// turns by -90 to 225 (down and right). A head-on hit at heading 0 matches no range and turns by
// -90, to run along the border.
float BearSnake::EdgeTurn(std::string_view tag, float z) {
  const bool left = (tag == "borderTop" && z > 0 && z < 89) || (tag == "borderBottom" && z > 180 && z < 269) ||
                    (tag == "borderLeft" && z > 90 && z < 179) || (tag == "borderRight" && z > 270 && z < 359);
  return left ? 90.0f : -90.0f;
}

void BearSnake::Allow() { allow_ = true; }

void BearSnake::Update(const pk::Time& t) {
  const float z = Heading() * kDegToRad;
  // Heading 0 points up and angles grow anticlockwise: at 90 the velocity is (-speed, 0), straight
  // left.
  if (pk::RigidBody2D* body = body_.Get()) body->SetVelocity({-std::sin(z) * speed, std::cos(z) * speed});

  pk::Input& input = world().input();
  const bool keyLeft = input.KeyHeld(pk::Key::Left), keyRight = input.KeyHeld(pk::Key::Right);
  if (allow_ && (input.pointerHeld() || keyLeft || keyRight)) {
    // A held pointer wins over the keys, and the half of the screen it is on picks the side. With
    // both keys held, right wins.
    const bool right = input.pointerHeld() ? input.pointerPosition().x > world().screenSize().x / 2 : keyRight;
    object().SetLocalEulerAngles({0, 0, Heading() + (right ? -rotatePower : rotatePower)});
  }

  const pk::Vec3 p = object().localPosition;
  // Beyond the field on either axis the snake goes back to the centre, keeping its depth and
  // heading.
  if (std::fabs(p.y) > kFieldHalf || std::fabs(p.x) > kFieldHalf) object().localPosition = {0, 0, p.z};

  timer_ += t.deltaTime;
  if (timer_ > nextTimer_) {
    // The draw starts at index 1, so clips[0] is not played here and at least two clips are
    // needed.
    if (clips.size() > 1)
      if (SoundManager* s = SoundManager::Instance.Get())
        s->Say(clips[static_cast<size_t>(world().random().Range(1, static_cast<int>(clips.size())))]);
    timer_ = 0;
    nextTimer_ = static_cast<float>(world().random().Range(5, 11));
  }
}

void BearSnake::OnTriggerEnter(const pk::ContactEvent& e) {
  if (!e.other) return;
  // rfind with position 0 tests for the prefix alone, so one branch serves the four border tags.
  if (e.otherTag.rfind("border", 0) == 0) {
    object().SetLocalEulerAngles({0, 0, Wrap360(Heading() + EdgeTurn(e.otherTag, Heading()))});
    // Steering stops for a moment so that a control still held down does not turn the snake
    // straight back into the border.
    allow_ = false;
    // A second hit during the pause restarts it in full; without this the Allow still pending from
    // the first hit would end it early.
    CancelInvoke(&BearSnake::Allow);
    Invoke(&BearSnake::Allow, kSteerPause);
    return;
  }
  if (e.otherTag == "spinner") Collect(*e.other);
}

void BearSnake::Collect(pk::Object& spinnerObj) {
  Spinner* spinner = spinnerObj.GetComponent<Spinner>();
  // A collected spinner stays in the world while it shrinks, so another contact with it must not
  // pay again.
  if (spinner && spinner->taken()) return;
  pk::Object* field = object().parent();
  if (coinPrefab) {
    pk::Object* sign = world().Instantiate("CoinPlus", coinPrefab, field);
    sign->SetPosition(spinnerObj.position() + pk::Vec3{0, 1, -2});
    sign->localRotation = pk::Quat::Identity();
    if (auto* c = sign->GetComponent<CoinPlus>()) c->Init("+" + std::to_string(kCoins));
  }
  if (spinnerPrefab) {
    pk::Random& r = world().random();
    // Drawn in hundredths to get fractions from a whole-number range: -135 gives -1.35.
    const float u = static_cast<float>(r.Range(-220, 220)) / 100, v = static_cast<float>(r.Range(-220, 220)) / 100;
    pk::Object* next = world().Instantiate("Spinner", spinnerPrefab, field);
    next->localPosition = {u, v, -2};
    next->localRotation = pk::Quat::Identity();
  }
  SaveManager::SetCoinsCount(WrappingAdd(SaveManager::coinsCount(), kCoins));
  SaveManager::SetLevelPoints(SaveManager::levelPoints() + kLevelPoints);
  if (SoundManager* s = SoundManager::Instance.Get()) {
    s->Coin();
    if (whip) s->PlayClip(whip, 1, 1);
  }
  if (ValuesController* needs = world().FindObjectOfType<ValuesController>(true))
    needs->AddPoints(ActionType::Smile, kSmileSeconds);
  // Published after the coins are saved, so a listener that reads the balance sees the new one.
  MiniGames::coinsChanged.Publish();
  ++collected_;
  // A spinner plays its shrinking exit; an object that has the tag but no Spinner is removed
  // directly.
  if (spinner) spinner->Destr();
  else world().Destroy(&spinnerObj);
}

void BearSnake::Dump(nlohmann::json& out) const {
  out["heading"] = Heading();
  out["x"] = object().localPosition.x;
  out["y"] = object().localPosition.y;
  out["allow"] = allow_;
  out["speed"] = speed;
  out["rotatePower"] = rotatePower;
  out["collected"] = collected_;
  out["timer"] = timer_;
  out["nextTimer"] = nextTimer_;
}

// --- Spinner

void Spinner::Start() {
  // With no sprites to choose from the renderer keeps the one it has.
  if (sprites.empty()) return;
  if (auto* r = object().GetComponent<pk::SpriteRenderer>())
    r->sprite = sprites[static_cast<size_t>(world().random().Range(0, static_cast<int>(sprites.size())))];
}

void Spinner::Update(const pk::Time& t) { object().Rotate({0, 0, kTurnPerSecond * t.deltaTime}); }

// Marks the spinner taken and switches its collider off first, then shrinks it over 0.4 s. The
// delay of 1 on Destroy leaves the shrink time to finish.
void Spinner::Destr() {
  taken_ = true;
  if (auto* shape = object().GetComponent<pk::Collider2D>()) shape->SetEnabled(false);
  world().TweenScale(object(), pk::Vec3::Zero(), 0.4f);
  world().Destroy(&object(), 1);
}

// --- CoinPlus

void CoinPlus::Init(const std::string& count) {
  if (pk::TextMesh* t = txt.Get()) t->text = count;
  if (pk::TextMesh* t = txtShadow.Get()) t->text = count;
}

void CoinPlus::Update(const pk::Time& t) {
  object().SetPosition(object().position() + object().up() * t.deltaTime);
  // Fades by 5% a frame, not by elapsed time: an alpha of 1 drops below the 0.05 limit after 59
  // frames, and the sign then removes itself.
  a_ *= 0.95f;
  if (pk::SpriteRenderer* s = sprite1.Get()) s->color = pk::Color(1, 1, 1, a_);
  if (pk::SpriteRenderer* s = sprite2.Get()) s->color = pk::Color(0, 0, 0, a_ * 0.5f);
  for (const auto* h : {&txt, &txtShadow})
    if (pk::TextMesh* m = h->Get()) m->color.a = a_;
  if (a_ < 0.05f) world().Destroy(&object());
}

// --- SnakeTrail

void SnakeTrail::Update(const pk::Time& t) {
  // Ageing runs before the checks on the head, so dots already laid still disappear when there is
  // no head to follow.
  for (Dot& d : dots_) {
    pk::Object* o = d.object.Get();
    if (!o || !o->activeSelf()) continue;
    d.age += t.deltaTime;
    if (d.age >= lasts) o->SetActive(false);
  }
  pk::Object* h = head.Get();
  if (!h || !dot.texture) return;
  timer_ += t.deltaTime;
  // Lays at most one dot a frame, and the wait starts again from zero after each.
  if (timer_ < every) return;
  timer_ = 0;
  pk::Object* d = NextDot();
  d->SetPosition(h->position() + pk::Vec3{0, 0, 0.5f});
  d->localScale = pk::Vec3::One();
  auto* r = d->GetComponent<pk::SpriteRenderer>();
  r->sprite = dot;
  r->color = color;
  // A reused dot may still have its old shrink running, which would work against the new one.
  world().KillTweens(*d);
  world().TweenScale(*d, pk::Vec3::One() * 0.35f, lasts);
}

pk::Object* SnakeTrail::NextDot() {
  // A dot that has faded goes down again; one more only while all of them still show.
  for (Dot& d : dots_)
    if (pk::Object* o = d.object.Get(); o && !o->activeSelf()) {
      d.age = 0;
      o->SetActive(true);
      return o;
    }
  pk::Object* o = world().CreateObject("TrailDot", &object());
  auto* r = o->AddComponent<pk::SpriteRenderer>(dot);
  r->size = {0.34f, 0.34f};
  r->sortingOrder = 4;
  // Handles to destroyed dots are dropped before the new one is added, so they do not pile up in
  // the list.
  std::erase_if(dots_, [](const Dot& d) { return !d.object.Get(); });
  dots_.push_back(Dot{o, 0});
  return o;
}

void SnakeTrail::OnDisable() {
  // A trail left behind is not there when the game opens again.
  for (Dot& d : dots_)
    if (pk::Object* o = d.object.Get()) o->SetActive(false);
}

void SnakeTrail::Dump(nlohmann::json& out) const {
  size_t shown = 0;
  for (const Dot& d : dots_)
    if (const pk::Object* o = d.object.Get(); o && o->activeSelf()) ++shown;
  out["dots"] = dots_.size();
  out["shown"] = shown;
}

// --- KeepUpright

void KeepUpright::Update(const pk::Time&) { object().SetRotation(pk::Quat::Identity()); }

}  // namespace pufkin
