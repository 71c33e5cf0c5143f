/*
 * Registers the named calls through which automation scripts drive the room. A handler checks its
 * argument count, parses the words, looks up whatever live object it needs at call time, and only
 * then acts. Because the lookups wait until the call, registration itself needs no open room. A
 * handler that returns false has put the reason in error.
 */
#include "game/scenes/room_script_calls.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/automation/script_calls.h"
#include "engine/core/world.h"
#include "game/character/bear_controller.h"
#include "game/character/emotion_controller.h"
#include "game/character/pufkin_animation.h"
#include "game/scenes/room_backgrounds.h"
#include "game/room/main_controller.h"
#include "game/state/save_manager.h"
#include "game/state/values_controller.h"
#include "game/ui/window_dialog.h"
#include "game/room/window_gameplay.h"
#include "game/ui/windows.h"

namespace pufkin {

namespace {

using Args = std::vector<std::string>;

// The whole word must be one finite number: "30" passes, while "", "30x", "inf" and "nan" fail.
// The output may already be written when the result is false ("30x" leaves 30 there), so callers
// must test the result first.
bool Number(const std::string& s, double& out) {
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && p == end && std::isfinite(out);
}

// An enum value by its name or its number.
template <class E>
bool EnumArg(const std::string& s, int count, E& out) {
  // Tries 0 to count - 1, so the enum has to be contiguous from zero and count bounds what a
  // script may pass. Numbers are compared as text: "3" matches, "03" does not. Without a match the
  // output keeps its old value.
  for (int i = 0; i < count; ++i)
    if (ToString(static_cast<E>(i)) == s || std::to_string(i) == s) {
      out = static_cast<E>(i);
      return true;
    }
  return false;
}

// Returns null with the error already filled in, so callers need only pass the failure on.
MainController* Room(std::string& error) {
  MainController* room = MainController::Instance.Get();
  if (!room) error = "the room is not open";
  return room;
}

bool Want(const Args& args, size_t n, const char* usage, std::string& error) {
  if (args.size() == n) return true;
  error = std::string("expected '") + usage + "'";
  return false;
}

}  // namespace

void RegisterRoomScriptCalls() {
  using pk::automation::RegisterCall;

  RegisterCall("levelPoints", [](pk::World&, const Args& args, std::string& error) {
    double v = 0;
    if (!Want(args, 1, "levelPoints VALUE", error)) return false;
    if (!Number(args[0], v)) {
      error = "'" + args[0] + "' is not a number";
      return false;
    }
    SaveManager::SetLevelPoints(static_cast<float>(v));
    return true;
  });

  RegisterCall("need", [](pk::World&, const Args& args, std::string& error) {
    if (!Want(args, 2, "need Food|Shower|Smile|Sleep VALUE", error)) return false;
    ActionType need{};
    double v = 0;
    // The tests short-circuit from left to right, so the range check on v runs only after a
    // successful parse. Limiting the enum to kNeedCount keeps the index below within the needs.
    if (!EnumArg(args[0], kNeedCount, need) || !Number(args[1], v) || v < 0 || v > 100) {
      error = "expected a need (Food, Shower, Smile, Sleep) and a value from 0 to 100";
      return false;
    }
    MainController* room = Room(error);
    ValuesController* values = room ? room->valuesController.Get() : nullptr;
    if (!values) {
      // With no room the error is already set by Room(); this text is for a room without a values
      // controller.
      if (room) error = "the room has no needs";
      return false;
    }
    // The need's full-moment that gives this gauge now.
    const size_t i = static_cast<size_t>(need);
    const int64_t spend = values->spendSeconds[i];
    // At 100 the wanted moment is the clock itself, at 0 it lies a full spend time earlier. With
    // clock 10000, spend 3600 and value 30 it is 10000 - 2520 = 7480.
    const int64_t wanted = int64_t{values->Clock()} - std::llround(static_cast<double>(spend) * (1 - v / 100));
    // AddPoints is given a difference, not a moment: a stored timestamp of 9000 with 7480 wanted
    // gives -1520.
    values->AddPoints(need, static_cast<int32_t>(wanted - values->timestampes()[i]));
    values->RecomputeValues();
    return true;
  });

  auto dialogCall = [](bool question) {
    // The flag is captured by value, because the returned handler outlives this call of the
    // factory.
    return [question](pk::World& world, const Args& args, std::string& error) {
      if (!Want(args, 1, question ? "question TEXT" : "info TEXT", error)) return false;
      WindowDialog* dialog = Windows::GetWindow<WindowDialog>(world);
      if (!dialog) {
        error = "the scene has no dialog";
        return false;
      }
      if (question) dialog->OpenQuestion(args[0], {}, {});
      else dialog->OpenInfo(args[0], {});
      return true;
    };
  };
  RegisterCall("question", dialogCall(true));
  RegisterCall("info", dialogCall(false));

  RegisterCall("action", [](pk::World& world, const Args& args, std::string& error) {
    ActionType action{};
    if (!Want(args, 1, "action N", error)) return false;
    if (!EnumArg(args[0], 6, action)) {
      error = "'" + args[0] + "' is no care action";
      return false;
    }
    WindowGameplay* gameplay = Windows::GetWindow<WindowGameplay>(world);
    // The gameplay screen is tested first, so Room() runs, and may write its own error, only when
    // that screen exists. The inner test then fills in the other case.
    if (!gameplay || !Room(error)) {
      if (!gameplay) error = "the scene has no gameplay screen";
      return false;
    }
    gameplay->ChooseAction(static_cast<int>(action));
    return true;
  });

  RegisterCall("graphics", [](pk::World&, const Args& args, std::string& error) {
    if (!Want(args, 0, "graphics", error)) return false;
    MainController* room = Room(error);
    if (room) room->_ChangeGraphics_();
    return room != nullptr;
  });

  RegisterCall("touch", [](pk::World&, const Args& args, std::string& error) {
    TouchZoneType zone{};
    if (!Want(args, 1, "touch ZONE", error)) return false;
    if (!EnumArg(args[0], 6, zone)) {
      error = "'" + args[0] + "' is no body zone";
      return false;
    }
    MainController* room = Room(error);
    if (room) room->TouchToZone(zone);
    return room != nullptr;
  });

  RegisterCall("background", [](pk::World& world, const Args& args, std::string& error) {
    if (!Want(args, 1, "background NAME", error)) return false;
    RoomBackgrounds* looks = world.FindObjectOfType<RoomBackgrounds>(true);
    if (!looks) {
      error = "the scene has no background slot";
      return false;
    }
    // The choice is saved only after the slot has been found, so a failed call leaves the saved
    // background alone.
    SaveManager::ApplyCloth(ClothType::Background, args[0]);
    looks->Show(args[0]);
    return true;
  });

  RegisterCall("emotion", [](pk::World&, const Args& args, std::string& error) {
    EmotionType emotion{};
    double seconds = 0;
    if (!Want(args, 2, "emotion NAME SECONDS", error)) return false;
    if (!EnumArg(args[0], 11, emotion) || !Number(args[1], seconds) || seconds < 0) {
      error = "expected an expression name and seconds";
      return false;
    }
    BearController* bear = BearController::Instance.Get();
    EmotionController* face = bear ? bear->emotion.Get() : nullptr;
    if (!face) {
      error = "Pufkin has no face here";
      return false;
    }
    face->SetEmotion(emotion, static_cast<float>(seconds));
    return true;
  });

  // One of his idle moves now, as the scheduler would start it (for pictures of a given move).
  RegisterCall("idle", [](pk::World&, const Args& args, std::string& error) {
    if (!Want(args, 1, "idle TRIGGER", error)) return false;
    PufkinAnimation* anim = PufkinAnimation::Instance.Get();
    // Without an animation component the list is empty, so the search below fails and returns
    // before anim is dereferenced.
    const auto& moves = anim ? anim->randomAnimationTriggers : std::vector<std::string>{};
    if (std::find(moves.begin(), moves.end(), args[0]) == moves.end()) {
      error = "no idle move " + args[0];
      return false;
    }
    // A known move can still be refused; the script then gets a different error from that for an
    // unknown name.
    if (!anim->StartIdle(args[0])) {
      error = "Pufkin is not free";
      return false;
    }
    return true;
  });
}

}  // namespace pufkin
