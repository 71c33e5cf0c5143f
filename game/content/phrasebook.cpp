/*
 * Turns a JSON array of phrases into typed entries and a list of errors. ReadPhrasebook loads the
 * file and hands the document to ParsePhrasebook, which also works alone on a document already in
 * memory.
 */
#include "game/content/phrasebook.h"

namespace pufkin::content {

Result<std::vector<PhraseEntry>> ParsePhrasebook(const nlohmann::json& doc, const std::string& shown) {
  Result<std::vector<PhraseEntry>> r;
  ErrorList errors(shown);
  IdSet ids;
  ContentReader::EachOf(doc, errors, "entries", [&](ContentReader& e, size_t) {
    PhraseEntry p;
    p.Question = e.Optional<std::string>("Question", "");
    p.Answers = e.Optional<std::string>("Answers", "");
    p.QuestionExample = e.Optional<std::string>("QuestionExample", "");
    p.ID = e.Optional<std::string>("ID", "");
    p.Price = e.Optional<int32_t>("Price", 0);
    // The problem is reported, but the negative price stays in the entry.
    if (p.Price < 0) e.Error("Price", "expected a whole number of at least 0");
    // Empty IDs are exempt, so several entries may go without one.
    if (!p.ID.empty() && ids.Seen(p.ID)) e.Error("ID", "duplicate ID " + p.ID);
    if (e.Require("PhraseType", p.PhraseType)) {
      bool known = false;
      // A name's position is its enum number: "And" is at index 2 and And is 2. The names, the
      // enum and this bound must change together.
      for (int32_t k = 0; k < 6; ++k)
        if (p.PhraseType == kPhraseTypeNames[k]) {
          p.phraseType = static_cast<EPhraseType>(k);
          known = true;
        }
      if (!known) e.Error("PhraseType", "unknown kind " + p.PhraseType + " (None, Or, And, Full, Random or RandomQ)");
    }
    // Entries with errors are kept too; an unknown kind stays None.
    r.value.push_back(std::move(p));
  }, "ID");
  r.errors = errors.Take();
  return r;
}

Result<std::vector<PhraseEntry>> ReadPhrasebook(const std::string& path, const std::string& shown) {
  ErrorList errors(shown.empty() ? path : shown);
  auto doc = ReadJsonFile(path, errors);
  if (!doc) return {{}, errors.Take()};
  // The new error list made there loses nothing: this one is empty whenever a document was read.
  return ParsePhrasebook(*doc, errors.file());
}

}  // namespace pufkin::content
