#pragma once
// The settings screen: the music and sound switches (saved, obeyed at once), the version, the
// rating, the video-service page, the support e-mail, the promo codes and quitting the game.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "engine/core/handle.h"
#include "game/ui/gui_window.h"

namespace pk {
class Image;
class Object;
class Text;
class World;
}  // namespace pk

namespace pufkin {

class WindowSettings final : public GUIWindow {
 public:
  // --- designer-set
  pk::Handle<pk::Image> musicButton, soundButton;  // the two switch images
  pk::Handle<pk::Image> subtitlesButton;            // Pufkin's speech bubble on or off
  pk::Handle<pk::Text> versionText;
  pk::Handle<pk::Object> promoCodeButton;  // shown only while the scene has the promo-code screen

  void MusicChange();
  void SoundChange();
  void SubtitlesChange();  // obeyed at once: a bubble on the screen goes when they go off
  void _BackToGameplay_();
  void _Rate_();
  void _OpenTikTok_();
  void _OpenPromoCodePage_();
  void _SendEmail_();
  void _Quit_();

  // The same for any screen: the store page, marked as rated even when it could not be opened.
  static void Rate(pk::World& world);
  static void OpenTikTok(pk::World& world);
  // "market://details?id=" + id; empty when the id is not a plain package name.
  static std::string StoreUrl(std::string_view appId);
  // The page when it is a plain http(s) address, else empty.
  static std::string WebUrl(std::string_view url);
  // The platform's URL escaping with "%20" for spaces (never "+": mail programs keep a "+").
  static std::string MyEscapeURL(std::string_view text);
  // "mailto:" + address + "?subject=" + escaped subject + "&body=" + escaped body; empty when the
  // address is not a plain e-mail address.
  static std::string MailLink(std::string_view address, std::string_view subject, std::string_view body);
  // The app's version string (the app sets "app.version" from the build; tests have none).
  static std::string Version(const pk::World& world);
  static constexpr const char* kBuiltVersion = "0.1.0";
  static constexpr const char* kPromoCodeScreen = "WindowPromoCode";

  void Dump(nlohmann::json& out) const override;

 protected:
  void OnEnable() override;

 private:
  void UpdateSwitches();
};

// A switch image: white while on, half transparent while off.
void ShowSwitch(pk::Image* image, bool on);

}  // namespace pufkin
