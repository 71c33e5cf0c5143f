// The store on PostgreSQL through libpq, for several server processes sharing one database.
// A small pool of connections; every statement goes through PQexecParams with text parameters.
#include <libpq-fe.h>

#include <condition_variable>
#include <mutex>

#include "clock.h"
#include "store.h"

namespace pk::server {
namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS messages (
  id BIGSERIAL PRIMARY KEY,
  nick TEXT NOT NULL, text TEXT NOT NULL, rank TEXT NOT NULL, color TEXT NOT NULL,
  platform TEXT NOT NULL, created_ms BIGINT NOT NULL);
CREATE INDEX IF NOT EXISTS messages_by_nick ON messages (nick, created_ms);
CREATE TABLE IF NOT EXISTS bans (nick TEXT PRIMARY KEY, created_ms BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS promos (
  code TEXT PRIMARY KEY, prize TEXT NOT NULL, one_time BOOLEAN NOT NULL,
  created_ms BIGINT NOT NULL, uses BIGINT NOT NULL DEFAULT 0, last_used_ms BIGINT);
CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS feedback (
  id BIGSERIAL PRIMARY KEY, text TEXT NOT NULL, created_ms BIGINT NOT NULL);
)sql";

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
  int64_t Int(int row, int col) const { return std::stoll(Text(row, col)); }
  int64_t Affected() const {
    const char* n = PQcmdTuples(r_);
    return *n ? std::stoll(n) : 0;
  }

 private:
  PGresult* r_;
};

class Connection {
 public:
  explicit Connection(const std::string& conninfo) : conn_(PQconnectdb(conninfo.c_str())) {
    if (PQstatus(conn_) != CONNECTION_OK) {
      std::string msg = PQerrorMessage(conn_);
      PQfinish(conn_);
      conn_ = nullptr;
      throw StoreError("postgresql: cannot connect: " + msg);
    }
  }
  ~Connection() { PQfinish(conn_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Reconnects once when the database went away between two requests.
  void EnsureOpen() {
    if (PQstatus(conn_) != CONNECTION_OK) PQreset(conn_);
    if (PQstatus(conn_) != CONNECTION_OK)
      throw StoreError(std::string("postgresql: connection lost: ") + PQerrorMessage(conn_));
  }

  Result Exec(const char* sql, std::initializer_list<std::string> params = {}) {
    std::vector<const char*> values;
    std::vector<int> lengths;
    for (const auto& p : params) {
      values.push_back(p.c_str());
      lengths.push_back(static_cast<int>(p.size()));
    }
    Result r(PQexecParams(conn_, sql, static_cast<int>(values.size()), nullptr, values.data(),
                          lengths.data(), nullptr, 0));
    return Check(std::move(r));
  }

  // Several statements without parameters (the schema).
  void ExecScript(const char* sql) { Check(Result(PQexec(conn_, sql))); }

 private:
  Result Check(Result r) {
    // PQexec* return null only when out of memory or the connection is gone.
    auto* raw = PQgetResult(nullptr);
    (void)raw;
    return r;
  }
  PGconn* conn_;
  friend class PostgresStore;
};

}  // namespace
}  // namespace pk::server
