// The store on PostgreSQL through libpq, for several server processes sharing one database.
// A small pool of connections; every statement goes through PQexecParams with text parameters.
#include <libpq-fe.h>
#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <thread>

#include "clock.h"
#include "store.h"

namespace pk::server {
namespace {

// Keeps chat messages, bans, promo codes, settings and feedback in PostgreSQL, and picks the
// storage backend from a URL. A store method borrows a pooled connection through WithConnection,
// or through WithTransaction when several statements must succeed or fail together, and turns the
// rows into plain structs before the connection goes back. Rules that must hold between processes
// rest on database locks, since the mutex here guards just the list of free connections. Writes to
// messages, bans and settings fire triggers that notify a channel at commit, and a separate
// listening connection turns those notices into wake-ups. The schema script must run before the
// pool is handed out.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS messages (
  id BIGSERIAL PRIMARY KEY,
  nick TEXT NOT NULL, text TEXT NOT NULL, rank TEXT NOT NULL, color TEXT NOT NULL,
  platform TEXT NOT NULL, created_ms BIGINT NOT NULL);
ALTER TABLE messages ADD COLUMN IF NOT EXISTS nick_key TEXT;
DROP INDEX IF EXISTS messages_by_nick;
CREATE INDEX IF NOT EXISTS messages_by_key ON messages (nick_key, created_ms);
CREATE INDEX IF NOT EXISTS messages_by_time ON messages (created_ms);
CREATE TABLE IF NOT EXISTS bans (nick TEXT PRIMARY KEY, created_ms BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS promos (
  code TEXT PRIMARY KEY, prize TEXT NOT NULL, one_time BOOLEAN NOT NULL,
  created_ms BIGINT NOT NULL, uses BIGINT NOT NULL DEFAULT 0, last_used_ms BIGINT);
CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS feedback (
  id BIGSERIAL PRIMARY KEY, text TEXT NOT NULL, created_ms BIGINT NOT NULL);
CREATE INDEX IF NOT EXISTS feedback_by_time ON feedback (created_ms);

-- Every change to what a chat poll answers reaches every server process, whoever made it
-- (another process, an operator command): each listens on this channel. The payload is the
-- schema, so databases that hold several installations wake only their own servers.
CREATE OR REPLACE FUNCTION pufkin_notify_change() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  PERFORM pg_notify('pufkin_changes', current_schema());
  RETURN NULL;
END $$;
DROP TRIGGER IF EXISTS pufkin_messages_changed ON messages;
CREATE TRIGGER pufkin_messages_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON messages
  FOR EACH STATEMENT EXECUTE FUNCTION pufkin_notify_change();
DROP TRIGGER IF EXISTS pufkin_bans_changed ON bans;
CREATE TRIGGER pufkin_bans_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON bans
  FOR EACH STATEMENT EXECUTE FUNCTION pufkin_notify_change();
DROP TRIGGER IF EXISTS pufkin_settings_changed ON settings;
CREATE TRIGGER pufkin_settings_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON settings
  FOR EACH STATEMENT EXECUTE FUNCTION pufkin_notify_change();
)sql";

// ReadMessages takes these columns by position, so their order must change together with it. Rows
// stored before nick_key existed hold NULL there and fall back to the nick.
constexpr const char* kMessageColumns =
    "id, nick, text, rank, color, platform, created_ms, COALESCE(nick_key, nick)";

// Owns one libpq result and clears it exactly once: a move leaves null in the source, and PQclear
// accepts null. The values live inside the result, so Text copies them out.
class Result {
 public:
  explicit Result(PGresult* r) : r_(r) {}
  ~Result() { PQclear(r_); }
  Result(Result&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;

  int Rows() const { return PQntuples(r_); }
  std::string Text(int row, int col) const {
    return std::string(PQgetvalue(r_, row, col), PQgetlength(r_, row, col));
  }
  bool IsNull(int row, int col) const { return PQgetisnull(r_, row, col); }
  // A NULL column reads as an empty string, on which stoll throws std::invalid_argument rather
  // than StoreError, so a nullable column needs IsNull first.
  int64_t Int(int row, int col) const { return std::stoll(Text(row, col)); }
  // libpq reports the count as text, and as an empty string for commands that have no row count,
  // which becomes 0 here.
  int64_t Affected() const {
    const char* n = PQcmdTuples(r_);
    return *n ? std::stoll(n) : 0;
  }

 private:
  PGresult* r_;
};

// One libpq session that turns failures into StoreError. A PGconn must not be used by two threads
// at once; the store's free list and the watcher's private connection both keep to that.
class Connection {
 public:
  explicit Connection(const std::string& conninfo) : conn_(PQconnectdb(conninfo.c_str())) {
    if (PQstatus(conn_) != CONNECTION_OK) {
      // The message belongs to the connection object, so it is copied before PQfinish frees it.
      std::string msg = PQerrorMessage(conn_);
      PQfinish(conn_);
      throw StoreError("postgresql: cannot connect: " + msg);
    }
    Exec("SET client_encoding TO 'UTF8'");
  }
  ~Connection() { PQfinish(conn_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // A connection broken between two requests (database restarted) is reopened once.
  void EnsureOpen() {
    // PQstatus tells what libpq last saw and does not probe the server. The statement that first
    // meets a broken connection therefore still throws, and the reset happens when the connection
    // is next borrowed.
    if (PQstatus(conn_) != CONNECTION_OK) PQreset(conn_);
    if (PQstatus(conn_) != CONNECTION_OK)
      throw StoreError(std::string("postgresql: connection lost: ") + PQerrorMessage(conn_));
  }

  // Runs a single statement with $1, $2 and so on taken from params in order. The pointers refer
  // to the caller's strings, which live until this blocking call returns, so nothing is copied.
  Result Exec(const char* sql, std::initializer_list<std::string> params = {}) {
    std::vector<const char*> values;
    std::vector<int> lengths;
    for (const auto& p : params) {
      values.push_back(p.c_str());
      lengths.push_back(static_cast<int>(p.size()));
    }
    PGresult* r = PQexecParams(conn_, sql, static_cast<int>(values.size()), nullptr,
                               values.data(), lengths.data(), nullptr, 0);
    return Check(r);
  }

  // The extended protocol behind PQexecParams accepts one command per call, so the many-statement
  // schema has to go through PQexec. The temporary Result is cleared at once.
  void ExecScript(const char* sql) { Check(PQexec(conn_, sql)); }
  PGconn* Raw() { return conn_; }

 private:
  Result Check(PGresult* r) {
    auto status = PQresultStatus(r);
    // A null result, which libpq gives when it is out of memory or cannot send, has the status
    // PGRES_FATAL_ERROR and so lands here too. Its text then comes from the connection, and the
    // message is copied before PQclear frees the result.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      std::string msg = r ? PQresultErrorMessage(r) : PQerrorMessage(conn_);
      PQclear(r);
      throw StoreError("postgresql: " + msg);
    }
    return Result(r);
  }

  PGconn* conn_;
};

class PostgresStore final : public Store {
 public:
  PostgresStore(const std::string& conninfo, int connections) : conninfo_(conninfo) {
    // Zero or a negative count still gives one connection. They are opened up front, so an
    // unreachable server fails the construction instead of the first request.
    for (int i = 0; i < std::max(1, connections); ++i)
      pool_.push_back(std::make_unique<Connection>(conninfo));
    // Several processes may start together on an empty database: serialise the schema.
    auto& c = *pool_.front();
    c.Exec("BEGIN");
    // The lock lasts until COMMIT. A second process waits here and then finds the objects in
    // place, whereas two simultaneous CREATE ... IF NOT EXISTS statements can still collide in the
    // catalogue.
    c.Exec("SELECT pg_advisory_xact_lock(7310001)");
    c.ExecScript(kSchema);
    c.Exec("COMMIT");
    // The triggers send current_schema() as their payload, so the watcher needs this name to tell
    // its own notices from others.
    schema_ = c.Exec("SELECT current_schema()").Text(0, 0);
    for (auto& p : pool_) free_.push_back(p.get());
  }

  // Lends a free connection to f, waiting without a time limit while none is free. f must not call
  // another store method that borrows one: with a pool of one, the inner call would wait for the
  // connection its own caller holds.
  template <typename F>
  auto WithConnection(F&& f) {
    Connection* c;
    {
      std::unique_lock lock(mutex_);
      available_.wait(lock, [&] { return !free_.empty(); });
      c = free_.back();
      free_.pop_back();
    }
    // Returns the connection on every way out, exceptions included. It is set up before EnsureOpen
    // so that a failed reopen does not shrink the pool; the next borrower tries the reset again.
    struct Return {
      PostgresStore& s;
      Connection* c;
      ~Return() {
        std::lock_guard lock(s.mutex_);
        s.free_.push_back(c);
        s.available_.notify_one();
      }
    } giveBack{*this, c};
    c->EnsureOpen();
    return f(*c);
  }

  // Commits whenever f returns, even on an early refusal such as kBanned, and rolls back when f or
  // COMMIT throws. The result is held in a variable across the COMMIT, so f must return a value;
  // callers with nothing to say return 0.
  template <typename F>
  auto WithTransaction(F&& f) {
    return WithConnection([&](Connection& c) {
      c.Exec("BEGIN");
      try {
        auto result = f(c);
        c.Exec("COMMIT");
        return result;
      } catch (...) {
        // ROLLBACK fails too if the connection is gone. That second error is dropped so that the
        // caller sees the first one.
        try {
          c.Exec("ROLLBACK");
        } catch (...) {
        }
        throw;
      }
    });
  }

 public:

  PostResult PostMessage(ChatMessage& m, int64_t minIntervalMs, const Retention& keep) override {
    // A message without a key is checked and stored under its nick, so the ban lookup, the rate
    // rule and the row use the same value.
    const std::string key = m.nickKey.empty() ? m.nick : m.nickKey;
    return WithTransaction([&](Connection& c) {
      // One sender at a time across every process, so the rate rule holds behind a balancer.
      c.Exec("SELECT pg_advisory_xact_lock(7310002, hashtext($1))", {key});
      if (c.Exec("SELECT 1 FROM bans WHERE nick = $1", {key}).Rows() > 0)
        return PostResult::kBanned;
      // Take an interval of 1500 and a last message at 10000: a post at 11200 is 1200 later and is
      // refused, one at 11500 passes. MAX over no rows is NULL, so a first message passes, as does
      // one after the chat was cleared. Zero or less turns the rule off.
      if (minIntervalMs > 0) {
        auto last = c.Exec("SELECT MAX(created_ms) FROM messages WHERE nick_key = $1", {key});
        if (!last.IsNull(0, 0) && m.timeMs - last.Int(0, 0) < minIntervalMs)
          return PostResult::kTooSoon;
      }
      auto r = c.Exec(
          "INSERT INTO messages (nick, text, rank, color, platform, created_ms, nick_key) "
          "VALUES ($1, $2, $3, $4, $5, $6, $7) RETURNING id",
          {m.nick, m.text, m.rank, m.color, m.platform, std::to_string(m.timeMs), key});
      // The id comes from the same INSERT through RETURNING, so other sessions' inserts cannot mix
      // in. It is written into the caller's message before the COMMIT, so after an exception it
      // does not prove that the row exists.
      m.id = r.Int(0, 0);
      // The insert and its pruning share a transaction. PostgreSQL folds identical notices of one
      // transaction into one, so watchers wake once for both.
      PruneOn(c, "messages", keep, m.timeMs);
      return PostResult::kStored;
    });
  }

  // The inner query takes the newest rows and the outer one puts them back in ascending order:
  // with ids 1 to 10 and a limit of 3 it returns 8, 9, 10.
  std::vector<ChatMessage> LatestMessages(int limit) override {
    return WithConnection([&](Connection& c) {
      return ReadMessages(c.Exec(
          (std::string("SELECT ") + kMessageColumns +
           " FROM (SELECT * FROM messages ORDER BY id DESC LIMIT $1) AS latest ORDER BY id")
              .c_str(),
          {std::to_string(limit)}));
    });
  }

  std::vector<ChatMessage> AllMessages() override {
    return WithConnection([&](Connection& c) {
      return ReadMessages(c.Exec(
          (std::string("SELECT ") + kMessageColumns + " FROM messages ORDER BY id").c_str()));
    });
  }

  void ClearChat() override {
    WithConnection([&](Connection& c) { return c.Exec("DELETE FROM messages").Affected(); });
  }

  void PruneChat(const Retention& keep, int64_t nowMs) override { Prune("messages", keep, nowMs); }
  void PruneFeedback(const Retention& keep, int64_t nowMs) override { Prune("feedback", keep, nowMs); }

  // Returns true if the nick is banned afterwards. The advisory lock is the one PostMessage takes
  // for the same text, so a toggle and a post by that sender run one after the other, and two
  // toggles cannot both find no row and insert.
  bool ToggleBan(const std::string& nick) override {
    return WithTransaction([&](Connection& c) {
      c.Exec("SELECT pg_advisory_xact_lock(7310002, hashtext($1))", {nick});
      if (c.Exec("DELETE FROM bans WHERE nick = $1", {nick}).Affected() > 0) return false;
      c.Exec("INSERT INTO bans (nick, created_ms) VALUES ($1, $2)", {nick, std::to_string(NowMs())});
      return true;
    });
  }

  bool IsBanned(const std::string& nick) override {
    return WithConnection(
        [&](Connection& c) { return c.Exec("SELECT 1 FROM bans WHERE nick = $1", {nick}).Rows() > 0; });
  }

  std::vector<std::string> BannedKeys() override {
    return WithConnection([&](Connection& c) {
      auto r = c.Exec("SELECT nick FROM bans ORDER BY nick");
      std::vector<std::string> out;
      for (int i = 0; i < r.Rows(); ++i) out.push_back(r.Text(i, 0));
      return out;
    });
  }

  void RekeyBans(const std::function<std::string(const std::string&)>& rekey) override {
    WithTransaction([&](Connection& c) {
      c.Exec("SELECT pg_advisory_xact_lock(7310003)");  // processes starting together
      // The whole result is already in client memory, so deleting and inserting below does not
      // disturb the loop.
      auto r = c.Exec("SELECT nick, created_ms FROM bans");
      for (int i = 0; i < r.Rows(); ++i) {
        std::string nick = r.Text(i, 0), key = rekey(nick);
        if (key == nick) continue;
        // Two old bans may map to one key. If "Bob" and "BOB" both become "bob", the first inserts
        // it and the second is deleted while its insert is ignored, leaving one ban with the first
        // one's time.
        c.Exec("DELETE FROM bans WHERE nick = $1", {nick});
        c.Exec("INSERT INTO bans (nick, created_ms) VALUES ($1, $2) ON CONFLICT (nick) DO NOTHING",
               {key, r.Text(i, 1)});
      }
      return 0;
    });
  }

  // Returns false for a code that already exists and leaves its row as it was; the affected count
  // is then 0.
  bool AddPromo(const PromoCode& p) override {
    return WithConnection([&](Connection& c) {
      return c.Exec(
                  "INSERT INTO promos (code, prize, one_time, created_ms) VALUES ($1, $2, $3, $4) "
                  "ON CONFLICT (code) DO NOTHING",
                  {p.code, p.prize, p.oneTime ? "true" : "false", std::to_string(p.createdMs)})
                 .Affected() == 1;
    });
  }

  // The two lists can overlap: a reusable code with uses above zero is in both, a one-time code in
  // exactly one. PostgreSQL sends booleans as "t" or "f", hence the comparison below.
  std::vector<PromoCode> Promos(bool used) override {
    return WithConnection([&](Connection& c) {
      auto r = c.Exec(used ? "SELECT code, prize, one_time, created_ms, uses FROM promos "
                             "WHERE uses > 0 ORDER BY created_ms, code"
                           : "SELECT code, prize, one_time, created_ms, uses FROM promos "
                             "WHERE NOT one_time OR uses = 0 ORDER BY created_ms, code");
      std::vector<PromoCode> out;
      for (int i = 0; i < r.Rows(); ++i)
        out.push_back({r.Text(i, 0), r.Text(i, 1), r.Text(i, 2) == "t", r.Int(i, 3), r.Int(i, 4)});
      return out;
    });
  }

  RedeemResult RedeemPromo(const std::string& code, int64_t timeMs) override {
    return WithTransaction([&](Connection& c) {
      // FOR UPDATE locks the row until the transaction ends. Of two simultaneous redeemers of a
      // one-time code, the second waits, then reads uses = 1 and gets kAlreadyUsed.
      auto r = c.Exec("SELECT one_time, uses FROM promos WHERE code = $1 FOR UPDATE", {code});
      if (r.Rows() == 0) return RedeemResult::kUnknown;
      if (r.Text(0, 0) == "t" && r.Int(0, 1) > 0) return RedeemResult::kAlreadyUsed;
      c.Exec("UPDATE promos SET uses = uses + 1, last_used_ms = $2 WHERE code = $1",
             {code, std::to_string(timeMs)});
      return RedeemResult::kRedeemed;
    });
  }

  std::optional<std::string> GetSetting(const std::string& key) override {
    // The return type is spelled out because the lambda returns both nullopt and a string. A
    // stored empty value comes back as an empty string, distinct from a missing key.
    return WithConnection([&](Connection& c) -> std::optional<std::string> {
      auto r = c.Exec("SELECT value FROM settings WHERE key = $1", {key});
      if (r.Rows() == 0) return std::nullopt;
      return r.Text(0, 0);
    });
  }

  void SetSetting(const std::string& key, const std::string& value) override {
    WithConnection([&](Connection& c) {
      return c.Exec(
                  "INSERT INTO settings (key, value) VALUES ($1, $2) "
                  "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                  {key, value})
          .Affected();
    });
  }

  // Feedback has no trigger, so adding or pruning it does not wake the watchers.
  void AddFeedback(const std::string& text, int64_t timeMs, const Retention& keep) override {
    WithTransaction([&](Connection& c) {
      c.Exec("INSERT INTO feedback (text, created_ms) VALUES ($1, $2)", {text, std::to_string(timeMs)});
      PruneOn(c, "feedback", keep, timeMs);
      return 0;
    });
  }

  std::vector<std::string> Feedback() override {
    return WithConnection([&](Connection& c) {
      auto r = c.Exec("SELECT text FROM feedback ORDER BY id");
      std::vector<std::string> out;
      for (int i = 0; i < r.Rows(); ++i) out.push_back(r.Text(i, 0));
      return out;
    });
  }

  std::unique_ptr<ChangeWatch> WatchChanges() override;

 private:
  void Prune(const char* table, const Retention& keep, int64_t nowMs) {
    // With neither limit set no statement is sent. That matters for messages, whose trigger runs
    // per statement and would notify even if no row were deleted.
    if (keep.maxCount <= 0 && keep.maxAgeMs <= 0) return;
    WithConnection([&](Connection& c) {
      PruneOn(c, table, keep, nowMs);
      return 0;
    });
  }
  static void PruneOn(Connection& c, const char* table, const Retention& keep, int64_t nowMs) {
    std::string t = table;
    {
      // Works on the id range, not on a row count: with a newest id of 120 and maxCount 100, ids
      // up to 20 go. Gaps in the ids mean fewer rows than maxCount may remain. On an empty table
      // MAX is NULL and nothing matches.
      if (keep.maxCount > 0)
        c.Exec(("DELETE FROM " + t + " WHERE id <= (SELECT MAX(id) FROM " + t + ") - $1").c_str(),
               {std::to_string(keep.maxCount)});
      // The cutoff itself is kept: at time 10000 with maxAgeMs 3000, a row from 7000 stays and one
      // from 6999 goes.
      if (keep.maxAgeMs > 0)
        c.Exec(("DELETE FROM " + t + " WHERE created_ms < $1").c_str(),
               {std::to_string(nowMs - keep.maxAgeMs)});
    }
  }

  static std::vector<ChatMessage> ReadMessages(const Result& r) {
    std::vector<ChatMessage> out;
    out.reserve(r.Rows());
    for (int i = 0; i < r.Rows(); ++i)
      out.push_back({r.Int(i, 0), r.Text(i, 1), r.Text(i, 2), r.Text(i, 3), r.Text(i, 4),
                     r.Text(i, 5), r.Int(i, 6), r.Text(i, 7)});
    return out;
  }

  std::string conninfo_, schema_;
  // Owns the connections; free_ holds plain pointers to those not lent out and is guarded by
  // mutex_.
  std::vector<std::unique_ptr<Connection>> pool_;
  std::vector<Connection*> free_;
  std::mutex mutex_;
  std::condition_variable available_;
};

// LISTEN on a connection of its own; the triggers above notify it of every commit that
// changes the chat, the bans or the settings, in any process.
class PostgresChangeWatch final : public ChangeWatch {
 public:
  PostgresChangeWatch(const std::string& conninfo, std::string schema)
      : conn_(conninfo), schema_(std::move(schema)) {
    // Changes committed before this LISTEN are not reported, so a reader that must miss nothing
    // starts its watch before its first read.
    conn_.Exec("LISTEN pufkin_changes");
  }

  bool Wait(int timeoutMs) override {
    PGconn* pg = conn_.Raw();
    if (PQstatus(pg) != CONNECTION_OK) return Reconnect();
    // libpq may already have taken notices off the socket during an earlier call. The socket would
    // not become readable for them again, so the queue is emptied before polling.
    if (Drain()) return true;
    // Other installations' notices (other schemas) wake the socket too: wait on for ours.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
      // The remaining time is worked out again on each round, so notices for other schemas cannot
      // stretch the wait past timeoutMs.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{PQsocket(pg), POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      // A closed connection also makes the socket readable; it shows here as a failed read.
      if (!PQconsumeInput(pg)) return Reconnect();
      if (Drain()) return true;
    }
  }

 private:
  bool Drain() {
    bool changed = false;
    // Empties the queue even after a match, so a burst of notices gives one report. Each notice is
    // allocated by libpq and must be freed here.
    while (PGnotify* n = PQnotifies(conn_.Raw())) {
      changed |= schema_ == n->extra;
      PQfreemem(n);
    }
    return changed;
  }
  // Notifications sent while the connection was down are lost: report a change.
  bool Reconnect() {
    // The pause keeps a caller that loops on Wait from spinning while the server is down. It is
    // added to the wait whatever timeoutMs says.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    PQreset(conn_.Raw());
    if (PQstatus(conn_.Raw()) != CONNECTION_OK) return false;
    try {
      // LISTEN belongs to the session, and the reset began a new one.
      conn_.Exec("LISTEN pufkin_changes");
    } catch (const StoreError&) {
      return false;
    }
    return true;
  }

  Connection conn_;
  std::string schema_;
};

// Defined down here because it needs the complete PostgresChangeWatch type. Each watch opens its
// own connection, outside the pool.
std::unique_ptr<ChangeWatch> PostgresStore::WatchChanges() {
  return std::make_unique<PostgresChangeWatch>(conninfo_, schema_);
}

}  // namespace

std::unique_ptr<Store> OpenPostgresStore(const std::string& conninfo, int connections) {
  return std::make_unique<PostgresStore>(conninfo, connections);
}

// rfind with position 0 can match only at the start, so it is a prefix test. "sqlite:" has 7
// characters, so "sqlite:data/chat.db" opens "data/chat.db"; connections is ignored there. A
// PostgreSQL URL goes to libpq whole, since libpq parses that form itself.
std::unique_ptr<Store> OpenStore(const std::string& url, int connections) {
  if (url.rfind("sqlite:", 0) == 0) {
    std::string path = url.substr(7);
    if (path.empty()) throw StoreError("sqlite: empty path in store URL");
    return OpenSqliteStore(path);
  }
  if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0)
    return OpenPostgresStore(url, connections);
  throw StoreError("unknown store URL (want sqlite:PATH or postgresql://...)");
}

}  // namespace pk::server
