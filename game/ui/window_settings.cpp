/*
 * Runs the settings screen: it flips saved switches, shows the version and opens store, web and
 * mail links. A switch handler writes the new value to SaveManager first and then redraws all
 * three switches from what is saved, so the images follow the store and hold no state of their
 * own. Links pass through builders that return an empty string for a setting they refuse, and the
 * callers then log a warning instead of opening anything. Other screens are looked up by type name
 * when needed, so a scene may lack them.
 */
#include "game/ui/window_settings.h"

#include <cctype>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/sound/sound_manager.h"
#include "game/state/save_manager.h"
#include "game/ui/app_links.h"

namespace pufkin {

namespace {

// Matches the runtime type name, so the wanted screen's class need not be included here. Returns
// the first match in the order the world lists them, or null when there is none.
GUIWindow* ScreenOfType(const pk::World& world, std::string_view typeName) {
  std::vector<GUIWindow*> screens;
  world.FindObjectsOfType(screens, true);
  for (GUIWindow* s : screens)
    if (s->TypeName() == typeName) return s;
  return nullptr;
}

}  // namespace

void ShowSwitch(pk::Image* image, bool on) {
  if (!image) return;
  image->color = on ? pk::Color::White() : pk::Color(1, 1, 1, 0.5f);
  // Our buttons paint a gradient of their own: the switch's group and its slash show the state.
  if (auto* group = image->object().GetComponent<pk::CanvasGroup>()) group->alpha = image->color.a;
  // The slash is the inverse of the switch: active while off. An image without an "Off" child just
  // changes its alpha.
  if (pk::Object* off = image->object().FindChild("Off")) off->SetActive(!on);
}

void WindowSettings::OnEnable() {
  UpdateSwitches();
  if (pk::Text* t = versionText.Get()) t->text = "ver. " + Version(world());
  // The button follows the lookup made each time the screen is enabled; _OpenPromoCodePage_
  // repeats it before opening.
  if (pk::Object* b = promoCodeButton.Get()) b->SetActive(ScreenOfType(world(), kPromoCodeScreen) != nullptr);
}

void WindowSettings::UpdateSwitches() {
  ShowSwitch(musicButton.Get(), SaveManager::musicOn());
  ShowSwitch(soundButton.Get(), SaveManager::soundsOn());
  ShowSwitch(subtitlesButton.Get(), SaveManager::subtitlesOn());
}

void WindowSettings::MusicChange() {
  // Save before redrawing: UpdateSwitches reads the saved value back and would otherwise show the
  // old state.
  SaveManager::SetMusicOn(!SaveManager::musicOn());
  UpdateSwitches();
  // Without a sound manager the choice is still saved and shown.
  if (SoundManager* s = SoundManager::Instance.Get()) s->UpdateStates();
}

void WindowSettings::SoundChange() {
  SaveManager::SetSoundsOn(!SaveManager::soundsOn());
  UpdateSwitches();
  if (SoundManager* s = SoundManager::Instance.Get()) s->UpdateStates();
}

void WindowSettings::SubtitlesChange() {
  SaveManager::SetSubtitlesOn(!SaveManager::subtitlesOn());
  UpdateSwitches();
}

void WindowSettings::_BackToGameplay_() {
  // Closing does not depend on the lookup: with no gameplay screen this one still goes away.
  if (GUIWindow* g = ScreenOfType(world(), "WindowGameplay")) g->Open();
  Close();
}

std::string WindowSettings::StoreUrl(std::string_view appId) {
  // The id comes from a settings file; only a plain package name may reach the URL handler.
  if (appId.empty()) return {};
  // The cast matters because isalnum is undefined for negative values. "com.example.game" passes,
  // while "a&b" or "a/b" gives an empty result.
  for (char c : appId)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_')) return {};
  return "market://details?id=" + std::string(appId);
}

std::string WindowSettings::WebUrl(std::string_view url) {
  if (!(url.starts_with("https://") || url.starts_with("http://"))) return {};
  for (char c : url)
    if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '<' || c == '>' || c == '\\' || c == 0x7F) return {};
  return std::string(url);
}

void WindowSettings::Rate(pk::World& world) {
  const std::string url = StoreUrl(world.settings().GetString("store.appId", ""));
  if (url.empty()) pk::Log::Warning("store.appId is not a package name; the store page is not opened");
  else AppLinks::OpenUrl(world, url);
  SaveManager::SetGameRated(true);
}

void WindowSettings::OpenTikTok(pk::World& world) {
  const std::string url = WebUrl(world.settings().GetString("store.tiktokUrl", ""));
  if (url.empty()) pk::Log::Warning("store.tiktokUrl is not a web address; the page is not opened");
  else AppLinks::OpenUrl(world, url);
  // Set in both cases, even when the address was refused and no page opened.
  SaveManager::SetTtopened(true);
}

void WindowSettings::_Rate_() { Rate(world()); }
void WindowSettings::_OpenTikTok_() { OpenTikTok(world()); }

void WindowSettings::_OpenPromoCodePage_() {
  GUIWindow* promo = ScreenOfType(world(), kPromoCodeScreen);
  // Unlike _BackToGameplay_, this leaves the settings open when the target screen is missing.
  if (!promo) return;
  promo->Open();
  Close();
}

std::string WindowSettings::MyEscapeURL(std::string_view text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  // Escapes byte by byte, so a two-byte UTF-8 letter becomes two escapes: "П" gives "%D0%9F". The
  // unsigned type keeps the table index below within 0..15 for bytes above 0x7F.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High half first: a space is 0x20, so 2 and 0 give "%20".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string WindowSettings::MailLink(std::string_view address, std::string_view subject, std::string_view body) {
  // The address is a setting: one plain address, nothing that could add headers to the link.
  const size_t at = address.find('@');
  // Needs text on both sides of the first "@": "@host" and "name@" are both refused.
  if (at == std::string_view::npos || at == 0 || at + 1 >= address.size()) return {};
  for (char c : address)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '@' || c == '.' || c == '_' || c == '-' || c == '+'))
      return {};
  return "mailto:" + std::string(address) + "?subject=" + MyEscapeURL(subject) + "&body=" + MyEscapeURL(body);
}

std::string WindowSettings::Version(const pk::World& world) {
  return world.settings().GetString("app.version", kBuiltVersion);
}

void WindowSettings::_SendEmail_() {
  const std::string link =
      MailLink(world().settings().GetString("mail.support", ""), "Пуфкинленд [" + Version(world()) + "]", "...");
  if (link.empty()) pk::Log::Warning("mail.support is not an e-mail address; no mail is started");
  else AppLinks::OpenUrl(world(), link);
}

void WindowSettings::_Quit_() {
  pk::Log::Info("Quit from the settings");
  world().RequestQuit();
}

void WindowSettings::Dump(nlohmann::json& out) const {
  // With no store the switches are reported as on without asking SaveManager; missing images
  // likewise count as opaque, so the dump has the same keys in every state.
  out["musicOn"] = SaveManager::store() ? SaveManager::musicOn() : true;
  out["soundsOn"] = SaveManager::store() ? SaveManager::soundsOn() : true;
  out["subtitlesOn"] = SaveManager::store() ? SaveManager::subtitlesOn() : true;
  out["musicButtonAlpha"] = musicButton ? musicButton->color.a : 1.0f;
  out["soundButtonAlpha"] = soundButton ? soundButton->color.a : 1.0f;
  out["subtitlesButtonAlpha"] = subtitlesButton ? subtitlesButton->color.a : 1.0f;
  out["versionText"] = versionText ? versionText->text : "";
}

}  // namespace pufkin
