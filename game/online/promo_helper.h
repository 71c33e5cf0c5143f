#pragma once
// The administrator's promo-code page: lists the codes kept on the game server (current and
// used) and creates new ones with a prize (a product of a shop, coins, level points or a
// message) that is one-time or reusable. Every request carries the administrator token; without
// it the server refuses and the page says so.
#include <nlohmann/json_fwd.hpp>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/routine.h"
#include "game/ui/gui_window.h"

namespace pk {
class InputField;
class Settings;
class Object;
class Text;
}  // namespace pk

namespace pufkin {

// A shop page whose products can be prizes: its product kind ("Food", "Cloth", "Coins",
// "Background") and its products' names.
struct PrizeShop {
  std::string productsType;
  std::vector<std::string> products;
};

class PromoHelper final : public GUIWindow {
 public:
  // --- designer-set
  std::vector<PrizeShop> shops;
  pk::Handle<pk::Text> typeText, nameText, oneTimeText;
  pk::Handle<pk::Text> currentCodes, usedCodes;
  pk::Handle<pk::Object> adminButtons;
  pk::Handle<pk::Object> nameButton;
  pk::Handle<pk::InputField> input;
  std::vector<pk::Handle<pk::Object>> pages;
  // --- set by the scene code
  pk::Handle<pk::Object> inputObject;       // the input's box (shown and hidden with it)
  pk::Handle<pk::Object> notAdminNotice;    // shown instead of adminButtons
  std::function<void()> openBack;           // where the page's back button leads

  void _SelectPage_(int pageIndex);
  void _UpdateCurrent_();
  void _UpdateUsed_();
  void _ChangeType_();
  void _ChangeName_();
  void _ChangeOneTime_();
  void _AddPromo_();
  void _Back_();

  // The prize text for a kind and a value: "clothes_" for "Cloth", else the kind in lower case
  // and "_" ("points_500", "mssg_Привет").
  static std::string Prize(const std::string& kind, const std::string& value);
  // content/online/promo_prizes.json; a bad entry is left out with a log line naming it.
  static std::vector<PrizeShop> LoadPrizeShops(const pk::Settings& settings);

  std::string TypeName() const override { return "PromoHelper"; }
  void Dump(nlohmann::json& out) const override;

 protected:
  void OnEnable() override;
  void Start() override;

 private:
  pk::Routine IList(bool used);
  pk::Routine IAdd(std::string prize, std::string mode);
  void Info(const std::string& text);
  void ShowKind();
  int currentShopNum = 0;
  int currentProdNum = 0;
  bool oneTime = true;
  std::string lastAdded_;
};

}  // namespace pufkin
