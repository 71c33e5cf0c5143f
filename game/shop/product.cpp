/*
 * Turns catalogue entries read from the content folder into shop products, and orders them for
 * display. LoadCatalogue picks the reader by type, logs the entries that failed and hands the rest
 * to FromEntries.
 */
#include "game/shop/product.h"

#include <algorithm>

#include "game/content/content_dir.h"

namespace pufkin {

std::vector<Product> FromEntries(const std::vector<content::CatalogueEntry>& entries, ProductTypen type) {
  std::vector<Product> out;
  out.reserve(entries.size());
  for (const content::CatalogueEntry& e : entries) {
    Product p;
    // image, color, clothType and obj have no source in an entry and keep their defaults.
    p.type = type;
    p.name = e.name;
    p.price = e.price;
    p.level = e.level;
    p.levelPoints = e.points;
    p.adsCount = e.adsCount;
    p.forAds = e.forAds;
    p.exclusive = e.exclusive;
    p.id = e.id;
    p.picture.kind = e.pictureKind;
    for (uint32_t c : e.pictureColors) p.picture.colors.push_back(pk::Color::Hex(c));
    out.push_back(std::move(p));
  }
  return out;
}

std::vector<Product> LoadCatalogue(const pk::Settings& settings, ProductTypen type) {
  const char* file = type == ProductTypen::Food ? content::kFoodsFile : content::kBackgroundsFile;
  // PathOf gives the path to read, ShownName the name used in error messages.
  auto r = type == ProductTypen::Food ? content::ReadFoods(content::PathOf(settings, file), content::ShownName(file))
                                      : content::ReadBackgrounds(content::PathOf(settings, file), content::ShownName(file));
  content::LogErrors(r.errors, "that product is left out of the shop");
  return FromEntries(r.value, type);
}

// Levels and prices (2, 50), (1, 90), (1, 30) come out as (1, 30), (1, 90), (2, 50).
void SortByLevelThenPrice(std::vector<Product>& products) {
  std::stable_sort(products.begin(), products.end(), [](const Product& a, const Product& b) {
    if (a.level != b.level) return a.level < b.level;
    return a.price < b.price;
  });
}

}  // namespace pufkin
