// pufkin-content-check: reads every designer file under a content folder with the game's own
// readers and fails (exit 1) when any is wrong, printing each problem as
// "content/<file>: <entry>: field <name>: <what is wrong>". The build runs it before the game.
//
//   pufkin-content-check <content folder> [--stamp <file written on success>]
#include <cstdio>
#include <fstream>
#include <string>

#include "game/content/content_check.h"

int main(int argc, char** argv) {
  std::string dir;
  std::string stamp;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--stamp" && i + 1 < argc) stamp = argv[++i];
    else if (dir.empty() && !arg.starts_with("--")) dir = arg;
    else {
      std::fprintf(stderr, "usage: pufkin-content-check <content folder> [--stamp FILE]\n");
      return 2;
    }
  }
  if (dir.empty()) {
    std::fprintf(stderr, "usage: pufkin-content-check <content folder> [--stamp FILE]\n");
    return 2;
  }
  const pufkin::content::CheckReport report = pufkin::content::CheckFolder(dir);
  for (const auto& n : report.notes) std::fprintf(stderr, "note: %s\n", n.c_str());
  for (const auto& e : report.errors) std::fprintf(stderr, "error: %s\n", e.c_str());
  if (!report.errors.empty()) {
    std::fprintf(stderr, "content check: %zu problem(s) in %zu file(s) checked\n", report.errors.size(), report.files);
    return 1;
  }
  if (!stamp.empty()) std::ofstream(stamp) << report.files << " files checked\n";
  return 0;
}
