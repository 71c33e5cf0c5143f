#pragma once
// The loading screen: lives for the whole run (it survives scene loads), loads the room on its
// first frame and shows "Загрузка сцены..." with the progress while a scene loads.
#include <string>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/world.h"

namespace pk {
class Image;
class Object;
class Text;
}  // namespace pk

namespace pufkin {

class LoadingManager final : public pk::Component {
 public:
  // The living loading manager, or null. A later one destroys itself.
  static inline pk::Handle<LoadingManager> Instance;

  // --- designer-set
  pk::Handle<pk::Text> process;         // the progress text
  pk::Handle<pk::Object> loadingCanvas; // covers the screen while loading
  pk::Handle<pk::Image> progressBar;    // optional: a bar filled with the percent

  static constexpr const char* kLoadingText = "Загрузка сцены...";
  static constexpr const char* kFirstScene = "Main";

  void LoadScene(const std::string& sceneName, const std::string& displayText);
  // The same by build index (the games' scenes are known by their indices).
  void LoadScene(int buildIndex, const std::string& displayText);

  // The shown percent for a load progress (which stops at 0.9 until the scene is ready).
  static int Percent(float progress);
  static std::string ProgressText(const std::string& displayText, int percent);

  void Dump(nlohmann::json& out) const override;

 protected:
  void Awake() override;
  void Start() override;

 private:
  pk::Routine Loading(std::string sceneName, std::string displayText);
  pk::Routine Show(std::shared_ptr<pk::AsyncLoad> load, std::string what, std::string displayText);
  void SetProcess(const std::string& text);
  void ShowCanvas(bool on);
  bool duplicate_ = false;
};

}  // namespace pufkin
