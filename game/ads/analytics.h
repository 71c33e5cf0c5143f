#pragma once
// Custom analytics events ("Sale" with its product and price...). Behind a backend a real
// analytics SDK can fill; ours appends one JSON line per event to <data dir>/analytics.jsonl:
//   {"time":1798016424,"event":"Sale","params":{"product":"Шапка","price":120}}
// Without a backend (no data folder, a test) the event only goes to the log.
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace pk {
class World;
class WallClock;
}  // namespace pk

namespace pufkin {

class AnalyticsBackend {
 public:
  virtual ~AnalyticsBackend() = default;
  virtual void Event(const std::string& name, const nlohmann::json& params) = 0;
};

// Appends JSON lines to a file; each event is written and closed at once, so a crash loses none.
class JsonLinesAnalytics final : public AnalyticsBackend {
 public:
  JsonLinesAnalytics(std::string path, const pk::WallClock* clock) : path_(std::move(path)), clock_(clock) {}
  void Event(const std::string& name, const nlohmann::json& params) override;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  const pk::WallClock* clock_;
};

class Analytics {
 public:
  // `params`: an object of plain values (texts, numbers, flags).
  static void Event(const std::string& name, const nlohmann::json& params = nlohmann::json::object());

  static void SetBackend(std::shared_ptr<AnalyticsBackend> backend, const pk::World* owner = nullptr);
  static AnalyticsBackend* backend();
  // JSON lines in the folder of the setting "app.dataDir" (nothing when it is not set), unless a
  // backend is set already. The advert manager calls this when it starts.
  static void UseDataDir(pk::World& world);
  // Drops the backend made for `world` (its clock goes with it).
  static void StopUsing(const pk::World& world);

  static constexpr const char* kFileName = "analytics.jsonl";
};

}  // namespace pufkin
