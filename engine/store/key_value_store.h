#pragma once
// The saved store: ints, 32-bit floats and strings under case-sensitive keys, kept in one SQLite
// file (WAL journal). A key that was never written reads as 0, 0.0 or "". Ints are kept 64 bits
// wide (SQLite's own integers): GetInt reads the 32-bit counters the game stores, saturating a
// wider value, and GetInt64 reads a value that outgrows 32 bits (the needs' clock past 2038) from
// the same key, so a save written before the wider values existed loads unchanged.
//
// Every value lives in memory as well, so reads never touch the file and a write is visible at
// once. Writes are collected and committed together at the end of the frame that made them (one
// transaction a frame), and also when the app goes to the background, quits, or the store closes.
//
// Durability: WAL with synchronous=NORMAL. A commit has reached the operating system's page cache
// before COMMIT returns, so a killed process (kill -9, a crash of the game) loses nothing that was
// committed; SQLite's WAL replay keeps the file consistent whatever moment the process dies at.
// Only a power cut or an OS crash could cost the last few frames' commits, and even then the file
// stays intact. FULL would add an fsync to every frame that saves something, which a phone's flash
// pays for in stutter and wear, for a case the game can live with.
//
// A file that cannot be opened or is not a sound database is never silently wiped: it is moved
// aside ("store.db.corrupt-<time>") and every key that can still be read from it is salvaged
// into a fresh store; keys it lost are taken from the rolling backup ("store.db.backup", copied
// with SQLite's online backup every few minutes of play, when the game goes to the background and
// when the store closes). Only when
// neither gives anything does the game start fresh. recovery() says which happened, so the game
// can tell the player once; the details go to the log.
#include <nlohmann/json_fwd.hpp>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/service.h"

struct sqlite3;
struct sqlite3_stmt;

namespace pk {

class KeyValueStore final : public Service {
 public:
  enum class ValueType : uint8_t { None = 0, Int = 1, Float = 2, String = 3 };

  // Opens or creates the store at `path`. An empty path keeps the store in memory only (tests of
  // other areas, or the last resort when no file can be made at all).
  // `backupEverySeconds` 0: no rolling backup (reading a backup itself, tools).
  explicit KeyValueStore(std::string path, int64_t backupEverySeconds = kDefaultBackupSeconds);
  static constexpr int64_t kDefaultBackupSeconds = 300;
  ~KeyValueStore() override;  // commits what is pending
  KeyValueStore(const KeyValueStore&) = delete;
  KeyValueStore& operator=(const KeyValueStore&) = delete;

  // --- values. Writing a key with another type than it holds replaces it (and logs a warning):
  // each key has one type. Reading a key with another type than it holds gives the default.
  void SetInt(std::string_view key, int32_t value);
  void SetInt64(std::string_view key, int64_t value);
  void SetFloat(std::string_view key, float value);
  void SetString(std::string_view key, std::string_view value);
  int32_t GetInt(std::string_view key) const;
  int64_t GetInt64(std::string_view key) const;
  float GetFloat(std::string_view key) const;
  const std::string& GetString(std::string_view key) const;
  bool HasKey(std::string_view key) const;
  ValueType TypeOf(std::string_view key) const;
  size_t size() const { return values_.size(); }

  // Commits every pending write now, in one transaction. Returns false when the file refused it
  // (disk full, I/O error): the writes stay pending and the next flush tries again.
  bool Flush();
  size_t pendingWrites() const { return dirty_.size(); }
  uint64_t commitCount() const { return commits_; }  // transactions committed since opening

  // Copies the store to "<path>.backup" now (through a temporary file, so a crash mid-copy
  // leaves the previous backup whole). False when there is nothing to copy or the copy failed.
  bool Backup();
  std::string backupPath() const { return path_.empty() ? std::string() : path_ + ".backup"; }

  // --- health
  enum class Recovery : uint8_t {
    None,        // the file was sound
    Salvaged,    // damaged: every readable key was saved from it, none needed the backup
    FromBackup,  // damaged: what it lost (or all of it) came from the backup
    Fresh,       // damaged beyond reading and no usable backup: a new game
  };
  // The file at open time was unreadable or corrupt and was moved aside.
  bool recoveredFromCorruption() const { return recovered_; }
  Recovery recovery() const { return recovery_; }
  size_t salvagedKeys() const { return salvagedKeys_; }
  size_t backupKeys() const { return backupKeys_; }
  const std::string& corruptFileKeptAt() const { return keptAt_; }  // where the damaged file went
  // True once, for the one message to the player; false afterwards and when nothing happened.
  bool TakeRecoveryNotice();
  // False when the values live in memory only (no path, or no file could be made at all).
  bool persistent() const { return !memoryOnly_; }
  const std::string& path() const { return path_; }

  // The store with this serial while it lives, else null. Game code that keeps a store across
  // worlds (a static accessor class) holds the serial, so a store that went with its world
  // reads as absent instead of dangling.
  static KeyValueStore* Live(uint64_t serial);
  uint64_t serial() const { return serial_; }

  // --- service hooks
  void EndFrame(World& world) override;
  // A phone kills a paused app without warning: the copy is taken when it goes to the background.
  void OnApplicationPause(World&, bool paused) override {
    if (!paused) return;
    Flush();
    if (backupEverySeconds_ > 0) Backup();
  }
  void OnApplicationQuit(World&) override {
    Flush();
    if (backupEverySeconds_ > 0) Backup();
  }
  // Every key and value under "store" (ints and floats as numbers, strings as text).
  void Dump(const World&, nlohmann::json& root) const override;

 private:
  struct Entry {
    ValueType type = ValueType::None;
    bool dirty = false;
    int64_t i = 0;
    float f = 0;
    std::string s;
  };
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view k) const { return std::hash<std::string_view>{}(k); }
  };
  using Map = std::unordered_map<std::string, Entry, KeyHash, std::equal_to<>>;

  enum class OpenResult { Ok, Damaged, Unavailable };
  void Open();
  static bool ReadRow(sqlite3_stmt* st, std::string& key, Entry& e);
  static Map Salvage(const std::string& file);
  static Map ReadBackup(const std::string& file);
  void Restore(const Map& salvaged, const Map& backup);
  OpenResult TryOpen(const std::string& file, std::string& why);
  bool MoveAside(std::string& keptAt);
  void Close();
  Entry& Write(std::string_view key, ValueType type);
  const Entry* Find(std::string_view key) const;

  std::string path_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* rollback_ = nullptr;
  bool memoryOnly_ = false;
  Map values_;
  std::vector<Map::value_type*> dirty_;  // node pointers stay valid: nothing is ever erased
  uint64_t commits_ = 0;
  uint64_t backedUpCommits_ = UINT64_MAX;  // commits_ when the backup was last copied
  uint64_t serial_ = 0;
  bool recovered_ = false;
  Recovery recovery_ = Recovery::None;
  size_t salvagedKeys_ = 0;
  size_t backupKeys_ = 0;
  int64_t backupEverySeconds_ = kDefaultBackupSeconds;
  int64_t lastBackupAt_ = INT64_MIN;
  bool noticeTaken_ = false;
  bool flushFailing_ = false;  // log a failing disk once per streak, not every frame
  std::string keptAt_;
};

}  // namespace pk
