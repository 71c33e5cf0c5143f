#pragma once
// Text from DejaVu Sans (all of Cyrillic) and colour emoji from Noto Color Emoji, rasterised with
// FreeType into two glyph atlases that both Draw2D and the 3D TextMesh draw from: one byte a pixel
// for text (its corner pixel white, for solid shapes), RGBA for the few emoji. The atlases live
// only in GL; without a context glyphs are still measured, just not drawn. Fonts are read-only
// system files, so one library serves the whole process.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/render/draw2d.h"
#include "engine/render/texture.h"

namespace pk {

struct Glyph {
  // Quad relative to the pen position on the baseline, pixels, y up.
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // Atlas uv (origin bottom left, like every uv of ours).
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  float advance = 0;
  unsigned glyphIndex = 0;  // in its face, for kerning
  bool color = false;       // emoji: keep its own colours; drawn from emojiAtlas()
  bool visible = false;     // has pixels (a space has none)
};

// One shaped run: glyphs with pen positions, for drawing or measuring.
struct PlacedGlyph {
  const Glyph* glyph;
  float penX;
  size_t byteOffset;  // where its character starts in the source string
};

class FontLibrary {
 public:
  static FontLibrary& Get();

  bool ok() const { return faces_[0] != nullptr; }
  FontMetrics Metrics(float pixelSize, FontStyle style);
  // Lays out one line (no wrapping; '\n' and other control characters are skipped).
  // Returns the advance. `out` may be null for measuring only. The glyphs in `out` stay valid
  // until the next call.
  float Layout(std::string_view utf8, float pixelSize, FontStyle style, std::vector<PlacedGlyph>* out);

  // Text glyphs (and the white corner pixel); emoji glyphs (Glyph::color) are in emojiAtlas().
  const TexturePtr& atlas() {
    FollowGlContext();
    return text_.texture;
  }
  const TexturePtr& emojiAtlas() {
    FollowGlContext();
    return emoji_atlas_.texture;
  }
  // Bumped when the atlases are wiped, grown or moved to a new GL context (glyph pointers and uvs
  // from before are stale).
  uint64_t atlasGeneration() const { return atlasGeneration_; }
  int atlasSize() const { return text_.size; }
  int emojiAtlasSize() const { return emoji_atlas_.size; }
  // Atlases replaced during this frame stay alive until the next, as batches recorded before the
  // change still draw from them. Called when a frame's drawing starts.
  void ReleaseRetiredAtlases() { retiredAtlases_.clear(); }

  ~FontLibrary();

 private:
  FontLibrary();
  struct Face;
  // A shelf-packed square texture that doubles when full, up to maxSize.
  struct Atlas {
    TextureFormat format;
    int size, maxSize;
    TexturePtr texture;
    int shelfX = 1, shelfY = 1, shelfH = 0;
    bool Pack(int w, int h, int& outX, int& outY);
  };
  const Glyph* GetGlyph(int styleIndex, int pixelSize, uint32_t codepoint, bool preferEmoji);
  // Drops every glyph and starts both atlases afresh (`grow` doubles that one first); the glyphs
  // in use are rasterised again as they are laid out.
  void Wipe(Atlas* grow);
  void NewTexture(Atlas& a);
  // A new GL context has none of the glyphs' pixels: start over in it.
  void FollowGlContext();
  bool SetSize(Face& face, int pixelSize);

  void* ft_ = nullptr;  // FT_Library
  Face* faces_[4] = {};  // regular, bold, italic, bold italic
  Face* emoji_ = nullptr;
  std::unordered_map<uint64_t, std::unique_ptr<Glyph>> glyphs_;
  std::vector<std::unique_ptr<Glyph>> retired_;  // wiped with the atlas during the current Layout
  // Each starts at the size the room's text needs and doubles when full. Text: 1 byte a pixel.
  Atlas text_{TextureFormat::Alpha, 1024, 4096, {}};
  Atlas emoji_atlas_{TextureFormat::Rgba, 256, 1024, {}};
  std::vector<TexturePtr> retiredAtlases_;  // replaced atlases that batches of this frame may still draw from
  uint64_t atlasGeneration_ = 1;
  uint64_t glGeneration_ = 0;  // the GL context the glyphs' pixels were written into
  std::vector<uint8_t> scratch_;
};

// Decodes one UTF-8 codepoint at `i` (advancing it); malformed bytes give U+FFFD, never a crash.
uint32_t DecodeUtf8(std::string_view s, size_t& i);

}  // namespace pk
