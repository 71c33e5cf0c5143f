/*
 * Checks a whole content folder against a table that pairs file names with readers. CheckFolder
 * lists the files, reports the named ones that are absent, then runs the matching reader on each
 * file found and gathers the messages in one report. A .json file without a match is only parsed,
 * and gets a note.
 */
#include "game/content/content_check.h"

#include <algorithm>
#include <filesystem>

#include "game/content/content_dir.h"
#include "game/content/content_reader.h"
#include "game/content/phrasebook.h"
#include "game/content/promo_prizes.h"
#include "game/content/songs.h"
#include "game/content/sound_defs.h"
#include "game/content/tuning.h"
#include "game/content/voice_lines_file.h"

namespace pufkin::content {

namespace {

// Wraps a reader of any result type in the common signature: the value it read is dropped and its
// errors are kept.
template <class Reader>
FileCheck Typed(std::string name, Reader read) {
  return {std::move(name), [read](const std::string& path, const std::string& shown) { return read(path, shown).errors; }};
}

// Files other parts own (engine/core's settings, the server's): here they only need to be JSON
// objects; their owners check the keys.
FileCheck JsonObject(std::string name) {
  return {std::move(name), [](const std::string& path, const std::string& shown) {
            ErrorList errors(shown);
            auto doc = ReadJsonFile(path, errors);
            // When doc is empty, ReadJsonFile has already added the error, so nothing more is
            // reported.
            if (doc && !doc->is_object()) errors.Add("", "expected an object at the top level");
            return errors.Take();
          }};
}

}  // namespace

const std::vector<FileCheck>& Checks() {
  // Built once, on the first call. A name ending in "/" stands for a folder, any other for exactly
  // one file.
  static const std::vector<FileCheck> checks{
      Typed(kTuningFile, ReadTuning),
      Typed(kSongsFile, ReadSongs),
      Typed(kVoiceLinesFile, ReadVoiceLines),
      Typed(std::string(kSoundsFolder) + "/", ReadSoundDef),
      Typed(kPhrasebookFile, ReadPhrasebook),
      Typed(kPromoPrizesFile, ReadPromoPrizes),
      JsonObject("settings.json"),
      JsonObject("server.json"),
  };
  return checks;
}

CheckReport CheckFolder(const std::string& contentDir) {
  namespace fs = std::filesystem;
  CheckReport report;
  const fs::path root(contentDir);
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    report.errors.push_back(contentDir + ": not a content folder");
    return report;
  }
  std::vector<std::string> names;
  // Names are kept relative to the root and with forward slashes, so they compare equal to the
  // table's names on every platform.
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file()) names.push_back(fs::relative(it->path(), root).generic_string());
  // Directory order is unspecified; sorting keeps the messages in the same order from run to run.
  std::sort(names.begin(), names.end());

  auto add = [&](const std::vector<std::string>& errors) {
    report.errors.insert(report.errors.end(), errors.begin(), errors.end());
  };
  for (const FileCheck& c : Checks()) {
    // A folder entry names no single file, so it cannot be reported as missing here.
    if (c.name.ends_with('/')) continue;
    if (std::find(names.begin(), names.end(), c.name) == names.end()) {
      report.errors.push_back(ShownName(c.name) + ": cannot open the file (missing or unreadable)");
      // A missing file counts too; it is not in names, so the loop below does not count it again.
      ++report.files;
    }
  }
  for (const std::string& name : names) {
    const std::string path = (root / name).string();
    const FileCheck* match = nullptr;
    for (const FileCheck& c : Checks()) {
      // Takes direct children only: "sounds/a.json" matches "sounds/", but "sounds/x/a.json" has
      // another slash after the prefix and does not.
      const bool inFolder = c.name.ends_with('/') && name.starts_with(c.name) && name.ends_with(".json") &&
                            name.find('/', c.name.size()) == std::string::npos;
      // The loop does not stop at a match, so the last matching entry in the table wins.
      if (c.name == name || inFolder) match = &c;
    }
    if (match) {
      ++report.files;
      add(match->check(path, ShownName(name)));
    } else if (name.ends_with(".json")) {
      // Files with other endings and no matching check are neither read nor counted.
      ++report.files;
      ErrorList errors(ShownName(name));
      ReadJsonFile(path, errors);
      add(errors.all());
      report.notes.push_back(ShownName(name) + ": no reader checks this file yet (game/content/content_check.cpp); checked only to be JSON");
    }
  }
  return report;
}

}  // namespace pufkin::content
