#pragma once
// The one place that decides where the designers' content folder is: the "app.contentDir"
// setting when the app set one (--content moves it), else the checkout's content/ the build
// was made from.
#include <string>
#include <string_view>

namespace pk {
class Settings;
}

namespace pufkin::content {

inline constexpr const char* kContentDirKey = "app.contentDir";

// The build's own content folder.
std::string BuiltInDir();
// The content folder a run uses.
std::string Dir(const pk::Settings& settings);
// A designer file of that folder by its name inside it ("music/songs.json").
std::string PathOf(const pk::Settings& settings, std::string_view name);
// How messages name a designer file: "content/" + its name inside the folder.
std::string ShownName(std::string_view name);

}  // namespace pufkin::content
