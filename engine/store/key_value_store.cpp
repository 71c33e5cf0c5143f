#include "engine/store/key_value_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "engine/core/log.h"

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

KeyValueStore::KeyValueStore(std::string path) : path_(std::move(path)) {
  serial_ = nextSerial++;
  LiveStores().emplace_back(serial_, this);
  Open();
}

KeyValueStore::~KeyValueStore() {
  Flush();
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
      Log::Error("The damaged store was kept as ", keptAt_, "; starting with a fresh store");
      result = TryOpen(path_, why);
      if (result == OpenResult::Ok) return;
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
      const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      std::string key(k ? k : "", static_cast<size_t>(sqlite3_column_bytes(st, 0)));
      Entry e;
      switch (sqlite3_column_int(st, 1)) {
        case static_cast<int>(ValueType::Int):
          e.type = ValueType::Int;
          e.i = sqlite3_column_int64(st, 2);
          break;
        case static_cast<int>(ValueType::Float):
          e.type = ValueType::Float;
          e.f = static_cast<float>(sqlite3_column_double(st, 2));
          break;
        case static_cast<int>(ValueType::String): {
          e.type = ValueType::String;
          const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
          e.s.assign(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(st, 2)));
          break;
        }
        default:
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
