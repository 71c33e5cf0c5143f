#include "engine/store/key_value_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/store/page_salvage.h"

namespace pk {

namespace {

namespace fs = std::filesystem;

const std::string kEmpty;

std::vector<std::pair<uint64_t, KeyValueStore*>>& LiveStores() {
  static std::vector<std::pair<uint64_t, KeyValueStore*>> stores;
  return stores;
}
uint64_t nextSerial = 1;

// The file is there but is not a database we can read: worth keeping aside and starting over.
bool IsDamage(int rc) {
  switch (rc & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT:
    case SQLITE_CANTOPEN:  // only counted when the path exists (a folder, a broken link...)
      return true;
    default:
      return false;
  }
}

std::string Describe(sqlite3* db, int rc) {
  std::string s = sqlite3_errstr(rc);
  if (db) {
    const char* msg = sqlite3_errmsg(db);
    if (msg && s != msg) s += std::string(": ") + msg;
  }
  return s;
}

// Also true for a dangling link or a folder in the way: anything a rename must move.
bool Exists(const std::string& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

std::string TimeTag() {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

}  // namespace

KeyValueStore::KeyValueStore(std::string path, int64_t backupEverySeconds)
    : path_(std::move(path)), backupEverySeconds_(backupEverySeconds) {
  serial_ = nextSerial++;
  LiveStores().emplace_back(serial_, this);
  Open();
}

KeyValueStore::~KeyValueStore() {
  Flush();
  if (backupEverySeconds_ > 0) Backup();
  Close();
  auto& live = LiveStores();
  for (size_t i = 0; i < live.size(); ++i)
    if (live[i].second == this) {
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
}

KeyValueStore* KeyValueStore::Live(uint64_t serial) {
  for (auto& [s, store] : LiveStores())
    if (s == serial) return store;
  return nullptr;
}

bool KeyValueStore::TakeRecoveryNotice() {
  if (!recovered_ || noticeTaken_) return false;
  noticeTaken_ = true;
  return true;
}

// --- opening

void KeyValueStore::Open() {
  std::string why;
  if (path_.empty()) {
    memoryOnly_ = true;
    if (TryOpen(":memory:", why) != OpenResult::Ok) Log::Error("In-memory store failed: ", why);
    return;
  }

  std::error_code ec;
  fs::path parent = fs::path(path_).parent_path();
  if (!parent.empty()) fs::create_directories(parent, ec);

  OpenResult result = TryOpen(path_, why);
  if (result == OpenResult::Ok) return;

  if (result == OpenResult::Damaged) {
    Log::Error("Saved store ", path_, " cannot be read (", why, ")");
    if (MoveAside(keptAt_)) {
      recovered_ = true;
      Log::Error("The damaged store was kept as ", keptAt_);
      const Map salvaged = Salvage(keptAt_);
      const Map backup = ReadBackup(backupPath());
      result = TryOpen(path_, why);
      if (result == OpenResult::Ok) {
        Restore(salvaged, backup);
        return;
      }
    } else {
      Log::Error("The damaged store could not be moved aside; it is left untouched");
    }
  }
  // Locked by another running copy, an unwritable folder, or a fresh file failing too: play on
  // with the values in memory rather than touch a file we cannot trust ourselves with.
  Log::Error("Saved store ", path_, " is unavailable (", why, "); this run's progress stays in memory only");
  memoryOnly_ = true;
  if (TryOpen(":memory:", why) != OpenResult::Ok) Log::Error("In-memory store failed: ", why);
}

KeyValueStore::OpenResult KeyValueStore::TryOpen(const std::string& file, std::string& why) {
  Close();
  values_.clear();
  dirty_.clear();

  bool existed = file != ":memory:" && Exists(file);
  auto fail = [&](int rc) {
    why = Describe(db_, rc);
    Close();
    values_.clear();
    if ((rc & 0xff) == SQLITE_CANTOPEN && !existed) return OpenResult::Unavailable;
    return IsDamage(rc) ? OpenResult::Damaged : OpenResult::Unavailable;
  };
  // A sound database whose table is not ours (another program's file, a format we no longer
  // read) is set aside like a damaged one.
  auto foreign = [&](int rc) {
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) return fail(rc);
    fail(rc);
    return OpenResult::Damaged;
  };

  int rc = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) return fail(rc);
  sqlite3_extended_result_codes(db_, 1);
  // Another copy of the game holding the file briefly should not count as damage.
  sqlite3_busy_timeout(db_, 500);

  bool fresh = false;  // nothing in the file yet: a new game
  // Look before touching anything: a damaged or foreign file is kept aside exactly as it was.
  {
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(db_, "PRAGMA integrity_check", -1, &st, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(st);
    std::string verdict = rc == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) : "";
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW) return fail(rc);
    if (verdict != "ok") {
      Close();
      why = "integrity check: " + verdict;
      return OpenResult::Damaged;
    }
  }
  {
    // Either our table is there or the file holds nothing at all (a new store).
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(db_, "SELECT count(*), sum(name = 'kv' AND type = 'table') FROM sqlite_schema", -1, &st,
                            nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(st);
    int objects = rc == SQLITE_ROW ? sqlite3_column_int(st, 0) : 0;
    int ours = rc == SQLITE_ROW ? sqlite3_column_int(st, 1) : 0;
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW) return fail(rc);
    fresh = objects == 0;
    bool foreignFile = objects > 0 && ours == 0;
    if (ours > 0) {  // a table of that name, but is it ours?
      rc = sqlite3_prepare_v2(db_, "SELECT key, type, value FROM kv LIMIT 0", -1, &st, nullptr);
      sqlite3_finalize(st);
      if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) return fail(rc);
      foreignFile = rc != SQLITE_OK;
    }
    if (foreignFile) {
      Close();
      why = "not a store of this game";
      return OpenResult::Damaged;
    }
  }

  // Turning a new, empty file to WAL goes through the old rollback journal, whose syncs cost a
  // fresh data folder most of a second on a busy disk. There is nothing to lose in it yet.
  if (fresh) sqlite3_exec(db_, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
  {
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(db_, "PRAGMA journal_mode=WAL", -1, &st, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW) return fail(rc);
  }
  rc = sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return fail(rc);
  rc = sqlite3_exec(db_,
                    "CREATE TABLE IF NOT EXISTS kv("
                    "key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value) WITHOUT ROWID",
                    nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return fail(rc);

  {
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(db_, "SELECT key, type, value FROM kv", -1, &st, nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(st);
      return foreign(rc);
    }
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      std::string key;
      Entry e;
      if (!ReadRow(st, key, e)) {
        Log::Warning("Saved store: key '", key, "' has an unknown type; it reads as absent");
        continue;
      }
      values_.emplace(std::move(key), std::move(e));
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) return fail(rc);
  }

  rc = sqlite3_prepare_v3(db_, "INSERT OR REPLACE INTO kv(key, type, value) VALUES(?1, ?2, ?3)", -1,
                          SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_prepare_v3(db_, "BEGIN IMMEDIATE", -1, SQLITE_PREPARE_PERSISTENT, &begin_, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_prepare_v3(db_, "COMMIT", -1, SQLITE_PREPARE_PERSISTENT, &commit_, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_prepare_v3(db_, "ROLLBACK", -1, SQLITE_PREPARE_PERSISTENT, &rollback_, nullptr);
  if (rc != SQLITE_OK) return foreign(rc);
  return OpenResult::Ok;
}

// --- salvage and backup

bool KeyValueStore::ReadRow(sqlite3_stmt* st, std::string& key, Entry& e) {
  const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  key.assign(k ? k : "", static_cast<size_t>(sqlite3_column_bytes(st, 0)));
  e = Entry{};
  switch (sqlite3_column_int(st, 1)) {
    case static_cast<int>(ValueType::Int):
      e.type = ValueType::Int;
      e.i = sqlite3_column_int64(st, 2);
      return true;
    case static_cast<int>(ValueType::Float):
      e.type = ValueType::Float;
      e.f = static_cast<float>(sqlite3_column_double(st, 2));
      return true;
    case static_cast<int>(ValueType::String): {
      e.type = ValueType::String;
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
      e.s.assign(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(st, 2)));
      return true;
    }
    default:
      return false;
  }
}

// Every row that can still be read. The table is one b-tree ordered by key: a walk from the
// front stops at the first damaged page and a walk from the back at the last, so together they
// keep every key outside the damaged stretch.
KeyValueStore::Map KeyValueStore::Salvage(const std::string& file) {
  Map rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db);
    Log::Error("Salvage: ", file, " cannot be opened at all");
    return rows;
  }
  int stoppedBy = SQLITE_DONE;
  for (const char* sql : {"SELECT key, type, value FROM kv ORDER BY key ASC",
                          "SELECT key, type, value FROM kv ORDER BY key DESC"}) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    while (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
      std::string key;
      Entry e;
      if (ReadRow(st, key, e) && std::find(key.begin(), key.end(), '\0') == key.end()) rows.emplace(std::move(key), std::move(e));
      rc = SQLITE_OK;
    }
    if (rc != SQLITE_DONE) stoppedBy = rc;
    sqlite3_finalize(st);
  }
  sqlite3_close_v2(db);
  if (stoppedBy != SQLITE_DONE)
    Log::Warning("Salvage: reading ", file, " through SQLite stopped at damage (", sqlite3_errstr(stoppedBy), ")");
  const size_t walked = rows.size();

  // Then every whole leaf page of the file, wherever the damage is. SQLite's answers come first:
  // they include the journal's newer pages, which the raw pages of the file may not have yet.
  std::ifstream in(file, std::ios::binary);
  std::string bytes;
  constexpr size_t kMaxSalvageBytes = size_t{256} << 20;
  if (in) {
    in.seekg(0, std::ios::end);
    const auto size = static_cast<size_t>(std::max<std::streamoff>(0, in.tellg()));
    in.seekg(0);
    bytes.resize(std::min(size, kMaxSalvageBytes));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(std::max<std::streamsize>(0, in.gcount())));
  }
  size_t skipped = 0;
  for (store_salvage::Row& r : store_salvage::ScanPages(bytes, &skipped)) {
    if (rows.count(r.key)) continue;
    Entry e;
    e.type = static_cast<ValueType>(r.type);
    e.i = r.i;
    e.f = static_cast<float>(r.f);
    e.s = std::move(r.s);
    rows.emplace(std::move(r.key), std::move(e));
  }
  Log::Info("Salvage: ", rows.size(), " keys read back from ", file, " (", walked, " through SQLite, ",
            rows.size() - walked, " from its pages; ", skipped, " damaged cells left)");
  return rows;
}

KeyValueStore::Map KeyValueStore::ReadBackup(const std::string& file) {
  Map rows;
  if (file.empty() || !Exists(file)) return rows;
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  sqlite3_stmt* st = nullptr;
  if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(st);
  const bool sound = rc == SQLITE_ROW && std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "ok";
  sqlite3_finalize(st);
  st = nullptr;
  if (sound && sqlite3_prepare_v2(db, "SELECT key, type, value FROM kv", -1, &st, nullptr) == SQLITE_OK) {
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      std::string key;
      Entry e;
      if (ReadRow(st, key, e)) rows.emplace(std::move(key), std::move(e));
    }
    if (rc != SQLITE_DONE) rows.clear();
  }
  sqlite3_finalize(st);
  sqlite3_close_v2(db);
  if (!sound || rows.empty()) Log::Warning("Backup ", file, " is not usable");
  return rows;
}

void KeyValueStore::Restore(const Map& salvaged, const Map& backup) {
  for (const auto& [key, e] : salvaged) {
    Entry& w = Write(key, e.type);
    w.i = e.i;
    w.f = e.f;
    w.s = e.s;
  }
  salvagedKeys_ = salvaged.size();
  backupKeys_ = 0;
  for (const auto& [key, e] : backup) {
    if (salvaged.count(key)) continue;  // what the damaged file still held is newer
    Entry& w = Write(key, e.type);
    w.i = e.i;
    w.f = e.f;
    w.s = e.s;
    ++backupKeys_;
  }
  if (salvagedKeys_ == 0 && backupKeys_ == 0) recovery_ = Recovery::Fresh;
  else recovery_ = backupKeys_ > 0 ? Recovery::FromBackup : Recovery::Salvaged;
  Log::Error("Saved store recovered: ", salvagedKeys_, " keys salvaged from the damaged file, ", backupKeys_,
             " taken from the backup", recovery_ == Recovery::Fresh ? "; starting a new game" : "");
  Flush();
}

bool KeyValueStore::Backup() {
  if (!db_ || memoryOnly_ || path_.empty()) return false;
  Flush();
  const std::string target = backupPath();
  // Quitting right after going to the background copies nothing new.
  if (commits_ == backedUpCommits_ && Exists(target)) return true;
  const std::string tmp = target + "-tmp";
  std::error_code ec;
  fs::remove(tmp, ec);
  sqlite3* dest = nullptr;
  int rc = sqlite3_open_v2(tmp.c_str(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  // The copy is a new file that only replaces the old backup once complete, so it needs no
  // journal and no syncs: each would stall the frame taking it (and quitting) on a busy disk.
  if (rc == SQLITE_OK) rc = sqlite3_exec(dest, "PRAGMA synchronous=OFF; PRAGMA journal_mode=OFF", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_backup* b = sqlite3_backup_init(dest, "main", db_, "main");
    if (b) {
      rc = sqlite3_backup_step(b, -1);
      sqlite3_backup_finish(b);
      if (rc == SQLITE_DONE) rc = SQLITE_OK;
    } else {
      rc = sqlite3_errcode(dest);
    }
  }
  if (rc == SQLITE_OK) rc = sqlite3_exec(dest, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
  sqlite3_close_v2(dest);
  if (rc == SQLITE_OK) fs::rename(tmp, target, ec);
  if (rc == SQLITE_OK && !ec) backedUpCommits_ = commits_;
  if (rc != SQLITE_OK || ec) {
    fs::remove(tmp, ec);
    Log::Warning("Saved store: backup to ", target, " failed (", rc != SQLITE_OK ? sqlite3_errstr(rc) : ec.message(), ")");
    return false;
  }
  return true;
}

void KeyValueStore::EndFrame(World& world) {
  Flush();
  if (memoryOnly_ || backupEverySeconds_ <= 0) return;
  const int64_t now = world.clock().NowUnixSeconds();
  // The first frame only starts the count: start-up stays quick, and the copy taken when the game
  // last went to the background or closed is still there.
  if (lastBackupAt_ == INT64_MIN) {
    lastBackupAt_ = now;
    return;
  }
  // A clock turned back also earns a fresh copy rather than none for years.
  if (now - lastBackupAt_ >= backupEverySeconds_ || now < lastBackupAt_) {
    lastBackupAt_ = now;
    Backup();
  }
}

bool KeyValueStore::MoveAside(std::string& keptAt) {
  std::error_code ec;
  std::string base = path_ + ".corrupt-" + TimeTag();
  std::string target = base;
  for (int n = 1; Exists(target); ++n) target = base + "-" + std::to_string(n);

  if (Exists(path_)) {
    fs::rename(path_, target, ec);
    if (ec) {
      Log::Error("Cannot move ", path_, " aside: ", ec.message());
      return false;
    }
  }
  // The journal belongs to the damaged file: keep it beside the copy (SQLite finds it there by
  // name) so it is never replayed into the fresh store. The shared-memory index is rebuilt anyway.
  if (Exists(path_ + "-wal")) {
    fs::rename(path_ + "-wal", target + "-wal", ec);
    if (ec) fs::remove(path_ + "-wal", ec);
  }
  fs::remove(path_ + "-shm", ec);
  keptAt = target;
  return true;
}

void KeyValueStore::Close() {
  for (sqlite3_stmt** st : {&upsert_, &begin_, &commit_, &rollback_}) {
    sqlite3_finalize(*st);
    *st = nullptr;
  }
  if (db_) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

// --- values

KeyValueStore::Entry& KeyValueStore::Write(std::string_view key, ValueType type) {
  auto it = values_.find(key);
  if (it == values_.end()) it = values_.emplace(std::string(key), Entry{}).first;
  Entry& e = it->second;
  if (e.type != type && e.type != ValueType::None) {
    Log::Warning("Saved store: key '", key, "' changes type from ", static_cast<int>(e.type), " to ",
                 static_cast<int>(type));
    e.i = 0;
    e.f = 0;
    e.s.clear();
  }
  e.type = type;
  if (!e.dirty) {
    e.dirty = true;
    dirty_.push_back(&*it);
  }
  return e;
}

const KeyValueStore::Entry* KeyValueStore::Find(std::string_view key) const {
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second;
}

void KeyValueStore::SetInt(std::string_view key, int32_t value) { Write(key, ValueType::Int).i = value; }
void KeyValueStore::SetInt64(std::string_view key, int64_t value) { Write(key, ValueType::Int).i = value; }
void KeyValueStore::SetFloat(std::string_view key, float value) { Write(key, ValueType::Float).f = value; }
void KeyValueStore::SetString(std::string_view key, std::string_view value) {
  Write(key, ValueType::String).s.assign(value);
}

int32_t KeyValueStore::GetInt(std::string_view key) const {
  const int64_t v = GetInt64(key);
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}
int64_t KeyValueStore::GetInt64(std::string_view key) const {
  const Entry* e = Find(key);
  return e && e->type == ValueType::Int ? e->i : 0;
}
float KeyValueStore::GetFloat(std::string_view key) const {
  const Entry* e = Find(key);
  return e && e->type == ValueType::Float ? e->f : 0.0f;
}
const std::string& KeyValueStore::GetString(std::string_view key) const {
  const Entry* e = Find(key);
  return e && e->type == ValueType::String ? e->s : kEmpty;
}
bool KeyValueStore::HasKey(std::string_view key) const { return Find(key) != nullptr; }
KeyValueStore::ValueType KeyValueStore::TypeOf(std::string_view key) const {
  const Entry* e = Find(key);
  return e ? e->type : ValueType::None;
}

// --- committing

bool KeyValueStore::Flush() {
  if (dirty_.empty()) return true;
  if (!db_) {  // not even memory could be opened: the values still live in the map
    for (auto* kv : dirty_) kv->second.dirty = false;
    dirty_.clear();
    return true;
  }

  auto step = [](sqlite3_stmt* st) {
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    return rc;
  };
  int rc = step(begin_);
  if (rc == SQLITE_DONE) {
    for (auto* kv : dirty_) {
      const Entry& e = kv->second;
      sqlite3_bind_text(upsert_, 1, kv->first.data(), static_cast<int>(kv->first.size()), SQLITE_STATIC);
      sqlite3_bind_int(upsert_, 2, static_cast<int>(e.type));
      switch (e.type) {
        case ValueType::Int: sqlite3_bind_int64(upsert_, 3, e.i); break;
        case ValueType::Float: sqlite3_bind_double(upsert_, 3, static_cast<double>(e.f)); break;
        default: sqlite3_bind_text(upsert_, 3, e.s.data(), static_cast<int>(e.s.size()), SQLITE_STATIC); break;
      }
      rc = step(upsert_);
      sqlite3_clear_bindings(upsert_);
      if (rc != SQLITE_DONE) break;
    }
    if (rc == SQLITE_DONE) rc = step(commit_);
  }
  if (rc != SQLITE_DONE) {
    std::string why = Describe(db_, rc);
    if (!sqlite3_get_autocommit(db_)) step(rollback_);
    if (!flushFailing_) Log::Error("Saved store: commit failed (", why, "); will retry next frame");
    flushFailing_ = true;
    return false;
  }
  if (flushFailing_) Log::Info("Saved store: commits work again");
  flushFailing_ = false;
  for (auto* kv : dirty_) kv->second.dirty = false;
  dirty_.clear();
  ++commits_;
  return true;
}

void KeyValueStore::Dump(const World&, nlohmann::json& root) const {
  nlohmann::json& out = root["store"];
  out = nlohmann::json::object();
  for (const auto& [key, e] : values_) {
    switch (e.type) {
      case ValueType::Int: out[key] = e.i; break;
      case ValueType::Float: out[key] = e.f; break;
      case ValueType::String: out[key] = e.s; break;
      case ValueType::None: break;
    }
  }
}

}  // namespace pk
