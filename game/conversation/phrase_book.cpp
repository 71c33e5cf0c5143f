/*
 * Reads phrase books and takes their text apart. ParseBook passes a text through size, encoding,
 * JSON and field checks and builds a Book only when all of them succeed. An Item keeps its
 * questions and answers as raw text, which SplitPieces cuts up on demand; a drawn answer then goes
 * through ParseAnswer to separate the clip from its command. The UTF-8 helpers bring typed phrases
 * and book questions to the same lower-case form, so they can be compared byte by byte.
 */
#include "game/conversation/phrase_book.h"

#include <utf8proc.h>

#include <charconv>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "game/content/phrasebook.h"
#include "engine/core/random.h"

namespace pufkin {

namespace {

// The order must follow the numbers of EPhraseType: ToString indexes by the enum value and
// ParsePhraseType casts the index back.
constexpr const char* kTypeNames[] = {"None", "Or", "And", "Full", "Random", "RandomQ"};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

const char* ToString(EPhraseType type) {
  auto i = static_cast<size_t>(type);
  return i < std::size(kTypeNames) ? kTypeNames[i] : "None";
}

std::optional<EPhraseType> ParsePhraseType(std::string_view name) {
  for (size_t i = 0; i < std::size(kTypeNames); ++i)
    if (name == kTypeNames[i]) return static_cast<EPhraseType>(i);
  return std::nullopt;
}

std::vector<std::string> SplitPieces(std::string_view text) {
  if (text.empty()) return {"..."};
  // Starts with one empty piece, so the result is never empty. "a||b" gives "a", "" and "b", and a
  // text ending in "|" gets an empty last piece.
  std::vector<std::string> out(1);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n' || c == '|') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

std::string Item::RandomAnswer(pk::Random& random) const {
  std::vector<std::string> answers = splittedAnswers();
  // The index needs at least one piece, which SplitPieces gives even for an empty text.
  return answers[static_cast<size_t>(random.Range(0, static_cast<int>(answers.size())))];
}

std::optional<Book> ParseBook(std::string_view text, std::string_view source) {
  const std::string where(source);
  // The size comes first, so an oversized text is neither scanned nor parsed.
  if (text.size() > kMaxBookBytes) {
    pk::Log::Error("Phrase book " + where + ": " + std::to_string(text.size()) + " bytes is over the limit of " +
                 std::to_string(kMaxBookBytes) + "; keeping the current book");
    return std::nullopt;
  }
  if (!ValidUtf8(text)) {
    pk::Log::Error("Phrase book " + where + ": not valid UTF-8; keeping the current book");
    return std::nullopt;
  }
  // With exceptions turned off, bad JSON comes back as a discarded value, tested next.
  nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded()) {
    pk::Log::Error("Phrase book " + where + ": not JSON; keeping the current book");
    return std::nullopt;
  }
  if (!doc.is_array()) {
    pk::Log::Error("Phrase book " + where + ": the top level is not an array of entries; keeping the current book");
    return std::nullopt;
  }
  // The same rules as the build's check of content/phrasebook.json.
  content::Result<std::vector<content::PhraseEntry>> read = content::ParsePhrasebook(doc, where);
  if (!read.ok()) {
    pk::Log::Error("Phrase book ", read.errors.front(),
                   read.errors.size() > 1 ? " (and " + std::to_string(read.errors.size() - 1) + " more)" : "",
                   "; keeping the current book");
    return std::nullopt;
  }
  Book book;
  book.items.reserve(read.value.size());
  // The values fill Item by position, so they must keep its field order; swapping two of the
  // strings would still compile and mix up questions and answers.
  for (content::PhraseEntry& e : read.value)
    book.items.push_back({std::move(e.Question), std::move(e.Answers), std::move(e.PhraseType),
                          std::move(e.QuestionExample), std::move(e.ID), e.Price});
  return book;
}

bool ValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) return false;
    p += n;
    left -= n;
  }
  return true;
}

size_t CodePoints(std::string_view text) {
  if (!ValidUtf8(text)) return text.size();
  size_t n = 0;
  // Continuation bytes have the form 10xxxxxx and are skipped: "Привет" has 12 bytes and counts as
  // 6.
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

std::string_view PrefixCodePoints(std::string_view text, size_t count) {
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // The cut falls on the first byte of the code point after the last one wanted: "привет" with
      // count 3 stops at byte 6 and gives "при".
      if (seen == count) return text.substr(0, i);
      ++seen;
    }
  }
  return text;
}

std::string LowerText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  // Composed form first, so "е" + a combining diaeresis compares equal to "ё".
  std::string composed;
  // Broken text skips the composing, which would fail on it, and goes straight to the loop that
  // drops bad bytes.
  if (ValidUtf8(text)) {
    utf8proc_uint8_t* nfc = nullptr;
    utf8proc_ssize_t n = utf8proc_map(p, left, &nfc, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    if (n >= 0 && nfc) {
      composed.assign(reinterpret_cast<const char*>(nfc), static_cast<size_t>(n));
      p = reinterpret_cast<const utf8proc_uint8_t*>(composed.data());
      left = static_cast<utf8proc_ssize_t>(composed.size());
    }
    // utf8proc_map allocates its result with malloc, and freeing null is harmless.
    std::free(nfc);
  }
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) {  // a broken byte: dropped
      ++p;
      --left;
      continue;
    }
    p += n;
    left -= n;
    utf8proc_uint8_t buf[4];
    utf8proc_ssize_t w = utf8proc_encode_char(utf8proc_tolower(cp), buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(w));
  }
  return out;
}

AnswerCommand ParseAnswer(std::string_view answer) {
  AnswerCommand result;
  const size_t caret = answer.find('^');
  result.clip = std::string(answer.substr(0, caret));
  if (caret == std::string_view::npos) return result;

  // The value is the second piece when the answer is split at every "=".
  auto secondPiece = [&](std::string_view& value) {
    size_t eq = answer.find('=');
    if (eq == std::string_view::npos) return false;
    size_t next = answer.find('=', eq + 1);
    value = answer.substr(eq + 1, next == std::string_view::npos ? std::string_view::npos : next - eq - 1);
    return true;
  };
  std::string_view value;
  if (answer.find("^coins") != std::string_view::npos) {
    if (!secondPiece(value)) return result.ok = false, result;
    value = Trim(value);
    // std::from_chars takes a minus sign but no plus, so "+50" would fail without this.
    if (!value.empty() && value.front() == '+') value.remove_prefix(1);
    int32_t n = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    // The number must use up the whole value and fit in 32 bits: "50" passes, while "50x" and
    // "99999999999" are refused.
    if (value.empty() || ec != std::errc() || end != value.data() + value.size()) return result.ok = false, result;
    result.coins = n;
    // Returning here means an answer with both commands gives coins and no animation.
    return result;
  }
  if (answer.find("^anim") != std::string_view::npos) {
    if (!secondPiece(value) || value.empty()) return result.ok = false, result;
    result.anim = std::string(value);
  }
  // A "^" followed by neither command still leaves ok true, so the clip before it is said.
  return result;
}

void DumpItem(const Item& item, nlohmann::json& out) {
  out = {{"Question", item.Question},         {"Answers", item.Answers}, {"PhraseType", item.PhraseType},
         {"QuestionExample", item.QuestionExample}, {"ID", item.ID},       {"Price", item.Price}};
}

}  // namespace pufkin
