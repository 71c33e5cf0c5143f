/*
 * Reads one sound effect, taking its id from the file name and its length and notes from the JSON.
 * ReadSoundDef derives the id and opens the file, then ParseSoundDef checks the document.
 * Out-of-range values are reported yet stay in the result, so a caller has to look at the errors
 * before relying on the definition.
 */
#include "game/content/sound_defs.h"

#include <filesystem>

namespace pufkin::content {

Result<SoundDef> ParseSoundDef(const nlohmann::json& doc, const std::string& fileId, const std::string& shown) {
  Result<SoundDef> r;
  // Set before any check, so a failed result still says which sound it belongs to. The id inside
  // the file is compared with it and never replaces it.
  r.value.id = fileId;
  ErrorList errors(shown);
  if (!doc.is_object()) {
    errors.Add("", "expected an object at the top level");
    r.errors = errors.Take();
    return r;
  }
  ContentReader root(doc, errors);
  // The game asks for sounds/<file name>; an id that says otherwise would be a sound nobody plays.
  const std::string id = root.Optional<std::string>("id", fileId);
  if (id != fileId) root.Error("id", "expected " + fileId + " (the file's name), found " + id);
  r.value.length = root.Optional<double>("length", 1.0);
  if (r.value.length <= 0) root.Error("length", "expected a number above 0");
  // Read for checking alone; SoundDef does not store these two.
  root.Optional<double>("reverb", 0);
  root.Optional<double>("peak", 0.89);
  root.Each("notes", [&](ContentReader& e, size_t) {
    SoundNote n;
    // The note's own defaults serve as fallbacks: a note giving just "at" stays a "bell" at 72
    // lasting 0.1 seconds.
    n.instrument = e.Optional<std::string>("instrument", n.instrument);
    n.note = e.Optional<double>("note", n.note);
    n.at = e.Optional<double>("at", n.at);
    n.length = e.Optional<double>("length", n.length);
    e.Optional<double>("velocity", 1.0);
    e.Optional<double>("pan", 0.0);
    if (n.at < 0) e.Error("at", "expected a number of at least 0");
    if (n.length <= 0) e.Error("length", "expected a number above 0");
    // A note with a bad time or length is added as well, next to its error.
    r.value.notes.push_back(std::move(n));
  }, true, "instrument");
  r.errors = errors.Take();
  return r;
}

Result<SoundDef> ReadSoundDef(const std::string& path, const std::string& shown) {
  ErrorList errors(shown.empty() ? path : shown);
  // The stem drops folder and extension: "sounds/pop.json" gives "pop".
  const std::string fileId = std::filesystem::path(path).stem().string();
  auto doc = ReadJsonFile(path, errors);
  if (!doc) {
    Result<SoundDef> r;
    r.value.id = fileId;
    r.errors = errors.Take();
    return r;
  }
  return ParseSoundDef(*doc, fileId, errors.file());
}

}  // namespace pufkin::content
