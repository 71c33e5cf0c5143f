#pragma once
// Small helpers shared by every test area.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pk::test {

// A fresh folder under the system temp dir, removed when the test ends
// (kept when PUFKIN_KEEP_TEMP is set, for looking at what a test wrote).
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "pufkin-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string BinaryDir();  // the build folder (where pufkin and generated/ live)
std::string SourceDir();  // the checkout

struct RunResult {
  int exitCode = -1;
  std::string output;  // stdout and stderr together
};

// Runs the built game binary in `cwd` with these arguments, standard input and extra environment
// (the administrator token of the caller's environment is never passed on).
RunResult RunPufkin(const std::vector<std::string>& args, const std::string& cwd, const std::string& input = "",
                    const std::vector<std::pair<std::string, std::string>>& env = {});
// pufkin --headless --data-dir DATA --script - , the script on standard input.
RunResult RunHeadlessScript(const std::string& cwd, const std::string& dataDir, const std::string& script);

// A state dump written by the runner's `dump` (null JSON when it cannot be read).
nlohmann::json ReadJsonFile(const std::string& path);
// The state a component exposes in a dump, for the object at `path` (null JSON when absent).
const nlohmann::json& DumpedComponent(const nlohmann::json& dump, const std::string& path, const std::string& type);
// Whether the object at `path` is active in its hierarchy in a dump (false when absent).
bool ActiveInDump(const nlohmann::json& dump, const std::string& path);
// Width and height from a PNG's header; 0 x 0 when the file is not a PNG.
std::pair<uint32_t, uint32_t> PngSize(const std::string& path);

}  // namespace pk::test
