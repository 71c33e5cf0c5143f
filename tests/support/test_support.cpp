#include "tests/support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <random>

namespace pk::test {

TempDir::TempDir(const std::string& prefix) {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / (prefix + "-" + std::to_string(rd()));
    std::error_code ec;
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = candidate.string();
      return;
    }
  }
  std::abort();
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path_.empty() && !std::getenv("PUFKIN_KEEP_TEMP")) std::filesystem::remove_all(path_, ec);
}

std::string BinaryDir() { return PUFKIN_BINARY_DIR; }
std::string SourceDir() { return PUFKIN_SOURCE_DIR; }

}  // namespace pk::test
