#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/character/bear_controller.h"
#include "game/character/creator.h"
#include "game/character/emotion_controller.h"
#include "game/character/eyes_controller.h"
#include "game/character/pufkin_animation.h"
#include "game/character/pufkin_slaps.h"
#include "game/character/pufkin_template.h"
#include "game/character/voice_lines.h"
#include "game/content/content_dir.h"
#include "game/content/songs.h"
#include "game/scenes/room_ads.h"
#include "game/scenes/room_hud.h"
#include "game/scenes/room_care.h"
#include "game/scenes/room_look.h"
#include "game/scenes/room_conversation.h"
#include "game/scenes/room_charm.h"
#include "game/scenes/room_online.h"
#include "game/scenes/room_minigames.h"
#include "game/scenes/room_parts.h"
#include "game/scenes/room_play3d.h"
#include "game/scenes/room_script_calls.h"
#include "game/scenes/room_shop.h"
#include "game/scenes/room_wardrobe.h"
#include "game/scenes/scenes.h"
#include "game/room/main_controller.h"
#include "game/room/pufkin_greeting.h"
#include "game/room/room_state.h"
#include "game/state/values_controller.h"
#include "game/ui/app_links.h"
#include "game/sound/music_player.h"
#include "game/sound/sound_assets.h"
#include "game/sound/sound_manager.h"
#include "game/ui/super_button.h"
#include "game/ui/ui_kit.h"
#include "game/ui/window_dialog.h"
#include "game/room/window_gameplay.h"
#include "game/ui/windows.h"

namespace pufkin {

namespace {

constexpr const char* kActionNames[5] = {"ActionFood", "ActionShower", "ActionSmile", "ActionSleep", "ActionFap"};

// What the music channel plays before a song is chosen, as the song list names it (the music
// player has logged whatever is wrong with the list; a broken theme shows the built-in title).
std::string ThemeTitle(const pk::World& world) {
  return content::ReadSongs(content::PathOf(world.settings(), content::kSongsFile)).value.theme.title;
}

// A photo of the room for the player to share, in the data folder's photos.
void TakePhoto(pk::World& world) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(world.settings().GetString("app.dataDir", ".")) / "photos";
  std::error_code ec;
  fs::create_directories(dir, ec);
  const fs::path file = dir / ("pufkin-" + std::to_string(world.clock().NowUnixSeconds()) + ".png");
  const bool saved = !ec && AppLinks::SaveScreenshot(world, file.string());
  if (saved) pk::Log::Info("Photo saved: ", file.string());
  if (WindowDialog* dialog = Windows::GetWindow<WindowDialog>(world))
    dialog->OpenInfo(saved ? "Фото Пуфкина сохранено в папку с игрой!" : "Не получилось сохранить фото :(", nullptr);
}

}  // namespace

// The room: Pufkin in his room, the needs and coins over him, the gameplay screen and the dialog.
// Order matters: the sound manager before the music player, both before the room controller
// (which shows the player's controls), the screens' texts before the controller that fills them,
// and the dialog last so that it draws over every screen.
void BuildMainScene(pk::World& world) {
  RegisterRoomScriptCalls();

  RoomLook look = BuildRoomLook(world);

  pk::Object* sound = world.CreateObject("SoundManager");
  sound->AddComponent<SoundManager>();

  // The character holder: screens and actions move or hide Pufkin through it.
  pk::Object* holder = world.CreateObject("Bear", look.holder);
  holder->localPosition = room_layout::kHolderPosition;
  auto* bear = holder->AddComponent<BearController>();
  pk::Object* marker = world.CreateObject("PufkinTransform", holder);
  // Behind Pufkin: taps on him that miss his head and belly stop here instead of reaching the
  // room. Screens over the room (the chat) switch it off.
  pk::Object* catcher = world.CreateObject("BearCollider", holder);
  catcher->localPosition = {0, 1.3f, 0.7f};
  auto* box = catcher->AddComponent<pk::BoxCollider>();
  box->size = {1.9f, 2.7f, 0.2f};
  box->isTrigger = true;

  pk::Object* creatorObj = world.CreateObject("Creator");
  auto* creator = creatorObj->AddComponent<Creator>();
  creator->pufkinTransform = marker;
  creator->transform3D = holder;

  // Care actions: one object per action; the actions' own components arrive with them.
  pk::Object* actions = world.CreateObject("Actions");
  std::array<pk::Object*, 5> actionObjects{};
  for (size_t i = 0; i < actionObjects.size(); ++i) {
    actionObjects[i] = world.CreateObject(kActionNames[i], actions);
    actionObjects[i]->SetActive(false);
  }

  pk::Object* canvas = kit::BuildCanvas(world);
  RoomHud hud = BuildRoomHud(*canvas);
  WindowGameplay* gameplay = hud.gameplay;

  pk::Object* playerObj = world.CreateObject("MusicPlayer");
  auto* player = playerObj->AddComponent<MusicPlayer>();
  player->canvas = hud.musicControls;
  pk::Handle<pk::Text> title = hud.songTitle;
  player->songName = [title](std::string_view name) {
    if (pk::Text* t = title.Get()) t->text = std::string(name);
  };
  hud.songTitle->text = ThemeTitle(world);
  pk::Handle<MusicPlayer> playerHandle = player;
  auto music = [playerHandle](void (MusicPlayer::*op)()) {
    return [playerHandle, op] {
      if (MusicPlayer* p = playerHandle.Get()) (p->*op)();
    };
  };
  hud.musicControls->FindChild("PrevButton")->GetComponent<SuperButton>()->onClick.AddListener(music(&MusicPlayer::PrevSong));
  hud.musicControls->FindChild("PlayButton")->GetComponent<SuperButton>()->onClick.AddListener(music(&MusicPlayer::Pause));
  hud.musicControls->FindChild("NextButton")->GetComponent<SuperButton>()->onClick.AddListener(music(&MusicPlayer::NextSong));
  if (auto* indicators = hud.gameplay->object().GetComponent<HudIndicators>()) indicators->player = player;

  pk::Handle<pk::Object> pufkinHandle;
  RoomQuality* quality = look.quality;
  RoomState state = AddRoomState(world, [&](MainController& mc) {
    for (size_t i = 0; i < actionObjects.size(); ++i) mc.actionsObjects[i] = actionObjects[i];
    mc.clips = RoomVoiceClips(world);
    mc.newLevel = LoadSound(world, "sounds/congrat");
    mc.bearCollider = catcher;
    mc.gamesButtons = hud.gamesButtons;
    mc.gameplayButtons = hud.gameplayButtons;
    for (pk::Object* o : look.hightObjs) mc.hightObjs.push_back(o);
    for (pk::Object* o : look.lowObjs) mc.lowObjs.push_back(o);
    mc.coinsText = hud.coinsText;
    mc.levelText = hud.levelText;
    mc.levelPointsText = hud.levelPointsText;
    mc.levelCircle = hud.levelCircle;
    if (ValuesController* needs = mc.valuesController.Get())
      for (size_t i = 0; i < kNeedCount; ++i) needs->circleFills[i] = hud.circleFills[i];
    mc.creator = creator;
    mc.bearController = bear;
    mc.roomQuality = quality;
  });
  MainController* room = state.mainController;
  room->object().AddComponent<PufkinGreeting>();  // his hello once the room is his

  // The gameplay screen's buttons.
  for (size_t i = 0; i < hud.careButtons.size(); ++i) {
    SuperButton* button = hud.careButtons[i];
    pk::Handle<pk::Object> action = actionObjects[i];
    const bool fun = static_cast<ActionType>(i) == ActionType::Smile;
    if (fun) button->onClick.AddListener([gameplay] { gameplay->_ChooseFap_(); });
    else button->onClick.AddListener([gameplay, i] { gameplay->ChooseAction(static_cast<int>(i)); });
    // A care button shows once its action does something: the action's component is on its
    // object (for the fun action that is the game hub's page).
    gameplay->doors.push_back({&button->object(), [action] {
                                 pk::Object* o = action.Get();
                                 return o && !o->components().empty();
                               }});
  }
  hud.graphicsButton->onClick.AddListener([] {
    if (MainController* mc = MainController::Instance.Get()) mc->_ChangeGraphics_();
  });
  pk::World* w = &world;
  hud.shareButton->GetComponent<SuperButton>()->onClick.AddListener([w] { TakePhoto(*w); });

  RoomParts parts{world, look, hud};
  parts.canvas = canvas;
  parts.gameplay = gameplay;
  parts.room = room;
  parts.bear = bear;
  parts.creator = creator;
  parts.bearCollider = catcher;
  parts.actionObjects = actionObjects;
  // The features, each from its own file in game/scenes/ (one line each, in layer order).
  BuildRoomAds(parts);
  BuildRoomConversation(parts);
  BuildRoomShop(parts);
  BuildRoomCare(parts);
  BuildRoomOnline(parts);
  BuildRoomMinigames(parts);
  BuildRoomWardrobe(parts);
  BuildRoomPlay3d(parts);
  BuildRoomCharm(parts);
  StackSideButtons(*canvas);

  kit::BuildDialog(*canvas);
  gameplay->Open();
}

}  // namespace pufkin
