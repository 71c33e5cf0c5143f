/*
 * Drives the promo-code page: the player's clicks step through prize kinds and products, and
 * coroutines fetch the code lists or ask the server for a new code. currentShopNum selects the
 * kind: with n shops, 0 to n-1 are shops whose products are picked by button, and n to n+2 are
 * Coins, Points and Mssg, whose value is typed. The labels are part of the state, since
 * _AddPromo_() builds the prize from the texts on screen. A code that was created triggers a
 * reload of the current list.
 */
#include "game/online/promo_helper.h"

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "game/content/content_dir.h"
#include "game/content/promo_prizes.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"
#include "game/online/chat_format.h"
#include "game/online/www_helper.h"
#include "game/state/save_manager.h"
#include "game/ui/window_dialog.h"
#include "game/ui/windows.h"

namespace pufkin {
namespace {

constexpr const char* kRefused = "Сервер отказал: нужен токен администратора.";
constexpr const char* kOffline = "Нет подключения к серверу.";

void SetActive(const pk::Handle<pk::Object>& h, bool on) {
  if (pk::Object* o = h.Get()) o->SetActive(on);
}

void SetText(const pk::Handle<pk::Text>& h, const std::string& s) {
  if (pk::Text* t = h.Get()) t->SetText(s);
}

}  // namespace

std::string PromoHelper::Prize(const std::string& kind, const std::string& value) {
  std::string prefix;
  if (kind == "Cloth") {
    // "Cloth" is the one kind whose prefix is not its lower-case name: "Cloth" and "hat" give
    // "clothes_hat", while "Food" and "apple" give "food_apple".
    prefix = "clothes_";
  } else {
    for (char c : kind) prefix += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    prefix += "_";
  }
  return prefix + value;
}

std::vector<PrizeShop> PromoHelper::LoadPrizeShops(const pk::Settings& settings) {
  auto r = content::ReadPromoPrizes(content::PathOf(settings, content::kPromoPrizesFile),
                                    content::ShownName(content::kPromoPrizesFile));
  // Errors are only logged; the shops that were read are still returned.
  content::LogErrors(r.errors, "that prize shop is left out");
  std::vector<PrizeShop> shops;
  for (auto& s : r.value) shops.push_back({std::move(s.productsType), std::move(s.products)});
  return shops;
}

void PromoHelper::OnEnable() {
  const bool admin = SaveManager::adminMode();
  SetActive(adminButtons, admin);
  SetActive(notAdminNotice, !admin);
}

void PromoHelper::Start() {
  // The first shop, its first product, one-time.
  currentShopNum = 0;
  // _ChangeName_() steps forward before it shows a name, so -1 makes it land on product 0.
  currentProdNum = -1;
  oneTime = true;
  SetText(oneTimeText, "Одноразовый");
  ShowKind();
  if (currentShopNum < static_cast<int>(shops.size())) _ChangeName_();
}

void PromoHelper::ShowKind() {
  const int n = static_cast<int>(shops.size());
  if (currentShopNum < n) SetText(typeText, shops[static_cast<size_t>(currentShopNum)].productsType);
  // Past the last shop there is no product list, so the input replaces the name button.
  const bool typed = currentShopNum >= n;
  SetActive(inputObject, typed);
  if (!inputObject.Get()) {
    // Without a box object to switch, the input field's own object is hidden or shown instead.
    if (pk::InputField* f = input.Get()) f->object().SetActive(typed);
  }
  SetActive(nameButton, !typed);
}

void PromoHelper::Info(const std::string& text) {
  if (WindowDialog* d = Windows::GetWindow<WindowDialog>(world())) d->OpenInfo(text, nullptr);
  else pk::Log::Warning("No dialog for: ", text);
}

void PromoHelper::_SelectPage_(int pageIndex) {
  // Both lists are requested again at each page change, whichever page is chosen, and the page
  // switches without waiting for the answers.
  _UpdateCurrent_();
  _UpdateUsed_();
  for (size_t i = 0; i < pages.size(); ++i) SetActive(pages[i], static_cast<int>(i) == pageIndex);
}

void PromoHelper::_UpdateCurrent_() { StartRoutine(IList(false)); }
void PromoHelper::_UpdateUsed_() { StartRoutine(IList(true)); }

pk::Routine PromoHelper::IList(bool used) {
  pk::HttpRequest request =
      WWWHelper::GetAsAdmin(world(), used ? "PromoCodes/usedPromos.txt" : "PromoCodes/promos.txt");
  co_await pk::WaitFor(request);
  std::string shown;
  // A refusal comes with a 403 status, while code 0 with an error means that no HTTP answer
  // arrived; the two get different messages.
  if (request.responseCode() == 403) shown = kRefused;
  else if (request.responseCode() == 0 && !request.error().empty()) shown = kOffline;
  else shown = ChatFormat::MakeValidUtf8(request.text());  // the lists are plain texts: no markup acts
  if (shown.empty()) shown = used ? "Использованных кодов нет." : "Кодов пока нет.";
  SetText(used ? usedCodes : currentCodes, shown);
}

void PromoHelper::_ChangeType_() {
  const int n = static_cast<int>(shops.size());
  ++currentShopNum;
  // The typed kinds get their labels here because ShowKind() writes only shop names. With n = 4,
  // indexes 4, 5 and 6 are typed and a step to 7 wraps to 0.
  if (currentShopNum == n) SetText(typeText, "Coins");
  else if (currentShopNum == n + 1) SetText(typeText, "Points");
  else if (currentShopNum == n + 2) SetText(typeText, "Mssg");
  else if (currentShopNum >= n + 3) currentShopNum = 0;
  ShowKind();
  if (currentShopNum < n) {
    // The old position belongs to another shop's list, so it is reset and the new shop starts at
    // its first product.
    currentProdNum = -1;
    _ChangeName_();
  }
}

void PromoHelper::_ChangeName_() {
  if (currentShopNum >= static_cast<int>(shops.size())) return;  // a typed kind has no names
  const auto& products = shops[static_cast<size_t>(currentShopNum)].products;
  if (products.empty()) {
    // Clearing the label matters: _AddPromo_() reads it as the value and would otherwise send the
    // previous shop's product.
    SetText(nameText, "");
    return;
  }
  ++currentProdNum;
  // After the last product the choice wraps: with 3 products, the step from 2 to 3 becomes 0.
  if (currentProdNum >= static_cast<int>(products.size())) currentProdNum = 0;
  SetText(nameText, products[static_cast<size_t>(currentProdNum)]);
}

void PromoHelper::_ChangeOneTime_() {
  oneTime = !oneTime;
  SetText(oneTimeText, oneTime ? "Одноразовый" : "Многоразовый");
}

void PromoHelper::_AddPromo_() {
  const int n = static_cast<int>(shops.size());
  std::string kind = typeText.Get() ? typeText.Get()->text : std::string();
  std::string value = currentShopNum < n ? (nameText.Get() ? nameText.Get()->text : std::string())
                                         : (input.Get() ? input.Get()->text : std::string());
  // An empty value stops here, before any request; the message depends on whether the value was to
  // be picked or typed.
  if (value.empty()) {
    Info(currentShopNum < n ? "У этого магазина нет товаров." : "Введи число или сообщение для приза.");
    return;
  }
  StartRoutine(IAdd(Prize(kind, value), oneTime ? "oneTime" : "lot"));
}

// The strings are taken by value so that the coroutine owns copies; references to the caller's
// temporaries would dangle once it is suspended at co_await.
pk::Routine PromoHelper::IAdd(std::string prize, std::string mode) {
  pk::HttpRequest request = WWWHelper::GetAsAdmin(
      world(), "PromoCodes/addPromo.php?prize=" + WWWHelper::Escape(prize) + "&oneTime=" + mode + "&generateAuto=true");
  co_await pk::WaitFor(request);
  // The refusal is tested before the general error check so that it keeps its own message about
  // the token.
  if (request.responseCode() == 403) {
    Info(kRefused);
    co_return;
  }
  // A failed request made no code: saying "Добавлено!" with an empty code would tell the
  // administrator a code exists that nobody can type.
  if (!request.error().empty()) {
    pk::Log::Info("Promo code not added: ", request.error());
    Info(request.responseCode() == 0 ? "Код не создан: нет подключения к серверу."
                                     : "Код не создан: сервер ответил ошибкой.");
    co_return;
  }
  // The answer is put into a message for display, so its '<' signs are broken up and line breaks
  // become spaces: "AB12" with a line feed is kept as "AB12 ".
  lastAdded_ = ChatFormat::EscapeMarkup(request.text());
  Info("Добавлено! Код: " + lastAdded_);
  // The list is fetched again so that it reflects the server's state after the addition.
  _UpdateCurrent_();
}

void PromoHelper::_Back_() {
  // The callback is optional and runs while this window is still open; Close() follows either way.
  if (openBack) openBack();
  Close();
}

void PromoHelper::Dump(nlohmann::json& out) const {
  out["currentShopNum"] = currentShopNum;
  out["currentProdNum"] = currentProdNum;
  out["oneTime"] = oneTime;
  out["typeText"] = typeText.Get() ? typeText.Get()->text : "";
  out["nameText"] = nameText.Get() ? nameText.Get()->text : "";
  out["currentCodes"] = currentCodes.Get() ? currentCodes.Get()->text : "";
  out["usedCodes"] = usedCodes.Get() ? usedCodes.Get()->text : "";
  out["lastAdded"] = lastAdded_;
  nlohmann::json s = nlohmann::json::array();
  for (const PrizeShop& shop : shops) s.push_back({{"productsType", shop.productsType}, {"products", shop.products}});
  out["shops"] = s;
}

}  // namespace pufkin
