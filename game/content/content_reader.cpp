/*
 * Reads JSON documents field by field and collects readable messages instead of stopping at the
 * first problem. Text goes through ReadJsonFile and ParseJson into a document, a ContentReader
 * looks up fields in it, and the ConvertTo overloads check types. Nested readers and list entries
 * hold references to the same document and the same ErrorList, so both must outlive every reader
 * made from them.
 */
#include "game/content/content_reader.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>

#include "engine/core/log.h"

namespace pufkin::content {

void ErrorList::Add(std::string_view where, std::string_view message) {
  std::string line = file_;
  line += ": ";
  if (!where.empty()) {
    line += where;
    line += ": ";
  }
  line += message;
  errors_.push_back(std::move(line));
}

bool ContentReader::Has(std::string_view field) const { return Find(field) != nullptr; }

// The pointer leads into the document itself. A field written as null is found, so it fails the
// type check rather than counting as absent.
const nlohmann::json* ContentReader::Find(std::string_view field) const {
  if (!node_.is_object()) return nullptr;
  auto it = node_.find(std::string(field));
  return it == node_.end() ? nullptr : &*it;
}

// With no place, the prefix "needs." and the field "x", the text is "field needs.x".
void ContentReader::Error(std::string_view field, std::string_view message) {
  std::string where = place_;
  if (!field.empty()) {
    if (!where.empty()) where += ": ";
    where += "field ";
    where += prefix_;
    where += field;
  }
  errors_.Add(where, message);
}

std::optional<ContentReader> ContentReader::Object(std::string_view field, bool required) {
  const nlohmann::json* v = Find(field);
  if (!v) {
    // The required flag matters only for an absent field; a value of the wrong type is an error
    // either way.
    if (required) Error(field, "missing");
    return std::nullopt;
  }
  if (!v->is_object()) {
    Error(field, "expected an object");
    return std::nullopt;
  }
  ContentReader nested(*v, errors_, place_);
  // The prefix grows with depth: "b" inside "a" gives "a.b.", while the place stays that of the
  // enclosing entry.
  nested.prefix_ = prefix_ + std::string(field) + ".";
  return nested;
}

namespace {

// With an empty base, label "songs", index 2 and id "song_dance" this gives "songs[2]
// (song_dance)". An id that is missing, empty or not a text leaves out the brackets after the
// index.
std::string EntryPlace(std::string_view base, std::string_view label, size_t index, const nlohmann::json& entry,
                       std::string_view idField) {
  std::string place(base);
  if (!place.empty()) place += ": ";
  place += label;
  place += "[" + std::to_string(index) + "]";
  if (!idField.empty() && entry.is_object()) {
    auto it = entry.find(std::string(idField));
    // Long ids are cut to 64 bytes to keep messages short.
    if (it != entry.end() && it->is_string() && !it->get<std::string>().empty())
      place += " (" + it->get<std::string>().substr(0, 64) + ")";
  }
  return place;
}

}  // namespace

void ContentReader::Each(std::string_view field, const std::function<void(ContentReader&, size_t)>& fn, bool required,
                         std::string_view idField) {
  const nlohmann::json* v = Find(field);
  if (!v) {
    if (required) Error(field, "missing");
    return;
  }
  if (!v->is_array()) {
    Error(field, "expected a list");
    return;
  }
  // The prefix moves into the label, so fields inside the entry are named without it:
  // "needs.list[0]: field x".
  const std::string label = prefix_ + std::string(field);
  for (size_t i = 0; i < v->size(); ++i) {
    const nlohmann::json& e = (*v)[i];
    ContentReader entry(e, errors_, EntryPlace(place_, label, i, e, idField));
    if (!e.is_object()) {
      entry.Error("", "expected an object");
      // Skipped elements still use up their index, so the numbers in messages and callbacks match
      // positions in the file.
      continue;
    }
    fn(entry, i);
  }
}

// Static because a top-level array has no enclosing object to make a reader from; entries
// therefore start with an empty base place.
void ContentReader::EachOf(const nlohmann::json& array, ErrorList& errors, std::string_view label,
                           const std::function<void(ContentReader&, size_t)>& fn, std::string_view idField) {
  if (!array.is_array()) {
    errors.Add("", "expected a list of entries at the top level");
    return;
  }
  for (size_t i = 0; i < array.size(); ++i) {
    const nlohmann::json& e = array[i];
    ContentReader entry(e, errors, EntryPlace("", label, i, e, idField));
    if (!e.is_object()) {
      entry.Error("", "expected an object");
      continue;
    }
    fn(entry, i);
  }
}

bool ContentReader::ConvertTo(const nlohmann::json& v, std::string_view field, bool& out) {
  if (!v.is_boolean()) {
    Error(field, "expected true or false");
    return false;
  }
  out = v.get<bool>();
  return true;
}

bool ContentReader::ConvertTo(const nlohmann::json& v, std::string_view field, int64_t& out) {
  // True for signed and unsigned values alike. A number written as 3.0 is stored as floating point
  // and is refused.
  if (v.is_number_integer()) {
    // The parser stores non-negative whole numbers as unsigned, and one above the int64_t maximum
    // would turn negative in the conversion below.
    if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      Error(field, "expected a whole number in range");
      return false;
    }
    out = v.get<int64_t>();
    return true;
  }
  // 1.5 is told it must be whole, while a text is told it must be a number.
  Error(field, v.is_number() ? "expected a whole number" : "expected a number");
  return false;
}

bool ContentReader::ConvertTo(const nlohmann::json& v, std::string_view field, int32_t& out) {
  int64_t wide = 0;
  // Going through 64 bits lets 3000000000 be reported as out of range instead of wrapping. The
  // wider overload has already reported its own failures, so each problem gives one message.
  if (!ConvertTo(v, field, wide)) return false;
  if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max()) {
    Error(field, "expected a whole number in range");
    return false;
  }
  out = static_cast<int32_t>(wide);
  return true;
}

bool ContentReader::ConvertTo(const nlohmann::json& v, std::string_view field, double& out) {
  // Whole numbers pass as well, so 2 is accepted where 2.0 is meant.
  if (!v.is_number()) {
    Error(field, "expected a number");
    return false;
  }
  out = v.get<double>();
  return true;
}

bool ContentReader::ConvertTo(const nlohmann::json& v, std::string_view field, float& out) {
  double d = 0;
  if (!ConvertTo(v, field, d)) return false;
  out = static_cast<float>(d);
  return true;
}

bool ContentReader::ConvertTo(const nlohmann::json& v, std::string_view field, std::string& out) {
  if (!v.is_string()) {
    Error(field, "expected a text");
    return false;
  }
  out = v.get<std::string>();
  return true;
}

bool ContentReader::ConvertTo(const nlohmann::json& v, std::string_view field, std::vector<std::string>& out) {
  // The whole list is checked before out is touched, so one wrong element leaves it as it was. An
  // empty list passes.
  if (!v.is_array() || !std::all_of(v.begin(), v.end(), [](const nlohmann::json& e) { return e.is_string(); })) {
    Error(field, "expected a list of texts");
    return false;
  }
  out.clear();
  for (const auto& e : v) out.push_back(e.get<std::string>());
  return true;
}

// Takes any value, null included, for callers that check the shape themselves.
bool ContentReader::ConvertTo(const nlohmann::json& v, std::string_view, nlohmann::json& out) {
  out = v;
  return true;
}

// A linear search, so the cost of checking a list grows with the square of its length.
bool IdSet::Seen(const std::string& id) {
  if (std::find(ids_.begin(), ids_.end(), id) != ids_.end()) return true;
  ids_.push_back(id);
  return false;
}

bool IsFileId(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  // Compares plain ASCII ranges, so the locale has no effect and the bytes of non-ASCII letters
  // are refused.
  for (char c : id)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

std::optional<nlohmann::json> ParseJson(std::string_view text, ErrorList& errors) {
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    // "[json.exception.parse_error.101] parse error at line 1, column 3: ..." -> from "at line".
    std::string what = e.what();
    auto at = what.find("at line");
    errors.Add("", "not JSON: " + (at == std::string::npos ? what : what.substr(at)));
    return std::nullopt;
  }
}

std::optional<nlohmann::json> ReadJsonFile(const std::string& path, ErrorList& errors) {
  // Binary mode keeps the bytes as they are, with no line-ending conversion.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    errors.Add("", "cannot open the file (missing or unreadable)");
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // An empty file gives empty text, which fails to parse and is reported as not JSON.
  return ParseJson(text.str(), errors);
}

void LogErrors(const std::vector<std::string>& errors, std::string_view consequence) {
  for (const auto& e : errors) pk::Log::Warning(e, consequence.empty() ? "" : "; ", consequence);
}

}  // namespace pufkin::content
