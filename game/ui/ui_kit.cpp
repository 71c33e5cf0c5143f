/*
 * Builds the objects and components of the game's screens in code. The small makers stack on one
 * another: MakeNode and MakeFill create a placed child, the panel, image, text and icon makers add
 * a component to it, and MakeButton and MakeInputField combine several of these. BuildDialog and
 * BuildLoadingScreen assemble whole screens from the same pieces, then hand the finished parts to
 * the component that runs them.
 */
#include "game/ui/ui_kit.h"

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_service.h"
#include "game/ui/loading_manager.h"
#include "game/ui/super_button.h"
#include "game/ui/window_dialog.h"

namespace pufkin::kit {

using pk::Color;
using pk::Vec2;

pk::Object* BuildCanvas(pk::World& world, const std::string& name, int sortOrder) {
  world.EnsureService<pk::UiService>();
  pk::Object* o = world.CreateObject(name);
  o->AddComponent<pk::Canvas>()->sortOrder = sortOrder;
  return o;
}

pk::RectTransform& Rect(pk::Object& object) {
  if (auto* rt = object.GetComponent<pk::RectTransform>()) return *rt;
  return *object.AddComponent<pk::RectTransform>();
}

pk::Object* MakeNode(pk::Object& parent, const std::string& name, Vec2 size, Vec2 position, Vec2 anchor) {
  pk::Object* o = parent.world().CreateObject(name, &parent);
  Rect(*o).Place(anchor, position, size);
  return o;
}

pk::Object* MakeFill(pk::Object& parent, const std::string& name, float left, float right, float top, float bottom) {
  pk::Object* o = parent.world().CreateObject(name, &parent);
  Rect(*o).Stretch(left, right, top, bottom);
  return o;
}

pk::Object* MakeScreen(pk::Object& canvas, const std::string& name) {
  pk::Object* o = MakeFill(canvas, name);
  // Switched off before it is returned, so whatever the caller adds goes onto an inactive object.
  o->SetActive(false);
  return o;
}

pk::Object* MakePanel(pk::Object& parent, const std::string& name, Vec2 size, Vec2 position, Vec2 anchor) {
  pk::Object* o = MakeNode(parent, name, size, position, anchor);
  auto* img = o->AddComponent<pk::Image>();
  img->Panel(Color::White(), style::kPanelRadius)
      .Gradient(style::kPanelTop, style::kPanelBottom)
      .Border(style::kPanelBorder, 3)
      .Shadow(26, {0, -10}, style::kShadow);
  return o;
}

pk::Image* MakeImage(pk::Object& parent, const std::string& name, Color color, Vec2 size, Vec2 position, Vec2 anchor) {
  pk::Object* o = MakeNode(parent, name, size, position, anchor);
  auto* img = o->AddComponent<pk::Image>();
  img->color = color;
  return img;
}

pk::Text* MakeText(pk::Object& parent, const std::string& name, const std::string& text, float fontSize, Color color,
                   pk::TextAlign align) {
  pk::Object* o = MakeFill(parent, name);
  auto* t = o->AddComponent<pk::Text>();
  t->text = text;
  t->fontSize = fontSize;
  t->color = color;
  t->align = align;
  return t;
}

pk::Icon* MakeIcon(pk::Object& parent, const std::string& name, pk::IconType icon, Vec2 size, Vec2 position,
                   Vec2 anchor, Color color) {
  pk::Object* o = MakeNode(parent, name, size, position, anchor);
  auto* i = o->AddComponent<pk::Icon>();
  i->icon = icon;
  i->color = color;
  return i;
}

namespace {

constexpr float kRimDepth = 6;  // how far the button's darker lip shows under its face

// The face of a raised button: the rim fills the whole button (and catches the pointer), the
// gradient face sits on it a few units higher, with a soft gloss on its upper half.
pk::Object* MakeButtonBody(pk::Object& o, const ButtonStyle& look) {
  auto* rim = o.AddComponent<pk::Image>();
  rim->Panel(look.rim, look.radius).Shadow(14, {0, -6}, style::kShadow);
  pk::Object* face = MakeFill(o, "Face", 0, 0, 0, kRimDepth);
  face->AddComponent<pk::Image>()->Panel(Color::White(), look.radius).Gradient(look.top, look.bottom);
  pk::Object* gloss = MakeFill(*face, "Gloss", 8, 8, 5, 0);
  auto& g = Rect(*gloss);
  // Only the lower anchor is raised, so the gloss starts 52 % up the face and keeps the side and
  // top insets given to MakeFill.
  g.anchorMin = {0, 0.52f};
  auto* gi = gloss->AddComponent<pk::Image>();
  gi->Panel(Color(1, 1, 1, 0.22f), look.radius - 6);
  // The face and its gloss lie over the rim, so both are taken out of pointer hits; the press then
  // lands on the rim's image, which shares its object with the SuperButton.
  gi->raycastTarget = false;
  face->GetComponent<pk::Image>()->raycastTarget = false;
  return face;
}

}  // namespace

SuperButton* MakeButton(pk::Object& parent, const std::string& name, const std::string& label, const ButtonStyle& look,
                        Vec2 size, Vec2 position, Vec2 anchor, pk::IconType icon) {
  pk::Object* o = MakeNode(parent, name, size, position, anchor);
  pk::Object* face = MakeButtonBody(*o, look);
  auto* button = o->AddComponent<SuperButton>();
  // Both sizes follow the button's height up to a cap. At 80 high the icon would be 52 and is held
  // to 44, and the font would be 34.04 and is held to 32; at 60 high they are 32 and 24.84. A
  // button with an icon must be more than 28 high for the icon to have any size.
  float iconSize = std::min(size.y - kRimDepth - 22, 44.0f);
  float fontSize = std::min(32.0f, (size.y - kRimDepth) * 0.46f);
  // Without a label no text object is made: the icon, if there is one, sits in the middle of the
  // face. MakeIconButton relies on this branch.
  if (label.empty()) {
    if (icon != pk::IconType::None) MakeIcon(*face, "Icon", icon, {iconSize, iconSize}, {0, 0}, {0.5f, 0.5f}, look.label);
    return button;
  }
  pk::Object* labelBox = face;
  if (icon != pk::IconType::None) {
    // Icon and label centred together.
    float textWidth = pk::Draw2D::MeasureText(label, fontSize, pk::FontStyle::Bold);
    // Positions are centres measured from the middle of the face. With a 44 icon and a text 100
    // wide, total is 154: the icon's centre is at -55 (from -77 to -33) and the label's at 27
    // (from -23 to 77), which leaves the gap of 10 between them.
    float gap = 10, total = iconSize + gap + textWidth;
    MakeIcon(*face, "Icon", icon, {iconSize, iconSize}, {-total * 0.5f + iconSize * 0.5f, 0}, {0.5f, 0.5f}, look.label);
    labelBox = MakeNode(*face, "LabelBox", {textWidth + 4, size.y - kRimDepth}, {total * 0.5f - textWidth * 0.5f, 0});
  }
  pk::Text* t = MakeText(*labelBox, "Label", label, fontSize, look.label);
  // Has to match the style passed to MeasureText, or the label box would be sized for a different
  // width.
  t->fontStyle = pk::FontStyle::Bold;
  // With wrapping off, a label too long for its box is shrunk, down to size 14, instead of
  // breaking into a second line.
  t->bestFit = true;
  t->minFontSize = 14;
  t->wrap = false;
  // Only light labels get the dark shadow: white passes the test, while the dark ink of kWhite has
  // a red of about 0.29 and does not.
  if (look.label.r > 0.9f && look.label.g > 0.9f) t->shadowColor = style::kTextShadow;
  return button;
}

SuperButton* MakeIconButton(pk::Object& parent, const std::string& name, pk::IconType icon, const ButtonStyle& look,
                            float diameter, Vec2 position, Vec2 anchor) {
  ButtonStyle round = look;
  // Half the diameter turns the square rim into a circle. The change is made on a copy because the
  // look passed in is usually a shared style constant.
  round.radius = diameter * 0.5f;
  return MakeButton(parent, name, "", round, {diameter, diameter}, position, anchor, icon);
}

pk::InputField* MakeInputField(pk::Object& parent, const std::string& name, const std::string& placeholder, Vec2 size,
                               Vec2 position, Vec2 anchor) {
  pk::Object* o = MakeNode(parent, name, size, position, anchor);
  auto* bg = o->AddComponent<pk::Image>();
  // The corner radius is kept to half the height: a field 36 high gets 18, and from 44 up it stays
  // at 22.
  bg->Panel(Color::White(), std::min(22.0f, size.y * 0.5f)).Border(style::kPanelBorder, 3).Shadow(10, {0, -3}, style::kShadow);
  pk::Object* area = MakeFill(*o, "TextArea", 20, 20, 6, 6);
  float fontSize = std::min(28.0f, size.y * 0.42f);
  // The hint and the typed text fill the same area with the same size and left alignment, so both
  // begin at the same spot.
  pk::Text* hint = MakeText(*area, "Placeholder", placeholder, fontSize, style::kInkSoft, pk::TextAlign::Left);
  hint->fontStyle = pk::FontStyle::Italic;
  hint->wrap = false;
  pk::Text* text = MakeText(*area, "Text", "", fontSize, style::kInk, pk::TextAlign::Left);
  text->wrap = false;
  auto* field = o->AddComponent<pk::InputField>();
  field->textComponent = text;
  field->placeholder = hint;
  return field;
}

WindowDialog* BuildDialog(pk::Object& canvas) {
  pk::Object* root = MakeScreen(canvas, "WindowDialog");
  // The dim overhangs the screen so it still covers it at the pop-in's 90 % scale.
  pk::Object* dim = canvas.world().CreateObject("Dim", root);
  auto& d = Rect(*dim);
  d.anchorMin = {-0.1f, -0.1f};
  d.anchorMax = {1.1f, 1.1f};
  // With no extra size the anchors alone set the extent: 1.2 times the screen each way, which is
  // still 1.08 times at 90 % scale.
  d.sizeDelta = {0, 0};
  dim->AddComponent<pk::Image>()->color = style::kDim;

  pk::Object* panel = MakePanel(*root, "Panel", {470, 360}, {0, -10});
  // A round badge over the panel's top edge.
  pk::Object* badge = MakeNode(*panel, "Badge", {96, 96}, {0, 0}, {0.5f, 1});
  Rect(*badge).pivot = {0.5f, 0.5f};  // centred on the panel's top edge
  badge->AddComponent<pk::Image>()
      ->Panel(Color::White(), 48)
      .Gradient(Color::Hex(0xFFB3C7), Color::Hex(0xF2789A))
      .Border(Color::White(), 5)
      .Shadow(12, {0, -4}, style::kShadow);
  pk::Icon* badgeIcon = MakeIcon(*badge, "Icon", pk::IconType::Question, {50, 50});

  // The margins leave 402 x 178 of the 470 x 360 panel. The top 58 clears the badge, which reaches
  // 48 down into the panel, and the bottom 124 clears the buttons, whose tops are at 106.
  pk::Object* textBox = MakeFill(*panel, "TextBox", 34, 34, 58, 124);
  pk::Text* text = MakeText(*textBox, "Text", "", 31, style::kInk);
  text->bestFit = true;
  text->minFontSize = 18;
  text->lineSpacing = 1.05f;

  auto* dialog = root->AddComponent<WindowDialog>();
  SuperButton* yes = MakeButton(*panel, "YesBtn", "Да", style::kGreen, {190, 80}, {-105, 66}, {0.5f, 0});
  SuperButton* no = MakeButton(*panel, "NoBtn", "Нет", style::kCoral, {190, 80}, {105, 66}, {0.5f, 0});
  // OK sits at the same height as the other two and overlaps them, so the dialog must show either
  // this button or the YES and NO pair.
  SuperButton* ok = MakeButton(*panel, "OkBtn", "OK", style::kBlue, {230, 80}, {0, 66}, {0.5f, 0});
  // Moves the pivots to the middle, so the offsets above place the buttons' centres: YES spans
  // -200 to -10 and NO 10 to 200, and all three reach from 26 to 106 above the panel's bottom.
  for (SuperButton* b : {yes, no, ok}) kit::Rect(b->object()).pivot = {0.5f, 0.5f};
  // The listeners keep a plain pointer to the dialog. That holds because the buttons live under
  // the dialog's own root; moving them elsewhere or removing the component alone would leave the
  // pointer dangling.
  yes->onClick.AddListener([dialog] { dialog->_YES_(); });
  no->onClick.AddListener([dialog] { dialog->_NO_(); });
  ok->onClick.AddListener([dialog] { dialog->_OK_(); });
  dialog->yesBtn = &yes->object();
  dialog->noBtn = &no->object();
  dialog->okBtn = &ok->object();
  dialog->dialogText = text;
  dialog->badgeIcon = badgeIcon;
  return dialog;
}

LoadingManager* BuildLoadingScreen(pk::World& world) {
  pk::Object* root = BuildCanvas(world, "LoadingManager", 1000);
  // The visuals hang under a child of their own, so switching that child off hides them while the
  // object with the LoadingManager stays active.
  pk::Object* screen = MakeFill(*root, "LoadingCanvas");
  auto* bg = screen->AddComponent<pk::Image>();
  bg->Gradient(Color::Hex(0xFFD9C7), Color::Hex(0xC9B6FF));

  // A few soft bubbles for depth.
  struct Bubble { Vec2 anchor, pos; float size; float alpha; };
  for (const Bubble& b : {Bubble{{0.1f, 0.85f}, {0, 0}, 180, 0.25f}, Bubble{{0.92f, 0.7f}, {0, 0}, 120, 0.2f},
                          Bubble{{0.2f, 0.2f}, {0, 0}, 140, 0.18f}, Bubble{{0.85f, 0.12f}, {0, 0}, 220, 0.22f}}) {
    // A radius of half the size makes each square image a circle, for example 90 for the bubble of
    // 180.
    MakeImage(*screen, "Bubble", Color(1, 1, 1, b.alpha), {b.size, b.size}, b.pos, b.anchor)->cornerRadius = b.size * 0.5f;
  }

  MakeIcon(*screen, "Heart", pk::IconType::Heart, {110, 110}, {0, 150}, {0.5f, 0.5f});
  pk::Object* titleBox = MakeNode(*screen, "Title", {500, 90}, {0, 40});
  pk::Text* title = MakeText(*titleBox, "Text", "Пуфкинленд", 58, Color::White());
  title->fontStyle = pk::FontStyle::Bold;
  title->shadowColor = Color(0.45f, 0.25f, 0.55f, 0.45f);
  title->shadowOffset = {0, -4};

  pk::Object* track = MakeNode(*screen, "ProgressTrack", {380, 30}, {0, -70});
  track->AddComponent<pk::Image>()->Panel(Color(1, 1, 1, 0.55f), 15).Border(Color(1, 1, 1, 0.9f), 3);
  // The inset of 5 leaves a bar of 370 x 20 inside the track, so the radius of 10 below gives it
  // fully rounded ends like the track's.
  pk::Object* fillObj = MakeFill(*track, "Fill", 5, 5, 5, 5);
  auto* fill = fillObj->AddComponent<pk::Image>();
  fill->Panel(Color::White(), 10).Gradient(Color::Hex(0xFF9DBA), Color::Hex(0xF2678E));
  fill->fillMethod = pk::FillMethod::Horizontal;
  fill->fillOrigin = pk::FillOrigin::Left;
  // Starts empty and is revealed from the left; a value of 0.5 would show 185 of the 370 units.
  fill->fillAmount = 0;

  pk::Object* processBox = MakeNode(*screen, "Process", {500, 50}, {0, -122});
  pk::Text* process = MakeText(*processBox, "Text", "", 28, Color::Hex(0x5B4A8A));

  // The fields are set only after AddComponent returns, so the manager cannot use them while it is
  // being added.
  auto* manager = root->AddComponent<LoadingManager>();
  manager->process = process;
  manager->loadingCanvas = screen;
  manager->progressBar = fill;
  return manager;
}

}  // namespace pufkin::kit
