/*
 * Holds the settings as one JSON tree that later layers write over. MergeFile and MergeJson fold
 * whole objects in through MergeInto, while Override splits a command-line assignment and passes
 * it to Set, which writes a single dotted key. The getters find their value through Lookup and
 * return the caller's fallback when the key is absent or the value does not suit the type. Layers
 * must be applied from weakest to strongest, since the last write wins.
 */
#include "engine/core/settings.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>

#include "engine/core/log.h"

namespace pk {
namespace {

// Objects on both sides are merged key by key; anything else in src replaces what dst had, arrays
// and nulls included. Merging {"a":{"y":3}} over {"a":{"x":1,"y":2}} gives {"a":{"x":1,"y":3}}.
void MergeInto(nlohmann::json& dst, const nlohmann::json& src) {
  for (auto it = src.begin(); it != src.end(); ++it) {
    if (it->is_object() && dst.contains(it.key()) && dst[it.key()].is_object()) MergeInto(dst[it.key()], *it);
    else dst[it.key()] = *it;
  }
}

// Walks one object level per dotted part: "a.b" finds "a" in the root, then "b" inside it. An
// empty key gives the root itself, and a part that meets a non-object gives null.
const nlohmann::json* Lookup(const nlohmann::json& root, std::string_view key) {
  const nlohmann::json* cur = &root;
  while (!key.empty()) {
    size_t dot = key.find('.');
    std::string part(key.substr(0, dot));
    if (!cur->is_object()) return nullptr;
    auto it = cur->find(part);
    if (it == cur->end()) return nullptr;
    cur = &*it;
    if (dot == std::string_view::npos) break;
    key.remove_prefix(dot + 1);
  }
  return cur;
}

}  // namespace

bool Settings::MergeFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  // The flags make a syntax error come back as a discarded value instead of an exception, and
  // allow comments in the file.
  auto parsed = nlohmann::json::parse(ss.str(), nullptr, false, true);
  if (parsed.is_discarded() || !parsed.is_object()) {
    Log::Error("Settings file ", path, " is not a JSON object; ignored");
    return false;
  }
  MergeInto(root_, parsed);
  return true;
}

void Settings::MergeJson(const nlohmann::json& obj) {
  if (obj.is_object()) MergeInto(root_, obj);
}

void Settings::Set(std::string_view key, nlohmann::json value) {
  nlohmann::json* cur = &root_;
  while (true) {
    size_t dot = key.find('.');
    std::string part(key.substr(0, dot));
    // A scalar in the way gives place to an object, as does the null that operator[] creates for a
    // new part: setting "a.b" to 1 over {"a":5} leaves {"a":{"b":1}}.
    if (!cur->is_object()) *cur = nlohmann::json::object();
    if (dot == std::string_view::npos) {
      (*cur)[part] = std::move(value);
      return;
    }
    cur = &(*cur)[part];
    key.remove_prefix(dot + 1);
  }
}

void Settings::Override(std::string_view assignment) {
  // Splits at the first '=', so the value may contain more of them.
  size_t eq = assignment.find('=');
  if (eq == std::string_view::npos || eq == 0) {
    Log::Warning("Setting override without key=value ignored: ", assignment);
    return;
  }
  std::string_view key = assignment.substr(0, eq);
  std::string value(assignment.substr(eq + 1));
  // "port=80" stores a number and "on=true" a boolean; "name=abc" is not valid JSON and stays
  // text.
  auto parsed = nlohmann::json::parse(value, nullptr, false);
  Set(key, parsed.is_discarded() ? nlohmann::json(value) : parsed);
}

bool Settings::Has(std::string_view key) const { return Lookup(root_, key) != nullptr; }

// The pointer leads into the live tree, so don't keep it across a merge or a Set.
const nlohmann::json* Settings::GetJson(std::string_view key) const { return Lookup(root_, key); }

std::string Settings::GetString(std::string_view key, std::string_view fallback) const {
  const auto* v = Lookup(root_, key);
  if (!v) return std::string(fallback);
  if (v->is_string()) return v->get<std::string>();
  if (v->is_null()) return std::string(fallback);
  // Other types come back as their JSON text, so the number 8080 reads as "8080".
  return v->dump();
}

namespace {

// A number that does not fit the type asked for is as good as absent: a settings file or a
// --set with "1e30" must give the default, not whatever the cast makes of it.
std::optional<int> AsInt(const nlohmann::json& v) {
  if (v.is_number_integer()) {
    // Unsigned values are checked as uint64_t first; read as int64_t, a huge one could turn
    // negative and pass for a small number.
    if (v.is_number_unsigned()) {
      auto u = v.get<uint64_t>();
      if (u > uint64_t(std::numeric_limits<int>::max())) return std::nullopt;
      return int(u);
    }
    auto i = v.get<int64_t>();
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) return std::nullopt;
    return int(i);
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    // Truncation towards zero, as before; the bounds are the doubles whose truncation fits.
    if (!(d > double(std::numeric_limits<int>::min()) - 1.0 && d < double(std::numeric_limits<int>::max()) + 1.0))
      return std::nullopt;
    return int(d);
  }
  return std::nullopt;
}

}  // namespace

// Text is accepted too; stoi throws when it finds no number or one too large for int, and both
// cases end in the fallback.
int Settings::GetInt(std::string_view key, int fallback) const {
  const auto* v = Lookup(root_, key);
  if (v && v->is_number()) return AsInt(*v).value_or(fallback);
  if (v && v->is_string()) {
    try {
      return std::stoi(v->get<std::string>());
    } catch (...) {
    }
  }
  return fallback;
}

float Settings::GetFloat(std::string_view key, float fallback) const {
  const auto* v = Lookup(root_, key);
  if (!v || !v->is_number()) return fallback;
  double d = v->get<double>();
  // Checked while still a double, because converting a value beyond float's range is undefined.
  if (!std::isfinite(d) || std::fabs(d) > double(std::numeric_limits<float>::max())) return fallback;
  return float(d);
}

bool Settings::GetBool(std::string_view key, bool fallback) const {
  const auto* v = Lookup(root_, key);
  if (v && v->is_boolean()) return v->get<bool>();
  if (v && v->is_number()) {
    if (v->is_number_float()) {
      double d = v->get<double>();
      // NaN compares unequal to zero and would otherwise count as true.
      return std::isnan(d) ? fallback : d != 0.0;
    }
    return v->is_number_unsigned() ? v->get<uint64_t>() != 0 : v->get<int64_t>() != 0;
  }
  return fallback;
}

}  // namespace pk
