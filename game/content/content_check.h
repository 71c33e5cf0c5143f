#pragma once
// The list of designer files and the reader that checks each: the build runs it over content/
// (tools/content_check) and fails on any error. A new designer file gets one line in Checks().
#include <functional>
#include <string>
#include <vector>

namespace pufkin::content {

struct FileCheck {
  // A file's name inside the content folder ("tuning.json"), or a folder ("sounds/") whose every
  // .json file is checked the same way.
  std::string name;
  // Reads the file at `path`, naming it `shown` in messages; gives the errors.
  std::function<std::vector<std::string>(const std::string& path, const std::string& shown)> check;
};

// Every designer file the game or the build reads.
const std::vector<FileCheck>& Checks();

struct CheckReport {
  std::vector<std::string> errors;  // fail the build
  std::vector<std::string> notes;   // files no reader knows: only checked to be JSON
  std::size_t files = 0;
};

// Checks every file under `contentDir`: each named file must exist and read cleanly; .json files
// no check names must at least be JSON.
[[nodiscard]] CheckReport CheckFolder(const std::string& contentDir);

}  // namespace pufkin::content
