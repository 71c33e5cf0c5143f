// The saved store: types and defaults, one commit a frame, flushes on pause and quit, and what
// happens to a damaged file.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/store/key_value_store.h"
#include "tests/state/store_test_util.h"
#include "tests/support/test_support.h"

namespace pk {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::RawCount;
using test::RawInt;

TEST(KeyValueStore, AbsentKeysReadAsDefaultsAndKeysAreCaseSensitive) {
  KeyValueStore store("");
  EXPECT_EQ(store.GetInt("coinsCount"), 0);
  EXPECT_EQ(store.GetFloat("levelPoints"), 0.0f);
  EXPECT_EQ(store.GetString("selectedBackground"), "");
  EXPECT_FALSE(store.HasKey("coinsCount"));

  store.SetInt("Key", 1);
  store.SetInt("key", 2);
  EXPECT_EQ(store.GetInt("Key"), 1);
  EXPECT_EQ(store.GetInt("key"), 2);
  EXPECT_FALSE(store.HasKey("KEY"));

  // An empty string is a value: the key exists.
  store.SetString("empty", "");
  EXPECT_TRUE(store.HasKey("empty"));
  EXPECT_EQ(store.TypeOf("empty"), KeyValueStore::ValueType::String);
}

TEST(KeyValueStore, OneTypePerKey) {
  KeyValueStore store("");
  store.SetInt("k", 7);
  // Read with another type: the default, never a reinterpretation.
  EXPECT_EQ(store.GetFloat("k"), 0.0f);
  EXPECT_EQ(store.GetString("k"), "");
  LogCapture log;
  store.SetFloat("k", 2.5f);  // the last write decides the type
  EXPECT_TRUE(log.Contains("changes type"));
  EXPECT_EQ(store.TypeOf("k"), KeyValueStore::ValueType::Float);
  EXPECT_EQ(store.GetInt("k"), 0);
  EXPECT_EQ(store.GetFloat("k"), 2.5f);
}

TEST(KeyValueStore, ValuesSurviveReopeningExactly) {
  TempDir dir;
  const std::string path = dir / "store.db";
  const float tiny = std::numeric_limits<float>::denorm_min();
  {
    KeyValueStore store(path);
    store.SetInt("max", std::numeric_limits<int32_t>::max());
    store.SetInt("min", std::numeric_limits<int32_t>::min());
    store.SetInt("zero", 0);
    store.SetFloat("tenth", 0.1f);
    store.SetFloat("huge", -3.4e38f);
    store.SetFloat("tiny", tiny);
    store.SetString("ru", "Очки Квадратгые");
    store.SetString("emoji", "Пуфкин 🐻 \"quoted\" 'single'; DROP TABLE kv;--");
    store.SetString("isClothboughtКросы", "name as key");
    store.SetString("blank", "");
  }  // closing commits
  KeyValueStore store(path);
  EXPECT_FALSE(store.recoveredFromCorruption());
  EXPECT_EQ(store.GetInt("max"), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(store.GetInt("min"), std::numeric_limits<int32_t>::min());
  EXPECT_TRUE(store.HasKey("zero"));
  EXPECT_EQ(store.GetFloat("tenth"), 0.1f);
  EXPECT_EQ(store.GetFloat("huge"), -3.4e38f);
  EXPECT_EQ(store.GetFloat("tiny"), tiny);
  EXPECT_EQ(store.GetString("ru"), "Очки Квадратгые");
  EXPECT_EQ(store.GetString("emoji"), "Пуфкин 🐻 \"quoted\" 'single'; DROP TABLE kv;--");
  EXPECT_EQ(store.GetString("isClothboughtКросы"), "name as key");
  EXPECT_TRUE(store.HasKey("blank"));
  EXPECT_EQ(store.TypeOf("tenth"), KeyValueStore::ValueType::Float);
  EXPECT_EQ(store.size(), 10u);
}

// Writes `count` values in its Update and reads each back at once.
class Writer final : public Component {
 public:
  int count = 0;
  int frame = 0;
  bool allVisible = true;

 protected:
  void Update(const Time&) override {
    auto* store = world().GetService<KeyValueStore>();
    ++frame;
    for (int i = 0; i < count; ++i) {
      std::string key = "v" + std::to_string(i);
      store->SetInt(key, frame * 1000 + i);
      allVisible = allVisible && store->GetInt(key) == frame * 1000 + i;
    }
  }
};

TEST(KeyValueStore, WritesOfAFrameAreOneTransactionAtItsEnd) {
  TempDir dir;
  const std::string path = dir / "store.db";
  World world;
  auto* store = world.AddService(std::make_unique<KeyValueStore>(path));
  auto* writer = world.CreateObject("Writer")->AddComponent<Writer>();
  writer->count = 60;

  uint64_t before = store->commitCount();
  world.Frame(16667);
  EXPECT_TRUE(writer->allVisible);
  EXPECT_EQ(store->commitCount(), before + 1);  // 60 writes, one transaction
  EXPECT_EQ(store->pendingWrites(), 0u);
  // Already in the file when the frame returns: another connection sees all 60.
  EXPECT_EQ(RawCount(path), 60);
  EXPECT_EQ(RawInt(path, "v59"), 1059);

  writer->count = 0;
  world.Frame(16667);
  EXPECT_EQ(store->commitCount(), before + 1);  // nothing written, nothing committed

  // The same key written many times in a frame is one row and the last value.
  writer->count = 3;
  world.Frame(16667);
  EXPECT_EQ(store->commitCount(), before + 2);
  EXPECT_EQ(RawInt(path, "v2"), 3002);
  EXPECT_EQ(RawInt(path, "v59"), 1059);
}

TEST(KeyValueStore, PauseQuitAndClosingFlush) {
  TempDir dir;
  const std::string path = dir / "store.db";
  {
    World world;
    auto* store = world.AddService(std::make_unique<KeyValueStore>(path));
    store->SetInt("a", 1);  // outside any frame: waits for the next flush
    EXPECT_EQ(RawCount(path), 0);
    world.ApplicationPause(true);
    EXPECT_EQ(RawInt(path, "a"), 1);

    store->SetInt("b", 2);
    world.ApplicationPause(false);  // coming back flushes nothing by itself
    EXPECT_EQ(RawCount(path), 1);
    world.ApplicationQuit();
    EXPECT_EQ(RawInt(path, "b"), 2);

    store->SetInt("c", 3);
  }  // the world closes its services
  EXPECT_EQ(RawInt(path, "c"), 3);
}

TEST(KeyValueStore, DumpListsEveryValueUnderStore) {
  World world;
  auto* store = world.AddService(std::make_unique<KeyValueStore>(""));
  store->SetInt("coinsCount", 500);
  store->SetFloat("levelPoints", 1.5f);
  store->SetString("appliedFoot", "Кросы");
  nlohmann::json dump;
  world.Dump(dump);
  ASSERT_TRUE(dump.contains("store"));
  EXPECT_EQ(dump["store"]["coinsCount"], 500);
  EXPECT_EQ(dump["store"]["levelPoints"], 1.5);
  EXPECT_EQ(dump["store"]["appliedFoot"], "Кросы");
}

// --- damaged files

void WriteBytes(const std::string& path, const std::string& bytes, std::ios::openmode mode = std::ios::trunc) {
  std::ofstream out(path, std::ios::binary | std::ios::out | mode);
  out << bytes;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void MakeHealthyStore(const std::string& path, int keys) {
  KeyValueStore store(path);
  for (int i = 0; i < keys; ++i) store.SetString("key" + std::to_string(i), std::string(200, 'x'));
}

struct Damage {
  const char* name;
  void (*make)(const std::string& path);
};

const Damage kDamages[] = {
    {"Garbage", [](const std::string& p) { WriteBytes(p, std::string(4096, '\x5a') + "not a database at all"); }},
    {"TruncatedHeader", [](const std::string& p) { WriteBytes(p, "SQLite format 3"); }},
    {"OverwrittenPages",
     [](const std::string& p) {
       MakeHealthyStore(p, 400);
       std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
       f.seekp(4096);  // the table's first page, header included
       f << std::string(3000, '\x01');
     }},
    {"ForeignDatabase",
     [](const std::string& p) {
       sqlite3* db = nullptr;
       sqlite3_open(p.c_str(), &db);
       sqlite3_exec(db, "CREATE TABLE kv(a, b); INSERT INTO kv VALUES(1, 2);", nullptr, nullptr, nullptr);
       sqlite3_close(db);
     }},
    {"FolderInTheWay", [](const std::string& p) { fs::create_directories(fs::path(p) / "inside"); }},
};

class DamagedStore : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedStore, IsKeptAsideAndTheGameGoesOn) {
  TempDir dir;
  const std::string path = dir / "store.db";
  GetParam().make(path);
  bool wasFile = fs::is_regular_file(path);
  std::string original = wasFile ? ReadBytes(path) : "";

  std::string keptAt;
  {
    LogCapture log;
    KeyValueStore store(path);
    EXPECT_TRUE(store.recoveredFromCorruption());
    EXPECT_TRUE(store.persistent());
    EXPECT_TRUE(log.Contains("cannot be read"));
    EXPECT_TRUE(log.Contains("kept as"));
    keptAt = store.corruptFileKeptAt();
    EXPECT_NE(keptAt.find("store.db.corrupt-"), std::string::npos) << keptAt;
    // What could still be read came back (only the overwritten store had anything to give).
    if (store.recovery() == KeyValueStore::Recovery::Fresh) EXPECT_EQ(store.size(), 0u);
    else EXPECT_GT(store.size(), 0u);
    EXPECT_TRUE(store.TakeRecoveryNotice());
    EXPECT_FALSE(store.TakeRecoveryNotice());  // the player hears it once
    store.SetInt("coinsCount", 500);
  }
  // Nothing of the damaged file is lost: it sits where the log said.
  ASSERT_TRUE(fs::exists(keptAt));
  if (wasFile) {
    EXPECT_TRUE(ReadBytes(keptAt) == original) << "the kept file differs from the damaged one";
  }

  // The fresh store is an ordinary one from now on.
  KeyValueStore again(path);
  EXPECT_FALSE(again.recoveredFromCorruption());
  EXPECT_FALSE(again.TakeRecoveryNotice());
  EXPECT_EQ(again.GetInt("coinsCount"), 500);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedStore, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// A store of `keys` strings whose values say which key they belong to, closed cleanly.
std::string ValueOf(int i) { return "value of key " + std::to_string(i) + std::string(180, '.'); }
void MakeStore(const std::string& path, int keys) {
  KeyValueStore store(path);
  for (int i = 0; i < keys; ++i) store.SetString("key" + std::to_string(i), ValueOf(i));
  store.SetInt("coinsCount", 4321);
}

// Damage of several kinds, with and without the rolling backup: every key that comes back has
// its own value, and the store says where it came from. The output names what came back.
TEST(KeyValueStore, DamagedStoreGivesBackWhatCanBeRead) {
  constexpr int kKeys = 400;  // about 20 pages
  struct Case {
    const char* name;
    std::function<void(const std::string&)> damage;
    bool keepBackup;
    KeyValueStore::Recovery expected;
    bool everyKey;  // all kKeys + coinsCount must be back
  } cases[] = {
      // Only the schema and the table's root are left: nothing to read, and no backup.
      {"truncated at 8 KiB", [](const std::string& p) { fs::resize_file(p, 8192); }, false,
       KeyValueStore::Recovery::Fresh, false},
      {"truncated at three quarters", [](const std::string& p) { fs::resize_file(p, fs::file_size(p) * 3 / 4); },
       false, KeyValueStore::Recovery::Salvaged, false},
      {"truncated at half", [](const std::string& p) { fs::resize_file(p, fs::file_size(p) / 2); }, false,
       KeyValueStore::Recovery::Salvaged, false},
      {"truncated at half, with the backup", [](const std::string& p) { fs::resize_file(p, fs::file_size(p) / 2); },
       true, KeyValueStore::Recovery::FromBackup, true},
      {"a page in the middle overwritten",
       [](const std::string& p) {
         std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
         f.seekp(static_cast<std::streamoff>(fs::file_size(p) / 4096 / 2 * 4096));
         f << std::string(4096, '\x7f');
       },
       false, KeyValueStore::Recovery::Salvaged, false},
      {"garbage, with the backup", [](const std::string& p) { WriteBytes(p, std::string(9000, 'g')); }, true,
       KeyValueStore::Recovery::FromBackup, true},
      {"garbage, no backup", [](const std::string& p) { WriteBytes(p, std::string(9000, 'g')); }, false,
       KeyValueStore::Recovery::Fresh, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "store.db";
    MakeStore(path, kKeys);
    ASSERT_TRUE(fs::exists(path + ".backup"));  // the clean close made one
    if (!c.keepBackup) fs::remove(path + ".backup");
    c.damage(path);

    LogCapture log;
    KeyValueStore store(path);
    EXPECT_TRUE(store.recoveredFromCorruption());
    EXPECT_EQ(store.recovery(), c.expected);
    int back = 0;
    for (int i = 0; i < kKeys; ++i) {
      const std::string key = "key" + std::to_string(i);
      if (!store.HasKey(key)) continue;
      ++back;
      EXPECT_EQ(store.GetString(key), ValueOf(i)) << key;
    }
    if (c.everyKey) {
      EXPECT_EQ(back, kKeys);
      EXPECT_EQ(store.GetInt("coinsCount"), 4321);
    }
    if (c.expected == KeyValueStore::Recovery::Salvaged) {
      EXPECT_GT(back, 0);
      EXPECT_EQ(store.backupKeys(), 0u);
    }
    if (c.expected == KeyValueStore::Recovery::Fresh) EXPECT_EQ(store.size(), 0u);
    EXPECT_TRUE(log.Contains("Saved store recovered"));
    std::printf("[ recovered] %s: %zu keys salvaged, %zu from the backup, %d of %d strings back\n", c.name,
                store.salvagedKeys(), store.backupKeys(), back, kKeys);
    // The recovered store is sound and written: it opens again without damage.
    store.Flush();
  }
}

TEST(KeyValueStore, BackupIsRollingAndWhole) {
  TempDir dir;
  const std::string path = dir / "store.db";
  ManualClock clock(1798016400LL * kMicrosPerSecond);
  World world;
  world.SetClock(&clock);
  auto* store = world.AddService(std::make_unique<KeyValueStore>(path, 300));
  store->SetInt("coinsCount", 1);
  world.Frame(16667);  // the first frame starts the count and copies nothing
  EXPECT_FALSE(fs::exists(path + ".backup"));
  clock.Advance(300 * kMicrosPerSecond);
  world.Frame(16667);  // five minutes of play: a copy
  EXPECT_EQ(KeyValueStore(path + ".backup", 0).GetInt("coinsCount"), 1);
  store->SetInt("coinsCount", 2);
  clock.Advance(299 * kMicrosPerSecond);
  world.Frame(16667);  // too soon: the copy still holds 1
  EXPECT_EQ(KeyValueStore(path + ".backup", 0).GetInt("coinsCount"), 1);
  clock.Advance(1 * kMicrosPerSecond);
  world.Frame(16667);
  EXPECT_EQ(KeyValueStore(path + ".backup", 0).GetInt("coinsCount"), 2);
  store->SetInt("coinsCount", 3);
  world.ApplicationPause(true);  // going to the background copies at once
  EXPECT_EQ(KeyValueStore(path + ".backup", 0).GetInt("coinsCount"), 3);
  EXPECT_FALSE(fs::exists(path + ".backup-tmp"));
  // Quitting straight after has nothing new to copy: the copy is the same file, not a new one.
  auto inode = [&] {
    struct stat st {};
    return ::stat((path + ".backup").c_str(), &st) == 0 ? st.st_ino : ino_t{0};
  };
  const ino_t copied = inode();
  world.ApplicationQuit();
  EXPECT_EQ(inode(), copied);
  // A change since the last copy is copied, and a missing copy is made again.
  store->SetInt("coinsCount", 4);
  world.ApplicationPause(true);
  EXPECT_EQ(KeyValueStore(path + ".backup", 0).GetInt("coinsCount"), 4);
  fs::remove(path + ".backup");
  world.ApplicationPause(true);
  EXPECT_EQ(KeyValueStore(path + ".backup", 0).GetInt("coinsCount"), 4);
}

TEST(KeyValueStore, EmptyFileIsAnEmptyStoreNotDamage) {
  TempDir dir;
  const std::string path = dir / "store.db";
  WriteBytes(path, "");
  KeyValueStore store(path);
  EXPECT_FALSE(store.recoveredFromCorruption());
  EXPECT_TRUE(store.persistent());
}

TEST(KeyValueStore, SecondDamageGetsItsOwnName) {
  TempDir dir;
  const std::string path = dir / "store.db";
  WriteBytes(path, std::string(2048, 'a'));
  std::string first = KeyValueStore(path).corruptFileKeptAt();
  fs::remove(path);
  WriteBytes(path, std::string(2048, 'b'));
  std::string second = KeyValueStore(path).corruptFileKeptAt();
  EXPECT_NE(first, second);
  EXPECT_TRUE(ReadBytes(first) == std::string(2048, 'a'));
  EXPECT_TRUE(ReadBytes(second) == std::string(2048, 'b'));
}

TEST(KeyValueStore, NoUsableFolderMeansMemoryOnlyNotACrash) {
  TempDir dir;
  WriteBytes(dir / "file", "x");
  LogCapture log;
  KeyValueStore store(dir / "file/sub/store.db");  // a file where a folder should be
  EXPECT_FALSE(store.persistent());
  EXPECT_FALSE(store.recoveredFromCorruption());
  EXPECT_TRUE(log.Contains("unavailable"));
  store.SetInt("coinsCount", 5);
  EXPECT_TRUE(store.Flush());
  EXPECT_EQ(store.GetInt("coinsCount"), 5);
}

}  // namespace
}  // namespace pk
