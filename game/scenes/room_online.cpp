/*
 * Builds the room's online screens in code: the player chat with its administrator page, the
 * nickname form, the promo-code form and the promo-code administration page. Each builder adds a
 * window component to a dimmed root, lays out its widgets, stores them in the component's fields
 * and points button presses at the component's methods, so layout and wiring live here and
 * behaviour lives in the windows. BuildRoomOnline runs it all: it configures the web helper,
 * installs the game services, then builds the screens. Screens that lead to one another are joined
 * by callbacks once both exist. Script calls for opening screens, waiting for the network and
 * scrolling the chat are registered last.
 */
#include "game/scenes/room_online.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "engine/automation/script_calls.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/settings.h"
#include "engine/core/world.h"
#include "engine/net/http_client.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/online/chat_scroll.h"
#include "game/online/game_services.h"
#include "game/online/promo_helper.h"
#include "game/online/web_controller.h"
#include "game/online/window_chat.h"
#include "game/online/window_nickname.h"
#include "game/online/window_promo_code.h"
#include "game/online/www_helper.h"
#include "game/room/main_controller.h"
#include "game/room/window_gameplay.h"
#include "game/scenes/room_parts.h"
#include "game/ui/super_button.h"
#include "game/ui/ui_kit.h"

namespace pufkin {

using pk::Color;
using pk::IconType;
using pk::Vec2;
namespace style = kit::style;

namespace {

// Used here as the light backing of the promo-code lists; the chat page takes the two night
// colours below instead.
constexpr Color kChatPaper = Color::Hex(0xF7F3FF);
// The chat itself is dark: the server gives players light colours (and the administrator
// whatever colour is set), which read well only on a dark page.
constexpr Color kChatNightTop = Color::Hex(0x40366A);
constexpr Color kChatNightBottom = Color::Hex(0x2E2650);
constexpr Color kChatInk = Color::Hex(0xF3EEFF);
constexpr Color kErrorFill = Color::Hex(0xFFE4E6);
// Shared by the chat's error banner (text and badge) and the error line of the nickname form.
constexpr Color kErrorInk = Color::Hex(0xC23A55);

// Makes a screen root with a dimming image behind whatever is added later. The anchors run from
// -0.1 to 1.1 with no extra size, so the image is 1.2 times its parent each way: on a parent 500
// wide it is 600, reaching 50 past either side and leaving no undimmed edge.
pk::Object* Dimmed(pk::Object& canvas, const std::string& name) {
  pk::Object* root = kit::MakeScreen(canvas, name);
  pk::Image* dim = kit::MakeImage(*root, "Dim", style::kDim, {0, 0});
  pk::RectTransform& r = kit::Rect(dim->object());
  r.anchorMin = {-0.1f, -0.1f};
  r.anchorMax = {1.1f, 1.1f};
  r.sizeDelta = {0, 0};
  return root;
}

// The title hangs from the top centre of the panel, so a negative y moves it down. Each screen
// passes its own offset to suit its panel.
pk::Text* Title(pk::Object& panel, const std::string& text, float y = -48) {
  pk::Object* box = kit::MakeNode(panel, "Title", {380, 60}, {0, y}, {0.5f, 1});
  pk::Text* t = kit::MakeText(*box, "Text", text, 38);
  t->fontStyle = pk::FontStyle::Bold;
  return t;
}

// Puts the text inside a box node of the given size and returns the text, not the box. To move or
// hide the whole label, go through the text's parent, as the promo page does with its notice.
pk::Text* Label(pk::Object& parent, const std::string& name, const std::string& text, float size, Vec2 box,
                Vec2 position, Vec2 anchor, Color color = style::kInk, pk::TextAlign align = pk::TextAlign::Center) {
  pk::Object* o = kit::MakeNode(parent, name, box, position, anchor);
  return kit::MakeText(*o, "Text", text, size, color, align);
}

// Finds the caption a kit button was built with, so a window can rewrite it later. It relies on
// the caption being the first Text found under the button.
pk::Text* ButtonLabel(SuperButton* b) { return b->object().GetComponentInChildren<pk::Text>(true); }

// The chat screen: header, administrator tabs, the chat page (scrolling chat, error banner,
// input and send) and the administrator page (user list, ban toggle, clear).
WindowChat* BuildChat(RoomParts& parts, bool canPickNickname) {
  pk::World& world = parts.world;
  pk::Object* root = Dimmed(*parts.canvas, "WindowChat");
  auto* chat = root->AddComponent<WindowChat>();
  const pk::Settings& settings = world.settings();
  // The component's own value is passed as the fallback, so a missing setting leaves the default
  // name in place.
  chat->adminName = settings.GetString("admin.name", chat->adminName);
  // A value that is absent, not an array or not four long is skipped without a message; the
  // warning below is for four entries of which at least one is not a number.
  if (const nlohmann::json* c = settings.GetJson("admin.color"); c && c->is_array() && c->size() == 4) {
    float v[4];
    bool ok = true;
    // The type test comes before the read, and the && chain stops reading at the first bad entry.
    // For [1, "x", 0, 1] only v[0] is filled and ok turns false, so the unfilled entries are never
    // used.
    for (size_t i = 0; i < 4; ++i) ok = ok && (*c)[i].is_number() && ((v[i] = (*c)[i].get<float>()), true);
    if (ok) chat->adminColor = Color(v[0], v[1], v[2], v[3]);
    else pk::Log::Warning("admin.color is not four numbers; the default colour is used");
  }
  chat->bearCollider = parts.bearCollider;
  // The pointer is copied out of parts so that the callback keeps no reference to parts, which may
  // be gone by the time a button is pressed. The other callbacks here follow the same rule.
  WindowGameplay* gameplay = parts.gameplay;
  chat->openGameplay = [gameplay] { gameplay->Open(); };

  pk::Object* panel = kit::MakePanel(*root, "Panel", {508, 916});
  Title(*panel, "Чат игроков", -24);
  SuperButton* back = kit::MakeIconButton(*panel, "Back", IconType::ArrowLeft, style::kBlue, 68, {52, -54}, {0, 1});
  // With the pivot at the centre, (52, -54) is where the middle of the button sits, measured from
  // the panel's top left corner.
  kit::Rect(back->object()).pivot = {0.5f, 0.5f};
  back->onClick.AddListener([chat] { chat->_BackToGameplay_(); });

  // Who the player writes as, and the way to change it.
  pk::Text* name = Label(*panel, "NameLine", "", 22, {290, 48}, {24, -96}, {0, 1}, style::kInkSoft, pk::TextAlign::Left);
  // Long names shrink from size 22 down to 14 to stay inside the 290-wide box, clear of the
  // controls on the right of the row.
  name->bestFit = true;
  name->minFontSize = 14;
  chat->nameText = name;
  // When the services do not let the player pick a nickname, no button is made and
  // changeNameButton keeps its initial value, so code using that field must allow for there being
  // no button.
  if (canPickNickname) {
    SuperButton* rename = kit::MakeButton(*panel, "ChangeName", "Сменить ник", style::kWhite, {160, 48}, {-20, -96}, {1, 1});
    rename->onClick.AddListener([chat] { chat->_LogIn_(); });
    chat->changeNameButton = &rename->object();
  }

  // Administrator tabs, in the name row (the administrator's name is a setting, not a nickname).
  pk::Object* tabs = kit::MakeNode(*panel, "AdminButtons", {196, 48}, {-20, -96}, {1, 1});
  // The tabs sit at the same offset and corner as the ChangeName button, so the two would overlap
  // if both were shown.
  chat->adminButtons = tabs;
  SuperButton* tabChat = kit::MakeButton(*tabs, "TabChat", "Чат", style::kLavender, {92, 48}, {0, 0}, {0, 0.5f});
  SuperButton* tabAdmin = kit::MakeButton(*tabs, "TabAdmin", "", style::kYellow, {96, 48}, {0, 0}, {1, 0.5f}, IconType::Lock);
  // The number is an index into chat->pages, which is filled below in the order chat,
  // administrator. Changing the order of those push_back calls would swap what the tabs open.
  tabChat->onClick.AddListener([chat] { chat->_ChangePage_(0); });
  tabAdmin->onClick.AddListener([chat] { chat->_ChangePage_(1); });

  // --- page 0: the chat
  pk::Object* page = kit::MakeFill(*panel, "ChatPage", 24, 24, 156, 22);
  chat->pages.push_back(page);
  const Vec2 view{460, 596};
  pk::Object* viewport = kit::MakeNode(*page, "Viewport", view, {0, 0}, {0.5f, 1});
  auto* paper = viewport->AddComponent<pk::Image>();
  paper->Panel(Color::White(), 20).Gradient(kChatNightTop, kChatNightBottom).Border(Color::Hex(0x8E7CC8), 2);
  // Clips the chat to the view, so that lines scrolled past its edges do not show over the rest of
  // the panel.
  viewport->AddComponent<pk::RectMask>();
  auto* scroll = viewport->AddComponent<ChatScroll>();
  // Only this node carries the chat lines. The new-messages button, the scroll bar and the empty
  // hint are children of the viewport instead, so moving the content leaves them where they are.
  pk::Object* content = kit::MakeNode(*viewport, "Content", {view.x - 28, view.y}, {0, 0}, {0.5f, 1});
  pk::Text* chatText = kit::MakeText(*content, "ChatText", "", 24, kChatInk, pk::TextAlign::Left);
  // Bottom alignment keeps the newest lines at the lower edge while the chat is still shorter than
  // the view.
  chatText->valign = pk::TextVAlign::Bottom;
  // Zero insets tie the text to the content node, so it takes whatever size that node is given.
  kit::Rect(chatText->object()).Stretch(0, 0, 0, 0);
  scroll->content = content;
  scroll->text = chatText;
  // Must equal the starting size of Content above, 460 - 28 = 432 by 596. A change to the 28
  // margin has to be made in both places.
  scroll->viewSize = {view.x - 28, view.y};
  chat->chatText = chatText;
  chat->scroll = scroll;
  SuperButton* newer = kit::MakeButton(*viewport, "NewLines", "Новые сообщения", style::kBlue, {260, 52}, {0, 14},
                                       {0.5f, 0}, IconType::ArrowDown);
  newer->onClick.AddListener([scroll] { scroll->ScrollToEnd(); });
  // Starts hidden; the scroll component receives the object and can show it when needed.
  newer->object().SetActive(false);
  scroll->newLinesButton = &newer->object();
  pk::Image* thumb = kit::MakeImage(*viewport, "ScrollBar", Color(1, 1, 1, 0.35f), {6, 80}, {-4, -8}, {1, 1});
  thumb->Panel(Color(1, 1, 1, 0.35f), 3);
  // The bar is only an indicator: without this it could catch touches meant for the chat beneath
  // it.
  thumb->raycastTarget = false;
  thumb->object().SetActive(false);
  scroll->scrollBar = &thumb->object();
  pk::Object* hintBox = kit::MakeNode(*viewport, "EmptyHint", {400, 120});
  pk::Text* hint = kit::MakeText(*hintBox, "Text", "Здесь появятся сообщения игроков.", 24, Color::Hex(0xB9AEE0));
  hint->fontStyle = pk::FontStyle::Italic;
  scroll->emptyHint = hintBox;

  // The error banner over the top of the chat.
  pk::Object* error = kit::MakeNode(*page, "ErrorObject", {440, 96}, {0, -14}, {0.5f, 1});
  auto* errorBg = error->AddComponent<pk::Image>();
  errorBg->Panel(kErrorFill, 18).Border(Color::Hex(0xF5B5C0), 2).Shadow(10, {0, -3}, style::kShadow);
  pk::Image* badge = kit::MakeImage(*error, "Badge", kErrorInk, {44, 44}, {36, 0}, {0, 0.5f});
  kit::Rect(badge->object()).pivot = {0.5f, 0.5f};
  badge->Panel(kErrorInk, 22);
  badge->raycastTarget = false;
  kit::MakeIcon(badge->object(), "Icon", IconType::Info, {30, 30}, {0, 0}, {0.5f, 0.5f}, Color::White());
  pk::Object* errorBox = kit::MakeFill(*error, "TextBox", 64, 14, 8, 8);
  pk::Text* errorText = kit::MakeText(*errorBox, "ErrorText", "", 24, kErrorInk, pk::TextAlign::Left);
  errorText->fontStyle = pk::FontStyle::Bold;
  errorText->richText = false;  // the server's notice is shown as sent, never as markup
  // A long notice shrinks from 24 down to 14 to fit the fixed 96-high banner.
  errorText->bestFit = true;
  errorText->minFontSize = 14;
  error->SetActive(false);
  chat->errorObject = error;
  chat->errorText = errorText;

  // Input and send, for signed-in players.
  pk::Object* inputRow = kit::MakeNode(*page, "InputObject", {460, 84}, {0, 8}, {0.5f, 0});
  pk::InputField* field = kit::MakeInputField(*inputRow, "Input", "Сообщение...", {340, 76}, {0, 0}, {0, 0.5f});
  field->characterLimit = 200;
  SuperButton* send = kit::MakeButton(*inputRow, "SendButton", "", style::kGreen, {108, 76}, {0, 0}, {1, 0.5f}, IconType::Send);
  send->onClick.AddListener([chat] { chat->_SendMessage_(); });
  // Submitting from the field and pressing the button run the same method, so a check made in
  // _SendMessage_ covers both ways of sending.
  field->onSubmit.AddListener([chat](const std::string&) { chat->_SendMessage_(); });
  // Same size and place as the send button and not pressable, so the window can swap one for the
  // other without the row shifting. It starts hidden, with send visible.
  SuperButton* dots = kit::MakeButton(*inputRow, "DotButton", "...", style::kWhite, {108, 76}, {0, 0}, {1, 0.5f});
  dots->interactable = false;
  dots->object().SetActive(false);
  // The input row and the login button share the bottom of the page. The chat starts with the row
  // hidden and the login button showing, and the window is given both objects to switch between.
  inputRow->SetActive(false);
  chat->input = field;
  chat->sendButton = &send->object();
  chat->dotButton = &dots->object();
  chat->inputObject = inputRow;

  SuperButton* login = kit::MakeButton(*page, "LoginButton", "Войти в чат", style::kYellow, {360, 80}, {0, 10}, {0.5f, 0});
  // The login button and the rename button call the same method, so _LogIn_ has to serve both a
  // first sign-in and a later change of name.
  login->onClick.AddListener([chat] { chat->_LogIn_(); });
  chat->loginButton = &login->object();

  // --- page 1: the administrator's tools
  pk::Object* admin = kit::MakeFill(*panel, "AdminPage", 24, 24, 156, 22);
  chat->pages.push_back(admin);
  Label(*admin, "Header", "Администратор", 30, {460, 44}, {0, -10}, {0.5f, 1})->fontStyle = pk::FontStyle::Bold;
  chat->adminStatusText = Label(*admin, "Status", "", 22, {460, 70}, {0, -62}, {0.5f, 1}, style::kInkSoft);
  Label(*admin, "UsersHeader", "Игрок", 24, {460, 36}, {0, -150}, {0.5f, 1}, style::kInkSoft);
  pk::Object* userRow = kit::MakeNode(*admin, "UserRow", {460, 80}, {0, -196}, {0.5f, 1});
  SuperButton* prev = kit::MakeIconButton(*userRow, "Prev", IconType::ArrowLeft, style::kLavender, 70, {0, 0}, {0, 0.5f});
  SuperButton* next = kit::MakeIconButton(*userRow, "Next", IconType::ArrowRight, style::kLavender, 70, {0, 0}, {1, 0.5f});
  // The argument is the step through the user list: -1 for the previous user, 1 for the next.
  prev->onClick.AddListener([chat] { chat->_GetUserFromList_(-1); });
  next->onClick.AddListener([chat] { chat->_GetUserFromList_(1); });
  pk::Object* userBox = kit::MakeNode(*userRow, "CurrentUser", {300, 70});
  userBox->AddComponent<pk::Image>()->Panel(Color::White(), 18).Border(style::kPanelBorder, 2);
  pk::Text* current = kit::MakeText(*userBox, "CurrentUserText", "", 28);
  current->fontStyle = pk::FontStyle::Bold;
  // User names are typed by players, so markup in them is shown as plain characters.
  current->richText = false;
  current->bestFit = true;
  chat->currentUserText = current;
  SuperButton* load = kit::MakeButton(*admin, "LoadUsers", "Обновить список", style::kBlue, {360, 72}, {0, -300}, {0.5f, 1});
  load->onClick.AddListener([chat] { chat->_LoadUsers_(); });
  SuperButton* ban = kit::MakeButton(*admin, "Ban", "Бан / разбан", style::kCoral, {360, 72}, {0, -390}, {0.5f, 1}, IconType::Lock);
  ban->onClick.AddListener([chat] { chat->_BanCurrenUser_(); });
  SuperButton* clear = kit::MakeButton(*admin, "Clear", "Очистить чат", style::kCoral, {360, 72}, {0, -480}, {0.5f, 1}, IconType::Close);
  clear->onClick.AddListener([chat] { chat->_ClearChat_(); });
  // Page 0 is the one visible at the start, matching the first entry of chat->pages.
  admin->SetActive(false);
  return chat;
}

// Builds the nickname form. The window keeps a plain pointer to the services, which are owned
// elsewhere, so they must stay installed for as long as the window can be used.
WindowNickname* BuildNickname(RoomParts& parts, LocalGameServices* services) {
  pk::Object* root = Dimmed(*parts.canvas, "WindowNickname");
  auto* window = root->AddComponent<WindowNickname>();
  window->services = services;
  pk::Object* panel = kit::MakePanel(*root, "Panel", {470, 470});
  Title(*panel, "Твой ник в чате", -28);
  Label(*panel, "Hint", "Его увидят другие игроки. От 2 до 20 букв: буквы, цифры, пробел и . , ! ? ( ) ' ^ _ ;", 22,
        {410, 90}, {0, -96}, {0.5f, 1}, style::kInkSoft);
  pk::InputField* field = kit::MakeInputField(*panel, "Input", "Например, Пуфкинолюб", {410, 76}, {0, -196}, {0.5f, 1});
  field->characterLimit = 40;
  field->onSubmit.AddListener([window](const std::string&) { window->_Save_(); });
  window->input = field;
  pk::Text* error = Label(*panel, "Error", "", 22, {410, 40}, {0, -282}, {0.5f, 1}, kErrorInk);
  error->richText = false;
  window->errorText = error;
  // Centres at -108 and 108 with widths of 200 leave a gap of 16 between the two buttons.
  SuperButton* save = kit::MakeButton(*panel, "Save", "Готово", style::kGreen, {200, 80}, {-108, 40}, {0.5f, 0}, IconType::Check);
  SuperButton* later = kit::MakeButton(*panel, "Later", "Позже", style::kWhite, {200, 80}, {108, 40}, {0.5f, 0});
  save->onClick.AddListener([window] { window->_Save_(); });
  later->onClick.AddListener([window] { window->_Later_(); });
  return window;
}

// Builds the promo-code form. The hidden codes are read from the settings once, here, and the ways
// to the coin counter and the settings screen are given as callbacks, so the window itself needs
// to know neither.
WindowPromoCode* BuildPromoCode(RoomParts& parts) {
  pk::World& world = parts.world;
  pk::Object* root = Dimmed(*parts.canvas, "WindowPromoCode");
  auto* window = root->AddComponent<WindowPromoCode>();
  window->codes = HiddenPromoCodes::FromSettings(world.settings());
  MainController* room = parts.room;
  window->updateCoins = [room] {
    // The room controller may be null; the coin counter is then simply not refreshed.
    if (room) room->UpdateCoinsCount();
  };
  WindowGameplay* gameplay = parts.gameplay;
  // The settings screen is looked up at each press, not at build time, so it is found even if it
  // is built after this form.
  window->openSettings = [gameplay] {
    // The settings screen when the room has one, else the room itself.
    if (GUIWindow* settings = gameplay->FindScreen(WindowGameplay::kSettingsScreen)) settings->Open();
    else gameplay->Open();
  };
  pk::Object* panel = kit::MakePanel(*root, "Panel", {470, 600});
  Title(*panel, "Промо-код", -28);
  kit::MakeIcon(*panel, "Gift", IconType::Gift, {100, 100}, {0, -96}, {0.5f, 1}, Color::Hex(0xF2677A));
  Label(*panel, "Hint", "Введи промо-код и получи подарок!", 26, {410, 64}, {0, -206}, {0.5f, 1}, style::kInkSoft);
  pk::InputField* field = kit::MakeInputField(*panel, "Input", "Промо-код", {400, 80}, {0, -282}, {0.5f, 1});
  field->characterLimit = 64;
  field->onSubmit.AddListener([window](const std::string&) { window->CheckPromoCode(); });
  window->input = field;
  SuperButton* check = kit::MakeButton(*panel, "Check", "Проверить", style::kGreen, {300, 84}, {0, 128}, {0.5f, 0}, IconType::Check);
  check->onClick.AddListener([window] { window->CheckPromoCode(); });
  // Stands below the check button: it covers 40 to 112 above the panel's bottom edge and the check
  // button starts at 128, leaving 16 between them.
  SuperButton* back = kit::MakeButton(*panel, "Back", "Назад", style::kBlue, {220, 72}, {0, 40}, {0.5f, 0}, IconType::ArrowLeft);
  back->onClick.AddListener([window] { window->_BackToSettings_(); });
  // The administrator's way to the code list: a small key in the corner, in administrator mode.
  SuperButton* admin = kit::MakeIconButton(*panel, "AdminPage", IconType::Lock, style::kYellow, 56, {-44, -44}, {1, 1});
  kit::Rect(admin->object()).pivot = {0.5f, 0.5f};
  admin->onClick.AddListener([window] { window->_OpenAdminPage_(); });
  // The key is given to the window, which can show or hide it; nothing here hides it.
  window->adminPageButton = &admin->object();
  return window;
}

// Builds the administrator's promo-code page and links it both ways with the entry form, which
// therefore has to be built first. The page has two alternative contents: a notice for ordinary
// players and the tools with their three tabs.
PromoHelper* BuildPromoHelper(RoomParts& parts, WindowPromoCode* promo) {
  pk::World& world = parts.world;
  pk::Object* root = Dimmed(*parts.canvas, "PromoHelper");
  auto* page = root->AddComponent<PromoHelper>();
  page->shops = PromoHelper::LoadPrizeShops(world.settings());
  page->openBack = [promo] { promo->Open(); };
  promo->openAdminPage = [page] { page->Open(); };

  pk::Object* panel = kit::MakePanel(*root, "Panel", {508, 880});
  Title(*panel, "Промо-коды", -22);
  SuperButton* back = kit::MakeIconButton(*panel, "Back", IconType::ArrowLeft, style::kBlue, 68, {52, -52}, {0, 1});
  kit::Rect(back->object()).pivot = {0.5f, 0.5f};
  back->onClick.AddListener([page] { page->_Back_(); });

  pk::Text* notice = Label(*panel, "NotAdmin",
                           "Эта страница только для администратора. Включи режим администратора промо-кодом.", 26,
                           {420, 160}, {0, -200}, {0.5f, 1}, style::kInkSoft);
  // The label's box is stored, not its text, so the notice is switched as one object. It occupies
  // the same area as the tools below, so only one of the two should be visible at a time.
  page->notAdminNotice = notice->object().parent();

  pk::Object* tools = kit::MakeFill(*panel, "AdminButtons", 24, 24, 96, 22);
  page->adminButtons = tools;
  pk::Object* tabs = kit::MakeNode(*tools, "Tabs", {460, 56}, {0, 0}, {0.5f, 1});
  const char* tabNames[] = {"Создать", "Коды", "Использованные"};
  // Widths and gaps fill the 460 row exactly: 130 + 8 + 120 + 8 + 194 = 460. A longer caption
  // needs width taken from another tab.
  const float tabWidth[] = {130, 120, 194};
  float x = 0;
  for (int i = 0; i < 3; ++i) {
    SuperButton* t = kit::MakeButton(*tabs, std::string("Tab") + std::to_string(i), tabNames[i], style::kLavender,
                                     {tabWidth[i], 52}, {x, 0}, {0, 0.5f});
    // With the pivot on the left edge, x is where each tab begins: 0, 138 and 266.
    kit::Rect(t->object()).pivot = {0, 0.5f};
    x += tabWidth[i] + 8;
    // i is captured by value, so each tab keeps its own number. It is an index into page->pages,
    // which is filled below in the same order as tabNames.
    t->onClick.AddListener([page, i] { page->_SelectPage_(i); });
  }

  // Page 0: a new code.
  pk::Object* create = kit::MakeFill(*tools, "CreatePage", 0, 0, 76, 0);
  page->pages.push_back(create);
  Label(*create, "KindHeader", "Приз", 24, {460, 34}, {0, -4}, {0.5f, 1}, style::kInkSoft);
  SuperButton* kind = kit::MakeButton(*create, "TypeButton", "Food", style::kWhite, {400, 72}, {0, -44}, {0.5f, 1});
  kind->onClick.AddListener([page] { page->_ChangeType_(); });
  page->typeText = ButtonLabel(kind);
  SuperButton* nameButton = kit::MakeButton(*create, "NameButton", "—", style::kWhite, {400, 72}, {0, -130}, {0.5f, 1});
  nameButton->onClick.AddListener([page] { page->_ChangeName_(); });
  page->nameText = ButtonLabel(nameButton);
  page->nameButton = &nameButton->object();
  // Takes the same place as NameButton, since a prize is given either by picking an item or by
  // typing a number or message. The input starts hidden, in step with the initial Food caption.
  pk::InputField* field = kit::MakeInputField(*create, "Input", "Число или сообщение", {400, 72}, {0, -130}, {0.5f, 1});
  field->characterLimit = 150;
  page->input = field;
  page->inputObject = &field->object();
  field->object().SetActive(false);
  SuperButton* once = kit::MakeButton(*create, "OneTimeButton", "Одноразовый", style::kWhite, {400, 72}, {0, -216}, {0.5f, 1});
  once->onClick.AddListener([page] { page->_ChangeOneTime_(); });
  page->oneTimeText = ButtonLabel(once);
  SuperButton* add = kit::MakeButton(*create, "AddButton", "Создать код", style::kGreen, {320, 84}, {0, -320}, {0.5f, 1}, IconType::Plus);
  add->onClick.AddListener([page] { page->_AddPromo_(); });
  Label(*create, "Help", "Тип приза меняется нажатием; у товаров нажатие выбирает следующий товар.", 20, {420, 70},
        {0, -430}, {0.5f, 1}, style::kInkSoft);

  // Pages 1 and 2: the server's lists, shown as plain text.
  auto listPage = [&](const char* name, pk::Handle<pk::Text>& target, bool used) {
    pk::Object* p = kit::MakeFill(*tools, name, 0, 0, 76, 0);
    page->pages.push_back(p);
    // The bottom inset of 100 leaves room for the refresh button, which reaches 10 + 72 = 82 and
    // so stays 18 clear of the box.
    pk::Object* box = kit::MakeFill(*p, "Box", 0, 0, 0, 100);
    box->AddComponent<pk::Image>()->Panel(kChatPaper, 18).Border(style::kPanelBorder, 2);
    pk::Object* inner = kit::MakeFill(*box, "Inner", 16, 16, 14, 14);
    pk::Text* t = kit::MakeText(*inner, used ? "UsedCodes" : "CurrentCodes", "", 22, style::kInk, pk::TextAlign::Left);
    t->valign = pk::TextVAlign::Top;
    t->richText = false;
    // The list does not scroll: a longer one is shrunk from size 22 down to 12 to fit the box.
    t->bestFit = true;
    t->minFontSize = 12;
    target = t;
    SuperButton* refresh = kit::MakeButton(*p, "Refresh", "Обновить", style::kBlue, {240, 72}, {0, 10}, {0.5f, 0});
    refresh->onClick.AddListener([page, used] {
      if (used) page->_UpdateUsed_();
      else page->_UpdateCurrent_();
    });
    // Both list pages start hidden, leaving the create page as the one on view.
    p->SetActive(false);
  };
  listPage("CurrentPage", page->currentCodes, false);
  listPage("UsedPage", page->usedCodes, true);
  return page;
}

// Returns the first screen whose type name matches exactly, case included, or null when there is
// none.
GUIWindow* FindScreen(pk::World& world, const std::string& typeName) {
  std::vector<GUIWindow*> screens;
  world.FindObjectsOfType(screens, true);
  for (GUIWindow* s : screens)
    if (s->TypeName() == typeName) return s;
  return nullptr;
}

// Registers the calls under fixed names. The handlers capture nothing and look up what they need
// in the world passed to each call, so they hold no pointers into this room. A handler reports
// failure by filling error and returning false.
void RegisterOnlineScriptCalls() {
  using Args = std::vector<std::string>;
  // call openScreen WindowPromoCode   opens a screen of the room by its type (the promo-code
  //                                   screen's own door is on the settings screen)
  pk::automation::RegisterCall("openScreen", [](pk::World& world, const Args& args, std::string& error) {
    if (args.size() != 1) {
      error = "expected 'openScreen TYPE'";
      return false;
    }
    GUIWindow* screen = FindScreen(world, args[0]);
    if (!screen) {
      error = "no screen " + args[0];
      return false;
    }
    screen->Open();
    return true;
  });
  // call netIdle [SECONDS]           holds the script (not the game's rules) until no request is
  //                                   in flight, up to SECONDS of real time (5): headless frames
  //                                   run far faster than a server answers
  pk::automation::RegisterCall("netIdle", [](pk::World& world, const Args& args, std::string& error) {
    double limit = 5;
    // Only a single argument changes the limit. Text that is not a number reads as 0, which leaves
    // practically no time to wait.
    if (args.size() == 1) limit = std::atof(args[0].c_str());
    pk::HttpClient& net = pk::HttpClient::Of(world);
    // The steady clock is used so that a change of the system time cannot shorten or stretch the
    // wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
    // The count is tested before the clock, so an idle network succeeds even with a limit of 0. It
    // is read again after each poll, so a request started meanwhile is waited for too, within the
    // same limit.
    while (net.activeCount() > 0) {
      if (std::chrono::steady_clock::now() > until) {
        error = std::to_string(net.activeCount()) + " requests still running";
        return false;
      }
      // This loop blocks the caller, so it has to poll the client itself for the requests to
      // progress. The short sleep after it keeps the wait from using a whole core.
      net.Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  });
  // call chatScroll DELTA             scrolls the chat by DELTA canvas units (positive: older)
  pk::automation::RegisterCall("chatScroll", [](pk::World& world, const Args& args, std::string& error) {
    ChatScroll* s = world.FindObjectOfType<ChatScroll>(true);
    if (!s || args.size() != 1) {
      // A missing chat is reported first, whatever the arguments were.
      error = s ? "expected 'chatScroll DELTA'" : "no chat";
      return false;
    }
    s->ScrollBy(std::stof(args[0]));
    return true;
  });
}

}  // namespace

// Entry point for the online part of the room. The canvas must already be set in parts, since it
// is used at once, and the gameplay window must be valid when a callback opens it; only the room
// controller is checked for null.
void BuildRoomOnline(RoomParts& parts) {
  pk::World& world = parts.world;
  WWWHelper::Configure(world.settings());
  auto services = std::make_unique<LocalGameServices>(world.settings());
  // The plain pointer is taken before the move, because services is empty once ownership has
  // passed to Install. The chat and nickname builders need the concrete type.
  LocalGameServices* local = services.get();
  GameServices::Install(std::move(services));

  pk::Object* web = world.CreateObject("WebController");
  web->AddComponent<WebController>();

  WindowChat* chat = BuildChat(parts, local->CanPickNickname());
  WindowNickname* nickname = BuildNickname(parts, local);
  // Linked here because each of the two windows needs the other, so both must exist first.
  chat->openNickname = [nickname] { nickname->Open(); };
  // Administrator mode is read when the nickname form finishes, not now, so a change made in
  // between is respected.
  nickname->onDone = [chat] { chat->ShowAdminButtons(WindowChat::AdminMode()); };
  WindowPromoCode* promo = BuildPromoCode(parts);
  BuildPromoHelper(parts, promo);
  RegisterOnlineScriptCalls();
}

}  // namespace pufkin
