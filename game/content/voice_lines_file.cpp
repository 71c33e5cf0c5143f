/*
 * Reads the spoken lines in file order, leaving out any that fails a check. ReadVoiceLines opens
 * the file and hands the document to ParseVoiceLines, which does all the checking. A file that
 * cannot be read gives an empty list plus its errors.
 */
#include "game/content/voice_lines_file.h"

namespace pufkin::content {

Result<std::vector<VoiceLine>> ParseVoiceLines(const nlohmann::json& doc, const std::string& shown) {
  Result<std::vector<VoiceLine>> r;
  ErrorList errors(shown);
  if (!doc.is_object()) {
    errors.Add("", "expected an object at the top level");
    r.errors = errors.Take();
    return r;
  }
  ContentReader root(doc, errors);
  IdSet ids;
  root.Each("lines", [&](ContentReader& e, size_t) {
    VoiceLine l;
    // Joined with & so that all three fields are tried, whichever fails.
    if (!(e.Require("id", l.id) & e.Require("category", l.category) & e.Require("text", l.text))) return;
    if (!IsFileId(l.id)) return e.Error("id", "expected letters, digits and '_' only (it names the clip's file)");
    if (l.category.empty()) return e.Error("category", "expected a category");
    if (l.text.empty()) return e.Error("text", "expected the words to say");
    // Comes after the other checks, so the id of a refused line stays free for a later one.
    if (ids.Seen(l.id)) return e.Error("id", "duplicate id " + l.id);
    r.value.push_back(std::move(l));
  });
  r.errors = errors.Take();
  return r;
}

Result<std::vector<VoiceLine>> ReadVoiceLines(const std::string& path, const std::string& shown) {
  ErrorList errors(shown.empty() ? path : shown);
  auto doc = ReadJsonFile(path, errors);
  if (!doc) return {{}, errors.Take()};
  return ParseVoiceLines(*doc, errors.file());
}

}  // namespace pufkin::content
