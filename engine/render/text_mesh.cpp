/*
 * Measures a text block by laying out each line in pixels and scaling the result to world units.
 */
#include "engine/render/text_mesh.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/render/font.h"

namespace pk {

Vec2 TextMesh::Size() const {
  FontLibrary& fonts = FontLibrary::Get();
  float px = static_cast<float>(std::max(8, resolution));
  FontMetrics fm = fonts.Metrics(px, style);
  // At characterSize 0.5 and a line height of 64 pixels, one pixel is 1/128 of a unit.
  float unit = characterSize / std::max(1.0f, fm.lineHeight);
  float w = 0;
  int lines = 0;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    size_t end = nl == std::string::npos ? text.size() : nl;
    w = std::max(w, fonts.Layout(std::string_view(text).substr(start, end - start), px, style, nullptr));
    ++lines;
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  // Empty text counts as one line and a trailing newline adds another; two lines give one line
  // step plus ascender and descender.
  float h = fm.lineHeight * lineSpacing * (lines - 1) + fm.ascender + fm.descender;
  return {w * unit, h * unit};
}

void TextMesh::Dump(nlohmann::json& out) const {
  out["text"] = text;
  out["color"] = {color.r, color.g, color.b, color.a};
}

}  // namespace pk
