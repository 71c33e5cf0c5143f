#pragma once
// Small layout pieces the wardrobe's screens share: a bold label, the top bar with the way back,
// a title and the coins, and a coin-price line.
#include <functional>
#include <string>

#include "engine/core/handle.h"
#include "engine/core/math.h"

namespace pk {
class Object;
class Text;
}  // namespace pk

namespace pufkin::wardrobe_kit {

pk::Text* Label(pk::Object& parent, const std::string& name, const std::string& text, float size, pk::Color color,
                bool bold = true);
// The back button (top left), the title (top middle) and a coins pill (top right) whose count
// text is returned through `coinsText`.
void TopBar(pk::Object& screen, const std::string& title, std::function<void()> back, pk::Handle<pk::Text>* coinsText);

}  // namespace pufkin::wardrobe_kit
