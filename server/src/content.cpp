/*
 * Turns a folder on disk into a table of clip bytes keyed by clip name, plus the text of the
 * phrase book. Load does the disk work through ReadFile and returns the filled object; Clip then
 * only searches the table. A missing book or clip leaves a gap, while a missing folder or a
 * malformed index throws.
 */
#include "content.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "common/text.h"

namespace pk::server {
namespace fs = std::filesystem;
namespace {

// On false, out is left untouched, so the result can serve as a presence flag.
bool ReadFile(const fs::path& path, std::string& out) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

// Generated clip files have plain names; anything else in the index is ignored.
bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name.size() > 128 || name[0] == '.') return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".mp3") == 0;
}

}  // namespace

ContentFolder ContentFolder::Load(const std::string& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) throw std::runtime_error("content folder not found: " + dir);
  ContentFolder c;
  c.hasBook_ = ReadFile(fs::path(dir) / "book.json", c.book_);

  fs::path sounds = fs::path(dir) / "sounds";
  std::string indexText;
  if (ReadFile(sounds / "index.json", indexText)) {
    // With exceptions off, a syntax error gives a discarded value, which is not an object either,
    // so one check covers both cases.
    auto index = nlohmann::json::parse(indexText, nullptr, false);
    if (!index.is_object()) throw std::runtime_error("content: sounds/index.json is not an object");
    for (auto& [name, file] : index.items()) {
      if (!file.is_string() || !IsPlainFileName(file.get<std::string>())) continue;
      std::string data;
      if (ReadFile(sounds / file.get<std::string>(), data)) c.clips_.emplace(name, std::move(data));
    }
  } else if (fs::is_directory(sounds, ec)) {
    for (auto& entry : fs::directory_iterator(sounds, ec)) {
      std::string file = entry.path().filename().string();
      // compare gives nonzero when the ending differs, so "hello.mp3" is kept, under the name
      // "hello".
      if (!entry.is_regular_file() || file.size() <= 4 || file.compare(file.size() - 4, 4, ".mp3"))
        continue;
      std::string data;
      if (ReadFile(entry.path(), data)) c.clips_.emplace(file.substr(0, file.size() - 4), std::move(data));
    }
  }
  return c;
}

// The pointer leads into the table, so it must not outlive this object.
const std::string* ContentFolder::Clip(const std::string& name) const {
  auto it = clips_.find(name);
  return it == clips_.end() ? nullptr : &it->second;
}

}  // namespace pk::server
