#include "game/online/chat_scroll.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/core/object.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace pufkin {
namespace {

constexpr float kEndSlack = 4;  // canvas units: this close to the end counts as at the end

// Where each "\n\n"-separated line of the chat starts (the chat text is "\n\nline\n\nline...\n").
std::vector<size_t> LineStarts(const std::string& s) {
  std::vector<size_t> starts;
  for (size_t at = s.find("\n\n"); at != std::string::npos; at = s.find("\n\n", at + 2)) starts.push_back(at);
  return starts;
}

std::string LineAt(const std::string& s, const std::vector<size_t>& starts, size_t k) {
  size_t end = k + 1 < starts.size() ? starts[k + 1] : s.size();
  return s.substr(starts[k], end - starts[k]);
}

}  // namespace

float ChatScroll::HeightOf(const std::string& value) const {
  pk::Text* t = text.Get();
  if (!t) return 0;
  std::string keep = std::move(t->text);
  t->text = value;
  float h = t->PreferredHeight(viewSize.x);
  t->text = std::move(keep);
  return h;
}

float ChatScroll::MaxScroll() const { return std::max(0.0f, contentHeight_ - viewSize.y); }

void ChatScroll::SetText(std::string value) {
  pk::Text* t = text.Get();
  if (!t || t->text == value) return;
  const std::string old = t->text;
  const float newHeight = HeightOf(value);
  if (!following_) {
    // The line at the top of the view and how far into it the view starts.
    std::vector<size_t> oldStarts = LineStarts(old), newStarts = LineStarts(value);
    size_t lo = 0, hi = oldStarts.size();
    float anchorTop = 0;
    while (lo < hi) {  // the last line that starts at or above the view's top
      size_t mid = (lo + hi) / 2;
      float top = HeightOf(old.substr(0, oldStarts[mid]));
      if (top <= scrollTop_) {
        anchorTop = top;
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    if (lo > 0) {
      size_t k = lo - 1;
      std::string anchor = LineAt(old, oldStarts, k);
      long best = -1;
      for (size_t j = 0; j < newStarts.size(); ++j) {
        if (LineAt(value, newStarts, j) != anchor) continue;
        if (best < 0 || std::labs(static_cast<long>(j) - static_cast<long>(k)) <
                            std::labs(best - static_cast<long>(k)))
          best = static_cast<long>(j);
      }
      if (best >= 0) scrollTop_ = HeightOf(value.substr(0, newStarts[best])) + (scrollTop_ - anchorTop);
    }
    newBelow_ = true;
  }
  t->text = std::move(value);
  measured_ = t->text;
  contentHeight_ = newHeight;
  if (following_) scrollTop_ = MaxScroll();
  Place();
}

void ChatScroll::ScrollToEnd() {
  following_ = true;
  newBelow_ = false;
  scrollTop_ = MaxScroll();
  Place();
}

void ChatScroll::ScrollBy(float delta) {
  scrollTop_ = std::clamp(scrollTop_ - delta, 0.0f, MaxScroll());
  following_ = scrollTop_ >= MaxScroll() - kEndSlack;
  if (following_) newBelow_ = false;
  Place();
}

void ChatScroll::OnPointerDown(const pk::PointerEvent& e) { lastY_ = e.worldPoint.y; }

void ChatScroll::OnPointerDrag(const pk::PointerEvent& e) {
  // Dragging the finger up shows newer lines, as on a phone.
  float dy = e.worldPoint.y - lastY_;
  lastY_ = e.worldPoint.y;
  ScrollBy(-dy);
}

void ChatScroll::Update(const pk::Time&) {
  // The view may change size with the font or the text may be set from outside: keep in bounds.
  // Laying out a long chat is not free: measure again only when the text was changed from outside.
  if (pk::Text* t = text.Get(); t && t->text != measured_) {
    measured_ = t->text;
    contentHeight_ = t->PreferredHeight(viewSize.x);
    if (following_) scrollTop_ = MaxScroll();
  }
  scrollTop_ = std::clamp(scrollTop_, 0.0f, MaxScroll());
  Place();
}

void ChatScroll::Place() {
  if (pk::Object* c = content.Get()) {
    pk::RectTransform* rt = c->GetComponent<pk::RectTransform>();
    if (!rt) rt = c->AddComponent<pk::RectTransform>();
    // Short chats sit at the bottom of the view, next to the input, like a messenger's.
    float height = std::max(contentHeight_, viewSize.y);
    float offset = contentHeight_ < viewSize.y ? 0 : scrollTop_;
    rt->Place({0.5f, 1}, {0.5f, 1}, {0, offset}, {viewSize.x, height});
  }
  if (pk::Object* bar = scrollBar.Get()) {
    const bool long_ = contentHeight_ > viewSize.y + 1;
    if (bar->activeSelf() != long_) bar->SetActive(long_);
    if (long_) {
      constexpr float kInset = 8, kMinThumb = 40;
      const float track = viewSize.y - 2 * kInset;
      const float thumb = std::max(kMinThumb, track * viewSize.y / contentHeight_);
      const float at = MaxScroll() > 0 ? scrollTop_ / MaxScroll() : 1;
      pk::RectTransform* rt = bar->GetComponent<pk::RectTransform>();
      if (!rt) rt = bar->AddComponent<pk::RectTransform>();
      rt->Place({1, 1}, {1, 1}, {-4, -kInset - (track - thumb) * at}, {6, thumb});
    }
  }
  if (pk::Object* b = newLinesButton.Get()) b->SetActive(newBelow_ && !following_);
  if (pk::Object* h = emptyHint.Get()) {
    const pk::Text* t = text.Get();
    const bool empty = !t || t->text.find_first_not_of('\n') == std::string::npos;
    if (h->activeSelf() != empty) h->SetActive(empty);
  }
}

void ChatScroll::Dump(nlohmann::json& out) const {
  out["scrollTop"] = scrollTop_;
  out["maxScroll"] = MaxScroll();
  out["contentHeight"] = contentHeight_;
  out["following"] = following_;
  out["newLinesBelow"] = newBelow_;
}

}  // namespace pufkin
