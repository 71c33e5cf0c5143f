#pragma once
// Small vector icons drawn from shapes (no image files): coins, hearts, stars, a gear, arrows,
// player controls, a lock and the rest a game screen needs. `DrawIcon` fits the icon in a square
// centred in the rectangle; multi-coloured icons (the coin, the heart) use their own palette and
// take only the alpha of `color`.
#include <string_view>

#include "engine/render/draw2d.h"
#include "engine/ui/graphic.h"

namespace pk {

enum class IconType : uint8_t {
  None, Coin, Heart, Star, Gear, ArrowLeft, ArrowRight, ArrowUp, ArrowDown, Play, Pause, Next, Prev,
  Lock, Close, Check, Plus, Home, Chat, Sound, SoundOff, Music, Info, Moon, Drop, Apple, Smile, Shirt,
  Gamepad, Send, Mic, Trophy, Question, Cart, Gift,
  Count
};

const char* IconName(IconType type);
IconType IconFromName(std::string_view name);  // None when unknown

void DrawIcon(Draw2D& draw, IconType type, Rect rect, Color color);

// A drawn icon as a UI graphic.
class Icon final : public Graphic {
 public:
  Icon() { raycastTarget = false; }
  IconType icon = IconType::Star;

  void Draw(Draw2D& draw, const UiNode& node) const override;
  std::string TypeName() const override { return "Icon"; }
  void Dump(nlohmann::json& out) const override;
};

}  // namespace pk
