// The store on one SQLite file in WAL mode. One connection behind a mutex: chat writes are tiny
// and the window read is a handful of rows, so a pool would buy nothing for one process.
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <mutex>
#include <vector>

#include "store.h"
#include "clock.h"

namespace pk::server {
namespace {

// Keeps the same chat, ban, promo, setting and feedback data in a local SQLite file. Writing
// methods take the store's mutex and use the single writer connection, wrapping multi-step changes
// in a Transaction that rolls back unless committed. Reading methods lease one of several
// read-only connections and see the last committed state. Statements are local to a method and
// declared after the lock, lease or transaction they depend on, so they are finalized first. The
// constructor creates or upgrades the tables before it opens the readers, and a watcher with its
// own connection polls for commits.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS messages (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  nick TEXT NOT NULL, text TEXT NOT NULL, rank TEXT NOT NULL, color TEXT NOT NULL,
  platform TEXT NOT NULL, created_ms INTEGER NOT NULL, nick_key TEXT);
CREATE TABLE IF NOT EXISTS bans (nick TEXT PRIMARY KEY, created_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS promos (
  code TEXT PRIMARY KEY, prize TEXT NOT NULL, one_time INTEGER NOT NULL,
  created_ms INTEGER NOT NULL, uses INTEGER NOT NULL DEFAULT 0, last_used_ms INTEGER);
CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS feedback (
  id INTEGER PRIMARY KEY AUTOINCREMENT, text TEXT NOT NULL, created_ms INTEGER NOT NULL);
)sql";

// After the columns exist (a file from before sender keys gains nick_key first).
constexpr const char* kIndexes = R"sql(
DROP INDEX IF EXISTS messages_by_nick;
CREATE INDEX IF NOT EXISTS messages_by_key ON messages (nick_key, created_ms);
CREATE INDEX IF NOT EXISTS messages_by_time ON messages (created_ms);
CREATE INDEX IF NOT EXISTS feedback_by_time ON feedback (created_ms);
)sql";

// ReadMessages reads these by position, so the two must change together. Rows with a NULL nick_key
// fall back to the nick.
constexpr const char* kMessageColumns =
    "id, nick, text, rank, color, platform, created_ms, COALESCE(nick_key, nick)";

// Owns one prepared statement. Parameters count from 1 and result columns from 0. Bind returns the
// statement itself, so that binding and Step can be chained.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    // If this throws, the destructor does not run, but nothing leaks: sqlite3_prepare_v2 leaves
    // the pointer null on failure.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) Fail("prepare");
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, const std::string& value) {
    // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the string may be gone by
    // the time Step runs.
    if (sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
      Fail("bind");
    return *this;
  }
  Statement& Bind(int index, int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) Fail("bind");
    return *this;
  }
  // True while there is a row to read.
  bool Step() {
    // A statement that changes data does its work in this call and gives SQLITE_DONE, so callers
    // ignore the false. Without a Step, nothing is written.
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    Fail("step");
    return false;
  }
  std::string Text(int col) {
    // The text is fetched before its length because sqlite3_column_text may convert the value, and
    // sqlite3_column_bytes then counts the converted form. NULL becomes an empty string.
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return p ? std::string(p, sqlite3_column_bytes(stmt_, col)) : std::string();
  }
  // SQLite reads NULL as 0 here, so callers that must tell the two apart ask IsNull first.
  int64_t Int(int col) { return sqlite3_column_int64(stmt_, col); }
  bool IsNull(int col) { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

 private:
  [[noreturn]] void Fail(const char* what) {
    throw StoreError(std::string("sqlite ") + what + ": " + sqlite3_errmsg(db_));
  }
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class SqliteStore final : public Store {
 public:
  explicit SqliteStore(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
      // Even a failed open usually leaves a handle, which holds the error text and has to be
      // closed. The pointer is null when not even the handle could be allocated.
      std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw StoreError("cannot open " + path + ": " + msg);
    }
    // A lock held by another process is retried for up to five seconds before the call fails with
    // a busy error.
    sqlite3_busy_timeout(db_, 5000);
    // FULL: a message we acknowledged survives a power cut too, not only a killed process.
    Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;");
    {
      Transaction tx(*this);
      Exec(kSchema);
      bool hasKey = false;
      {
        // SQLite has no ADD COLUMN IF NOT EXISTS, so the column list is searched; column 1 of
        // table_info is the name. The inner scope finalizes the query before the table is altered.
        Statement cols(db_, "PRAGMA table_info(messages)");
        while (cols.Step()) hasKey |= cols.Text(1) == "nick_key";
      }
      if (!hasKey) Exec("ALTER TABLE messages ADD COLUMN nick_key TEXT");
      Exec(kIndexes);
      tx.Commit();
    }
    path_ = path;
    // Readers have connections of their own: in WAL mode they never wait for a writer's fsync.
    for (int i = 0; i < kReaders; ++i) {
      auto r = std::make_unique<ReaderConnection>();
      // A read-only open cannot create a file, so this has to follow the writer's open above.
      if (sqlite3_open_v2(path.c_str(), &r->db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(r->db);
        throw StoreError("cannot open " + path + " for reading");
      }
      sqlite3_busy_timeout(r->db, 5000);
      readers_.push_back(std::move(r));
    }
  }
  // sqlite3_close refuses a connection that still has statements; none outlives the method that
  // made it.
  ~SqliteStore() override {
    for (auto& r : readers_) sqlite3_close(r->db);
    sqlite3_close(db_);
  }

  PostResult PostMessage(ChatMessage& m, int64_t minIntervalMs, const Retention& keep) override {
    const std::string& key = m.nickKey.empty() ? m.nick : m.nickKey;
    // Taken before the transaction so that it is released after it. A transaction belongs to the
    // connection, and another thread getting in before COMMIT or ROLLBACK would write inside this
    // one.
    std::lock_guard lock(mutex_);
    Transaction tx(*this);
    {
      Statement banned(db_, "SELECT 1 FROM bans WHERE nick = ?1");
      // An early return leaves the transaction uncommitted, and its destructor rolls it back.
      if (banned.Bind(1, key).Step()) return PostResult::kBanned;
    }
    if (minIntervalMs > 0) {
      Statement last(db_, "SELECT MAX(created_ms) FROM messages WHERE nick_key = ?1");
      // An aggregate without GROUP BY gives one row even when nothing matches, so the result of
      // Step is not needed. The value is then NULL and the first message passes. With an interval
      // of 2000 and a last message at 5000, a post at 6999 is refused and one at 7000 is accepted.
      last.Bind(1, key).Step();
      if (!last.IsNull(0) && m.timeMs - last.Int(0) < minIntervalMs) return PostResult::kTooSoon;
    }
    Statement insert(db_,
                     "INSERT INTO messages (nick, text, rank, color, platform, created_ms, nick_key) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    insert.Bind(1, m.nick).Bind(2, m.text).Bind(3, m.rank).Bind(4, m.color).Bind(5, m.platform)
        .Bind(6, m.timeMs).Bind(7, key).Step();
    // This is the connection's latest insert, correct because mutex_ keeps other writers off the
    // connection since the Step above.
    m.id = sqlite3_last_insert_rowid(db_);
    // The lock is already held and std::mutex is not recursive, so calling Prune here would
    // deadlock.
    PruneLocked("messages", keep, m.timeMs);
    tx.Commit();
    return PostResult::kStored;
  }

  std::vector<ChatMessage> LatestMessages(int limit) override {
    // Declared before the statement, so the statement is finalized before the reader can be leased
    // to another thread.
    auto reader = Reader();
    Statement q(reader.db, (std::string("SELECT ") + kMessageColumns +
                            " FROM (SELECT * FROM messages ORDER BY id DESC LIMIT ?1) ORDER BY id")
                               .c_str());
    q.Bind(1, static_cast<int64_t>(limit));
    return ReadMessages(q);
  }

  std::vector<ChatMessage> AllMessages() override {
    auto reader = Reader();
    Statement q(reader.db,
                (std::string("SELECT ") + kMessageColumns + " FROM messages ORDER BY id").c_str());
    return ReadMessages(q);
  }

  // One statement is its own transaction, so none is opened. AUTOINCREMENT remembers the highest
  // id used: after ids 1 to 50 are cleared the next message gets 51, so ids keep growing as
  // pruning needs.
  void ClearChat() override {
    std::lock_guard lock(mutex_);
    Statement(db_, "DELETE FROM messages").Step();
  }

  void PruneChat(const Retention& keep, int64_t nowMs) override { Prune("messages", keep, nowMs); }
  void PruneFeedback(const Retention& keep, int64_t nowMs) override { Prune("feedback", keep, nowMs); }

  bool ToggleBan(const std::string& nick) override {
    std::lock_guard lock(mutex_);
    Transaction tx(*this);
    Statement del(db_, "DELETE FROM bans WHERE nick = ?1");
    del.Bind(1, nick).Step();
    // No row deleted means there was no ban, so one is added. The count belongs to the
    // connection's last change and must be read before the next one.
    bool nowBanned = sqlite3_changes(db_) == 0;
    if (nowBanned) {
      Statement ins(db_, "INSERT INTO bans (nick, created_ms) VALUES (?1, ?2)");
      ins.Bind(1, nick).Bind(2, NowMs()).Step();
    }
    tx.Commit();
    return nowBanned;
  }

  bool IsBanned(const std::string& nick) override {
    auto reader = Reader();
    Statement q(reader.db, "SELECT 1 FROM bans WHERE nick = ?1");
    return q.Bind(1, nick).Step();
  }

  std::vector<std::string> BannedKeys() override {
    auto reader = Reader();
    Statement q(reader.db, "SELECT nick FROM bans ORDER BY nick");
    std::vector<std::string> out;
    while (q.Step()) out.push_back(q.Text(0));
    return out;
  }

  void RekeyBans(const std::function<std::string(const std::string&)>& rekey) override {
    std::lock_guard lock(mutex_);
    Transaction tx(*this);
    // The bans are copied out first, because SQLite does not define whether a running SELECT sees
    // rows that are inserted or deleted meanwhile.
    std::vector<std::pair<std::string, int64_t>> bans;
    {
      Statement q(db_, "SELECT nick, created_ms FROM bans");
      while (q.Step()) bans.emplace_back(q.Text(0), q.Int(1));
    }
    bool changed = false;
    for (auto& [nick, created] : bans) {
      std::string key = rekey(nick);
      if (key == nick) continue;
      changed = true;
      Statement(db_, "DELETE FROM bans WHERE nick = ?1").Bind(1, nick).Step();
      // If the new key is already banned, that ban and its time stay, and the old entry is just
      // removed.
      Statement(db_, "INSERT INTO bans (nick, created_ms) VALUES (?1, ?2) ON CONFLICT (nick) DO NOTHING")
          .Bind(1, key).Bind(2, created).Step();
    }
    // Without a change the transaction is rolled back, so no commit happens and watchers are not
    // woken. An exception from rekey also undoes the bans rewritten so far.
    if (changed) tx.Commit();
  }

  bool AddPromo(const PromoCode& p) override {
    std::lock_guard lock(mutex_);
    Statement q(db_,
                "INSERT INTO promos (code, prize, one_time, created_ms) VALUES (?1, ?2, ?3, ?4) "
                "ON CONFLICT (code) DO NOTHING");
    // The braces widen the bool to int64_t, so it is stored as 0 or 1. A duplicate code changes no
    // row, so the count below is 0 and the result false.
    q.Bind(1, p.code).Bind(2, p.prize).Bind(3, int64_t{p.oneTime}).Bind(4, p.createdMs).Step();
    return sqlite3_changes(db_) == 1;
  }

  // A reusable code that has been redeemed is in both lists; a one-time code moves from the unused
  // list to the used one.
  std::vector<PromoCode> Promos(bool used) override {
    auto reader = Reader();
    Statement q(reader.db, used ? "SELECT code, prize, one_time, created_ms, uses FROM promos "
                            "WHERE uses > 0 ORDER BY created_ms, code"
                          : "SELECT code, prize, one_time, created_ms, uses FROM promos "
                            "WHERE one_time = 0 OR uses = 0 ORDER BY created_ms, code");
    std::vector<PromoCode> out;
    while (q.Step()) out.push_back({q.Text(0), q.Text(1), q.Int(2) != 0, q.Int(3), q.Int(4)});
    return out;
  }

  RedeemResult RedeemPromo(const std::string& code, int64_t timeMs) override {
    std::lock_guard lock(mutex_);
    // Holding the write lock from the start does the work of a row lock: no other process can
    // redeem the code between the check and the update.
    Transaction tx(*this);
    Statement find(db_, "SELECT one_time, uses FROM promos WHERE code = ?1");
    if (!find.Bind(1, code).Step()) return RedeemResult::kUnknown;
    if (find.Int(0) != 0 && find.Int(1) > 0) return RedeemResult::kAlreadyUsed;
    Statement use(db_, "UPDATE promos SET uses = uses + 1, last_used_ms = ?2 WHERE code = ?1");
    use.Bind(1, code).Bind(2, timeMs).Step();
    tx.Commit();
    return RedeemResult::kRedeemed;
  }

  std::optional<std::string> GetSetting(const std::string& key) override {
    auto reader = Reader();
    Statement q(reader.db, "SELECT value FROM settings WHERE key = ?1");
    // No row means the setting is missing; an empty stored value still gives a string.
    if (!q.Bind(1, key).Step()) return std::nullopt;
    return q.Text(0);
  }

  void SetSetting(const std::string& key, const std::string& value) override {
    std::lock_guard lock(mutex_);
    Statement q(db_,
                "INSERT INTO settings (key, value) VALUES (?1, ?2) "
                "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
    q.Bind(1, key).Bind(2, value).Step();
  }

  void AddFeedback(const std::string& text, int64_t timeMs, const Retention& keep) override {
    std::lock_guard lock(mutex_);
    Transaction tx(*this);
    Statement q(db_, "INSERT INTO feedback (text, created_ms) VALUES (?1, ?2)");
    q.Bind(1, text).Bind(2, timeMs).Step();
    PruneLocked("feedback", keep, timeMs);
    tx.Commit();
  }

  std::unique_ptr<ChangeWatch> WatchChanges() override;

  std::vector<std::string> Feedback() override {
    auto reader = Reader();
    Statement q(reader.db, "SELECT text FROM feedback ORDER BY id");
    std::vector<std::string> out;
    while (q.Step()) out.push_back(q.Text(0));
    return out;
  }

 private:
  // The number of reads that can run at once; further readers queue on one of these mutexes.
  static constexpr int kReaders = 16;
  // The mutex cannot be moved, so the vector holds these through unique_ptr.
  struct ReaderConnection {
    std::mutex mutex;
    sqlite3* db = nullptr;
  };
  // Keeps the reader's mutex locked for as long as the lease lives, so the db pointer must not be
  // used after it.
  struct ReaderLease {
    std::unique_lock<std::mutex> lock;
    sqlite3* db;
  };
  // A free reader if there is one, else the next in turn.
  ReaderLease Reader() {
    for (auto& r : readers_) {
      std::unique_lock lock(r->mutex, std::try_to_lock);
      if (lock.owns_lock()) return {std::move(lock), r->db};
    }
    // When all are busy the counter spreads the waiters: a value of 17 with 16 readers picks index
    // 1. The caller then waits for that reader even if another becomes free sooner.
    auto& r = *readers_[nextReader_++ % readers_.size()];
    return {std::unique_lock(r.mutex), r.db};
  }

  // BEGIN IMMEDIATE takes the write lock up front, so a second process on the same file waits
  // instead of failing half-way through a check-then-insert.
  class Transaction {
   public:
    explicit Transaction(SqliteStore& s) : s_(s) { s_.Exec("BEGIN IMMEDIATE"); }
    ~Transaction() {
      // Calls SQLite directly and ignores the result, because Exec throws and this may run while
      // another exception is being handled.
      if (!done_) sqlite3_exec(s_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void Commit() {
      s_.Exec("COMMIT");
      // Set after COMMIT succeeds; if it throws, the destructor still rolls back and the
      // connection is free for the next BEGIN.
      done_ = true;
    }

   private:
    SqliteStore& s_;
    bool done_ = false;
  };

  // Ids only grow, so "beyond the newest N" is one range on the primary key.
  void Prune(const char* table, const Retention& keep, int64_t nowMs) {
    std::lock_guard lock(mutex_);
    PruneLocked(table, keep, nowMs);
  }
  // The caller must hold mutex_. The table name is joined into the SQL because a name cannot be a
  // bound parameter; callers pass fixed literals.
  void PruneLocked(const char* table, const Retention& keep, int64_t nowMs) {
    if (keep.maxCount <= 0 && keep.maxAgeMs <= 0) return;
    std::string t = table;
    if (keep.maxCount > 0) {
      // With a newest id of 500 and maxCount 200, ids up to 300 go and 301 to 500 stay. An empty
      // table gives NULL, which matches nothing.
      Statement q(db_, ("DELETE FROM " + t + " WHERE id <= (SELECT MAX(id) FROM " + t + ") - ?1").c_str());
      q.Bind(1, keep.maxCount).Step();
    }
    if (keep.maxAgeMs > 0) {
      // A row exactly maxAgeMs old is kept, because the comparison is strict.
      Statement q(db_, ("DELETE FROM " + t + " WHERE created_ms < ?1").c_str());
      q.Bind(1, nowMs - keep.maxAgeMs).Step();
    }
  }

  // Runs one or more statements separated by semicolons on the writer connection. The error text
  // is allocated by SQLite, so it is copied and then freed before the throw.
  void Exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      std::string msg = err ? err : "unknown error";
      sqlite3_free(err);
      throw StoreError("sqlite: " + msg);
    }
  }

  static std::vector<ChatMessage> ReadMessages(Statement& q) {
    std::vector<ChatMessage> out;
    while (q.Step())
      out.push_back({q.Int(0), q.Text(1), q.Text(2), q.Text(3), q.Text(4), q.Text(5), q.Int(6), q.Text(7)});
    return out;
  }

  std::mutex mutex_;  // the writer connection
  sqlite3* db_ = nullptr;
  std::string path_;
  std::vector<std::unique_ptr<ReaderConnection>> readers_;
  // Atomic because Reader runs without mutex_. When the counter overflows it wraps to 0, which is
  // harmless.
  std::atomic<unsigned> nextReader_{0};
};

// Another connection's commit (another process, or this one's writer) changes the file's
// data_version; asking for it reads a counter in shared memory, not the data.
class SqliteChangeWatch final : public ChangeWatch {
 public:
  explicit SqliteChangeWatch(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      sqlite3_close(db_);
      throw StoreError("cannot open " + path + " to watch it");
    }
    sqlite3_busy_timeout(db_, 1000);
    // The starting point for comparison: commits made before this are not reported.
    last_ = Version();
  }
  ~SqliteChangeWatch() override { sqlite3_close(db_); }

  // Checks before looking at the clock, so a timeout of 0 still makes one check. The version
  // covers the whole file, so a promo or feedback write wakes the caller as well as a chat change.
  // Several commits between two checks give one report.
  bool Wait(int timeoutMs) override {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
      int64_t v = Version();
      if (v != last_) {
        last_ = v;
        return true;
      }
      if (std::chrono::steady_clock::now() >= deadline) return false;
      // A change is noticed about 20 ms late at worst, and a wait may run over its deadline by
      // about as much.
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
  }

 private:
  static constexpr int kPollMs = 20;
  // data_version does not move for commits made on the same connection, which is why the watcher
  // needs one of its own. After an error with last_ at 7 it returns 8, so Wait reports a change;
  // if the next read gives 7 again, that differs from 8 and is reported once more.
  int64_t Version() {
    try {
      Statement q(db_, "PRAGMA data_version");
      return q.Step() ? q.Int(0) : last_;
    } catch (const StoreError&) {
      return last_ + 1;  // busy or broken: read everything again rather than miss a change
    }
  }
  sqlite3* db_ = nullptr;
  int64_t last_ = 0;
};

std::unique_ptr<ChangeWatch> SqliteStore::WatchChanges() {
  return std::make_unique<SqliteChangeWatch>(path_);
}

}  // namespace

// The static initializer runs once even when several threads call this together, and it comes
// before the first connection is opened below.
std::unique_ptr<Store> OpenSqliteStore(const std::string& path) {
  // Each connection is used by one thread at a time (behind its own mutex), and the global
  // allocation statistics would put every query of every thread behind one global lock.
  // Both calls only work before SQLite's first use in the process and are harmless after it.
  static const bool configured = [] {
    sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)configured;
  return std::make_unique<SqliteStore>(path);
}

}  // namespace pk::server
