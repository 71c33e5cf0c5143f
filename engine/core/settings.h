#pragma once
// Layered settings: defaults (content/settings.json), then the user's file, then command-line
// overrides. Keys are dotted paths ("server.gameUrl"). Values that are secrets are never logged.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace pk {

class Settings {
 public:
  // Merges a JSON object file over what is there. A missing file is fine (false); a broken one
  // logs an error and is skipped.
  bool MergeFile(const std::string& path);
  void MergeJson(const nlohmann::json& obj);
  // "a.b.c=value" from the command line; value parsed as JSON when it parses, else a string.
  void Override(std::string_view assignment);
  void Set(std::string_view key, nlohmann::json value);

  bool Has(std::string_view key) const;
  std::string GetString(std::string_view key, std::string_view fallback = "") const;
  int GetInt(std::string_view key, int fallback = 0) const;
  float GetFloat(std::string_view key, float fallback = 0) const;
  bool GetBool(std::string_view key, bool fallback = false) const;
  const nlohmann::json* GetJson(std::string_view key) const;
  const nlohmann::json& all() const { return root_; }

 private:
  nlohmann::json root_ = nlohmann::json::object();
};

}  // namespace pk
