/*
 * Loads the clothes of the wardrobe from a single file or from a folder of them, with ReadInto
 * doing the checks for both. The folder reader shares one set of names across its files, which
 * makes a product name unique in the whole wardrobe. CurrentWardrobe keeps the result per content
 * folder, so the files are read once for each. Products that fail a check are reported and skipped
 * while the others are kept.
 */
#include "game/content/wardrobe_file.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>

#include "game/content/content_dir.h"

namespace pufkin::content {

namespace {

bool IsColour(const std::string& s) {
  if (s.size() != 7 || s[0] != '#') return false;
  // The cast matters: isxdigit is undefined for negative values, which a plain char can hold for
  // non-ASCII bytes.
  return std::all_of(s.begin() + 1, s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

std::string SlotList() {
  std::string out;
  for (const char* n : kClothSlotNames) out += (out.empty() ? "" : " ") + std::string(n);
  return out;
}

// Appends to out and adds to names without clearing either, so calls can be chained over several
// files.
void ReadInto(const nlohmann::json& doc, ErrorList& errors, IdSet& names, std::vector<WardrobeProduct>& out) {
  ContentReader root(doc, errors);
  root.Each(
      "products",
      [&](ContentReader& e, size_t) {
        WardrobeProduct p;
        std::string type;
        // Failures are gathered in ok instead of returning at once, so a product with a bad price
        // and a bad colour gets both messages.
        bool ok = e.Require("name", p.name) & e.Require("type", type) & e.Require("price", p.price);
        p.level = e.Optional<int32_t>("level", 1);
        p.colors = e.Optional<std::vector<std::string>>("colors", {});
        // Kept apart from ok so that the model can still be checked when another field is missing.
        const bool hasModel = e.Require("model", p.model);
        ok = ok && hasModel;
        if (!p.name.empty() && p.name.size() < 2) {
          e.Error("name", "too short");
          ok = false;
        }
        p.slot = ClothSlotOf(type);
        if (!type.empty() && p.slot < 0) {
          e.Error("type", "unknown type " + type + " (" + SlotList() + ")");
          ok = false;
        }
        if (p.price < 0) {
          e.Error("price", "expected a price of 0 or more, not " + std::to_string(p.price));
          ok = false;
        }
        if (p.level < 1) {
          e.Error("level", "expected a level of 1 or more, not " + std::to_string(p.level));
          ok = false;
        }
        if (hasModel) {
          // The model has a slot of its own, which must match the product's: a model of slot 2 on
          // a product of slot 4 is refused. The comparison is skipped while the product's slot is
          // unknown (-1).
          const int modelSlot = ClothModelSlot(p.model);
          if (modelSlot < 0) {
            e.Error("model", "unknown model " + p.model + " (no piece of that name is built)");
            ok = false;
          } else if (p.slot >= 0 && modelSlot != p.slot) {
            e.Error("model", "model " + p.model + " is worn as " + kClothSlotNames[modelSlot] + ", not " + type);
            ok = false;
          }
        }
        for (const std::string& c : p.colors)
          if (!IsColour(c)) {
            e.Error("colors", "expected colours like #A0B1C2, not " + c);
            ok = false;
          }
        // Leaving before the duplicate test keeps a refused product from reserving its name.
        if (!ok) return;
        if (names.Seen(p.name)) return e.Error("name", "duplicate name " + p.name);
        out.push_back(std::move(p));
      },
      true, "name");
}

}  // namespace

int ClothModelSlot(std::string_view model) {
  for (const ClothModel& m : kClothModels)
    if (model == m.id) return m.slot;
  return -1;
}

// The returned number is the index in kClothSlotNames, and it is compared with the slots in
// kClothModels, so the order of the names must agree with those numbers.
int ClothSlotOf(std::string_view name) {
  for (int i = 0; i < static_cast<int>(std::size(kClothSlotNames)); ++i)
    if (name == kClothSlotNames[i]) return i;
  return -1;
}

Result<std::vector<WardrobeProduct>> ReadWardrobe(const std::string& path, const std::string& shown) {
  ErrorList errors(shown.empty() ? path : shown);
  Result<std::vector<WardrobeProduct>> r;
  IdSet names;
  if (auto doc = ReadJsonFile(path, errors)) ReadInto(*doc, errors, names, r.value);
  r.errors = errors.Take();
  return r;
}

Result<std::vector<WardrobeProduct>> ReadWardrobeFolder(const std::string& folder, const std::string& shownFolder) {
  namespace fs = std::filesystem;
  Result<std::vector<WardrobeProduct>> r;
  std::vector<fs::path> files;
  std::error_code ec;
  // With ec given, a folder that cannot be opened yields no entries instead of an exception, and
  // ec supplies the reason for the message below.
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.path().extension() == ".json") files.push_back(e.path());
  const std::string shownDir = shownFolder.empty() ? folder : shownFolder;
  if (ec || files.empty()) {
    r.errors.push_back(shownDir + ": no wardrobe files (" + (ec ? ec.message() : "the folder holds no .json") + ")");
    return r;
  }
  // Directory order is unspecified. Sorting fixes the order of the products and who wins a
  // repeated name: a.json keeps it over b.json.
  std::sort(files.begin(), files.end());
  IdSet names;
  for (const fs::path& f : files) {
    // A fresh list per file makes messages name the right one, and an unreadable file does not
    // stop those after it.
    ErrorList errors(shownDir + "/" + f.filename().string());
    if (auto doc = ReadJsonFile(f.string(), errors)) ReadInto(*doc, errors, names, r.value);
    for (std::string& e : errors.Take()) r.errors.push_back(std::move(e));
  }
  return r;
}

const std::vector<WardrobeProduct>& CurrentWardrobe(const pk::Settings& settings) {
  static std::mutex mutex;
  static std::map<std::string, std::vector<WardrobeProduct>> cache;
  const std::string dir = Dir(settings);
  // Held during loading too, so threads asking at the same time do not read the folder twice. Map
  // entries stay in place and none is erased, so the returned reference stays valid; a failed load
  // is remembered as whatever products it gave, possibly none.
  std::lock_guard lock(mutex);
  auto it = cache.find(dir);
  if (it == cache.end()) {
    auto r = ReadWardrobeFolder((std::filesystem::path(dir) / kWardrobeFolder).string(), ShownName(kWardrobeFolder));
    LogErrors(r.errors, "that product is left out of the wardrobe");
    it = cache.emplace(dir, std::move(r.value)).first;
  }
  return it->second;
}

}  // namespace pufkin::content
