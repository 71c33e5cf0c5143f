/*
 * Builds paths to content files from the run's settings, with a folder fixed at build time as the
 * fallback.
 */
#include "game/content/content_dir.h"

#include <filesystem>

#include "engine/core/settings.h"

namespace pufkin::content {

std::string BuiltInDir() {
#ifdef PUFKIN_CONTENT_DIR
  return PUFKIN_CONTENT_DIR;
#else
  return "content";
#endif
}

std::string Dir(const pk::Settings& settings) {
  std::string dir = settings.GetString(kContentDirKey);
  // An empty setting counts as not set.
  return dir.empty() ? BuiltInDir() : dir;
}

std::string PathOf(const pk::Settings& settings, std::string_view name) {
  // Keep name relative: the path operator drops the folder when the right side is absolute.
  return (std::filesystem::path(Dir(settings)) / std::string(name)).string();
}

std::string ShownName(std::string_view name) { return "content/" + std::string(name); }

}  // namespace pufkin::content
