#pragma once
// The promo-code screen: four hidden codes (from the settings) switch the chat's administrator
// mode or the 18+ mode, or give 1000 coins or 1000 level points; any other code gives 777 coins.
// No code is sent anywhere: a code made on the administrator page pays like any other, each time
// it is typed, as the game has always done.
#include <nlohmann/json_fwd.hpp>
#include <functional>
#include <string>

#include "engine/core/handle.h"
#include "game/ui/gui_window.h"

namespace pk {
class InputField;
class Object;
class Settings;
}  // namespace pk

namespace pufkin {

struct HiddenPromoCodes {
  std::string admin = "390152", explicitMode = "wubz", coins = "ruk2560", experience = "zel3870";
  static HiddenPromoCodes FromSettings(const pk::Settings& settings);
};

class WindowPromoCode final : public GUIWindow {
 public:
  // --- designer-set
  pk::Handle<pk::InputField> input;
  // --- set by the scene code
  pk::Handle<pk::Object> adminPageButton;  // the way to PromoHelper, shown in administrator mode
  std::function<void()> updateCoins;        // the room's coin display
  std::function<void()> openSettings;       // the screen this one came from
  std::function<void()> openAdminPage;
  HiddenPromoCodes codes;

  void CheckPromoCode();
  void _BackToSettings_();
  void _OpenAdminPage_();

  static constexpr int kBonusCoins = 777;
  static constexpr const char* kEnterCode = "Введите промо-код!";
  static constexpr const char* kBonusFormat = "Тебе начислено {0} дополнительных монет!";

  std::string TypeName() const override { return "WindowPromoCode"; }
  void Dump(nlohmann::json& out) const override;

 protected:
  void OnEnable() override;

 private:
  pk::Routine IBonus();
  void Info(const std::string& text);
  int bonusesPaid_ = 0;
};

}  // namespace pufkin
