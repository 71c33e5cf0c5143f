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

// Lays out the room's two side columns once every feature has added its buttons: the doors on the
// right, top to bottom between the needs gauges and the typing bar; on the left the round buttons
// with captions (voice repeat, speech, questions, the graphics switch) bottom up from over the
// typing bar, and the photo button over the care row. No two overlap at 540 x 960.
void StackSideButtons(pk::Object& canvas);

// Where the side columns go, in the 540 x 960 reference (shared with the layout tests).
namespace side_layout {
inline constexpr float kReferenceHeight = 960;
inline constexpr float kDoorSize = 68;
inline constexpr float kRightTop = 184;     // under the needs gauges
inline constexpr float kRightBottom = 290;  // over the typing bar
inline constexpr float kRightMargin = 12;
inline constexpr float kRightMaxStep = 80;
inline constexpr float kLeftX = 52;         // centre, so a 100-wide caption stays on the screen
inline constexpr float kLeftBottom = 340;   // the lowest round button's centre
inline constexpr float kLeftStep = 102;
inline constexpr float kShareY = 250;
inline constexpr float kCaptionGap = 0;     // caption top under the button's bottom edge
inline constexpr float kCaptionWidth = 100;
inline constexpr const char* kLeftColumn[] = {"RecordButton", "SpeechButton", "QuestionsButton", "GraphicsButton"};
}  // namespace side_layout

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
