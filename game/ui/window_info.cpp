/*
 * Handles the buttons and pausing of the small screens beside the settings. The information
 * screens return through BackToGameplay, while mail and store links are built by WindowSettings
 * and opened through AppLinks only when they are not empty.
 */
#include "game/ui/window_info.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/ui/text.h"
#include "game/ui/app_links.h"
#include "game/ui/window_settings.h"

namespace pufkin {

void BackToGameplay(GUIWindow& screen) {
  std::vector<GUIWindow*> screens;
  screen.world().FindObjectsOfType(screens, true);
  // Only the first match is opened. If there is none, the given screen still closes.
  for (GUIWindow* s : screens)
    if (s->TypeName() == "WindowGameplay") {
      s->Open();
      break;
    }
  screen.Close();
}

void WindowInfo::Start() {
  if (!loadInfo) return;
  // The text may arrive after this screen is gone, so the callback holds a handle and checks it
  // instead of keeping a bare pointer.
  pk::Handle<WindowInfo> self = this;
  loadInfo(*this, [self](const std::string& text) {
    if (WindowInfo* w = self.Get())
      if (pk::Text* t = w->infoText.Get()) t->text = text;
  });
}

void WindowInfo::_BackToGameplay_() { BackToGameplay(*this); }

void WindowInfo::_SendEmail_() {
  const std::string link = WindowSettings::MailLink(world().settings().GetString("mail.feedback", ""),
                                                    "Пуфкинленд [" + WindowSettings::Version(world()) + "]", "Отзыв:");
  if (link.empty()) pk::Log::Warning("mail.feedback is not an e-mail address; no mail is started");
  else AppLinks::OpenUrl(world(), link);
}

void WindowInfo::Dump(nlohmann::json& out) const { out["infoText"] = infoText ? infoText->text : ""; }

void WindowInfoGame::OnEnable() { world().SetTimeScale(0); }
void WindowInfoGame::OnDisable() { world().SetTimeScale(1); }

void WindowInfoGame::_BackToGameplay_() {
  // Time runs again before the gameplay screen opens; OnDisable would restore it only once this
  // screen closes, which BackToGameplay does last.
  world().SetTimeScale(1);
  BackToGameplay(*this);
}

namespace {
void OpenCompanion(pk::World& world) {
  const std::string url = WindowSettings::StoreUrl(world.settings().GetString("store.companionAppId", ""));
  if (url.empty()) pk::Log::Warning("store.companionAppId is not a package name; the store page is not opened");
  else AppLinks::OpenUrl(world, url);
}
}  // namespace

void WindowNewGame::_YES_() {
  OpenCompanion(world());
  // Closes even when no store page could be opened, unlike _OpenNewGamePage_, which leaves the
  // advert up.
  Close();
}
void WindowNewGame::_OpenNewGamePage_() { OpenCompanion(world()); }
void WindowNewGame::_NO_() { Close(); }

}  // namespace pufkin
