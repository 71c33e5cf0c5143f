/*
 * Draws a flat, soft spot on the floor that follows a character's hips. AddBlobShadow builds the
 * object and its sprite, Start records the floor height and full darkness, and Follow then derives
 * place, size and alpha from the hips each frame. Those recorded values are the base for every
 * frame, so the fade never builds up on itself.
 */
#include "game/character/blob_shadow.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/render/sprite_renderer.h"
#include "engine/render/texture.h"

namespace pufkin {

namespace {

// A dark contact core under the feet inside a wide, faint penumbra.
pk::TexturePtr BlobTexture() {
  // Painted on the first call and then shared by every shadow.
  static pk::TexturePtr shared;
  if (shared) return shared;
  const int n = 64;
  std::vector<uint8_t> px(static_cast<size_t>(n * n * 4));
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      float u = (x + 0.5f) / n * 2 - 1, v = (y + 0.5f) / n * 2 - 1;
      float r = std::sqrt(u * u + v * v);
      float wide = std::clamp(1 - r, 0.0f, 1.0f);
      wide = wide * wide * (3 - 2 * wide);
      float core = std::exp(-r * r * 9);
      // The weights add up to 1, so the middle is nearly opaque, while at r = 1 the total rounds
      // to 0 and leaves no visible rim.
      float a = std::clamp(0.55f * wide + 0.45f * core, 0.0f, 1.0f);
      uint8_t* p = &px[(static_cast<size_t>(y) * n + x) * 4];
      // White pixels let the renderer's colour alone decide the tint.
      p[0] = p[1] = p[2] = 255;
      p[3] = static_cast<uint8_t>(std::lround(a * 255));
    }
  shared = pk::Texture::FromPixels(n, n, std::move(px), pk::TextureWrap::Clamp, true);
  return shared;
}

}  // namespace

void AddBlobShadow(pk::Object& root, pk::Object& hips, float restHeight) {
  pk::Object* o = root.world().CreateObject("BlobShadow", &root);
  o->localPosition = {0, 0.012f, 0};
  o->localRotation = pk::Quat::Euler({90, 0, 0});
  pk::Sprite s;
  s.texture = BlobTexture();
  auto* r = o->AddComponent<pk::SpriteRenderer>(s);
  r->size = {1.35f, 0.95f};
  r->color = pk::Color(0.26f, 0.11f, 0.12f, 0.5f);
  r->sortingOrder = -5;  // over the rug, under everything standing on it
  auto* b = o->AddComponent<BlobShadow>();
  b->hips = &hips;
  b->restHeight = restHeight;
}

void BlobShadow::Start() {
  sprite_ = object().GetComponent<pk::SpriteRenderer>();
  // Read once, before any following, so the shadow stays at this height even when its parent
  // rises.
  floorY_ = object().position().y;
  if (pk::SpriteRenderer* s = sprite_.Get()) alpha = s->color.a;
  Follow();
}

void BlobShadow::Update(const pk::Time&) { Follow(); }

void BlobShadow::Follow() {
  pk::Object* h = hips.Get();
  if (!h) return;
  pk::Vec3 at = h->position();
  float scale = object().parent() ? object().parent()->lossyScale().y : 1.0f;
  // The rest height grows with the parent's scale, so a character scaled to 2 is not taken for one
  // in the air.
  lift_ = std::max(0.0f, at.y - floorY_ - restHeight * scale);
  object().SetPosition({at.x, floorY_, at.z});
  // A lift of 0.5 gives 0.65; from about 0.93 upward it stays at 0.35, so the shadow never
  // vanishes.
  float k = std::clamp(1 - lift_ * 0.7f, 0.35f, 1.0f);
  object().localScale = {k, k, 1};
  if (pk::SpriteRenderer* s = sprite_.Get()) s->color.a = alpha * k;
}

void BlobShadow::Dump(nlohmann::json& out) const {
  out["floorY"] = floorY_;
  out["lift"] = lift_;
}

}  // namespace pufkin
