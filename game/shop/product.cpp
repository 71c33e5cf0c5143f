#include "game/shop/product.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/core/log.h"

namespace pufkin {

namespace {

bool ParseColor(const std::string& s, pk::Color& out) {
  if (s.size() != 7 || s[0] != '#') return false;
  unsigned v = 0;
  for (size_t i = 1; i < 7; ++i) {
    char c = s[i];
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (d < 0) return false;
    v = v * 16 + static_cast<unsigned>(d);
  }
  out = pk::Color::Hex(v);
  return true;
}

// One entry; false (and the log line) when a field is wrong.
bool ReadEntry(const nlohmann::json& e, size_t index, ProductTypen type, std::string_view file, Product& out) {
  auto refuse = [&](const char* field, const char* why) {
    std::string who = e.is_object() && e.contains("name") && e["name"].is_string() ? e["name"].get<std::string>()
                                                                                    : "#" + std::to_string(index);
    pk::Log::Error("Catalogue ", file, ": entry ", who, " refused: field '", field, "' ", why);
    return false;
  };
  if (!e.is_object()) return refuse("(entry)", "is not an object");
  if (!e.contains("name") || !e["name"].is_string() || e["name"].get<std::string>().empty())
    return refuse("name", "must be a non-empty string");
  out = Product{};
  out.type = type;
  out.name = e["name"].get<std::string>();
  auto intField = [&](const char* field, int& to, int min, int max, bool required) {
    if (!e.contains(field)) return !required || refuse(field, "is missing");
    const auto& v = e[field];
    if (!v.is_number_integer()) return refuse(field, "must be a whole number");
    long long n = v.get<long long>();
    if (n < min || n > max) return refuse(field, "is out of range");
    to = static_cast<int>(n);
    return true;
  };
  auto boolField = [&](const char* field, bool& to) {
    if (!e.contains(field)) return true;
    if (!e[field].is_boolean()) return refuse(field, "must be true or false");
    to = e[field].get<bool>();
    return true;
  };
  if (!intField("price", out.price, 0, 1000000, true)) return false;
  if (!intField("level", out.level, 1, 101, true)) return false;
  if (!intField("points", out.levelPoints, 0, 100000, type == ProductTypen::Food)) return false;
  if (!intField("adsCount", out.adsCount, 0, 1000, false)) return false;
  if (!boolField("forAds", out.forAds) || !boolField("exclusive", out.exclusive)) return false;
  if (e.contains("id")) {
    if (!e["id"].is_string()) return refuse("id", "must be a string");
    out.id = e["id"].get<std::string>();
  }
  if (type == ProductTypen::Food) {
    if (!e.contains("picture") || !e["picture"].is_object()) return refuse("picture", "must be an object");
    const auto& pic = e["picture"];
    if (!pic.contains("kind") || !pic["kind"].is_string() || !IsFoodPictureKind(pic["kind"].get<std::string>()))
      return refuse("picture.kind", "must name a known picture kind");
    out.picture.kind = pic["kind"].get<std::string>();
    if (pic.contains("colors")) {
      if (!pic["colors"].is_array()) return refuse("picture.colors", "must be a list of \"#RRGGBB\"");
      for (const auto& c : pic["colors"]) {
        pk::Color col;
        if (!c.is_string() || !ParseColor(c.get<std::string>(), col))
          return refuse("picture.colors", "must be a list of \"#RRGGBB\"");
        out.picture.colors.push_back(col);
      }
    }
  }
  return true;
}

}  // namespace

std::vector<Product> ReadCatalogue(const nlohmann::json& doc, ProductTypen type, std::string_view file) {
  std::vector<Product> out;
  if (!doc.is_object() || !doc.contains("products") || !doc["products"].is_array()) {
    pk::Log::Error("Catalogue ", file, ": no \"products\" list; the page stays empty");
    return out;
  }
  std::set<std::string> names;
  size_t i = 0;
  for (const auto& e : doc["products"]) {
    Product p;
    if (ReadEntry(e, i, type, file, p)) {
      // The name is the key of the saved records: two products of one name would share a stock.
      if (!names.insert(p.name).second)
        pk::Log::Error("Catalogue ", file, ": entry ", p.name, " refused: field 'name' repeats an earlier entry");
      else out.push_back(std::move(p));
    }
    ++i;
  }
  return out;
}

std::vector<Product> LoadCatalogue(const std::string& path, ProductTypen type) {
  std::ifstream f(path);
  if (!f) {
    pk::Log::Error("Catalogue ", path, " cannot be read; the page stays empty");
    return {};
  }
  nlohmann::json doc = nlohmann::json::parse(f, nullptr, false);
  if (doc.is_discarded()) {
    pk::Log::Error("Catalogue ", path, " is not valid JSON; the page stays empty");
    return {};
  }
  return ReadCatalogue(doc, type, path);
}

void SortByLevelThenPrice(std::vector<Product>& products) {
  std::stable_sort(products.begin(), products.end(), [](const Product& a, const Product& b) {
    if (a.level != b.level) return a.level < b.level;
    return a.price < b.price;
  });
}

}  // namespace pufkin
