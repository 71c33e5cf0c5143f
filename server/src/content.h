#pragma once
// The content folder the build made: the phrase book and one MP3 per answer clip.
// Everything is read into memory at start, so a request can only ever name something in
// this table; no request path is ever joined to a file-system path.
#include <string>
#include <unordered_map>

namespace pk::server {

class ContentFolder {
 public:
  // Reads DIR/book.json and the clips under DIR/sounds/. The clip table comes from
  // DIR/sounds/index.json (clip name -> file name) when present, else from the "*.mp3" files
  // there. Throws std::runtime_error when DIR is not a readable folder.
  static ContentFolder Load(const std::string& dir);
  ContentFolder() = default;

  const std::string* Book() const { return hasBook_ ? &book_ : nullptr; }
  const std::string* Clip(const std::string& name) const;
  size_t ClipCount() const { return clips_.size(); }

 private:
  bool hasBook_ = false;
  std::string book_;
  std::unordered_map<std::string, std::string> clips_;
};

}  // namespace pk::server
