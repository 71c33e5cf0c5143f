/*
 * Keeps the scene table and swaps scenes at the end of a frame. The load calls only record a wish,
 * in pendingLoad_ or asyncLoad_, and RunSceneLoad acts on it once the frame's destruction is done.
 * An asynchronous load takes precedence: while one is in progress, a plain request waits, and it
 * is dropped when the asynchronous one completes.
 */
#include "engine/core/world.h"

#include "engine/core/log.h"

// A load asked for during a frame happens at its end: everything but the survivors of
// DontDestroyOnLoad is destroyed, then the scene's builder runs. An asynchronous load first runs
// the scene's preload steps, one a frame.

namespace pk {

void World::RegisterScene(int buildIndex, std::string name, SceneBuilder build, std::vector<ScenePreload> preload) {
  for (auto& s : scenes_)
    if (s.buildIndex == buildIndex) {
      // Registering a known index replaces that scene in place, so an index stays unique.
      s = {buildIndex, std::move(name), std::move(build), std::move(preload)};
      return;
    }
  scenes_.push_back({buildIndex, std::move(name), std::move(build), std::move(preload)});
}

bool World::HasScene(int buildIndex) const { return FindScene(buildIndex) != nullptr; }

const World::RegisteredScene* World::FindScene(int buildIndex) const {
  for (auto& s : scenes_)
    if (s.buildIndex == buildIndex) return &s;
  return nullptr;
}

const World::RegisteredScene* World::FindScene(std::string_view name) const {
  for (auto& s : scenes_)
    if (s.name == name) return &s;
  return nullptr;
}

int World::SceneBuildIndex(std::string_view name) const {
  const RegisteredScene* s = FindScene(name);
  return s ? s->buildIndex : -1;
}

void World::LoadScene(int buildIndex) {
  if (!FindScene(buildIndex)) {
    Log::Error("LoadScene: no scene with build index ", buildIndex);
    return;
  }
  pendingLoad_ = buildIndex;
}

void World::LoadScene(std::string_view name) {
  const RegisteredScene* s = FindScene(name);
  if (!s) {
    Log::Error("LoadScene: no scene named '", name, "'");
    return;
  }
  pendingLoad_ = s->buildIndex;
}

std::shared_ptr<AsyncLoad> World::LoadSceneAsync(int buildIndex) {
  auto op = std::make_shared<AsyncLoad>();
  if (!FindScene(buildIndex)) {
    Log::Error("LoadSceneAsync: no scene with build index ", buildIndex);
    // A failed request still returns an operation, already done, so a caller polling IsDone does
    // not wait forever.
    op->done_ = true;
    op->progress_ = 1;
    return op;
  }
  op->buildIndex_ = buildIndex;
  if (asyncLoad_) {
    // Only one asynchronous load exists at a time; the older one is reported as done so that its
    // waiters are released, though its scene never loads.
    asyncLoad_->done_ = true;  // superseded
    asyncLoad_->progress_ = 1;
  }
  asyncLoad_ = op;
  return op;
}

std::shared_ptr<AsyncLoad> World::LoadSceneAsync(std::string_view name) {
  const RegisteredScene* s = FindScene(name);
  if (!s) {
    Log::Error("LoadSceneAsync: no scene named '", name, "'");
    auto op = std::make_shared<AsyncLoad>();
    op->done_ = true;
    op->progress_ = 1;
    return op;
  }
  return LoadSceneAsync(s->buildIndex);
}

void World::RunSceneLoad() {
  if (asyncLoad_) {
    // This copy keeps the operation alive if a step or the builder asks for another load and
    // replaces asyncLoad_.
    auto op = asyncLoad_;
    const RegisteredScene* s = FindScene(op->buildIndex_);
    if (s && op->stepsDone_ < s->preload.size()) {
      s->preload[op->stepsDone_](*this);
      ++op->stepsDone_;
      // With 3 steps the progress reads 0.3, 0.6 and 0.9; the scene itself is built at the end of
      // the following frame.
      op->progress_ = 0.9f * static_cast<float>(op->stepsDone_) / static_cast<float>(s->preload.size());
      return;
    }
    // Both wishes are cleared before the builder runs, so a load the builder asks for is kept for
    // the next frame.
    asyncLoad_.reset();
    pendingLoad_ = -1;
    if (s) {
      RegisteredScene copy = *s;  // the builder may register scenes
      ActivateScene(copy);
    }
    op->progress_ = 1;
    op->done_ = true;
    return;
  }
  if (pendingLoad_ >= 0) {
    const RegisteredScene* s = FindScene(pendingLoad_);
    pendingLoad_ = -1;
    if (s) {
      RegisteredScene copy = *s;
      ActivateScene(copy);
    }
  }
}

void World::ActivateScene(const RegisteredScene& scene) {
  Log::Info("Loading scene '", scene.name, "' (", scene.buildIndex, ")");
  for (Object* r : std::vector<Object*>(rootPtrs_))
    if (!r->survivesLoads_) MarkDestroy(*r);
  // The old scene's OnDestroy callbacks finish here, before the builder creates anything.
  DrainDestroyQueues();
  activeScene_ = {scene.buildIndex, scene.name};
  // Scene time restarts at 0 while timeMicros runs on, so delays measured against it stay valid.
  time_.sceneStartMicros = time_.timeMicros;
  time_.time = 0;
  time_.unscaledTime = 0;
  if (scene.build) scene.build(*this);
  for (auto& s : services_) s.service->OnSceneLoaded(*this);
}

}  // namespace pk
