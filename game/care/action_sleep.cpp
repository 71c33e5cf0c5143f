/*
 * Runs the bedtime action. A tap on the switch calls the turn method, which flips the sleep flag
 * and swaps Pufkin for the sleeping figure, with the shadow and the night tune. While the flag is
 * set, the per-frame tick raises the need about every half second and sends up a note. Notes come
 * from a shared list filled at the start: each hides itself when its flight ends, and a hidden one
 * is restarted before a new one is made. Leaving the action wakes Pufkin and hides what sleep had
 * shown.
 */
#include "game/care/action_sleep.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/audio/audio_source.h"
#include "engine/core/object.h"
#include "engine/render/material.h"
#include "engine/render/sprite_renderer.h"
#include "game/character/bear_controller.h"
#include "game/sound/sound_manager.h"
#include "game/state/save_manager.h"
#include "game/state/values_controller.h"

namespace pufkin {

namespace {
void Show(const pk::Handle<pk::Object>& h, bool on) {
  if (pk::Object* o = h.Get()) o->SetActive(on);
}
}  // namespace

void ActionSleep::Start() {
  if (!notePrefab) return;
  // kNotesReady is 2 / 0.5 + 1 = 5: four ticks fit into one note's life, and one more is spare.
  for (int i = 0; i < kNotesReady; ++i)
    if (pk::Object* n = MakeNote(); n->GetComponent<Note>()) n->SetActive(false);
}

void ActionSleep::OnEnable() {
  const std::vector<pk::AudioClipPtr>& lines = SaveManager::expilicit() && !moment18.empty() ? moment18 : moment;
  SoundManager* sound = SoundManager::Instance.Get();
  if (!lines.empty() && sound) {
    const pk::AudioClipPtr& clip = lines[static_cast<size_t>(world().random().Range(0, static_cast<int>(lines.size())))];
    // The first clip of moment goes out as a plain sound, the others through Say. Clips are
    // compared, not indexes, so the same clip drawn from moment18 counts too.
    if (!moment.empty() && clip == moment[0]) sound->PlayClip(clip, 1, 1);
    else sound->Say(clip);
  }
  if (sound)
    if (pk::AudioSource* music = sound->music.Get()) music->volume = 0;
}

void ActionSleep::OnDisable() {
  if (SoundManager* sound = SoundManager::Instance.Get()) sound->UpdateStates();
  // Leaving while asleep wakes him where the switch would: a room without Pufkin is no room.
  if (isSleep_) Wake();
  // Cleared only after the test above, which has to know whether he was asleep.
  isSleep_ = false;
  Show(brumkaSleep, false);
  if (pk::AudioSource* m = nightMusic.Get()) m->Pause();
  Show(shadow, false);
  if (pk::SpriteRenderer* b = turnButton.Get()) b->sprite.texture = spriteOff;
  // Notes still in the air are not there when the action opens again.
  for (const pk::Handle<pk::Object>& n : notes_) Show(n, false);
}

void ActionSleep::Wake() {
  BearController* bear = BearController::Instance.Get();
  if (!bear) return;
  // _Turn_ shrinks the holder to scale zero and only this block restores it, so bearZzzPos has to
  // be set.
  if (pk::Object* marker = bearZzzPos.Get()) {
    bear->object().localPosition = marker->position();
    bear->object().localScale = marker->localScale;
  }
}

void ActionSleep::_Turn_() {
  isSleep_ = !isSleep_;
  if (pk::SpriteRenderer* b = turnButton.Get()) b->sprite.texture = isSleep_ ? spriteOn : spriteOff;
  if (isSleep_) {
    Show(brumkaSleep, true);
    if (pk::AudioSource* m = nightMusic.Get()) {
      m->volume = SaveManager::soundsOn() ? 0.6f : 0;
      // A paused tune goes on from where it stopped; Play is for the first time the light goes
      // out.
      if (m->isPaused()) m->UnPause();
      else m->Play();
    }
    if (BearController* bear = BearController::Instance.Get()) {
      // Pufkin is hidden by a zero scale, and his object stays active.
      bear->object().localPosition = pk::Vec3::Zero();
      bear->object().localScale = pk::Vec3::Zero();
    }
  } else {
    Show(brumkaSleep, false);
    Wake();
    if (pk::AudioSource* m = nightMusic.Get()) m->Pause();
  }
  Show(shadow, isSleep_);
}

void ActionSleep::Tick(float deltaTime) {
  timer_ += deltaTime;
  // timer_ also grows while he is awake, so after more than half a second awake the first tick
  // comes at once.
  if (!(timer_ > kTickSeconds) || !isSleep_) return;
  ValuesController* needs = world().FindObjectOfType<ValuesController>();
  float sleepNeed = needs ? needs->values[static_cast<size_t>(ActionType::Sleep)] : 0;
  // Here the need is read before AddPoints, so the tick that carries it past 99 still earns its
  // level point.
  if (sleepNeed < kNoPointsFrom) SaveManager::SetLevelPoints(SaveManager::levelPoints() + 1);
  // The remainder is dropped: a frame of 2 seconds gives one tick, not four.
  timer_ = 0;
  if (needs) needs->AddPoints(ActionType::Sleep, kPointsPerTick);
  ++ticks_;
  if (notePrefab) {
    // A draw of 1500 with noteSpread 0.5 gives x = 1.5 * 0.5 = 0.75.
    float x = static_cast<float>(world().random().Range(-3000, 3000)) / 1000.0f * noteSpread;
    float y = static_cast<float>(world().random().Range(-3500, 4000)) / 1000.0f * noteSpread;
    pk::Object* note = NextNote();
    note->SetPosition({x, y, -3});
    note->localRotation = pk::Quat::Identity();
    if (!sprites.empty())
      if (auto* sr = note->GetComponent<pk::SpriteRenderer>())
        sr->sprite.texture = sprites[static_cast<size_t>(world().random().Range(0, static_cast<int>(sprites.size())))];
  }
}

pk::Object* ActionSleep::NextNote() {
  for (const pk::Handle<pk::Object>& h : notes_)
    if (pk::Object* n = h.Get(); n && !n->activeSelf()) {
      // Restart comes before the note is shown; with its old age it would hide again at its next
      // Update.
      if (Note* note = n->GetComponent<Note>()) note->Restart();
      n->SetActive(true);
      return n;
    }
  return MakeNote();
}

pk::Object* ActionSleep::MakeNote() {
  pk::Object* n = world().Instantiate("Note", notePrefab, &object());
  if (Note* note = n->GetComponent<Note>()) {
    // Keep must come before the note's Start, which sets a note with life_ still 0 to be
    // destroyed.
    note->Keep(kNoteLife);
    // Handles of notes that no longer exist are dropped here, so the list does not grow with dead
    // entries.
    std::erase_if(notes_, [](const pk::Handle<pk::Object>& h) { return !h.Get(); });
    notes_.emplace_back(n);
  } else {
    world().Destroy(n, kNoteLife);  // a note without its behaviour just goes
  }
  return n;
}

void ActionSleep::Dump(nlohmann::json& out) const {
  out["isSleep"] = isSleep_;
  out["timer"] = timer_;
  out["ticks"] = ticks_;
  out["notes"] = notes_.size();
  pk::Object* s = shadow.Get();
  out["shadow"] = s && s->activeSelf();
  pk::Object* b = brumkaSleep.Get();
  out["brumkaSleep"] = b && b->activeSelf();
  pk::AudioSource* m = nightMusic.Get();
  out["nightMusic"] = m && m->isPlaying();
}

// --- LightSwitcher

void LightSwitcher::Awake() { outline_ = object().GetComponent<pk::SpriteRenderer>(); }

void LightSwitcher::OnPointerTap(const pk::PointerEvent&) {
  ActionSleep* a = action.Get();
  if (!a) a = world().FindObjectOfType<ActionSleep>();
  if (a) a->_Turn_();
  isActive_ = !isActive_;
  if (SoundManager* s = SoundManager::Instance.Get()) {
    if (clickSound) s->PlayClip(clickSound, 1, 1);
    else s->Click();
  }
}

void LightSwitcher::FixedUpdate(const pk::Time& time) {
  time_ += time.fixedDeltaTime * 5;
  if (pk::SpriteRenderer* o = outline_.Get(); o && o->material)
    o->material->SetFloat("_Adjust3", isActive_ ? 0 : 0.2f * std::sin(time_));
}

void LightSwitcher::Dump(nlohmann::json& out) const { out["isActive"] = isActive_; }

// --- Note

void Note::Dump(nlohmann::json& out) const {
  out["speed"] = speed;
  out["a"] = a_;
  out["age"] = age_;
}

void Note::Keep(float life) { life_ = life; }

void Note::Restart() {
  a_ = 1;
  age_ = 0;
}

// A note on its own goes after three seconds.
void Note::Start() {
  if (life_ <= 0) world().Destroy(&object(), 3);
}

void Note::Update(const pk::Time& time) {
  // The strength falls by 1 a second: 0.6 after 0.4 seconds, and below zero after one, hence the
  // clamp for the colour. A kept note with a life of 2 is invisible for its second half.
  a_ -= time.deltaTime;
  object().SetPosition(object().position() + object().up() * (time.deltaTime * speed));
  if (auto* sr = object().GetComponent<pk::SpriteRenderer>()) sr->color = pk::Color(1, 1, 1, std::max(0.0f, a_));
  age_ += time.deltaTime;
  // Hiding is what hands a kept note back: NextNote looks for inactive ones.
  if (life_ > 0 && age_ >= life_) object().SetActive(false);
}

}  // namespace pufkin
