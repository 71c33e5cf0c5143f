/*
 * Runs the feeding: puts the owned foods on plates, cheapest first, and lets the player drag one
 * to the mouth. FoodObject follows the finger on a fixed plane until it touches something tagged
 * "mouth", then has the Plate it hangs under eat it. Plate::Eat refuses when the bear is full;
 * otherwise it spends one from the stock, adds the points and refills itself. ActionFood chooses
 * what goes on a free plate and hides plates left empty. MouthTarget keeps its object in line with
 * the mouth as the camera sees it.
 */
#include "game/care/action_food.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/camera.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "game/character/bear_controller.h"
#include "game/character/emotion_controller.h"
#include "game/character/eyes_controller.h"
#include "game/shop/window_shop.h"
#include "game/sound/sound_manager.h"
#include "game/state/save_manager.h"
#include "game/state/values_controller.h"
#include "game/ui/window_dialog.h"
#include "game/ui/windows.h"

namespace pufkin {

namespace {

// Foods returns a reference, so the empty answer has to outlive the call.
const std::vector<Product> kNone;

// A uniformly drawn element; null for an empty list.
pk::AudioClipPtr Pick(pk::World& world, const std::vector<pk::AudioClipPtr>& list) {
  if (list.empty()) return nullptr;
  return list[static_cast<size_t>(world.random().Range(0, static_cast<int>(list.size())))];
}
void Say(const pk::AudioClipPtr& clip) {
  if (SoundManager* s = SoundManager::Instance.Get()) s->Say(clip);
}
ValuesController* Needs(const pk::World& world) { return world.FindObjectOfType<ValuesController>(); }

// The point under the finger on the plane z = planeZ.
bool PointerOnPlane(const pk::World& world, pk::Vec2 px, float planeZ, pk::Vec3& out) {
  pk::Camera* cam = pk::Camera::Main(world);
  if (!cam) return false;
  pk::Ray ray = cam->ScreenPointToRay(px);
  if (std::fabs(ray.direction.z) < 1e-6f) return false;
  // Solves origin.z + t * direction.z = planeZ: from z -10 with direction.z 0.5, the plane at 0
  // lies at t = 20. Rays along the plane and planes behind the camera give false and leave out as
  // it was.
  float t = (planeZ - ray.origin.z) / ray.direction.z;
  if (t <= 0) return false;
  out = ray.At(t);
  return true;
}

}  // namespace

// --- ActionFood

const std::vector<Product>& ActionFood::Foods() const {
  WindowShop* shop = Windows::GetWindow<WindowShop>(world());
  return shop ? shop->Products(ProductTypen::Food) : kNone;
}

std::vector<Product> ActionFood::AvailableProducts() const {
  std::vector<Product> out;
  for (const Product& p : Foods())
    if (SaveManager::GetFoodItemCount(p.name) > 0) out.push_back(p);
  // Cheapest first; foods of one price keep the shop's order.
  std::stable_sort(out.begin(), out.end(), [](const Product& a, const Product& b) { return a.price < b.price; });
  return out;
}

bool ActionFood::GetNextAval(Product& out) const {
  // Foods already lying on a plate are left out, so free plates get different ones; the answer is
  // the cheapest food left.
  std::vector<std::string> onPlates;
  for (const auto& h : plates)
    if (pk::Object* plate = h.Get(); plate && plate->childCount() > 0)
      if (FoodObject* f = plate->child(0)->GetComponent<FoodObject>()) onPlates.push_back(f->candyName);
  for (Product& p : AvailableProducts())
    if (std::find(onPlates.begin(), onPlates.end(), p.name) == onPlates.end()) {
      out = std::move(p);
      return true;
    }
  return false;
}

void ActionFood::OnEnable() {
  Say(firstClip);
  long long sum = 0;
  for (const Product& p : Foods()) sum += SaveManager::GetFoodItemCount(p.name);
  if (sum != 0) {
    FillPlates();
    return;
  }
  // Nothing to put on the plates: none of them shows.
  UpdatePlates();
  WindowDialog* dialog = Windows::GetWindow<WindowDialog>(world());
  if (!dialog) {
    pk::Log::Warning("Feeding: no food in stock and no dialog to offer the shop");
    return;
  }
  // Copied, so the answer to the question does not depend on this object still being there.
  std::function<void()> open = openShop;
  dialog->OpenQuestion(kNoFoodQuestion, [open] { if (open) open(); }, nullptr);
}

void ActionFood::FillPlates() {
  for (const auto& h : plates)
    if (pk::Object* plate = h.Get()) {
      // Switched on first, then filled in list order, so the first free plate gets the cheapest
      // food. Plates that already hold one keep it, and UpdatePlates hides those still empty.
      plate->SetActive(true);
      if (Plate* p = plate->GetComponent<Plate>()) p->InitProduct(nullptr);
    }
  UpdatePlates();
}

void ActionFood::UpdateFood() { FillPlates(); }
void ActionFood::RemoveAndUpdate(pk::Object*) { FillPlates(); }

void ActionFood::UpdatePlates() {
  for (const auto& h : plates)
    if (pk::Object* plate = h.Get()) {
      // A food already eaten (destroyed at the end of this frame) no longer fills its plate.
      bool filled = false;
      for (pk::Object* c : plate->children()) filled = filled || !c->destroyPending();
      if (!filled) plate->SetActive(false);
    }
}

void ActionFood::SaySomething() { Invoke(&ActionFood::PlayRandom, kRemarkDelay); }

void ActionFood::PlayRandom() { Say(Pick(world(), SaveManager::expilicit() ? clips18 : clips)); }

void ActionFood::PlayHrr() {
  if (SoundManager* s = SoundManager::Instance.Get()) s->PlayClip(Pick(world(), hrrs), 1, 1);
}

void ActionFood::PlayDont() {
  Say(Pick(world(), stopSounds));
  if (BearController* bear = BearController::Instance.Get())
    if (EyesController* eyes = bear->eyes.Get()) eyes->SetEyes(EyesType::Emo1, 1);
}

void ActionFood::Dump(nlohmann::json& out) const {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& h : plates) {
    pk::Object* plate = h.Get();
    Plate* p = plate ? plate->GetComponent<Plate>() : nullptr;
    // A missing plate still gets an entry, so places in this list match those in plates.
    list.push_back({{"active", plate && plate->activeSelf()}, {"currentCandy", p ? p->currentCandy() : ""}});
  }
  out["plates"] = list;
}

// --- Plate

ActionFood* Plate::Action() const {
  if (ActionFood* a = action.Get()) return a;
  return object().GetComponentInParent<ActionFood>();
}

void Plate::InitProduct(const Product* prod) {
  // A plate holds one food; currentCandy_ must be cleared before it can be filled again.
  if (!currentCandy_.empty()) return;
  Product next;
  if (!prod) {
    ActionFood* a = Action();
    if (!a || !a->GetNextAval(next)) return;
    prod = &next;
  }
  if (!prod->obj) {
    pk::Log::Warning("Feeding: food '", prod->name, "' has no object to put on a plate");
    return;
  }
  // Made as a child of the plate, because FoodObject finds its plate through its parent when it
  // reaches the mouth.
  pk::Object* food = world().Instantiate(prod->name, prod->obj, &object());
  if (FoodObject* f = food->GetComponent<FoodObject>()) {
    f->points = prod->levelPoints;
    f->candyName = prod->name;
  }
  food->localPosition = {0, 0, -0.1f};
  currentCandy_ = prod->name;
}

void Plate::Eat(FoodObject& obj) {
  ActionFood* a = Action();
  ValuesController* needs = Needs(world());
  // Full: he refuses, and nothing is spent.
  if (needs && needs->values[static_cast<size_t>(ActionType::Food)] >= kFullAt) {
    if (a) a->PlayDont();
    return;
  }
  // The same food can touch the mouth twice in one frame's contacts; it is eaten once.
  if (obj.object().destroyPending() || obj.candyName.empty()) return;
  const std::string name = obj.candyName;
  const int points = obj.points;
  SaveManager::RemoveFoodItem(name);
  if (a) a->PlayHrr();
  if (BearController* bear = BearController::Instance.Get())
    if (EmotionController* emo = bear->emotion.Get()) emo->SetEmotion(EmotionType::Wow, 0.2f);
  if (needs) needs->AddPoints(ActionType::Food, points);
  // Whole-number division: 50 points add 2 level points, fewer than 20 add none.
  SaveManager::SetLevelPoints(SaveManager::levelPoints() + static_cast<float>(points / 20));
  // About one meal in three brings a remark.
  if (world().random().Range(0, 1000) % 3 == 0 && a) a->SaySomething();
  obj.candyName.clear();
  world().Destroy(&obj.object());
  // Must come before InitProduct, which leaves an occupied plate alone.
  currentCandy_.clear();
  bool refilled = false;
  // The stock was lowered above, so the same food comes back only if another piece is left;
  // otherwise the next one not on a plate is tried.
  if (a)
    for (const Product& p : a->AvailableProducts())
      if (p.name == name) {
        InitProduct(&p);
        refilled = true;
        break;
      }
  if (!refilled) InitProduct(nullptr);
  Invoke(&Plate::UpdatePlates, kHideEmptyAfter);
}

void Plate::UpdatePlates() {
  if (ActionFood* a = Action()) a->UpdatePlates();
}

void Plate::Dump(nlohmann::json& out) const { out["currentCandy"] = currentCandy_; }

// --- FoodObject

void FoodObject::Start() {
  // Every food appears by growing from nothing on its plate.
  object().localScale = pk::Vec3::Zero();
  pk::TweenOptions grow;
  grow.ease = pk::Ease::OutBack;
  world().TweenScale(object(), {designedScale, designedScale, designedScale}, kAppearSeconds, grow);
}

void FoodObject::OnPointerDown(const pk::PointerEvent&) {
  if (!eyes.Get())
    if (pk::Object* black = world().FindByName("BLACK", false)) eyes = black;
  isPushed_ = true;
  // A growing or returning tween would pull against the finger. Stopping the growth halfway would
  // leave the food small, so its full size is set at once.
  world().KillTweens(object());
  object().localScale = {designedScale, designedScale, designedScale};
}

void FoodObject::OnPointerUp(const pk::PointerEvent&) { Release(); }

void FoodObject::OnDisable() { isPushed_ = false; }

void FoodObject::Release() {
  // Both the pointer-up event and Update come here; the second call finds the flag down and does
  // nothing.
  if (!isPushed_) return;
  isPushed_ = false;
  // A food let go of anywhere but the mouth goes back onto its plate.
  if (!object().destroyPending()) world().TweenLocalMove(object(), {0, 0, -0.1f}, 0.2f);
}

void FoodObject::Update(const pk::Time&) {
  if (!isPushed_) return;
  // The finger left the window or the press ended without reaching us: let go.
  if (!world().input().pointerHeld()) {
    Release();
    return;
  }
  pk::Vec3 p;
  if (!PointerOnPlane(world(), world().input().pointerPosition(), dragPlaneZ, p)) return;
  if (pk::Object* pupils = eyes.Get()) {
    pk::Vec3 food = object().position(), at = pupils->position();
    pk::Vec3 d{food.x - at.x, food.y - at.y, 0};
    // The pupils move kPupilReach towards the food whatever its distance: an offset of (3, 4) has
    // length 5 and gives (0.6, 0.8) times the reach. With no offset there is no direction, so they
    // stay put.
    float len = std::sqrt(d.x * d.x + d.y * d.y);
    if (len > 1e-5f) pupils->localPosition = {d.x / len * kPupilReach, d.y / len * kPupilReach, 0};
  }
  object().SetPosition({p.x + fingerOffset.x, p.y + fingerOffset.y, dragPlaneZ});
}

void FoodObject::OnTriggerEnter(const pk::ContactEvent& e) {
  if (e.otherTag != "mouth") return;
  pk::Object* parent = object().parent();
  Plate* plate = parent ? parent->GetComponent<Plate>() : nullptr;
  if (plate) plate->Eat(*this);
}

void FoodObject::Dump(nlohmann::json& out) const {
  out["candyName"] = candyName;
  out["points"] = points;
  out["isPushed"] = isPushed_;
}

// --- MouthTarget

void MouthTarget::LateFollow() {
  pk::Object* m = mouth.Get();
  pk::Camera* cam = pk::Camera::Main(world());
  if (!m || !cam) return;
  // Takes the mouth's place on screen and casts it back onto planeZ, so this target lies where the
  // player sees the mouth, whatever the mouth's own depth.
  pk::Vec3 screen = cam->WorldToScreenPoint(m->position());
  pk::Vec3 p;
  if (PointerOnPlane(world(), {screen.x, screen.y}, planeZ, p)) object().SetPosition(p);
}

}  // namespace pufkin
