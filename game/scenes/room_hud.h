#pragma once
// What the player sees over the room: the level badge with its progress ring, the coins, the
// four needs gauges, the gameplay screen's buttons and the music player's controls.
#include <array>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "game/state/types.h"

namespace pk {
class Icon;
class Image;
class Object;
class Text;
class World;
}  // namespace pk

namespace pufkin {

class MusicPlayer;
class SuperButton;
class WindowGameplay;

struct RoomHud {
  pk::Object* canvas = nullptr;
  WindowGameplay* gameplay = nullptr;
  pk::Object* gameplayButtons = nullptr;  // the care buttons' row
  pk::Object* gamesButtons = nullptr;     // the mini-game choice (filled by the game hub)
  pk::Object* shareButton = nullptr;
  pk::Text* coinsText = nullptr;
  pk::Text* levelText = nullptr;
  pk::Text* levelPointsText = nullptr;
  pk::Image* levelCircle = nullptr;
  std::array<pk::Image*, kNeedCount> circleFills{};
  // The care buttons in ActionType order (Food, Shower, Smile, Sleep, Fap).
  std::array<SuperButton*, 5> careButtons{};
  SuperButton* graphicsButton = nullptr;
  pk::Text* graphicsLabel = nullptr;
  pk::Object* musicControls = nullptr;
  pk::Text* songTitle = nullptr;
  pk::Icon* playPauseIcon = nullptr;
};

// Builds the HUD and the gameplay screen (open) on `canvas`. The buttons are wired to the room
// controller, the music player and the screen by the caller once those exist.
RoomHud BuildRoomHud(pk::Object& canvas);

// Stacks the side column's buttons (the HUD's own and the ones the features add) top to bottom
// with even gaps, and makes the column tall enough for them; called once every feature is in.
void StackSideButtons(pk::Object& canvas);

// Keeps the play/pause icon and the graphics caption in step with what they control.
class HudIndicators final : public pk::Component {
 public:
  pk::Handle<pk::Icon> playPauseIcon;
  pk::Handle<pk::Text> graphicsLabel;
  pk::Handle<MusicPlayer> player;

 protected:
  void Update(const pk::Time&) override;
};

inline constexpr const char* kGraphicsHighText = "Красиво";
inline constexpr const char* kGraphicsLowText = "Быстро";

}  // namespace pufkin
