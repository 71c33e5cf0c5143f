#pragma once
// Pointer (one finger: the mouse or the first touch), keys and typed text. Backends (the SDL
// window, the automation script) push raw events; the world applies them at the start of a frame,
// so game code sees a steady state for the whole frame.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace pk {

enum class Key : uint8_t {
  Unknown, A, R, Space, Escape, Enter, Backspace, Left, Right, Up, Down, Tab, Delete, Home, End,
  Count
};
const char* KeyName(Key key);
Key KeyFromName(const std::string& name);  // "R", "Space", "Escape", ... case-insensitive

struct InputEvent {
  enum class Type : uint8_t { PointerDown, PointerMove, PointerUp, KeyDown, KeyUp, Text } type;
  Vec2 position;  // pixels, origin at the bottom left
  Key key = Key::Unknown;
  std::string text;
};

class Input {
 public:
  // --- backends
  void PushPointerDown(Vec2 px) { queue_.push_back({InputEvent::Type::PointerDown, px, Key::Unknown, {}}); }
  void PushPointerMove(Vec2 px) { queue_.push_back({InputEvent::Type::PointerMove, px, Key::Unknown, {}}); }
  void PushPointerUp(Vec2 px) { queue_.push_back({InputEvent::Type::PointerUp, px, Key::Unknown, {}}); }
  void PushKey(Key key, bool down) {
    queue_.push_back({down ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp, {}, key, {}});
  }
  void PushText(std::string utf8) { queue_.push_back({InputEvent::Type::Text, {}, Key::Unknown, std::move(utf8)}); }

  // --- game code: state during the current frame
  bool pointerDown() const { return pointerDown_; }   // went down this frame
  bool pointerHeld() const { return pointerHeld_; }   // is down
  bool pointerUp() const { return pointerUp_; }       // went up this frame
  Vec2 pointerPosition() const { return pointerPos_; }
  Vec2 pointerDelta() const { return pointerDelta_; }
  bool KeyDown(Key k) const { return keyDown_[static_cast<int>(k)]; }
  bool KeyHeld(Key k) const { return keyHeld_[static_cast<int>(k)]; }
  bool KeyUp(Key k) const { return keyUp_[static_cast<int>(k)]; }
  const std::string& typedText() const { return typed_; }  // UTF-8 typed this frame

  // Text goes to whoever asked for it (an input field); the backend turns on the keyboard.
  bool textInputWanted = false;

 private:
  friend class InputDispatcher;
  std::vector<InputEvent> queue_;
  std::vector<InputEvent> frameEvents_;
  bool pointerDown_ = false, pointerHeld_ = false, pointerUp_ = false;
  Vec2 pointerPos_, pointerDelta_;
  bool keyDown_[static_cast<int>(Key::Count)] = {};
  bool keyHeld_[static_cast<int>(Key::Count)] = {};
  bool keyUp_[static_cast<int>(Key::Count)] = {};
  std::string typed_;
};

}  // namespace pk
