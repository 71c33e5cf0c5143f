/*
 * Loads the food and background lists through one shared reader, Read, whose flag switches on the
 * checks that concern foods alone. Every product runs through all its checks instead of stopping
 * at the first failure, so one load can report several mistakes in it. Whether it is kept is
 * decided at the end, by seeing if the error list grew meanwhile. Good products and messages are
 * returned side by side.
 */
#include "game/content/shop_catalogue.h"

#include <algorithm>

namespace pufkin::content {

namespace {

// Builds the number one hex digit at a time: "#FF8000" becomes 0xFF8000, which is 16744448. Upper
// and lower case both work. On a wrong length, a missing '#' or a non-hex character it returns
// false and leaves out untouched.
bool ParseColor(const std::string& s, uint32_t& out) {
  if (s.size() != 7 || s[0] != '#') return false;
  uint32_t v = 0;
  for (size_t i = 1; i < 7; ++i) {
    char c = s[i];
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (d < 0) return false;
    v = v * 16 + static_cast<uint32_t>(d);
  }
  out = v;
  return true;
}

Result<std::vector<CatalogueEntry>> Read(const std::string& path, const std::string& shown, bool foods) {
  ErrorList errors(shown.empty() ? path : shown);
  Result<std::vector<CatalogueEntry>> r;
  auto doc = ReadJsonFile(path, errors);
  if (doc) {
    if (!doc->is_object()) {
      errors.Add("", "expected an object with a \"products\" list");
    } else {
      ContentReader root(*doc, errors);
      IdSet names;
      root.Each(
          "products",
          [&](ContentReader& e, size_t) {
            CatalogueEntry p;
            // The list holds the messages of the whole file, so its size is noted here and
            // compared again before the product is stored. A check added between the two points
            // rejects the product just by reporting an error.
            const size_t before = errors.all().size();
            e.Require("name", p.name);
            e.Require("price", p.price);
            e.Require("level", p.level);
            p.adsCount = e.Optional<int32_t>("adsCount", 0);
            p.forAds = e.Optional<bool>("forAds", false);
            p.exclusive = e.Optional<bool>("exclusive", false);
            p.id = e.Optional<std::string>("id", "");
            // Has keeps an absent name, which is still empty at this point, from also being
            // reported as an empty one.
            if (e.Has("name") && p.name.empty()) e.Error("name", "expected a non-empty text");
            if (e.Has("price") && p.price < 0) e.Error("price", "expected a whole number of at least 0");
            if (e.Has("level") && (p.level < 1 || p.level > 101)) e.Error("level", "expected a whole number from 1 to 101");
            if (p.adsCount < 0) e.Error("adsCount", "expected a whole number of at least 0");
            // Backgrounds skip this block and keep 0 points, no picture kind and no colours.
            if (foods) {
              e.Require("points", p.points);
              if (e.Has("points") && p.points < 0) e.Error("points", "expected a whole number of at least 0");
              if (auto pic = e.Object("picture")) {
                if (pic->Require("kind", p.pictureKind)) {
                  const auto& kinds = FoodPictureKinds();
                  if (std::find(kinds.begin(), kinds.end(), p.pictureKind) == kinds.end())
                    pic->Error("kind", "unknown picture kind " + p.pictureKind);
                }
                // Colours are optional, but one bad text among them costs the whole food, since
                // its error counts like any other.
                for (const std::string& c : pic->Optional<std::vector<std::string>>("colors", {})) {
                  uint32_t v = 0;
                  if (!ParseColor(c, v)) pic->Error("colors", "expected \"#RRGGBB\" texts, got " + c);
                  else p.pictureColors.push_back(v);
                }
              }
            }
            // The name keys the saved stock and purchases: two products of one name would share them.
            if (!p.name.empty() && names.Seen(p.name)) e.Error("name", "duplicate name " + p.name);
            // The name was marked as seen even if this product is refused here, so a later product
            // of the same name is a duplicate either way.
            if (errors.all().size() == before) r.value.push_back(std::move(p));
          },
          true, "name");
    }
  }
  r.errors = errors.Take();
  return r;
}

}  // namespace

// Built on the first call and then shared, so the returned reference stays valid while the program
// runs.
const std::vector<std::string>& FoodPictureKinds() {
  static const std::vector<std::string> kinds = {
      "apple", "banana", "bottle", "bowl",   "burger",     "cake",      "candy",    "carrot", "cheese",   "cherry",
      "chocolate", "cookie", "croissant", "cupcake", "donut", "egg", "grapes", "icecream", "jar", "juice",
      "lollipop", "orange", "pancakes", "pear", "pie", "pizza", "popsicle", "sausage", "strawberry", "watermelon"};
  return kinds;
}

Result<std::vector<CatalogueEntry>> ReadFoods(const std::string& path, const std::string& shown) {
  return Read(path, shown, true);
}
Result<std::vector<CatalogueEntry>> ReadBackgrounds(const std::string& path, const std::string& shown) {
  return Read(path, shown, false);
}

}  // namespace pufkin::content
