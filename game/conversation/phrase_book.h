#pragma once
// The phrase book: entries that match what the player says and the answers Pufkin gives. The
// built-in copy (content/phrasebook.json) and the content server's book.json share one format: a
// bare JSON array of entry objects, read here with every field checked.
#include <nlohmann/json_fwd.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pk {
class Random;
}

namespace pufkin {

// How an entry is matched.
enum class EPhraseType : uint8_t { None = 0, Or = 1, And = 2, Full = 3, Random = 4, RandomQ = 5 };
const char* ToString(EPhraseType type);
// The exact, case-sensitive name; nothing for any other text.
std::optional<EPhraseType> ParsePhraseType(std::string_view name);

// Splits at every "\r\n", "\r", "\n" and "|"; empty pieces stay. An empty text gives {"..."}.
std::vector<std::string> SplitPieces(std::string_view text);

struct Item {
  std::string Question;
  std::string Answers;
  std::string PhraseType;
  std::string QuestionExample;
  std::string ID;
  int32_t Price = 0;

  // A PhraseType that names no kind reads as None: such an entry is never matched nor drawn.
  EPhraseType phraseType() const { return ParsePhraseType(PhraseType).value_or(EPhraseType::None); }
  std::vector<std::string> splittedQuestions() const { return SplitPieces(Question); }
  std::vector<std::string> splittedAnswers() const { return SplitPieces(Answers); }
  std::string RandomAnswer(pk::Random& random) const;
};

struct Book {
  std::vector<Item> items;
};

// The most a phrase book may weigh: a bigger download is refused before it is parsed.
inline constexpr size_t kMaxBookBytes = 4u << 20;
// The most a typed or recognised phrase is looked at, in code points; the rest is cut off.
inline constexpr size_t kMaxPhraseCodePoints = 500;

// Reads a phrase book text (the bare array). Nothing, and one English log line naming `source`
// (and the entry and field at fault), when the text is too big, not UTF-8, not JSON, not an array,
// or an entry is not an object or has a field of the wrong type. Missing keys read as "" and 0;
// unknown keys are ignored. A whole book or nothing: one bad entry refuses the text, so a broken
// download never replaces a good book with half of one.
std::optional<Book> ParseBook(std::string_view text, std::string_view source);

// Well-formed UTF-8 (no overlong forms, surrogates or code points above U+10FFFF).
bool ValidUtf8(std::string_view text);
// Code points of valid UTF-8 text (bytes otherwise).
size_t CodePoints(std::string_view text);
// The longest prefix of valid UTF-8 text with at most `count` code points.
std::string_view PrefixCodePoints(std::string_view text, size_t count);

// Unicode lower case (Cyrillic included, "Ё" -> "ё"). Invalid UTF-8 bytes are dropped.
std::string LowerText(std::string_view text);

// What an answer asks for: the clip to say and at most one command.
struct AnswerCommand {
  std::string clip;              // the answer up to its first "^" (the whole answer without one)
  std::optional<int32_t> coins;  // "^coins=N"
  std::string anim;              // "^anim=Trigger"
  bool ok = true;                // false: a command without "=" and a value, or a coin value
                                 // that is not a whole number; the answer is abandoned
};
AnswerCommand ParseAnswer(std::string_view answer);

void DumpItem(const Item& item, nlohmann::json& out);

}  // namespace pufkin
