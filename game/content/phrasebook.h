#pragma once
// content/phrasebook.json: the built-in phrase book, in the same format the content server serves
// as book.json: a bare array of entries, keys spelled exactly as below, unknown keys ignored.
//   {"Question": "привет|здравствуй", "Answers": "Привет!|Здравствуй!", "PhraseType": "Or",
//    "QuestionExample": "Привет, Пуфкин!", "ID": "q_hello", "Price": 0}
// Missing texts read as "" and a missing Price as 0 (the matching expects that); a present key of
// the wrong type, a PhraseType that names no kind, or an ID used twice is an error.
#include <cstdint>
#include <string>
#include <vector>

#include "game/content/content_reader.h"

namespace pufkin::content {

inline constexpr const char* kPhrasebookFile = "phrasebook.json";

// How an entry is matched; the numbers are the kinds' saved numbers.
enum class EPhraseType : int32_t { None = 0, Or = 1, And = 2, Full = 3, Random = 4, RandomQ = 5 };
inline constexpr const char* kPhraseTypeNames[] = {"None", "Or", "And", "Full", "Random", "RandomQ"};

struct PhraseEntry {
  std::string Question;         // trigger phrases separated by line breaks or "|"
  std::string Answers;          // answers (clip names, each with an optional command), same separators
  std::string PhraseType;       // the kind's name as written
  std::string QuestionExample;  // a sample question for the question list
  std::string ID;               // the question list's purchase id; may be empty
  int32_t Price = 0;            // coins the question list asks for it
  EPhraseType phraseType = EPhraseType::None;
};

[[nodiscard]] Result<std::vector<PhraseEntry>> ReadPhrasebook(const std::string& path, const std::string& shown = {});
// Also for the copy the content server sends: the same rules.
[[nodiscard]] Result<std::vector<PhraseEntry>> ParsePhrasebook(const nlohmann::json& doc, const std::string& shown);

}  // namespace pufkin::content
