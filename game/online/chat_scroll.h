#pragma once
// The chat's scrolling view: the chat text in a masked viewport, dragged up and down with the
// finger. While the player is at the end, new lines scroll in; while they read older lines, a
// new answer keeps the same lines in view (found again by their text) and a "new messages"
// button offers the way down.
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/math.h"

namespace pk {
class Object;
class Text;
}  // namespace pk

namespace pufkin {

class ChatScroll final : public pk::Component {
 public:
  // --- set by the scene code
  pk::Handle<pk::Object> content;  // holds `text`, pivot at its top
  pk::Handle<pk::Text> text;
  pk::Handle<pk::Object> newLinesButton;
  pk::Handle<pk::Object> emptyHint;  // shown while there is no line to show
  pk::Handle<pk::Object> scrollBar;  // a thin thumb at the right edge: where the view is in the chat
  pk::Vec2 viewSize{460, 600};  // the viewport, canvas units

  // Replaces the chat; keeps the reader's place unless they are at the end.
  void SetText(std::string value);
  void ScrollToEnd();
  // Canvas units from the top of the chat to the top of the view.
  float scrollTop() const { return scrollTop_; }
  float MaxScroll() const;
  bool following() const { return following_; }
  // Moves the view by `delta` canvas units (positive: towards older lines).
  void ScrollBy(float delta);

  std::string TypeName() const override { return "ChatScroll"; }
  void Dump(nlohmann::json& out) const override;

 protected:
  void OnPointerDown(const pk::PointerEvent& e) override;
  void OnPointerDrag(const pk::PointerEvent& e) override;
  void Update(const pk::Time& time) override;

 private:
  float HeightOf(const std::string& value) const;
  void Place();
  float scrollTop_ = 0;
  float contentHeight_ = 0;
  bool following_ = true;
  bool newBelow_ = false;
  float lastY_ = 0;
  std::string measured_;  // the text contentHeight_ was measured for
};

}  // namespace pufkin
