/*
 * Runs two lasting channels, music and voice, plus a pool of short-lived effect objects. PlayClip
 * takes a spare object or builds one and notes when it is due back; Update returns it to the pool
 * after that time. The saved switches act in two ways: effects are not started at all while sounds
 * are off, whereas the channels keep running at volume 0.
 */
#include "game/sound/sound_manager.h"

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "game/sound/sound_assets.h"
#include "game/sound/sound_switches.h"

namespace pufkin {


void DefaultSoundPrefab(pk::Object& root) { root.AddComponent<pk::AudioSource>(); }

namespace {
pk::AudioSource* MakeChannel(pk::Object& parent, const char* name, bool loop) {
  pk::Object* o = parent.world().CreateObject(name, &parent);
  auto* s = o->AddComponent<pk::AudioSource>();
  s->loop = loop;
  return s;
}
}  // namespace


void SoundManager::Awake() {
  // A later manager does not displace one that is still alive.
  if (!Instance) Instance = this;
  // A scene that sets nothing still gets working channels and the build's own sounds.
  if (music.IsNull()) {
    auto* m = MakeChannel(object(), "Music", true);
    m->clip = LoadMusic(world(), "music/theme");
    // Playback begins here, but the volume the music switch calls for is set in Start by
    // UpdateStates.
    if (m->clip) m->Play();
    music = m;
  }
  if (voice.IsNull()) voice = MakeChannel(object(), "Voice", false);
  if (!soundPrefab) soundPrefab = DefaultSoundPrefab;
  if (!clickSound) clickSound = LoadSound(world(), "sounds/click");
  if (!coinSound) coinSound = LoadSound(world(), "sounds/coin");
  if (!congratSound) congratSound = LoadSound(world(), "sounds/congrat");
}

void SoundManager::Start() { UpdateStates(); }


void SoundManager::PlayClip(const pk::AudioClipPtr& clip, float volume, float pitch) {
  if (!SoundsSwitchOn(world())) return;
  if (!clip) return;  // a designer slot left empty: nothing to hear
  pk::Object* copy = TakeSpare();
  if (copy) {
    copy->SetName(clip->name());
    copy->SetParent(&object());
  } else {
    copy = world().Instantiate(clip->name(), soundPrefab ? soundPrefab : DefaultSoundPrefab, &object());
  }
  auto* source = copy->GetComponentInChildren<pk::AudioSource>(true);
  if (!source) {
    pk::Log::Warning("The sound template has no audio source; ", clip->name(), " not played");
    world().Destroy(copy);
    return;
  }
  source->clip = clip;
  source->volume = volume;
  source->pitch = pitch;
  source->Play();
  const double linger = static_cast<double>(clip->length()) + kEffectLinger;
  // A 2.5 s clip lingers 3.5 s, so its copy is due 3,500,000 microseconds from now. The sum is in
  // double because a float cannot hold every whole microsecond beyond about 16.8 s.
  playing_.push_back({copy, world().time().timeMicros + static_cast<int64_t>(linger * 1e6)});
}

pk::Object* SoundManager::TakeSpare() {
  // Takes the copy put away last. Handles whose object has since been destroyed are dropped on the
  // way, and null tells PlayClip to build a new one.
  while (!spare_.empty()) {
    pk::Object* o = spare_.back().Get();
    spare_.pop_back();
    if (o) return o;
  }
  return nullptr;
}

void SoundManager::Update(const pk::Time& t) {
  if (playing_.empty()) return;
  std::erase_if(playing_, [&](const Playing& p) {
    pk::Object* copy = p.copy.Get();
    // The copy was destroyed elsewhere: forget it without adding it to the spares.
    if (!copy) return true;
    if (t.timeMicros < p.until) return false;
    pk::Object* holder = spareHolder_.Get();
    // The holder is made when the first copy is put away, and again if it has been destroyed.
    if (!holder) {
      holder = world().CreateObject("Spare", &object());
      spareHolder_ = holder;
    }
    if (auto* source = copy->GetComponentInChildren<pk::AudioSource>(true)) source->Stop();
    copy->SetParent(holder);
    spare_.push_back(copy);
    return true;
  });
}

void SoundManager::Say(const pk::AudioClipPtr& clip) {
  auto* v = voice.Get();
  if (!v || !clip || v->isPlaying()) return;
  v->clip = clip;
  v->Play();
}

void SoundManager::Click() { PlayClip(clickSound, kClickVolume, 1); }

void SoundManager::Coin() { PlayClip(coinSound, 1, 1); }

void SoundManager::Congrat() {
  // Only lowers music that is switched on; otherwise setting 0.1 would make muted music audible.
  // The level stays down until MusicVolume or UpdateStates sets it again.
  if (auto* m = music.Get(); m && MusicSwitchOn(world())) m->volume = kCongratMusicVolume;
  PlayClip(congratSound, 1, 1);
}

void SoundManager::MusicVolume() {
  if (auto* m = music.Get()) m->volume = 1;
}

void SoundManager::PauseMusic(bool isOn) {
  auto* m = music.Get();
  if (!m) return;
  if (isOn) m->Pause();
  else m->UnPause();
}

// Changes volumes without stopping anything, so music switched back on is heard from wherever it
// has got to.
void SoundManager::UpdateStates() {
  if (auto* m = music.Get()) m->volume = MusicSwitchOn(world()) ? kMusicOnVolume : 0.f;
  if (auto* v = voice.Get()) v->volume = SoundsSwitchOn(world()) ? kVoiceOnVolume : 0.f;
}

void SoundManager::Dump(nlohmann::json& out) const {
  out["instance"] = Instance.Get() == this;
  out["effectsPlaying"] = playing_.size();
  out["effectsSpare"] = spare_.size();
  if (auto* m = music.Get()) {
    out["music"] = {{"clip", m->clip ? m->clip->name() : ""}, {"volume", m->volume}, {"isPlaying", m->isPlaying()},
                    {"isPaused", m->isPaused()}};
  }
  if (auto* v = voice.Get()) {
    out["voice"] = {{"clip", v->clip ? v->clip->name() : ""}, {"volume", v->volume}, {"isPlaying", v->isPlaying()}};
  }
}

}  // namespace pufkin
