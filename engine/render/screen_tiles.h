#pragma once
// Screen tiles for passes that only touch part of the screen: the outline pass, the kept picture
// of the still parts and the kept picture of the 2D overlay. Engine-internal (GL side).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/render/gl.h"

namespace pk {

constexpr int kScreenTile = 24;  // pixels

// The screen's tiles, one flag each, row by row from the bottom.
struct TileGrid {
  int cols = 0, rows = 0, sw = 0, sh = 0;
  std::vector<uint8_t> flag;
  void Reset(int w, int h, bool all) {
    sw = w, sh = h;
    cols = (w + kScreenTile - 1) / kScreenTile, rows = (h + kScreenTile - 1) / kScreenTile;
    flag.assign(static_cast<size_t>(cols) * rows, all ? 1 : 0);
  }
  // Calls fn(index) for each tile a rectangle grown by `grow` pixels touches, until it returns true.
  template <typename Fn>
  bool Any(const float r[4], float grow, Fn fn) const {
    if (r[2] + grow < 0 || r[3] + grow < 0 || r[0] - grow > sw || r[1] - grow > sh) return false;
    const int tx0 = std::clamp(static_cast<int>(std::floor(r[0] - grow)) / kScreenTile, 0, cols - 1);
    const int ty0 = std::clamp(static_cast<int>(std::floor(r[1] - grow)) / kScreenTile, 0, rows - 1);
    const int tx1 = std::clamp(static_cast<int>(std::ceil(r[2] + grow)) / kScreenTile, 0, cols - 1);
    const int ty1 = std::clamp(static_cast<int>(std::ceil(r[3] + grow)) / kScreenTile, 0, rows - 1);
    for (int ty = ty0; ty <= ty1; ++ty)
      for (int tx = tx0; tx <= tx1; ++tx)
        if (fn(static_cast<size_t>(ty) * cols + tx)) return true;
    return false;
  }
  void Mark(const float r[4], float grow) {
    Any(r, grow, [&](size_t i) { return (flag[i] = 1), false; });
  }
  bool Touches(const float r[4], float grow) const {
    return Any(r, grow, [&](size_t i) { return flag[i] != 0; });
  }
  // Appends the runs of tiles flagged `want` along each row, two triangles each, in clip space.
  void Runs(uint8_t want, std::vector<float>& quads) const {
    for (int ty = 0; ty < rows; ++ty)
      for (int tx = 0; tx < cols;) {
        if (flag[static_cast<size_t>(ty) * cols + tx] != want) {
          ++tx;
          continue;
        }
        int run = tx;
        while (run < cols && flag[static_cast<size_t>(ty) * cols + run] == want) ++run;
        const float ax = std::min(1.0f, tx * kScreenTile * 2.0f / sw - 1), bx = std::min(1.0f, run * kScreenTile * 2.0f / sw - 1);
        const float ay = std::min(1.0f, ty * kScreenTile * 2.0f / sh - 1),
                    by = std::min(1.0f, (ty + 1) * kScreenTile * 2.0f / sh - 1);
        quads.insert(quads.end(), {ax, ay, bx, ay, bx, by, ax, ay, bx, by, ax, by});
        tx = run;
      }
  }
};

// Clip-space points for drawing screen tiles, filled once in a frame. Each pass that draws tiles
// in the same frame has its own: refilling a buffer a queued draw still reads would make llvmpipe
// finish that draw first.
struct TileBuffer {
  unsigned vao = 0, vbo = 0;
  size_t cap = 0;
  void Make() {
    auto& g = gl::f;
    g.GenVertexArrays(1, &vao);
    g.GenBuffers(1, &vbo);
    g.BindVertexArray(vao);
    g.BindBuffer(GL_ARRAY_BUFFER, vbo);
    g.EnableVertexAttribArray(0);
    g.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    g.BindVertexArray(0);
  }
  void Fill(const std::vector<float>& points) {
    auto& g = gl::f;
    g.BindBuffer(GL_ARRAY_BUFFER, vbo);
    const size_t bytes = points.size() * sizeof(float);
    if (bytes > cap) {
      cap = bytes * 2;
      g.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(cap), nullptr, GL_STREAM_DRAW);
    }
    if (bytes) g.BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), points.data());
  }
  // Draws the points from float `from` to float `to` of what was filled; the draws made (0 or 1).
  int Draw(size_t from, size_t to) {
    if (to <= from) return 0;
    auto& g = gl::f;
    g.BindVertexArray(vao);
    g.DrawArrays(GL_TRIANGLES, static_cast<GLint>(from / 2), static_cast<GLsizei>((to - from) / 2));
    g.BindVertexArray(0);
    return 1;
  }
  void Delete() {
    auto& g = gl::f;
    if (vao) g.DeleteVertexArrays(1, &vao);
    if (vbo) g.DeleteBuffers(1, &vbo);
  }
};

// The vertex program of every pass drawn over tiles (or the whole screen): the points are given
// in clip space, as TileGrid::Runs and kWholeScreen make them.
inline constexpr const char* kScreenTileVertex = R"(
layout(location = 0) in vec2 aPos;
void main() { gl_Position = vec4(aPos, 0.0, 1.0); }
)";

// The whole screen as two triangles in clip space.
constexpr float kWholeScreen[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};

}  // namespace pk
