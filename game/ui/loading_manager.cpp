/*
 * Start and both LoadScene calls take one path: show the canvas, set the text, then start a
 * routine around the world's asynchronous load. That routine, Show, polls the load once a frame,
 * writes the percent to text and bar, and hides the canvas at the end or when there is no load.
 * Text, canvas and bar are reached through handles, and an empty one is skipped.
 */
#include "game/ui/loading_manager.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

namespace pufkin {


int LoadingManager::Percent(float progress) {
  // Stretches 0..0.9 to 0..100 and clamps the rest: 0.3 shows 33, and 0.95 still shows 100.
  double p = std::clamp(static_cast<double>(progress) / 0.9, 0.0, 1.0) * 100.0;
  // 0.45f / 0.9 lands a hair under 50 in binary floating point; the player is owed the 50.
  return static_cast<int>(p + 1e-3);
}

std::string LoadingManager::ProgressText(const std::string& displayText, int percent) {
  return displayText + " (" + std::to_string(percent) + "%)";
}

void LoadingManager::Awake() {
  if (Instance && Instance.Get() != this) {
    // Start checks this flag, so a duplicate loads nothing even if its Start still runs.
    duplicate_ = true;
    world().Destroy(&object());
    return;
  }
  Instance = this;
  world().DontDestroyOnLoad(&object());
}

void LoadingManager::Start() {
  if (duplicate_) return;
  ShowCanvas(true);
  SetProcess(kLoadingText);
  StartRoutine(Loading(kFirstScene, kLoadingText));
}

void LoadingManager::LoadScene(const std::string& sceneName, const std::string& displayText) {
  ShowCanvas(true);
  SetProcess(displayText);
  StartRoutine(Loading(sceneName, displayText));
}

void LoadingManager::LoadScene(int buildIndex, const std::string& displayText) {
  ShowCanvas(true);
  SetProcess(displayText);
  StartRoutine(Show(world().LoadSceneAsync(buildIndex), "#" + std::to_string(buildIndex), displayText));
}

// Not a coroutine itself: the load is requested at the call, and Show does the waiting.
pk::Routine LoadingManager::Loading(std::string sceneName, std::string displayText) {
  std::shared_ptr<pk::AsyncLoad> load = world().LoadSceneAsync(sceneName);
  return Show(std::move(load), std::move(sceneName), std::move(displayText));
}

// Takes its strings by value, because the routine outlives the call that started it and reads them
// again after each wait.
pk::Routine LoadingManager::Show(std::shared_ptr<pk::AsyncLoad> load, std::string what, std::string displayText) {
  if (!load) {
    pk::Log::Error("Cannot load scene ", what);
    ShowCanvas(false);
    co_return;
  }
  while (!load->IsDone()) {
    int percent = Percent(load->progress());
    SetProcess(ProgressText(displayText, percent));
    if (pk::Image* bar = progressBar.Get()) bar->fillAmount = percent / 100.0f;
    co_await pk::NextFrame{};
  }
  ShowCanvas(false);
}

void LoadingManager::SetProcess(const std::string& text) {
  if (pk::Text* t = process.Get()) t->text = text;
}

void LoadingManager::ShowCanvas(bool on) {
  if (pk::Object* c = loadingCanvas.Get()) c->SetActive(on);
}



void LoadingManager::Dump(nlohmann::json& out) const {
  if (pk::Text* t = process.Get()) out["process"] = t->text;
  if (pk::Object* c = loadingCanvas.Get()) out["loading"] = c->activeSelf();
}

}  // namespace pufkin
