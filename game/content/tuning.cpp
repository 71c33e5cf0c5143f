/*
 * Fills a Tuning that starts out with its built-in values, overwriting a value when the file gives
 * a valid one. Small readers handle the needs, the new game and the two level curves, each adding
 * its messages to a shared error list. On top of that sits a cache with one Tuning per content
 * folder. UseTuningOf picks the folder and CurrentTuning loads it when next asked, with one mutex
 * guarding the cache and the current choice.
 */
#include "game/content/tuning.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>

#include "game/content/content_dir.h"

namespace pufkin::content {

namespace {

// The fields are judged one by one, so a bad growth does not discard a good firstStep. With
// firstStep 100 and growth 1.3 the first levels cost 100, 130 and 169 points. A null reward means
// the curve has no rewardPerLevel to read.
void ReadCurve(ContentReader& levels, const char* name, LevelCurve& curve, int32_t* reward) {
  auto c = levels.Object(name);
  if (!c) return;
  if (auto v = c->Require<float>("firstStep")) {
    if (*v > 0) curve.firstStep = *v;
    else c->Error("firstStep", "expected a number above 0");
  }
  if (auto v = c->Require<float>("growth")) {
    // Below 1 a level would cost less than the one before it.
    if (*v >= 1.0f) curve.growth = *v;
    else c->Error("growth", "expected a number of at least 1");
  }
  if (auto v = c->Require<int32_t>("cap")) {
    if (*v >= 1) curve.cap = *v;
    else c->Error("cap", "expected a whole number above 0");
  }
  if (reward) {
    if (auto v = c->Require<int32_t>("rewardPerLevel")) {
      if (*v >= 0) *reward = *v;
      else c->Error("rewardPerLevel", "expected a whole number of at least 0");
    }
  }
}

// Clothes must be read before the applied list, because that list is checked against
// t.startClothes.
void ReadNewGame(ContentReader& root, Tuning& t) {
  auto ng = root.Object("newGame");
  if (!ng) return;
  if (auto v = ng->Require<int32_t>("coins")) {
    if (*v >= 0) t.startCoins = *v;
    else ng->Error("coins", "expected a whole number of at least 0");
  }
  if (auto clothes = ng->Require<std::vector<std::string>>("clothes")) {
    IdSet seen;
    bool good = true;
    // The list is taken whole or not at all, though all its mistakes are reported. For ["A", "",
    // "A"] index 1 is called empty and index 2 a duplicate, and the built-in clothes stay.
    for (size_t i = 0; i < clothes->size(); ++i)
      if ((*clothes)[i].empty() || seen.Seen((*clothes)[i])) {
        ng->Error("clothes[" + std::to_string(i) + "]",
                  (*clothes)[i].empty() ? "expected a cloth's name" : "duplicate cloth " + (*clothes)[i]);
        good = false;
      }
    if (good) t.startClothes = std::move(*clothes);
  }
  // Collected aside and swapped in at the end, so one bad entry keeps the whole built-in outfit
  // instead of leaving a partial one.
  std::vector<AppliedCloth> applied;
  bool good = true;
  IdSet slots;
  ng->Each("applied", [&](ContentReader& e, size_t) {
    AppliedCloth a;
    bool ok = e.Require("slot", a.slot) & e.Require("cloth", a.cloth);
    if (!ok) {
      good = false;
      return;
    }
    if (std::find(kClothSlots.begin(), kClothSlots.end(), a.slot) == kClothSlots.end()) {
      e.Error("slot", "unknown slot " + a.slot + " (Head, Accessories, Shirt, Legs, Foot or Background)");
      good = false;
    } else if (slots.Seen(a.slot)) {
      e.Error("slot", "duplicate slot " + a.slot);
      good = false;
    }
    // Putting on what the player does not own would show a cloth the wardrobe cannot take off.
    if (std::find(t.startClothes.begin(), t.startClothes.end(), a.cloth) == t.startClothes.end()) {
      e.Error("cloth", "unknown cloth " + a.cloth + " (not in newGame.clothes)");
      good = false;
    }
    applied.push_back(std::move(a));
  }, true, "slot");
  // If "applied" is absent or not a list, the callback never runs and good is still true; without
  // the last two tests the outfit would then be emptied. An empty list in the file does mean
  // wearing nothing.
  if (good && ng->Has("applied") && ng->json()["applied"].is_array()) t.appliedClothes = std::move(applied);
}

}  // namespace

Result<Tuning> ParseTuning(const nlohmann::json& doc, const std::string& shown) {
  Result<Tuning> r;
  ErrorList errors(shown);
  if (!doc.is_object()) {
    errors.Add("", "expected an object at the top level");
    r.errors = errors.Take();
    return r;
  }
  ContentReader root(doc, errors);
  Tuning& t = r.value;

  if (auto needs = root.Object("needs")) {
    const nlohmann::json* list = needs->Has("spendSeconds") ? &needs->json()["spendSeconds"] : nullptr;
    if (!list) needs->Error("spendSeconds", "missing");
    else if (!list->is_array() || list->size() != kNeedNames.size())
      needs->Error("spendSeconds", "expected a list of four numbers (Food, Shower, Smile, Sleep)");
    else
      for (size_t i = 0; i < kNeedNames.size(); ++i) {
        // Taken as 64 bits so that the range is tested before narrowing: 3000000000 exceeds the
        // int32_t limit of 2147483647 and is refused. A refused number leaves that need's built-in
        // time and does not affect the other three.
        const auto& v = (*list)[i];
        // A drain time of 0 would divide by zero every physics step.
        if (v.is_number_integer() && v.get<int64_t>() > 0 && v.get<int64_t>() <= std::numeric_limits<int32_t>::max())
          t.spendSeconds[i] = static_cast<int32_t>(v.get<int64_t>());
        else
          errors.Add("needs.spendSeconds[" + std::to_string(i) + "] (" + kNeedNames[i] + ")",
                     "expected a whole number above 0");
      }
  }

  ReadNewGame(root, t);

  if (auto levels = root.Object("levels")) {
    // The unlock scale pays no coins, hence the null reward.
    ReadCurve(*levels, "unlock", t.unlockLevel, nullptr);
    ReadCurve(*levels, "shown", t.shownLevel, &t.rewardPerLevel);
  }
  r.errors = errors.Take();
  return r;
}

Result<Tuning> ReadTuning(const std::string& path, const std::string& shown) {
  ErrorList errors(shown.empty() ? path : shown);
  auto doc = ReadJsonFile(path, errors);
  if (!doc) return {Tuning{}, errors.Take()};
  return ParseTuning(*doc, errors.file());
}

namespace {
// Guards the two variables below and the cache inside TuningOfLocked.
std::mutex gMutex;
std::string gCurrentDir;
const Tuning* gCurrent = nullptr;  // gCurrentDir's tuning once asked for: asked every frame, found once

// With gMutex held.
const Tuning& TuningOfLocked(const std::string& contentDir) {
  static std::map<std::string, Tuning> cache;  // its entries stay where they are
  auto it = cache.find(contentDir);
  if (it == cache.end()) {
    const std::string path = (std::filesystem::path(contentDir) / kTuningFile).string();
    auto r = ReadTuning(path, path);
    // Reached on a cache miss only. A folder whose file failed is cached too, with built-in
    // values, so it is neither read nor logged again.
    LogErrors(r.errors, "the game uses the built-in value");
    it = cache.emplace(contentDir, std::move(r.value)).first;
  }
  return it->second;
}
}  // namespace

// The reference may be used after the lock is released, since cached entries are not changed or
// erased.
const Tuning& TuningOf(const std::string& contentDir) {
  std::lock_guard lock(gMutex);
  return TuningOfLocked(contentDir);
}

const Tuning& CurrentTuning() {
  std::lock_guard lock(gMutex);
  // Calls the Locked variant because std::mutex cannot be locked again by the thread that holds
  // it.
  if (!gCurrent) gCurrent = &TuningOfLocked(gCurrentDir.empty() ? BuiltInDir() : gCurrentDir);
  return *gCurrent;
}

// Reads no file. Clearing gCurrent makes the next CurrentTuning look the folder up, while
// references handed out earlier still show the previous folder's tuning.
void UseTuningOf(const pk::Settings& settings) {
  std::lock_guard lock(gMutex);
  gCurrentDir = Dir(settings);
  gCurrent = nullptr;
}

}  // namespace pufkin::content
