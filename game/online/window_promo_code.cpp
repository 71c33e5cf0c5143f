/*
 * Compares the typed code with the configured hidden ones and changes the save accordingly.
 * CheckPromoCode handles the hidden codes itself and leaves any other non-empty text to IBonus,
 * which pays the ordinary gift. Results are reported through the shared dialog, or in the log when
 * there is no dialog. The two ways out first call the scene's callback and then close this screen.
 */
#include "game/online/window_promo_code.h"

#include <cstdint>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/settings.h"
#include "engine/core/world.h"
#include "engine/ui/input_field.h"
#include "game/online/window_chat.h"
#include "game/state/save_manager.h"
#include "game/ui/window_dialog.h"
#include "game/ui/windows.h"

namespace pufkin {
namespace {

const char* TrueFalse(bool b) { return b ? "True" : "False"; }

// A gift never turns a big purse negative: the sum stops at the largest count.
int32_t GiftAdd(int32_t coins, int32_t gift) {
  // The sum is made in 64 bits because a 32-bit one could overflow before the check. A purse of
  // 2147483000 with a gift of 1000 gives 2147484000, which is cut to 2147483647.
  int64_t sum = static_cast<int64_t>(coins) + gift;
  return sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
}

}  // namespace

HiddenPromoCodes HiddenPromoCodes::FromSettings(const pk::Settings& s) {
  HiddenPromoCodes c;
  // The built-in value is passed as the default, so a setting that is absent leaves that code as
  // it was.
  c.admin = s.GetString("promo.adminCode", c.admin);
  c.explicitMode = s.GetString("promo.explicitCode", c.explicitMode);
  c.coins = s.GetString("promo.coinsCode", c.coins);
  c.experience = s.GetString("promo.experienceCode", c.experience);
  return c;
}

void WindowPromoCode::OnEnable() {
  // Administrator mode may have changed since the last visit, so the button is set on each
  // opening.
  if (pk::Object* b = adminPageButton.Get()) b->SetActive(SaveManager::adminMode());
}

void WindowPromoCode::Info(const std::string& text) {
  if (WindowDialog* d = Windows::GetWindow<WindowDialog>(world())) d->OpenInfo(text, nullptr);
  else pk::Log::Warning("No dialog for: ", text);
}

void WindowPromoCode::CheckPromoCode() {
  pk::InputField* field = input.Get();
  const std::string code = field ? field->text : std::string();
  if (code.empty()) {
    Info(kEnterCode);
    return;
  }
  // An empty setting never matches: a blank hidden code would otherwise match nothing typed
  // anyway, but say so plainly.
  auto is = [&](const std::string& hidden) { return !hidden.empty() && code == hidden; };
  // The codes are tried in this order and the first match wins, so if two settings hold the same
  // text, only the earlier one acts.
  if (is(codes.admin)) {
    const bool on = !SaveManager::adminMode();
    SaveManager::SetAdminMode(on);
    // The chat may already be built, and its controls have to follow the new mode without being
    // reopened.
    if (WindowChat* chat = Windows::GetWindow<WindowChat>(world())) chat->ShowAdminButtons(on);
    if (pk::Object* b = adminPageButton.Get()) b->SetActive(on);
    pk::Log::Info("Admin mode switched ", on ? "on" : "off");
    Info(std::string("Admin mode : ") + TrueFalse(on));
  } else if (is(codes.explicitMode)) {
    const bool on = !SaveManager::expilicit();
    SaveManager::SetExpilicit(on);
    Info(std::string("18+ mode: ") + TrueFalse(on));
  } else if (is(codes.coins)) {
    SaveManager::SetCoinsCount(GiftAdd(SaveManager::coinsCount(), 1000));
    Info("+1000 монет");
  } else if (is(codes.experience)) {
    SaveManager::SetLevelPoints(SaveManager::levelPoints() + 1000);
    Info("+1000 опыта");
  } else {
    StartRoutine(IBonus());
    return;  // an ordinary code stays in the field
  }
  if (field) field->SetText("");
}

pk::Routine WindowPromoCode::IBonus() {
  SaveManager::SetCoinsCount(GiftAdd(SaveManager::coinsCount(), kBonusCoins));
  if (updateCoins) updateCoins();
  ++bonusesPaid_;
  std::string text = kBonusFormat;
  // The format must keep its "{0}": without it find returns npos and replace throws.
  text.replace(text.find("{0}"), 3, std::to_string(kBonusCoins));
  Info(text);
  // Nothing is awaited here; this statement is what makes the function a coroutine.
  co_return;
}

void WindowPromoCode::_BackToSettings_() {
  if (openSettings) openSettings();
  Close();
}

void WindowPromoCode::_OpenAdminPage_() {
  if (openAdminPage) openAdminPage();
  Close();
}

void WindowPromoCode::Dump(nlohmann::json& out) const {
  out["input"] = input.Get() ? input.Get()->text : "";
  out["bonusesPaid"] = bonusesPaid_;
  // The hidden codes are settings a player must not read from a dump: not shown.
}

}  // namespace pufkin
