#pragma once
// Reads the store's rows straight out of the pages of a damaged SQLite file, without SQLite:
// every page that still looks like a leaf of the key-value table gives back its rows, wherever
// the damage is (a truncated file, an overwritten page, a broken root), as long as the page
// itself is whole. A row is taken only when it decodes exactly as the store writes it (a text
// key, a type 1 to 3, a value of that type), so garbage never becomes a value.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pk::store_salvage {

struct Row {
  std::string key;
  int type = 0;  // 1 int, 2 float, 3 string (KeyValueStore::ValueType)
  int64_t i = 0;
  double f = 0;
  std::string s;
};

// The rows found in `file`'s bytes; `skipped` counts cells that looked like rows but did not
// decode (or spilled onto overflow pages, which a salvage does not trust).
std::vector<Row> ScanPages(std::string_view bytes, size_t* skipped = nullptr);

}  // namespace pk::store_salvage
