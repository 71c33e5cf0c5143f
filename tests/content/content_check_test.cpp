/*
 * Runs the content checker and the readers for tuning, phrases, songs and voice lines, on the
 * game's real content folder and on damaged versions of it. The checker tests copy the whole
 * folder to a temporary place, damage one file there and compare the report with the exact message
 * expected. The reader tests hand JSON to a parser and look at both halves of its result: the
 * value, which keeps whatever could be read, and the errors, which name the rest. Many expected
 * texts contain ids, positions and values from the real files, so editing the content can require
 * changes here as well.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "game/content/content_check.h"
#include "game/content/phrasebook.h"
#include "game/content/songs.h"
#include "game/content/tuning.h"
#include "game/content/voice_lines_file.h"
#include "tests/support/test_support.h"

namespace pufkin::content {
namespace {

namespace fs = std::filesystem;

std::string RealContent() { return pk::test::SourceDir() + "/content"; }

nlohmann::json RealFile(const std::string& name) {
  std::ifstream in(RealContent() + "/" + name);
  return nlohmann::json::parse(in);
}

// The game's file `name` with the value at `pointer` replaced (or removed, for a null value).
std::string Edited(const std::string& name, const std::string& pointer, const nlohmann::json& value) {
  // Works on a fresh parse each time, so edits never add up and the file on disk stays as it is.
  // For "/newGame/coins" and null, the parent pointer finds the newGame object and back() gives
  // the key coins to erase. Removal therefore works for object members only, not for list
  // elements, and null can't be written as a value.
  nlohmann::json doc = RealFile(name);
  nlohmann::json::json_pointer p(pointer);
  if (value.is_null()) doc[p.parent_pointer()].erase(p.back());
  else doc[p] = value;
  return doc.dump();
}

// A copy of the game's content folder to break one file of.
struct ContentCopy {
  pk::test::TempDir dir{"pufkin-content"};
  // The temporary folder already exists, so the recursive copy puts the contents of the content
  // folder straight into it, with subfolders such as voice and music in their usual places.
  ContentCopy() { fs::copy(RealContent(), dir.path(), fs::copy_options::recursive); }
  void Write(const std::string& name, const std::string& text) {
    // A case may write into a subfolder that the copy doesn't have, and opening the stream would
    // then fail without a word.
    fs::create_directories(fs::path(dir / name).parent_path());
    // Truncating matters when the new text is shorter than the old file, since leftover bytes
    // would change what is being tested. The stream is a temporary, so the file is flushed and
    // closed before the checker reads it.
    std::ofstream(dir / name, std::ios::binary | std::ios::trunc) << text;
  }
};

// The real folder must give no notes either, so adding a content file that no reader knows fails
// here. The lower limit on files guards against a checker that finds nothing to read and therefore
// reports nothing wrong.
TEST(ContentCheck, TheGamesOwnContentIsClean) {
  CheckReport report = CheckFolder(RealContent());
  EXPECT_TRUE(report.errors.empty()) << ::testing::PrintToString(report.errors);
  EXPECT_TRUE(report.notes.empty()) << ::testing::PrintToString(report.notes);
  EXPECT_GE(report.files, 12u);
}

TEST(ContentCheck, EachBrokenFileIsNamedWithItsEntryAndField) {
  // The melody is one text in the first song and a list of texts in the second. The only error
  // expected is about the numeric title, so neither form may be reported.
  const std::string songs =
      R"({"songs": [{"id": "song_a", "title": "А", "chords": ["I"], "melody": "1 2"},)"
      R"( {"id": "song_b", "title": 5, "chords": ["I"], "melody": ["1 2"]}]})";
  // One way to break one file, with the message it must produce. Messages give the path from
  // content/, then the entry by its place counted from 0 and its id where it has one, then the
  // field. For duplicates the later entry is named: Кросы stands at 0 and again at 4 in the start
  // clothes, so the message points to newGame.clothes[4].
  struct Case {
    const char* what;
    std::string file;
    // The whole new content of the file. An empty text means that the file is deleted, so a file
    // of zero length can't be expressed as a case.
    std::string text;
    std::string expected;
    // Set for JSON syntax errors, where the message goes on with a column and details from the
    // parser that the test leaves open.
    bool prefixOnly = false;
  } cases[] = {
      // missing field
      {"missing coins", "tuning.json", Edited("tuning.json", "/newGame/coins", nullptr),
       "content/tuning.json: field newGame.coins: missing"},
      {"missing line text", "voice/lines.json", R"({"lines": [{"id": "hi_1", "category": "greeting"}]})",
       "content/voice/lines.json: lines[0] (hi_1): field text: missing"},
      {"missing PhraseType", "phrasebook.json", R"([{"Question": "привет", "Answers": "Привет!", "ID": "q_hi"}])",
       "content/phrasebook.json: entries[0] (q_hi): field PhraseType: missing"},
      {"missing file", "voice/lines.json", "",  // removed below
       "content/voice/lines.json: cannot open the file (missing or unreadable)"},
      // wrong type
      {"drain time a text", "tuning.json", Edited("tuning.json", "/needs/spendSeconds/2", "long"),
       "content/tuning.json: needs.spendSeconds[2] (Smile): expected a whole number above 0"},
      {"growth a text", "tuning.json", Edited("tuning.json", "/levels/shown/growth", "fast"),
       "content/tuning.json: field levels.shown.growth: expected a number"},
      {"cap not whole", "tuning.json", Edited("tuning.json", "/levels/unlock/cap", 10.5),
       "content/tuning.json: field levels.unlock.cap: expected a whole number"},
      {"song title a number", "music/songs.json", songs,
       "content/music/songs.json: songs[1] (song_b): field title: expected a text"},
      {"note a text", "sounds/click.json", R"({"id": "click", "notes": [{"instrument": "click", "note": "high"}]})",
       "content/sounds/click.json: notes[0] (click): field note: expected a number"},
      {"Price a text", "phrasebook.json", R"([{"PhraseType": "Or", "ID": "q_hi", "Price": "10"}])",
       "content/phrasebook.json: entries[0] (q_hi): field Price: expected a number"},
      // duplicate id
      {"duplicate song", "music/songs.json", R"({"songs": [{"id": "song_a", "title": "А", "chords": ["I"], "melody": "1"},)"
                                            R"( {"id": "song_a", "title": "Б", "chords": ["I"], "melody": "1"}]})",
       "content/music/songs.json: songs[1] (song_a): field id: duplicate id song_a"},
      {"duplicate line", "voice/lines.json", R"({"lines": [{"id": "hi_1", "category": "greeting", "text": "Привет"},)"
                                            R"( {"id": "hi_1", "category": "greeting", "text": "Ещё"}]})",
       "content/voice/lines.json: lines[1] (hi_1): field id: duplicate id hi_1"},
      {"duplicate phrase ID", "phrasebook.json", R"([{"PhraseType": "Or", "ID": "q_hi"}, {"PhraseType": "And", "ID": "q_hi"}])",
       "content/phrasebook.json: entries[1] (q_hi): field ID: duplicate ID q_hi"},
      {"duplicate start cloth", "tuning.json",
       Edited("tuning.json", "/newGame/clothes", nlohmann::json::array({"Кросы", "Черные штаны", "Очки Квадратгые",
                                                                         "Кирпичная стена", "Кросы"})),
       "content/tuning.json: field newGame.clothes[4]: duplicate cloth Кросы"},
      // unknown id or reference
      {"applied cloth not owned", "tuning.json", Edited("tuning.json", "/newGame/applied/1/cloth", "Шляпа"),
       "content/tuning.json: newGame.applied[1] (Legs): field cloth: unknown cloth Шляпа (not in newGame.clothes)"},
      {"unknown slot", "tuning.json", Edited("tuning.json", "/newGame/applied/0/slot", "Tail"),
       "content/tuning.json: newGame.applied[0] (Tail): field slot: unknown slot Tail (Head, Accessories, Shirt, Legs, "
       "Foot or Background)"},
      {"unknown phrase kind", "phrasebook.json", R"([{"PhraseType": "Sometimes", "ID": "q_hi"}])",
       "content/phrasebook.json: entries[0] (q_hi): field PhraseType: unknown kind Sometimes (None, Or, And, Full, "
       "Random or RandomQ)"},
      {"sound id not its file", "sounds/click.json", R"({"id": "clack", "notes": []})",
       "content/sounds/click.json: field id: expected click (the file's name), found clack"},
      {"prize shop of an unknown kind", "online/promo_prizes.json",
       R"({"shops": [{"productsType": "Toys", "products": ["Мяч"]}]})", "content/online/promo_prizes.json: shops[0]: field productsType: expected Food, Cloth, Coins or Background"},
      {"prize shop without products", "online/promo_prizes.json",
       R"({"shops": [{"productsType": "Food", "products": []}]})", "content/online/promo_prizes.json: shops[0]: field products: expected at least one product"},
      // not JSON
      {"tuning not JSON", "tuning.json", R"({"needs": {"spendSeconds": [1, 2,)",
       "content/tuning.json: not JSON: at line 1, column ", true},
      {"settings not JSON", "settings.json", "audio = on", "content/settings.json: not JSON: at line 1, column ", true},
      {"a new file not JSON", "shop/foods.json", "[{\"id\": 1},", "content/shop/foods.json: not JSON: at line 1, column ",
       true},
  };
  // Every case gets its own copy, so the damage of one can't show up in the report of the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ContentCopy copy;
    if (c.text.empty()) fs::remove(copy.dir / c.file);
    else copy.Write(c.file, c.text);
    CheckReport report = CheckFolder(copy.dir.path());
    // Exactly one error, for two reasons: the untouched files must stay silent, and one mistake
    // must not set off further complaints about the same entry. It is also a precondition for
    // reading errors[0] below.
    ASSERT_EQ(report.errors.size(), 1u) << ::testing::PrintToString(report.errors);
    // A message shorter than the expected start fails as well, because substr then returns just
    // what there is.
    if (c.prefixOnly) EXPECT_EQ(report.errors[0].substr(0, c.expected.size()), c.expected);
    else EXPECT_EQ(report.errors[0], c.expected);
  }
}

// Such a file is still parsed: the table above has the same path with broken JSON, and there it is
// an error. Only when the JSON is valid does the missing reader come down to a note.
TEST(ContentCheck, ANewFileWithoutAReaderIsOnlyANote) {
  ContentCopy copy;
  copy.Write("shop/foods.json", R"([{"id": "apple"}])");
  CheckReport report = CheckFolder(copy.dir.path());
  EXPECT_TRUE(report.errors.empty()) << ::testing::PrintToString(report.errors);
  ASSERT_EQ(report.notes.size(), 1u);
  EXPECT_NE(report.notes[0].find("content/shop/foods.json"), std::string::npos);
}

TEST(Tuning, TheFileSaysWhatTheBuiltInValuesSay) {
  // The game falls back to the built-in values: they must be the designers' numbers.
  Result<Tuning> file = ReadTuning(RealContent() + "/tuning.json");
  ASSERT_TRUE(file.ok()) << ::testing::PrintToString(file.errors);
  // A default-constructed Tuning carries the built-in values, so anyone changing a number has to
  // change it both in the code and in tuning.json.
  const Tuning builtIn;
  EXPECT_EQ(file.value.spendSeconds, builtIn.spendSeconds);
  EXPECT_EQ(file.value.startCoins, builtIn.startCoins);
  EXPECT_EQ(file.value.startClothes, builtIn.startClothes);
  // Stops the test when the lengths differ, since the loop indexes both lists by the built-in
  // one's size.
  ASSERT_EQ(file.value.appliedClothes.size(), builtIn.appliedClothes.size());
  for (size_t i = 0; i < builtIn.appliedClothes.size(); ++i) {
    EXPECT_EQ(file.value.appliedClothes[i].slot, builtIn.appliedClothes[i].slot);
    EXPECT_EQ(file.value.appliedClothes[i].cloth, builtIn.appliedClothes[i].cloth);
  }
  // Sends both level curves, each as a pair of file and built-in value, through the same three
  // checks.
  for (auto [a, b] : {std::pair{file.value.unlockLevel, builtIn.unlockLevel}, {file.value.shownLevel, builtIn.shownLevel}}) {
    EXPECT_EQ(a.firstStep, b.firstStep);
    EXPECT_EQ(a.growth, b.growth);  // the same float as the literal 1.2f / 1.3f
    EXPECT_EQ(a.cap, b.cap);
  }
  EXPECT_EQ(file.value.rewardPerLevel, builtIn.rewardPerLevel);
}

// Two fields are broken and one is changed to another valid value. The parser has to fall back
// field by field: a bad number in a list costs only that element, and a bad step leaves the rest
// of the tuning alone.
TEST(Tuning, ABrokenFieldKeepsItsBuiltInValueAndTheRestIsRead) {
  nlohmann::json doc = RealFile("tuning.json");
  // Differs from the built-in 500, so finding 750 in the result proves that the value came from
  // the document and not from the fallback.
  doc["newGame"]["coins"] = 750;
  // Both broken values are numbers, so it is the range that rejects them: the rule is above 0,
  // which rules out 0 itself as well as -1.
  doc["needs"]["spendSeconds"][1] = -1;
  doc["levels"]["shown"]["firstStep"] = 0;
  Result<Tuning> r = ParseTuning(doc, "content/tuning.json");
  EXPECT_EQ(r.value.startCoins, 750);
  EXPECT_EQ(r.value.spendSeconds[0], 14400);
  EXPECT_EQ(r.value.spendSeconds[1], kBuiltInSpendSeconds[1]);
  EXPECT_EQ(r.value.shownLevel.firstStep, 100.0f);
  // Compares the whole list, so the order counts too: needs are reported before levels, although
  // the document was edited in no such order of importance.
  EXPECT_EQ(r.errors, (std::vector<std::string>{
                          "content/tuning.json: needs.spendSeconds[1] (Shower): expected a whole number above 0",
                          "content/tuning.json: field levels.shown.firstStep: expected a number above 0"}));

  // A file that is not even an object gives every built-in value and one message.
  Result<Tuning> none = ParseTuning(nlohmann::json::array(), "content/tuning.json");
  EXPECT_EQ(none.value.startCoins, 500);
  EXPECT_EQ(none.errors.size(), 1u);
}

TEST(Phrasebook, TheBuiltInBookReadsInTheServersFormat) {
  Result<std::vector<PhraseEntry>> book = ReadPhrasebook(RealContent() + "/phrasebook.json");
  ASSERT_TRUE(book.ok()) << ::testing::PrintToString(book.errors);
  ASSERT_FALSE(book.value.empty());
  // Also fixes the order, since entries must come out as they stand in the file.
  EXPECT_EQ(book.value[0].ID, "q_hello");
  EXPECT_EQ(book.value[0].phraseType, EPhraseType::Or);
  // Missing keys read as empty texts and a Price of 0, as the matching expects.
  Result<std::vector<PhraseEntry>> sparse =
      ParsePhrasebook(nlohmann::json::parse(R"([{"PhraseType": "RandomQ"}])"), "book.json");
  // PhraseType is the one key given here because leaving it out is an error, as the table of
  // broken files shows.
  ASSERT_TRUE(sparse.ok());
  EXPECT_EQ(sparse.value[0].Question, "");
  EXPECT_EQ(sparse.value[0].Price, 0);
  EXPECT_EQ(sparse.value[0].phraseType, EPhraseType::RandomQ);
}

// Unlike the checker tests, this looks at what the game is left with: a bad entry is dropped with
// a message, and the good ones after it are still read.
TEST(SongsAndLines, BadEntriesAreLeftOutAndTheRestKept) {
  Result<SongList> songs = ParseSongs(nlohmann::json::parse(R"({"theme": {"id": "theme", "title": "Тема", "chords": [],
      "melody": "1"}, "songs": [{"id": "../x", "title": "Плохая", "chords": [], "melody": "1"},
      {"id": "song_ok", "title": "Хорошая", "chords": [], "melody": "1"}]})"), "songs.json");
  // The theme is read apart from the songs, so a bad song in the list doesn't cost the game its
  // theme.
  EXPECT_EQ(songs.value.theme.title, "Тема");
  // Places in the result and in the messages can differ. The kept song is number 0 here but was
  // number 1 in the file, while the error's songs[0] counts as the file does.
  ASSERT_EQ(songs.value.songs.size(), 1u);
  EXPECT_EQ(songs.value.songs[0].title, "Хорошая");
  EXPECT_EQ(songs.errors, (std::vector<std::string>{
                              "songs.json: songs[0] (../x): field id: expected letters, digits and '_' only (it "
                              "names the song's file)"}));

  Result<std::vector<VoiceLine>> lines =
      ParseVoiceLines(nlohmann::json::parse(R"({"lines": ["junk", {"id": "a_1", "category": "eye", "text": "Ой"}]})"),
                      "lines.json");
  ASSERT_EQ(lines.value.size(), 1u);
  // An entry that isn't an object has no id to show, so the message identifies it by its place
  // alone.
  EXPECT_EQ(lines.errors, (std::vector<std::string>{"lines.json: lines[0]: expected an object"}));
}

}  // namespace
}  // namespace pufkin::content
