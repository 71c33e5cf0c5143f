/*
 * Turns UTF-8 text into positioned glyphs, rasterised with FreeType and cached in two textures,
 * one for letter coverage and one for colour emoji. Layout walks the string, while GetGlyph
 * returns a cached glyph or renders, packs and uploads a new one. When an atlas fills up, Wipe
 * replaces both textures and bumps atlasGeneration_, which tells Layout to run the string again.
 * Wiped glyphs stay alive in retired_ only until the next Layout call, so callers must be done
 * with their pointers by then.
 */
#include "engine/render/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <mutex>

#include "engine/core/log.h"
#include "engine/render/gl.h"

namespace pk {

namespace {
constexpr const char* kFontDir = "/usr/share/fonts/truetype/dejavu/";
// Indexed by StyleIndex, so the order must match FontStyle and faces_.
constexpr const char* kFaceFiles[4] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
                                       "DejaVuSans-BoldOblique.ttf"};
constexpr const char* kEmojiFile = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
// Emoji sit a little larger than letters, as phones draw them next to text.
constexpr float kEmojiScale = 1.18f;
constexpr int kMaxPixelSize = 512;

int StyleIndex(FontStyle s) { return static_cast<int>(s); }
}  // namespace

// One style's view of an FT_Face. Several styles may point at the same FT_Face, and size is the
// pixel size last set on it, with 0 meaning not set yet.
struct FontLibrary::Face {
  FT_Face face = nullptr;
  int size = 0;
  bool syntheticSlant = false;
  bool kerning = false;
};

// Decodes one codepoint at i and moves i past it; i must be inside s. A bad lead byte, a truncated
// sequence or a wrong continuation byte gives U+FFFD and skips a single byte, so decoding picks up
// again at the next one.
uint32_t DecodeUtf8(std::string_view s, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) { ++i; return c; }
  int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  if (len == 0 || c >= 0xF8 || i + len > s.size()) { ++i; return 0xFFFD; }
  // The mask keeps the payload bits of the lead byte. For D0 9F, len is 2 and the mask 0x1F,
  // leaving 0x10; the loop then makes (0x10 << 6) | 0x1F = U+041F.
  uint32_t cp = c & (0xFF >> (len + 1));
  for (int k = 1; k < len; ++k) {
    unsigned char cc = byte(i + k);
    if ((cc & 0xC0) != 0x80) { ++i; return 0xFFFD; }
    cp = (cp << 6) | (cc & 0x3F);
  }
  i += len;
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  return cp;
}

FontLibrary& FontLibrary::Get() {
  static FontLibrary library;
  return library;
}

FontLibrary::FontLibrary() {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) {
    Log::Error("FreeType failed to start; text will not show");
    return;
  }
  ft_ = lib;
  for (int i = 0; i < 4; ++i) {
    FT_Face face = nullptr;
    std::string path = std::string(kFontDir) + kFaceFiles[i];
    bool synthetic = false;
    if (FT_New_Face(lib, path.c_str(), 0, &face) != 0) {
      // Styled files are optional: bold falls back to regular, italic to a slanted regular.
      const char* fallback = kFaceFiles[i == 3 ? 1 : 0];
      synthetic = i >= 2;
      if (i == 0 || FT_New_Face(lib, (std::string(kFontDir) + fallback).c_str(), 0, &face) != 0) {
        if (i == 0) Log::Error("Font missing: ", path, "; text will not show");
        face = nullptr;
      }
    }
    // Last resort: borrow the regular style's FT_Face, slanted for the two italics. The destructor
    // must therefore expect the same FT_Face more than once.
    if (!face && i > 0 && faces_[0]) {
      faces_[i] = new Face{faces_[0]->face, 0, i >= 2, faces_[0]->kerning};
      continue;
    }
    if (face) faces_[i] = new Face{face, 0, synthetic, FT_HAS_KERNING(face) != 0};
  }
  FT_Face emoji = nullptr;
  // The emoji font is used through its first fixed bitmap size. SetSize is not applied to it;
  // GetGlyph scales the bitmap instead.
  if (FT_New_Face(lib, kEmojiFile, 0, &emoji) == 0 && emoji->num_fixed_sizes > 0 &&
      FT_Select_Size(emoji, 0) == 0) {
    emoji_ = new Face{emoji, 0, false, false};
  } else {
    Log::Warning("Colour emoji font missing: ", kEmojiFile);
    if (emoji) FT_Done_Face(emoji);
  }
  // Remember which context the textures below belong to, so that FollowGlContext can notice a
  // later one.
  glGeneration_ = gl::Available() ? gl::Generation() : 0;
  NewTexture(text_);
  NewTexture(emoji_atlas_);
}

FontLibrary::~FontLibrary() {
  // Faces shared by fallback styles are released once.
  std::vector<FT_Face> done;
  auto release = [&](Face* f) {
    if (!f) return;
    if (std::find(done.begin(), done.end(), f->face) == done.end()) {
      FT_Done_Face(f->face);
      done.push_back(f->face);
    }
    delete f;
  };
  for (Face* f : faces_) release(f);
  release(emoji_);
  // The library goes last, because closing it would also destroy faces still open.
  if (ft_) FT_Done_FreeType(static_cast<FT_Library>(ft_));
}

// The size belongs to the FT_Face, not to the style, so a change made through one style is
// recorded in every style sharing that face. Otherwise the early return could trust an outdated
// size.
bool FontLibrary::SetSize(Face& face, int pixelSize) {
  if (face.size == pixelSize) return true;
  if (FT_Set_Pixel_Sizes(face.face, 0, pixelSize) != 0) return false;
  face.size = pixelSize;
  // Fallback styles share an FT_Face; mark the others stale.
  for (Face* other : faces_)
    if (other && other != &face && other->face == face.face) other->size = pixelSize;
  return true;
}

FontMetrics FontLibrary::Metrics(float pixelSize, FontStyle style) {
  Face* f = faces_[StyleIndex(style)];
  int px = std::clamp(static_cast<int>(std::lround(pixelSize)), 1, kMaxPixelSize);
  if (!f || !SetSize(*f, px)) return {pixelSize * 0.8f, pixelSize * 0.2f, pixelSize * 1.2f};
  // FreeType gives these in 1/64 pixel with the descender negative; FontMetrics wants it positive.
  const auto& m = f->face->size->metrics;
  return {m.ascender / 64.0f, -m.descender / 64.0f, m.height / 64.0f};
}

void FontLibrary::NewTexture(Atlas& a) {
  if (a.texture) retiredAtlases_.push_back(std::move(a.texture));
  a.texture = Texture::GpuOnly(a.size, a.size, a.format);
  // Packing starts at 1, which keeps pixel (0, 0) out of reach of glyphs.
  a.shelfX = a.shelfY = 1;
  a.shelfH = 0;
  if (a.format == TextureFormat::Alpha) {
    // The corner pixel stays white and opaque: solid shapes sample it and share text's batches.
    const uint8_t white = 255;
    a.texture->UpdateRegion(0, 0, 1, 1, &white);
  }
}

// Empties the glyph cache and both atlases together, since glyphs_ holds entries of both kinds. A
// non-null grow names the atlas that ran out, doubled in size unless already at maxSize; null
// keeps the sizes.
void FontLibrary::Wipe(Atlas* grow) {
  // Glyphs already handed out by the layout in progress must stay readable until it returns.
  for (auto& [key, glyph] : glyphs_) retired_.push_back(std::move(glyph));
  glyphs_.clear();
  const bool grew = grow && grow->size < grow->maxSize;
  if (grew) grow->size *= 2;
  NewTexture(text_);
  NewTexture(emoji_atlas_);
  ++atlasGeneration_;
  if (grew) Log::Info(grow == &text_ ? "Glyph" : "Emoji", " atlas grown to ", grow->size, "x", grow->size);
  else if (grow) Log::Info(grow == &text_ ? "Glyph" : "Emoji", " atlas full; cleared");
}

// Textures do not outlive their context, so a new generation means every glyph must be rendered
// and uploaded again. Without a context the cache is left alone.
void FontLibrary::FollowGlContext() {
  if (!gl::Available() || gl::Generation() == glGeneration_) return;
  glGeneration_ = gl::Generation();
  Wipe(nullptr);
}

// Shelf packing with a one-pixel gap between neighbours. In an empty atlas a 30x20 glyph lands at
// (1, 1) and moves shelfX to 32; if no taller glyph joins that shelf, the next one starts at y = 1
// + 20 + 1 = 22.
bool FontLibrary::Atlas::Pack(int w, int h, int& outX, int& outY) {
  if (w + 2 > size || h + 2 > size) return false;
  if (shelfX + w + 1 > size) {
    shelfY += shelfH + 1;
    shelfX = 1;
    shelfH = 0;
  }
  if (shelfY + h + 1 > size) return false;
  outX = shelfX;
  outY = shelfY;
  shelfX += w + 1;
  shelfH = std::max(shelfH, h);
  return true;
}

const Glyph* FontLibrary::GetGlyph(int styleIndex, int pixelSize, uint32_t cp, bool emoji) {
  // The fields must not overlap: the style takes the low bits, emoji bit 3, and a size up to
  // kMaxPixelSize (512) ends at bit 13, well below the codepoint at bit 24.
  uint64_t key = (uint64_t(cp) << 24) | (uint64_t(pixelSize) << 4) | (uint64_t(emoji) << 3) | uint64_t(styleIndex);
  auto it = glyphs_.find(key);
  if (it != glyphs_.end()) return it->second.get();

  auto glyph = std::make_unique<Glyph>();
  int bw = 0, bh = 0, left = 0, top = 0;
  std::vector<uint8_t>& rgba = scratch_;  // emoji: RGBA; text: coverage, a byte a pixel
  if (emoji) {
    FT_Face face = emoji_->face;
    unsigned index = FT_Get_Char_Index(face, cp);
    if (FT_Load_Glyph(face, index, FT_LOAD_COLOR | FT_LOAD_RENDER) != 0) return nullptr;
    const FT_Bitmap& bm = face->glyph->bitmap;
    float strike = face->size->metrics.y_ppem > 0 ? float(face->size->metrics.y_ppem) : 109.0f;
    // At 32 pixels with a strike of 109, s = 32 * 1.18 / 109 = 0.346, so a bitmap 100 wide becomes
    // 35.
    float s = pixelSize * kEmojiScale / strike;
    bw = std::max(1, static_cast<int>(std::lround(bm.width * s)));
    bh = std::max(1, static_cast<int>(std::lround(bm.rows * s)));
    left = static_cast<int>(std::lround(face->glyph->bitmap_left * s));
    top = static_cast<int>(std::lround(face->glyph->bitmap_top * s));
    glyph->advance = std::round(face->glyph->advance.x / 64.0f * s);
    glyph->glyphIndex = index;
    glyph->color = true;
    // Area-average the 128 px strike down to the size asked for (premultiplied BGRA in).
    rgba.assign(static_cast<size_t>(bw) * bh * 4, 0);
    if (bm.pixel_mode == FT_PIXEL_MODE_BGRA && bm.width > 0) {
      float sx = float(bm.width) / bw, sy = float(bm.rows) / bh;
      for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x) {
          // Source columns covered by target column x. With 100 squeezed into 35, sx is 2.857 and
          // x = 1 averages columns 2 to 4. The max keeps at least one column when the emoji is
          // enlarged.
          int x0 = int(x * sx), x1 = std::max(x0 + 1, int((x + 1) * sx));
          int y0 = int(y * sy), y1 = std::max(y0 + 1, int((y + 1) * sy));
          x1 = std::min<int>(x1, bm.width);
          y1 = std::min<int>(y1, bm.rows);
          float acc[4] = {0, 0, 0, 0};
          int n = 0;
          for (int yy = y0; yy < y1; ++yy)
            for (int xx = x0; xx < x1; ++xx, ++n) {
              const uint8_t* p = bm.buffer + yy * bm.pitch + xx * 4;
              acc[0] += p[2]; acc[1] += p[1]; acc[2] += p[0]; acc[3] += p[3];
            }
          if (n == 0 || acc[3] <= 0) continue;
          uint8_t* o = &rgba[(static_cast<size_t>(y) * bw + x) * 4];
          // Dividing by summed alpha undoes the premultiplication: an opaque red pixel averaged
          // with a clear one stays full red at alpha 127, with no dark fringe.
          for (int k = 0; k < 3; ++k) o[k] = static_cast<uint8_t>(std::min(255.0f, acc[k] * 255.0f / acc[3]));
          o[3] = static_cast<uint8_t>(acc[3] / n);
        }
    }
  } else {
    Face& f = *faces_[styleIndex];
    if (!SetSize(f, pixelSize)) return nullptr;
    if (f.syntheticSlant) {
      // 16.16 fixed point: x shifts by 0x3800 / 0x10000 = 0.22 of the height, a slant of about 12
      // degrees. The transform sticks to the face, so it is reset right after loading, even on
      // failure, or an upright style sharing the face would slant too.
      FT_Matrix shear{0x10000, 0x3800, 0, 0x10000};
      FT_Set_Transform(f.face, &shear, nullptr);
    }
    unsigned index = FT_Get_Char_Index(f.face, cp);
    FT_Error err = FT_Load_Glyph(f.face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT);
    if (f.syntheticSlant) FT_Set_Transform(f.face, nullptr, nullptr);
    if (err != 0) return nullptr;
    const FT_Bitmap& bm = f.face->glyph->bitmap;
    bw = bm.width;
    bh = bm.rows;
    left = f.face->glyph->bitmap_left;
    top = f.face->glyph->bitmap_top;
    glyph->advance = f.face->glyph->advance.x / 64.0f;
    glyph->glyphIndex = index;
    rgba.assign(static_cast<size_t>(bw) * bh, 0);
    // Monochrome bitmaps pack eight pixels to a byte, leftmost in the highest bit: x = 10 is byte
    // 1 shifted by 5. Other bitmaps are copied as coverage.
    for (int y = 0; y < bh; ++y)
      for (int x = 0; x < bw; ++x)
        rgba[static_cast<size_t>(y) * bw + x] = bm.pixel_mode == FT_PIXEL_MODE_MONO
                                                    ? ((bm.buffer[y * bm.pitch + x / 8] >> (7 - x % 8)) & 1) * 255
                                                    : bm.buffer[y * bm.pitch + x];
  }
  // A glyph without pixels, such as a space, takes no atlas room but is still cached for its
  // advance.
  if (bw > 0 && bh > 0) {
    Atlas& a = emoji ? emoji_atlas_ : text_;
    int ax = 0, ay = 0;
    if (!a.Pack(bw, bh, ax, ay)) {
      // Full: grow while it may, else start over; the layout in progress is redone either way.
      Wipe(&a);
      // The new glyph is not in glyphs_ yet, so the wipe did not retire it. A second failure means
      // it does not fit even an empty atlas.
      if (!a.Pack(bw, bh, ax, ay)) return nullptr;
    }
    a.texture->UpdateRegion(ax, ay, bw, bh, rgba.data());
    // Must come after packing, because Wipe may have doubled a.size.
    float inv = 1.0f / a.size;
    // The quad is relative to the pen on the baseline, y up: top 10 with 13 rows gives y1 = 10 and
    // y0 = -3, a descender.
    glyph->x0 = float(left);
    glyph->x1 = float(left + bw);
    glyph->y1 = float(top);
    glyph->y0 = float(top - bh);
    // Atlas row ay is near the top of the image, i.e. high v.
    glyph->u0 = ax * inv;
    glyph->u1 = (ax + bw) * inv;
    glyph->v1 = 1.0f - ay * inv;
    glyph->v0 = 1.0f - (ay + bh) * inv;
    glyph->visible = true;
  }
  const Glyph* result = glyph.get();
  // Only ownership moves into the map; the Glyph stays at its address, so result remains valid.
  glyphs_.emplace(key, std::move(glyph));
  return result;
}

float FontLibrary::Layout(std::string_view utf8, float pixelSize, FontStyle style, std::vector<PlacedGlyph>* out) {
  // The previous caller has used its glyphs by now.
  retired_.clear();
  if (!ok() || utf8.empty()) return 0;
  FollowGlContext();
  int styleIndex = StyleIndex(style);
  Face& f = *faces_[styleIndex];
  int px = std::clamp(static_cast<int>(std::lround(pixelSize)), 1, kMaxPixelSize);
  // Glyphs are appended, so a second pass must drop only what this call added.
  const size_t firstOut = out ? out->size() : 0;
  float pen = 0;
  // When an atlas fills up mid-string, the glyphs placed before point into the replaced atlas: lay
  // the string out once more so all of it comes from the new one.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const uint64_t generation = atlasGeneration_;
    if (out) out->resize(firstOut);
    pen = 0;
    unsigned prevIndex = 0;
    bool prevWasText = false;
    size_t i = 0;
    while (i < utf8.size()) {
      size_t start = i;
      uint32_t cp = DecodeUtf8(utf8, i);
      // Control characters, variation selectors and the zero-width joiner take no space and leave
      // the kerning pair around them intact.
      if (cp < 0x20 || cp == 0xFE0F || cp == 0xFE0E || cp == 0x200D || cp == 0x7F) continue;
      bool emoji = false;
      if (emoji_) {
        // Looks one codepoint ahead on a copy of the offset. U+2764 followed by U+FE0F turns into
        // an emoji, while a digit followed by it stays text, being below U+2000. A codepoint the
        // emoji font lacks goes back to the text face.
        size_t peek = i;
        bool presentation = peek < utf8.size() && DecodeUtf8(utf8, peek) == 0xFE0F;
        bool inText = FT_Get_Char_Index(f.face, cp) != 0;
        emoji = (cp >= 0x1F000 && cp <= 0x1FAFF) || (presentation && cp >= 0x2000) || !inText;
        if (emoji && FT_Get_Char_Index(emoji_->face, cp) == 0) emoji = false;
      }
      const Glyph* g = GetGlyph(styleIndex, px, cp, emoji);
      if (!g) continue;
      // Kerning depends on the face's current size, and a cached glyph does not set it, hence
      // SetSize here. The pen moves before the glyph is placed, and pairs involving an emoji are
      // not kerned.
      if (!emoji && prevWasText && f.kerning && SetSize(f, px)) {
        FT_Vector k{0, 0};
        if (FT_Get_Kerning(f.face, prevIndex, g->glyphIndex, FT_KERNING_DEFAULT, &k) == 0) pen += k.x / 64.0f;
      }
      if (out) out->push_back({g, pen, start});
      pen += g->advance;
      prevIndex = g->glyphIndex;
      prevWasText = !emoji;
    }
    // No wipe during this pass, so all placed glyphs refer to the current atlases.
    if (atlasGeneration_ == generation) break;
  }
  return pen;
}

}  // namespace pk
