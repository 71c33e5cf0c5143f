#pragma once
// Reading designer files: every reader walks its JSON through a ContentReader, which checks each
// field's presence and type and collects the problems with the place they were found, e.g.
//   content/tuning.json: needs.spendSeconds[1] (Shower): expected a whole number above 0
//   content/music/songs.json: songs[2] (song_dance): field title: expected a text
// A reader never throws and never gives up early: it fills what it can (fields it cannot read keep
// their built-in values) and reports everything wrong at once, so that one run of the content
// check lists every mistake in a file.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pufkin::content {

// A reader's answer: the value (built-in values where the file was wrong) and what was wrong.
template <class T>
struct Result {
  T value{};
  std::vector<std::string> errors;
  [[nodiscard]] bool ok() const { return errors.empty(); }
};

// Where problems go: the file's shown name ("content/tuning.json") and the list they are added to.
class ErrorList {
 public:
  explicit ErrorList(std::string file) : file_(std::move(file)) {}
  const std::string& file() const { return file_; }
  // "<file>: <where>: <message>" (or "<file>: <message>" when `where` is empty).
  void Add(std::string_view where, std::string_view message);
  const std::vector<std::string>& all() const { return errors_; }
  std::vector<std::string> Take() { return std::move(errors_); }

 private:
  std::string file_;
  std::vector<std::string> errors_;
};

// One JSON object of a designer file, with its place in the file ("songs[2] (song_dance)").
class ContentReader {
 public:
  ContentReader(const nlohmann::json& node, ErrorList& errors, std::string place = {})
      : node_(node), errors_(errors), place_(std::move(place)) {}

  const nlohmann::json& json() const { return node_; }
  const std::string& place() const { return place_; }
  bool Has(std::string_view field) const;

  // The field as T; a missing field or a wrong type is an error and gives nullopt.
  template <class T>
  std::optional<T> Require(std::string_view field) {
    const nlohmann::json* v = Find(field);
    if (!v) {
      Error(field, "missing");
      return std::nullopt;
    }
    return Convert<T>(*v, field);
  }
  // The field as T into `out`; `out` keeps its value when the field is missing or wrong.
  template <class T>
  bool Require(std::string_view field, T& out) {
    auto v = Require<T>(field);
    if (v) out = std::move(*v);
    return v.has_value();
  }
  // The field as T, or `fallback` when it is absent; a present field of the wrong type is an error
  // (and gives the fallback).
  template <class T>
  T Optional(std::string_view field, T fallback) {
    const nlohmann::json* v = Find(field);
    if (!v) return fallback;
    auto got = Convert<T>(*v, field);
    return got ? std::move(*got) : fallback;
  }

  // A nested object ("needs" in {"needs": {...}}); its fields are named "needs.x". Nullopt (and
  // an error when `required`) when it is absent or not an object.
  std::optional<ContentReader> Object(std::string_view field, bool required = true);

  // Every element of an array field, each as its own entry "field[i] (id)" (the id is the entry's
  // `idField` when it is a text). Elements that are not objects are reported and skipped. A
  // missing array is an error when `required`.
  void Each(std::string_view field, const std::function<void(ContentReader& entry, size_t index)>& fn,
            bool required = true, std::string_view idField = "id");
  // The same over a top-level array (the file itself is the array): entries are "label[i] (id)".
  static void EachOf(const nlohmann::json& array, ErrorList& errors, std::string_view label,
                     const std::function<void(ContentReader& entry, size_t index)>& fn,
                     std::string_view idField = "id");

  // A problem with one field of this entry ("field x: message"), or with the entry itself when
  // `field` is empty.
  void Error(std::string_view field, std::string_view message);
  ErrorList& errors() { return errors_; }

 private:
  const nlohmann::json* Find(std::string_view field) const;
  template <class T>
  std::optional<T> Convert(const nlohmann::json& v, std::string_view field) {
    T out{};
    if (ConvertTo(v, field, out)) return out;
    return std::nullopt;
  }
  // One per type a designer file holds; each reports a wrong type as "expected ...".
  bool ConvertTo(const nlohmann::json& v, std::string_view field, bool& out);
  bool ConvertTo(const nlohmann::json& v, std::string_view field, int32_t& out);
  bool ConvertTo(const nlohmann::json& v, std::string_view field, int64_t& out);
  bool ConvertTo(const nlohmann::json& v, std::string_view field, double& out);
  bool ConvertTo(const nlohmann::json& v, std::string_view field, float& out);
  bool ConvertTo(const nlohmann::json& v, std::string_view field, std::string& out);
  bool ConvertTo(const nlohmann::json& v, std::string_view field, std::vector<std::string>& out);
  bool ConvertTo(const nlohmann::json& v, std::string_view field, nlohmann::json& out);

  const nlohmann::json& node_;
  ErrorList& errors_;
  std::string place_;  // where this entry is in the file; empty for the file's top level
  std::string prefix_;  // "needs." for a nested object's fields
};

// A duplicate finder for ids: Seen("a") is false the first time and true after.
class IdSet {
 public:
  bool Seen(const std::string& id);

 private:
  std::vector<std::string> ids_;
};

// An id that names a file the build writes (voice/<id>.wav, music/<id>.ogg): ASCII letters,
// digits and '_' only, at most 64 characters.
bool IsFileId(std::string_view id);

// Reads a whole designer file as JSON. Nullopt with an error ("cannot open the file (missing or
// unreadable)" or "not JSON: ...") when it cannot.
std::optional<nlohmann::json> ReadJsonFile(const std::string& path, ErrorList& errors);
// Parses designer text as JSON (for tests and texts that came from elsewhere).
std::optional<nlohmann::json> ParseJson(std::string_view text, ErrorList& errors);

// Logs each error as a warning, once, prefixed with what the game does about it.
void LogErrors(const std::vector<std::string>& errors, std::string_view consequence);

}  // namespace pufkin::content
