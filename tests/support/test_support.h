#pragma once
// Small helpers shared by every test area.
#include <string>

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

std::string BinaryDir();  // the build folder (where bin/pufkin and generated/ live)
std::string SourceDir();  // the checkout

}  // namespace pk::test
