#pragma once
// Text from DejaVu Sans (all of Cyrillic) and colour emoji from Noto Color Emoji, rasterised with
// FreeType into one shared glyph atlas that both Draw2D and the 3D TextMesh draw from. Fonts are
// read-only system files, so one library serves the whole process; it needs no GL.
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
  bool color = false;       // emoji: keep its own colours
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

  const TexturePtr& atlas() const { return atlas_; }
  // Bumped when the atlas is wiped to make room (glyph pointers from before are stale).
  uint64_t atlasGeneration() const { return atlasGeneration_; }

  ~FontLibrary();

 private:
  FontLibrary();
  struct Face;
  const Glyph* GetGlyph(int styleIndex, int pixelSize, uint32_t codepoint, bool preferEmoji);
  bool Pack(int w, int h, int& outX, int& outY);
  void ResetAtlas();
  bool GrowAtlas();  // doubles the atlas up to kMaxAtlasSize, keeping every glyph; false at the top
  bool SetSize(Face& face, int pixelSize);

  void* ft_ = nullptr;  // FT_Library
  Face* faces_[4] = {};  // regular, bold, italic, bold italic
  Face* emoji_ = nullptr;
  std::unordered_map<uint64_t, std::unique_ptr<Glyph>> glyphs_;
  std::vector<std::unique_ptr<Glyph>> retired_;  // wiped with the atlas during the current Layout
  TexturePtr atlas_;
  // The atlas starts at the size the game's screens need and doubles when full: a 2048² RGBA atlas
  // is 16.8 MB in memory and again in the driver.
  static constexpr int kFirstAtlasSize = 1024, kMaxAtlasSize = 2048;
  int atlasSize_ = kFirstAtlasSize;
  std::vector<TexturePtr> retiredAtlases_;  // smaller atlases that batches of this frame may still draw from
  int shelfX_ = 1, shelfY_ = 1, shelfH_ = 0;
  uint64_t atlasGeneration_ = 1;
  std::vector<uint8_t> scratch_;
};

// Decodes one UTF-8 codepoint at `i` (advancing it); malformed bytes give U+FFFD, never a crash.
uint32_t DecodeUtf8(std::string_view s, size_t& i);

}  // namespace pk
