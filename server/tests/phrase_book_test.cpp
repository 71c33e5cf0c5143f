// The phrase book the content server hands out, read by the game's rules: the format it parses
// and the matching that answers a phrase. A book that breaks them makes Pufkin silent or wrong.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Lower case for the Latin and Cyrillic letters the book uses (valid UTF-8 in, UTF-8 out).
std::string Lower(const std::string& s) {
  std::u32string cps;
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t cp = len == 1 ? b : b & (0x7F >> len);
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    if (cp >= 'A' && cp <= 'Z') cp += 32;
    else if (cp >= 0x410 && cp <= 0x42F) cp += 32;   // А..Я
    else if (cp >= 0x400 && cp <= 0x40F) cp += 80;   // Ё, І, Ї ...
    cps += cp;
    i += len;
  }
  std::string out;
  for (char32_t cp : cps) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// Pieces of a Question or Answers text: split at "\r\n", "\r", "\n" and "|", empty pieces kept.
std::vector<std::string> Split(const std::string& text) {
  if (text.empty()) return {"..."};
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

// The phrase pass of the game's matching: the first entry that fits the lower-cased message.
int Match(const json& items, const std::string& message) {
  for (size_t i = 0; i < items.size(); ++i) {
    const std::string type = items[i].value("PhraseType", "");
    size_t hits = 0;
    auto pieces = Split(items[i].value("Question", ""));
    for (auto& p : pieces) {
      std::string lower = Lower(p);
      if (type == "Full" ? message == lower : message.find(lower) != std::string::npos) ++hits;
    }
    if ((type == "Or" || type == "Full") && hits > 0) return static_cast<int>(i);
    if (type == "And" && hits == pieces.size()) return static_cast<int>(i);
  }
  return -1;
}

TEST(ServerPhraseBook, ParsesAsTheGameReadsItAndEveryQuestionGetsItsOwnAnswer) {
  const std::string text = ReadFile(std::string(PUFKIN_SOURCE_DIR) + "/content/phrasebook.json");
  ASSERT_FALSE(text.empty());
  // The game wraps the bare array into an object before parsing it.
  json book = json::parse("{\"items\":" + text + "}", nullptr, false);
  ASSERT_TRUE(book.is_object() && book["items"].is_array()) << "not a JSON array of entries";
  const json& items = book["items"];
  ASSERT_GE(items.size(), 60u);

  const std::set<std::string> types = {"None", "Or", "And", "Full", "Random", "RandomQ"};
  std::set<std::string> typesSeen, ids;
  for (size_t i = 0; i < items.size(); ++i) {
    const json& e = items[i];
    SCOPED_TRACE("entry " + std::to_string(i));
    ASSERT_TRUE(e.is_object());
    for (const char* key : {"Question", "Answers", "PhraseType", "QuestionExample", "ID"})
      EXPECT_TRUE(!e.contains(key) || e[key].is_string()) << key;
    EXPECT_TRUE(!e.contains("Price") || e["Price"].is_number_integer());
    const std::string type = e.value("PhraseType", "");
    EXPECT_TRUE(types.count(type)) << "PhraseType " << type;
    typesSeen.insert(type);

    // An answer is a clip name with at most one command the game can carry out.
    for (const auto& answer : Split(e.value("Answers", ""))) {
      size_t caret = answer.find('^');
      EXPECT_NE(answer.substr(0, caret).find_first_not_of(' '), std::string::npos)
          << "an answer without a clip: '" << answer << "'";
      if (caret == std::string::npos) continue;
      std::string command = answer.substr(caret + 1);
      size_t eq = command.find('=');
      ASSERT_NE(eq, std::string::npos) << answer;
      std::string name = command.substr(0, eq), value = command.substr(eq + 1);
      if (name == "coins") {
        EXPECT_FALSE(value.empty() || value.find_first_not_of("0123456789") != std::string::npos) << answer;
      } else {
        EXPECT_EQ(name, "anim") << answer;
        EXPECT_FALSE(value.empty() || value.find_first_of("^=") != std::string::npos) << answer;
      }
    }

    // The question list plays QuestionExample as typed text; it must reach this very entry.
    const std::string example = e.value("QuestionExample", "");
    if (example.size() < 3) continue;
    EXPECT_TRUE(ids.insert(e.value("ID", "")).second) << "ID '" << e.value("ID", "") << "' empty or repeated";
    EXPECT_EQ(Match(items, Lower(example)), static_cast<int>(i)) << "'" << example << "'";
  }
  EXPECT_EQ(typesSeen, types) << "every kind of entry is in the book";
}

}  // namespace
