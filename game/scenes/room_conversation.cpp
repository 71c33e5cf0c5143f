/*
 * Builds what the player talks to Pufkin with: the chat controller with its built-in phrase book,
 * the typing bar, the answer bubble, two round voice buttons and the question list screen. Small
 * builders lay out the pieces and fill the public fields of the components that do the work, so
 * the code here is mostly wiring. A phrase goes from the field or the send button to the chat
 * controller, which holds the bubble and its label. The phrase book text is read once, handed raw
 * to the chat and parsed for the question list. Changes of the room's action show and hide the
 * talking controls.
 */
#include "game/scenes/room_conversation.h"

#include <vector>
#include <fstream>
#include <sstream>

#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/ui/icons.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/character/voice_lines.h"
#include "game/content/content_dir.h"
#include "game/content/phrasebook.h"
#include "game/conversation/chat_controller.h"
#include "game/conversation/pitch_audio_source.h"
#include "game/conversation/speech_input.h"
#include "game/conversation/window_questions.h"
#include "game/room/main_controller.h"
#include "game/room/window_gameplay.h"
#include "game/scenes/room_parts.h"
#include "game/sound/sound_assets.h"
#include "game/ui/super_button.h"
#include "game/ui/ui_kit.h"

namespace pufkin {

namespace {

using pk::Color;
using pk::IconType;
using pk::Vec2;
namespace style = kit::style;

// Reads the whole file in one go, in binary mode so that the bytes reach the parser unchanged. A
// file that cannot be opened is logged and gives empty text instead of stopping the build of the
// room.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    pk::Log::Error("Phrase book: cannot read ", path);
    return "";
  }
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Looks the controller up at the time of the call, so it can be kept as a callback and does
// nothing while there is no room. The chat and the way back from the question list share it.
void UpdateRoomCoins() {
  if (MainController* room = MainController::Instance.Get()) room->UpdateCoinsCount();
}

// The two pieces of a side button, as borrowed pointers into the world. The ring is a sibling of
// the button, not its child, so switching the button off leaves the ring showing: whoever hides
// one has to hide the other.
struct SideButtonParts {
  SuperButton* button = nullptr;
  pk::Image* progress = nullptr;  // a ring behind the button that fills while it records
};

// A round button on the left of the room with a caption under it.
SideButtonParts SideButton(pk::Object& screen, const std::string& name, IconType icon, const kit::ButtonStyle& look,
                           Vec2 position, const std::string& caption) {
  // The ring is made before the button so that it lies behind it. Both have their pivot in the
  // middle and take the same position, so they stay concentric: 86 against 64 leaves a rim of 11
  // units around the button. The object's name, the button's name plus "Progress", is also used to
  // find the ring later.
  SideButtonParts parts;
  pk::Object* o = kit::MakeNode(screen, name + "Progress", {86, 86}, position, {0, 0});
  kit::Rect(*o).pivot = {0.5f, 0.5f};
  parts.progress = o->AddComponent<pk::Image>();
  parts.progress->Panel(Color::Hex(0xFFD84D), 43);
  parts.progress->fillMethod = pk::FillMethod::Radial360;
  parts.progress->fillOrigin = pk::FillOrigin::Top;
  parts.progress->fillClockwise = true;
  // Empty at the start, so no ring is seen until the component that owns it raises the amount.
  parts.progress->fillAmount = 0;
  // Without this the rim that sticks out around the button would take presses meant for what lies
  // beside it.
  parts.progress->raycastTarget = false;

  SuperButton* b = kit::MakeIconButton(screen, name, icon, look, 64, position, {0, 0});
  kit::Rect(b->object()).pivot = {0.5f, 0.5f};
  // A child of the button, unlike the ring, so the caption comes and goes with it.
  pk::Object* cap = kit::MakeNode(b->object(), "Caption", {110, 24}, {0, -16}, {0.5f, 0});
  kit::Rect(*cap).pivot = {0.5f, 1};
  pk::Text* t = kit::MakeText(*cap, "Text", caption, 17, Color::White());
  t->fontStyle = pk::FontStyle::Bold;
  t->wrap = false;
  t->shadowColor = Color(0.25f, 0.12f, 0.3f, 0.7f);
  parts.button = b;
  return parts;
}

// The recording look of a round button: a red dot instead of its icon.
pk::Object* RecordingDot(SuperButton& button) {
  pk::Object* dot = kit::MakeNode(button.object(), "Recording", {26, 26}, {0, 0}, {0.5f, 0.5f});
  kit::Rect(*dot).pivot = {0.5f, 0.5f};
  auto* img = dot->AddComponent<pk::Image>();
  img->Panel(Color::Hex(0xFF3355), 13);
  img->raycastTarget = false;
  // Hidden until the component that receives the dot shows it; it is given the normal icon too, so
  // that it can swap the two.
  dot->SetActive(false);
  return dot;
}

// One entry of the question list: the question (or its stars with a price and a buy button
// while locked) and a play button once bought.
pk::Template QuestionEntry() {
  // The template runs on a new root for each entry and captures nothing, so entries share no
  // state. It leaves the texts empty and stores the widgets in the entry's QuestionButton, through
  // which they get their content.
  return [](pk::Object& root) {
    kit::Rect(root).sizeDelta = {440, 80};
    auto* bg = root.AddComponent<pk::Image>();
    bg->Panel(Color::White(), 20).Border(style::kPanelBorder, 2).Shadow(8, {0, -3}, style::kShadow);
    auto* entry = root.AddComponent<QuestionButton>();

    // The name runs from 20 to 320 of the 440 units, and the play button's left edge is at 440 -
    // 14 - 80 = 346, so the two never meet. Longer questions shrink down to size 14 instead of
    // widening the box.
    pk::Object* nameBox = kit::MakeNode(root, "ItemName", {300, 60}, {20, 0}, {0, 0.5f});
    kit::Rect(*nameBox).pivot = {0, 0.5f};
    pk::Text* name = kit::MakeText(*nameBox, "Text", "", 24, style::kInk, pk::TextAlign::Left);
    name->fontStyle = pk::FontStyle::Bold;
    name->bestFit = true;
    name->minFontSize = 14;
    entry->itemName = name;

    SuperButton* play = kit::MakeButton(root, "Play", "", style::kGreen, {80, 64}, {-14, 0}, {1, 0.5f}, IconType::Play);
    kit::Rect(play->object()).pivot = {1, 0.5f};
    entry->btnDoQuestion = play;
    // A handle and not a pointer: a press that comes after the entry is gone finds nothing and
    // does nothing. The buy button below uses the same handle.
    pk::Handle<QuestionButton> h = entry;
    play->onClick.AddListener([h] {
      if (QuestionButton* q = h.Get()) q->_DoTrick_();
    });

    // The lock covers the entry until the question is bought.
    pk::Object* lock = kit::MakeFill(root, "Locked");
    // The lock is made after the name and the play button and fills the entry, so its panel hides
    // both. Anything added to the entry after it would show through on a locked question.
    auto* lockBg = lock->AddComponent<pk::Image>();
    lockBg->Panel(Color::Hex(0xF1EBFF), 20).Border(style::kPanelBorder, 2);
    kit::MakeIcon(*lock, "Lock", IconType::Lock, {30, 30}, {34, 0}, {0, 0.5f}, Color::Hex(0xA98BF0));
    // The stars end at 62 + 220 = 282 and the buy button begins at 440 - 14 - 130 = 296, which
    // leaves 14 units between them.
    pk::Object* starsBox = kit::MakeNode(*lock, "ItemName2", {220, 50}, {62, 0}, {0, 0.5f});
    kit::Rect(*starsBox).pivot = {0, 0.5f};
    pk::Text* stars = kit::MakeText(*starsBox, "Text", "", 26, style::kInkSoft, pk::TextAlign::Left);
    stars->bestFit = true;
    stars->minFontSize = 12;
    stars->wrap = false;
    entry->itemName2 = stars;
    SuperButton* buy = kit::MakeButton(*lock, "Buy", "", style::kYellow, {130, 64}, {-14, 0}, {1, 0.5f});
    kit::Rect(buy->object()).pivot = {1, 0.5f};
    // The coin and the price hang on the button's child named "Face", so MakeButton must have made
    // one: the pointer is used without a check.
    pk::Object* face = buy->object().FindChild("Face");
    kit::MakeIcon(*face, "Coin", IconType::Coin, {38, 38}, {30, 0}, {0, 0.5f});
    pk::Object* priceBox = kit::MakeNode(*face, "Price", {64, 40}, {-14, 0}, {1, 0.5f});
    kit::Rect(*priceBox).pivot = {1, 0.5f};
    pk::Text* price = kit::MakeText(*priceBox, "Text", "", 28, Color::White(), pk::TextAlign::Right);
    price->fontStyle = pk::FontStyle::Bold;
    price->bestFit = true;
    price->minFontSize = 14;
    price->shadowColor = style::kTextShadow;
    entry->priceText = price;
    buy->onClick.AddListener([h] {
      if (QuestionButton* q = h.Get()) q->BuyTrick();
    });
    entry->lockedButton = lock;
  };
}

// Builds the question screen and returns its window for the caller to open. The book comes in by
// reference and is assigned to the window, so an empty one still gives a working screen, with no
// questions from it.
WindowQuestions* BuildQuestionsScreen(pk::Object& canvas, const Book& book, WindowGameplay* gameplay) {
  pk::Object* screen = kit::MakeScreen(canvas, "WindowQuestions");
  pk::Object* dim = kit::MakeFill(*screen, "Dim");
  dim->AddComponent<pk::Image>()->color = style::kDim;
  auto* window = screen->AddComponent<WindowQuestions>();
  window->book = book;
  window->buttonPrefab = QuestionEntry();

  pk::Object* panel = kit::MakePanel(*screen, "Panel", {480, 870}, {0, -10});
  pk::Object* title = kit::MakeNode(*panel, "Title", {420, 56}, {0, -44}, {0.5f, 1});
  kit::Rect(*title).pivot = {0.5f, 0.5f};
  kit::MakeText(*title, "Text", "Спроси Пуфкина", 36)->fontStyle = pk::FontStyle::Bold;
  pk::Object* hint = kit::MakeNode(*panel, "Hint", {440, 30}, {0, -88}, {0.5f, 1});
  kit::Rect(*hint).pivot = {0.5f, 0.5f};
  pk::Text* hintText = kit::MakeText(*hint, "Text", "Купи вопрос и узнай, что ответит Пуфкин!", 19, style::kInkSoft);
  hintText->wrap = false;
  hintText->bestFit = true;
  hintText->minFontSize = 12;

  pk::Object* coins = kit::MakeNode(*panel, "Coins", {150, 46}, {0, -136}, {0.5f, 1});
  kit::Rect(*coins).pivot = {0.5f, 0.5f};
  coins->AddComponent<pk::Image>()->Panel(Color::Hex(0xFFF4D6), 24);
  kit::MakeIcon(*coins, "CoinIcon", IconType::Coin, {36, 36}, {24, 0}, {0, 0.5f});
  pk::Object* count = kit::MakeNode(*coins, "Count", {90, 36}, {-12, 0}, {1, 0.5f});
  kit::Rect(*count).pivot = {1, 0.5f};
  pk::Text* coinsText = kit::MakeText(*count, "Text", "0", 26, Color::Hex(0xC98A12), pk::TextAlign::Right);
  coinsText->fontStyle = pk::FontStyle::Bold;
  window->coinsCountText = coinsText;

  // The entries, six to a page, from the top.
  pk::Object* list = kit::MakeNode(*panel, "List", {440, 6 * 86}, {0, -168}, {0.5f, 1});
  kit::Rect(*list).pivot = {0.5f, 1};
  window->buttonParent = list;

  // The list ends 168 + 516 = 684 units below the panel's top. The pager's middle is at 870 - 158
  // = 712 and half its height is 28, so it begins at 684 too: a taller list or another row needs
  // the pager moved.
  pk::Object* pager = kit::MakeNode(*panel, "Pager", {420, 56}, {0, 158}, {0.5f, 0});
  kit::Rect(*pager).pivot = {0.5f, 0.5f};
  SuperButton* prev = kit::MakeIconButton(*pager, "PrevPage", IconType::ArrowLeft, style::kLavender, 56, {40, 0}, {0, 0.5f});
  SuperButton* next = kit::MakeIconButton(*pager, "NextPage", IconType::ArrowRight, style::kLavender, 56, {-40, 0}, {1, 0.5f});
  kit::Rect(prev->object()).pivot = kit::Rect(next->object()).pivot = {0.5f, 0.5f};
  pk::Object* pageBox = kit::MakeNode(*pager, "Page", {200, 40}, {0, 0}, {0.5f, 0.5f});
  kit::Rect(*pageBox).pivot = {0.5f, 0.5f};
  window->pageText = kit::MakeText(*pageBox, "Text", "", 24, style::kInkSoft);
  window->prevPage = &prev->object();
  window->nextPage = &next->object();
  // A plain pointer will do here, since the pager's buttons sit below the object that carries the
  // window.
  prev->onClick.AddListener([window] { window->_PrevPage_(); });
  next->onClick.AddListener([window] { window->_NextPage_(); });

  SuperButton* back = kit::MakeButton(*panel, "Back", "Назад", style::kBlue, {220, 76}, {0, 36}, {0.5f, 0},
                                      IconType::ArrowLeft);
  back->onClick.AddListener([window] { window->_BackToGameplay_(); });
  // The coins are refreshed before the room's screen opens, so it comes up with the count left
  // after any purchase.
  window->backToGameplay = [gameplay] {
    UpdateRoomCoins();
    gameplay->Open();
  };
  return window;
}

}  // namespace

// Builds in the order the pieces need each other: the chat and its book first, then the field,
// which the voice repeat also takes, and the side buttons before the list that hides them. parts
// must already hold the gameplay window, the canvas and the HUD's button row.
void BuildRoomConversation(RoomParts& parts) {
  pk::World& world = parts.world;
  WindowGameplay* gameplay = parts.gameplay;
  pk::Object& screen = gameplay->object();

  // Made without a parent, so the chat does not depend on the room's screen being active.
  pk::Object* chatObj = world.CreateObject("ChatController");
  auto* chat = chatObj->AddComponent<ChatController>();
  chat->bookAsset = ReadText(content::PathOf(world.settings(), content::kPhrasebookFile));
  chat->inerErrorClips = VoiceLines::Clips(world, "error");
  chat->gameUrl = world.settings().GetString("server.contentUrl");
  chat->updateCoinsCount = UpdateRoomCoins;
  // The built-in book, also the question list's own copy until the server's arrives.
  Book builtIn;
  // If the text does not parse, builtIn stays a default Book and the rest of the room is still
  // built.
  if (auto parsed = ParseBook(chat->bookAsset, "built-in")) builtIn = std::move(*parsed);

  // --- the typing bar over the care buttons: part of their row, so it moves up with them over
  // the advert banner and steps aside with them while a mini-game's buttons show.
  pk::Object* bar = kit::MakeNode(*parts.hud.gameplayButtons, "TalkBar", {364, 64}, {0, 10}, {0.5f, 1});
  // Anchored to the top of the row with its pivot at the bottom, the bar stands 10 units above the
  // care buttons.
  kit::Rect(*bar).pivot = {0.5f, 0};
  // The field's 296 units and the send button's 60 leave 8 of the bar's 364 between them.
  pk::InputField* field = kit::MakeInputField(*bar, "InputPhrase", "Напиши Пуфкину...", {296, 60}, {0, 0}, {0, 0.5f});
  kit::Rect(field->object()).pivot = {0, 0.5f};
  field->characterLimit = static_cast<int>(kMaxPhraseCodePoints);
  chat->inputPhrase = field;
  SuperButton* send = kit::MakeIconButton(*bar, "SendButton", IconType::Send, style::kGreen, 60, {0, 0}, {1, 0.5f});
  kit::Rect(send->object()).pivot = {1, 0.5f};
  // The chat lives on an object of its own, outside the bar, so the listeners hold a handle and a
  // press without a chat does nothing.
  pk::Handle<ChatController> chatHandle = chat;
  auto sendPhrase = [chatHandle] {
    if (ChatController* c = chatHandle.Get()) c->PlayAnswerFromInput();
  };
  send->onClick.AddListener(sendPhrase);
  // Typing is for the room itself: a care action's plates, sponge and switch take its place.
  pk::Handle<pk::Object> barHandle = bar;
  MainController::actionChanged.Subscribe(parts.gameplay, [barHandle](ActionType action) {
    if (pk::Object* b = barHandle.Get()) b->SetActive(action == ActionType::None || action == ActionType::Smile);
  });
  // The submitted text is ignored because the chat has the field itself; Enter and the send button
  // thus take the same path.
  field->onSubmit.AddListener([sendPhrase](const std::string&) { sendPhrase(); });

  // --- what Pufkin says, in a bubble over his head, narrow enough to stay clear of both side columns
  pk::Object* bubble = kit::MakeNode(screen, "AnswerBubble", {360, 76}, {0, 736}, {0.5f, 0});
  kit::Rect(*bubble).pivot = {0.5f, 0.5f};
  pk::Object* tail = kit::MakeNode(*bubble, "Tail", {24, 24}, {0, 2}, {0.5f, 0});
  kit::Rect(*tail).pivot = {0.5f, 0.5f};
  // Turned by 45 degrees, the 24-unit square reaches about 17 units below its middle. The middle
  // lies 2 above the bubble's lower edge, so a tip of some 15 units points down at Pufkin, a
  // little less for the rounded corner.
  tail->localRotation = pk::Quat::Euler(0, 0, 45);
  tail->AddComponent<pk::Image>()->Panel(Color::White(), 4).Shadow(6, {0, -2}, style::kShadow);
  bubble->AddComponent<pk::Image>()->Panel(Color::White(), 26).Border(style::kPanelBorder, 2);
  pk::Object* said = kit::MakeFill(*bubble, "Text", 18, 18, 6, 6);
  pk::Text* saidText = kit::MakeText(*said, "Label", "", 24, style::kInk);
  saidText->fontStyle = pk::FontStyle::Bold;
  saidText->wrap = true;
  saidText->bestFit = true;
  saidText->minFontSize = 14;
  bubble->SetActive(false);
  chat->answerBubble = bubble;
  chat->answerText = saidText;

  // --- voice repeat
  SideButtonParts recParts = SideButton(screen, "RecordButton", IconType::Mic, style::kCoral, {46, 340}, "Повтори");
  SuperButton* rec = recParts.button;
  // The player sits on the button's own object next to PitchAudioSource, with its pitch set before
  // that component is added.
  auto* recPlayer = rec->object().AddComponent<pk::AudioSource>();
  recPlayer->pitch = PitchAudioSource::kPitch;
  auto* repeat = rec->object().AddComponent<PitchAudioSource>();
  repeat->buttonImage = recParts.progress;
  repeat->imageMicro = rec->object().FindChild("Face/Icon");
  repeat->imageBw = RecordingDot(*rec);
  repeat->typingField = field;
  rec->onClick.AddListener([repeat] { repeat->_Rec_(); });

  // --- speech input, only with a recogniser
  SideButtonParts speakParts = SideButton(screen, "SpeechButton", IconType::Chat, style::kBlue, {46, 432}, "Скажи");
  SuperButton* speak = speakParts.button;
  auto* speech = speak->object().AddComponent<SpeechInput>();
  // May be null. The button is built all the same, so the code below needs no second path, and is
  // then hidden together with its ring.
  speech->recognizer = SpeechRecognizer::FromSettings(world.settings(), world.settings().GetString("app.dataDir"));
  speech->buttonImage = speakParts.progress;
  speech->imageIdle = speak->object().FindChild("Face/Icon");
  speech->imageListen = RecordingDot(*speak);
  pk::Object* status = kit::MakeNode(speak->object(), "Status", {140, 28}, {44, 0}, {1, 0.5f});
  kit::Rect(*status).pivot = {0, 0.5f};
  speech->statusText = kit::MakeText(*status, "Text", "", 20, Color::White(), pk::TextAlign::Left);
  speech->statusText->fontStyle = pk::FontStyle::Bold;
  speech->statusText->shadowColor = Color(0.25f, 0.12f, 0.3f, 0.7f);
  speak->onClick.AddListener([speech] { speech->_Speak_(); });
  speak->object().SetActive(speech->recognizer != nullptr);
  speakParts.progress->object().SetActive(speech->recognizer != nullptr);

  // --- the question list
  WindowQuestions* questions = BuildQuestionsScreen(*parts.canvas, builtIn, gameplay);
  SuperButton* ask =
      SideButton(screen, "QuestionsButton", IconType::Question, style::kYellow, {46, 524}, "Вопросы").button;
  // The button's ring is not needed, as nothing records here. SideButton's result was cut down to
  // the button, so the ring is found by its name, which must stay "QuestionsButton" plus
  // "Progress".
  ask->object().world().FindByName("QuestionsButtonProgress")->SetActive(false);
  ask->onClick.AddListener([questions, gameplay] {
    questions->Open();
    gameplay->Close();
  });

  // Talking is for the room itself, like typing: while a care action's sponge, plates or switch
  // are out, the round talking buttons on the left step aside so none lies over them.
  std::vector<pk::Handle<pk::Object>> talking = {&rec->object(), &recParts.progress->object(), &ask->object()};
  // Without a recogniser these two must stay out of the list: the return to ActionType::None
  // switches everything in it on, which would bring back the button hidden above. The ring of the
  // question button is left out for the same reason.
  if (speech->recognizer) {
    talking.push_back(&speak->object());
    talking.push_back(&speakParts.progress->object());
  }
  MainController::actionChanged.Subscribe(parts.gameplay, [talking](ActionType action) {
    // The same test as for the typing bar, so a new action that allows talking has to be added in
    // both places. Going to Food, for example, hides the buttons, and going back to None shows
    // them again.
    const bool talk = action == ActionType::None || action == ActionType::Smile;
    for (const auto& h : talking)
      if (pk::Object* o = h.Get()) o->SetActive(talk);
  });
}

}  // namespace pufkin
