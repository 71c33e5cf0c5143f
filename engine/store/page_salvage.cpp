#include "engine/store/page_salvage.h"

#include <algorithm>
#include <cstring>

namespace pk::store_salvage {

namespace {

constexpr uint8_t kIndexLeaf = 0x0A;  // a WITHOUT ROWID table keeps its rows in index b-tree leaves

// SQLite's big-endian variable-length integer; false when it runs past `end`.
bool ReadVarint(const uint8_t*& p, const uint8_t* end, uint64_t& out) {
  out = 0;
  for (int n = 0; n < 9; ++n) {
    if (p >= end) return false;
    const uint8_t b = *p++;
    if (n == 8) {
      out = (out << 8) | b;
      return true;
    }
    out = (out << 7) | (b & 0x7f);
    if (!(b & 0x80)) return true;
  }
  return true;
}

uint32_t Be(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

struct Value {
  enum Kind { Null, Int, Real, Text, Blob } kind = Null;
  int64_t i = 0;
  double f = 0;
  std::string_view text;
};

// One column of a record body by its serial type; false when it does not fit.
bool ReadValue(uint64_t serial, const uint8_t*& p, const uint8_t* end, Value& v) {
  static constexpr int kIntBytes[] = {0, 1, 2, 3, 4, 6, 8};
  if (serial == 0) {
    v.kind = Value::Null;
    return true;
  }
  if (serial >= 1 && serial <= 6) {
    const int n = kIntBytes[serial];
    if (end - p < n) return false;
    uint64_t u = 0;
    for (int k = 0; k < n; ++k) u = (u << 8) | p[k];
    if (n < 8 && (p[0] & 0x80)) u |= ~uint64_t{0} << (8 * n);  // sign-extend
    p += n;
    v.kind = Value::Int;
    v.i = static_cast<int64_t>(u);
    return true;
  }
  if (serial == 7) {
    if (end - p < 8) return false;
    uint64_t u = 0;
    for (int k = 0; k < 8; ++k) u = (u << 8) | p[k];
    p += 8;
    std::memcpy(&v.f, &u, sizeof v.f);
    v.kind = Value::Real;
    return true;
  }
  if (serial == 8 || serial == 9) {
    v.kind = Value::Int;
    v.i = serial == 9 ? 1 : 0;
    return true;
  }
  if (serial >= 12) {
    const uint64_t n = (serial - (serial % 2 ? 13 : 12)) / 2;
    if (static_cast<uint64_t>(end - p) < n) return false;
    v.kind = serial % 2 ? Value::Text : Value::Blob;
    v.text = std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
    p += n;
    return true;
  }
  return false;  // 10 and 11 are reserved
}

bool ValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    if (c == 0) return false;
    i += n;
  }
  return true;
}

// The row of one leaf cell, when it decodes exactly as (key text, type 1..3, value of that type).
bool DecodeRow(const uint8_t* p, const uint8_t* end, Row& row) {
  uint64_t headerSize = 0;
  const uint8_t* h = p;
  if (!ReadVarint(h, end, headerSize) || headerSize < 4 || headerSize > static_cast<uint64_t>(end - p)) return false;
  const uint8_t* headerEnd = p + headerSize;
  uint64_t serials[3];
  for (uint64_t& s : serials)
    if (h >= headerEnd || !ReadVarint(h, headerEnd, s)) return false;
  if (h != headerEnd) return false;  // more than three columns: not our row
  const uint8_t* body = headerEnd;
  Value key, type, value;
  if (!ReadValue(serials[0], body, end, key) || !ReadValue(serials[1], body, end, type) ||
      !ReadValue(serials[2], body, end, value))
    return false;
  if (key.kind != Value::Text || !ValidUtf8(key.text) || type.kind != Value::Int) return false;
  row = Row{};
  row.key.assign(key.text);
  row.type = static_cast<int>(type.i);
  switch (type.i) {
    case 1:
      if (value.kind != Value::Int) return false;
      row.i = value.i;
      return true;
    case 2:
      if (value.kind == Value::Real) row.f = value.f;
      else if (value.kind == Value::Int) row.f = static_cast<double>(value.i);  // SQLite stores 2.0 as 2
      else return false;
      return true;
    case 3:
      if (value.kind != Value::Text || !ValidUtf8(value.text)) return false;
      row.s.assign(value.text);
      return true;
    default:
      return false;
  }
}

// Rows of every page that is an index leaf, for one page size.
std::vector<Row> Scan(std::string_view bytes, size_t pageSize, size_t reserved, size_t& skipped) {
  std::vector<Row> rows;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t usable = pageSize - reserved;
  const size_t maxLocal = (usable - 12) * 64 / 255 - 23;
  for (size_t start = 0; start < bytes.size(); start += pageSize) {  // a cut-off last page too
    const size_t have = std::min(pageSize, bytes.size() - start);
    const uint8_t* page = data + start;
    const uint8_t* pageEnd = page + have;
    const size_t headerAt = start == 0 ? 100 : 0;  // page 1 carries the file header first
    if (have < headerAt + 8 || page[headerAt] != kIndexLeaf) continue;
    const size_t cells = Be(page + headerAt + 3, 2);
    const size_t pointers = headerAt + 8;
    if (pointers + 2 * cells > have) continue;
    for (size_t c = 0; c < cells; ++c) {
      const size_t at = Be(page + pointers + 2 * c, 2);
      if (at < pointers + 2 * cells || at >= have) {
        ++skipped;
        continue;
      }
      const uint8_t* cell = page + at;
      uint64_t payload = 0;
      if (!ReadVarint(cell, pageEnd, payload) || payload > maxLocal || payload > static_cast<uint64_t>(pageEnd - cell)) {
        ++skipped;  // spills onto overflow pages, or runs off the page
        continue;
      }
      Row row;
      if (DecodeRow(cell, cell + payload, row)) rows.push_back(std::move(row));
      else ++skipped;
    }
  }
  return rows;
}

}  // namespace

std::vector<Row> ScanPages(std::string_view bytes, size_t* skipped) {
  size_t lost = 0;
  // The page size the file's header names, when the header is still there; otherwise each size
  // SQLite allows, keeping the one that reads the most rows.
  size_t pageSize = 0, reserved = 0;
  if (bytes.size() >= 100 && std::memcmp(bytes.data(), "SQLite format 3", 16) == 0) {
    const auto* d = reinterpret_cast<const uint8_t*>(bytes.data());
    const uint32_t ps = Be(d + 16, 2);
    pageSize = ps == 1 ? 65536 : ps;
    reserved = d[20];
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) || reserved >= pageSize / 2) pageSize = 0;
  }
  std::vector<Row> best;
  if (pageSize) {
    best = Scan(bytes, pageSize, reserved, lost);
  } else {
    size_t bestLost = 0;
    for (size_t ps = 512; ps <= 65536; ps *= 2) {
      size_t l = 0;
      auto rows = Scan(bytes, ps, 0, l);
      if (rows.size() > best.size()) {
        best = std::move(rows);
        bestLost = l;
      }
    }
    lost = bestLost;
  }
  if (skipped) *skipped = lost;
  return best;
}

}  // namespace pk::store_salvage
