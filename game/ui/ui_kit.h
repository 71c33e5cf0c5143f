#pragma once
// Building blocks for the game's screens, so each screen's scene code is a few lines: a canvas,
// panels, labels, buttons with icons, input fields, and the two shared screens (the dialog and
// the loading screen). Everything is laid out in the canvas's 540 x 960 reference units.
//
//   pk::Object* canvas = kit::BuildCanvas(world);
//   WindowDialog* dialog = kit::BuildDialog(*canvas);
//   pk::Object* screen = kit::MakeScreen(*canvas, "WindowSettings");
//   auto* settings = screen->AddComponent<WindowSettings>();
//   pk::Object* panel = kit::MakePanel(*screen, "Panel", {460, 600});
//   kit::MakeText(*panel, "Title", "Настройки", 40, kit::style::kInk)->fontStyle = pk::FontStyle::Bold;
//   auto* back = kit::MakeButton(*panel, "Back", "Назад", kit::style::kBlue, {200, 72}, {0, 48}, {0.5f, 0});
//   back->onClick.AddListener([settings] { settings->_BackToGameplay_(); });
#include <string>

#include "engine/core/math.h"
#include "engine/ui/icons.h"
#include "engine/ui/text_layout.h"

namespace pk {
class Image;
class InputField;
class Object;
class RectTransform;
class Text;
class World;
}  // namespace pk

namespace pufkin {

class LoadingManager;
class SuperButton;
class WindowDialog;

namespace kit {

struct ButtonStyle {
  pk::Color top, bottom;  // gradient
  pk::Color rim;          // the darker lip under the button
  pk::Color label = pk::Color::White();
  float radius = 24;
};

namespace style {
inline constexpr pk::Color kInk = pk::Color::Hex(0x4A3F6B);        // body text
inline constexpr pk::Color kInkSoft = pk::Color::Hex(0x8A80A8);    // hints, placeholders
inline constexpr pk::Color kPanelTop = pk::Color::Hex(0xFFFFFF);
inline constexpr pk::Color kPanelBottom = pk::Color::Hex(0xF4EEFF);
inline constexpr pk::Color kPanelBorder = pk::Color::Hex(0xE6DCFF);
inline constexpr pk::Color kDim = pk::Color(0.16f, 0.10f, 0.28f, 0.55f);
inline constexpr pk::Color kShadow = pk::Color(0.20f, 0.10f, 0.35f, 0.30f);
inline constexpr pk::Color kTextShadow = pk::Color(0.15f, 0.08f, 0.25f, 0.35f);
inline constexpr float kPanelRadius = 30;
inline constexpr ButtonStyle kGreen{pk::Color::Hex(0x8AE6A8), pk::Color::Hex(0x3DBE79), pk::Color::Hex(0x2A9A5E)};
inline constexpr ButtonStyle kCoral{pk::Color::Hex(0xFFA59A), pk::Color::Hex(0xF2677A), pk::Color::Hex(0xC94A60)};
inline constexpr ButtonStyle kBlue{pk::Color::Hex(0x9CC3FF), pk::Color::Hex(0x6D8BF5), pk::Color::Hex(0x5068CC)};
inline constexpr ButtonStyle kYellow{pk::Color::Hex(0xFFE28A), pk::Color::Hex(0xFFB938), pk::Color::Hex(0xD98E1E)};
inline constexpr ButtonStyle kLavender{pk::Color::Hex(0xD7C6FF), pk::Color::Hex(0xA98BF0), pk::Color::Hex(0x8467CC)};
inline constexpr ButtonStyle kWhite{pk::Color::Hex(0xFFFFFF), pk::Color::Hex(0xEFE9FB), pk::Color::Hex(0xCFC3EC),
                                    pk::Color::Hex(0x4A3F6B)};
}  // namespace style

// A root object with a Canvas (540 x 960 reference, scaled to the window).
pk::Object* BuildCanvas(pk::World& world, const std::string& name = "Canvas", int sortOrder = 0);

// The RectTransform of an object (added when missing).
pk::RectTransform& Rect(pk::Object& object);

// An empty UI object of `size` whose pivot sits at `anchor` of the parent plus `position`.
pk::Object* MakeNode(pk::Object& parent, const std::string& name, pk::Vec2 size, pk::Vec2 position = {},
                     pk::Vec2 anchor = {0.5f, 0.5f});
// A UI object filling its parent, inset by margins.
pk::Object* MakeFill(pk::Object& parent, const std::string& name, float left = 0, float right = 0, float top = 0,
                     float bottom = 0);
// A full-screen screen root (inactive: screens are closed until opened). Add the GUIWindow.
pk::Object* MakeScreen(pk::Object& canvas, const std::string& name);

// A soft white rounded panel with a shadow.
pk::Object* MakePanel(pk::Object& parent, const std::string& name, pk::Vec2 size, pk::Vec2 position = {},
                      pk::Vec2 anchor = {0.5f, 0.5f});
pk::Image* MakeImage(pk::Object& parent, const std::string& name, pk::Color color, pk::Vec2 size,
                     pk::Vec2 position = {}, pk::Vec2 anchor = {0.5f, 0.5f});
// A label filling its parent (resize it through kit::Rect).
pk::Text* MakeText(pk::Object& parent, const std::string& name, const std::string& text, float fontSize,
                   pk::Color color = style::kInk, pk::TextAlign align = pk::TextAlign::Center);
pk::Icon* MakeIcon(pk::Object& parent, const std::string& name, pk::IconType icon, pk::Vec2 size,
                   pk::Vec2 position = {}, pk::Vec2 anchor = {0.5f, 0.5f}, pk::Color color = pk::Color::White());
// A raised, rounded gradient button with a bold label and an optional icon left of it (or alone,
// centred, when the label is empty).
SuperButton* MakeButton(pk::Object& parent, const std::string& name, const std::string& label,
                        const ButtonStyle& look, pk::Vec2 size, pk::Vec2 position = {},
                        pk::Vec2 anchor = {0.5f, 0.5f}, pk::IconType icon = pk::IconType::None);
// A round icon button (close, settings, arrows).
SuperButton* MakeIconButton(pk::Object& parent, const std::string& name, pk::IconType icon, const ButtonStyle& look,
                            float diameter, pk::Vec2 position = {}, pk::Vec2 anchor = {0.5f, 0.5f});
// A text field with a placeholder.
pk::InputField* MakeInputField(pk::Object& parent, const std::string& name, const std::string& placeholder,
                               pk::Vec2 size, pk::Vec2 position = {}, pk::Vec2 anchor = {0.5f, 0.5f});

// The shared dialog, closed, on top of the canvas's other screens (build it last).
WindowDialog* BuildDialog(pk::Object& canvas);
// The loading screen on its own canvas, above everything; it survives loads and loads "Main"
// on its first frame.
LoadingManager* BuildLoadingScreen(pk::World& world);

}  // namespace kit
}  // namespace pufkin
