#pragma once
// What the room controller drives that belongs to parts of the room still to come: Pufkin
// himself, his face and the wardrobe screen. The room's scene code
// plugs these in when it builds the room (before the controller is created, e.g. inside the
// object's template); any link left empty is skipped, so the rules here run without the rest.
#include <functional>
#include <string>
#include <string_view>

#include "game/state/types.h"

namespace pk {
class Object;
}

namespace pufkin {

struct RoomLinks {
  // Builds Pufkin from his template and makes him the room's animated figure (slap triggers on,
  // idle animation, no rag-doll bodies, no own rigid body or capsule). Returns his object.
  std::function<pk::Object*()> createPufkin;

  // The face: emoController.SetEmotion, eyesController.SetEyes / MoveEyes.
  std::function<void(EmotionType, float seconds)> setEmotion;
  std::function<void(EyesType, float seconds)> setEyes;
  std::function<void(std::string_view howToMove)> moveEyes;
  // The eyes of the character holder (BearController's), which a change of action resets.
  std::function<void(EyesType, float seconds)> setHolderEyes;

  // The wardrobe screen refreshes its own coin text (WindowNewShop).
  std::function<void()> updateWardrobeCoins;

  // Pufkin's body material for the chosen quality (m_hight when true, m_low when false).
  std::function<void(bool best)> setPufkinMaterial;
};

}  // namespace pufkin
