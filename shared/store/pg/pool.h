#pragma once
// A small libpq connection pool and the statement helpers around it. Each pool serves one
// connection string: at most 10 connections open, at most 4 kept idle, and an idle one closed
// after 5 minutes. Making a pool does not connect; the first statement does.
//
// Every value travels as a bound parameter. Statements are prepared once per connection and run
// by name afterwards; results come back in binary form (bytea without hex, times as integers).

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"

struct pg_conn;
struct pg_result;

namespace tessary::store::pg {

struct PoolOptions {
  int maxOpen = 10;
  int maxIdle = 4;
  std::chrono::milliseconds idleTimeout = std::chrono::minutes(5);
};

// A statement with a fixed name, prepared on each connection the first time it runs there.
// Define them as namespace-scope constants; the name must be unique within the process.
struct Stmt {
  const char* name;
  const char* sql;
};

// Parameters of one statement. Text and binary values are copied in; the type of each comes from
// the casts in the statement's text.
class Params {
 public:
  Params& text(std::string_view v);
  Params& bytes(std::string_view v);  // a bytea, sent binary
  Params& int8(int64_t v);            // a bigint, sent binary
  // A timestamptz from Unix microseconds, sent binary.
  Params& timeMicros(int64_t unixMicros);

  int count() const { return static_cast<int>(values_.size()); }
  const char* const* values() const { return ptrs_.data(); }
  const int* lengths() const { return lengths_.data(); }
  const int* formats() const { return formats_.data(); }

 private:
  static constexpr size_t kTypical = 12;  // room for the longest statement's values at once

  void add(std::string v, int format);
  void fix();

  std::vector<std::string> values_;
  std::vector<const char*> ptrs_;
  std::vector<int> lengths_;
  std::vector<int> formats_;
};

// One result, owned. Binary columns are decoded with the typed getters.
class Rows {
 public:
  Rows() = default;
  explicit Rows(pg_result* r) : r_(r) {}
  Rows(Rows&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
  Rows& operator=(Rows&& o) noexcept;
  Rows(const Rows&) = delete;
  Rows& operator=(const Rows&) = delete;
  ~Rows();

  int size() const;
  bool empty() const { return size() == 0; }
  // Rows changed by an INSERT, UPDATE or DELETE.
  int64_t affected() const;
  bool isNull(int row, int col) const;
  std::string_view bytes(int row, int col) const;  // text or bytea
  std::string text(int row, int col) const { return std::string(bytes(row, col)); }
  bool boolean(int row, int col) const;
  int64_t int8(int row, int col) const;
  // A binary timestamptz as Unix nanoseconds (microsecond resolution).
  int64_t timeNanos(int row, int col) const;
  pg_result* get() const { return r_; }

 private:
  pg_result* r_ = nullptr;
};

class Pool;

// A connection taken from the pool; it goes back when the lease ends. A connection that is left
// broken or inside a transaction is closed instead.
class Conn {
 public:
  Conn(Conn&& o) noexcept;
  Conn& operator=(Conn&&) = delete;
  Conn(const Conn&) = delete;
  ~Conn();

  // Runs a prepared statement (binary results).
  Result<Rows> exec(const Stmt& stmt, const Params& params);
  // Runs prepared statements in one round trip and as one transaction: a failing statement
  // undoes the ones before it and skips the rest. One result per statement.
  struct Step {
    const Stmt& stmt;
    const Params& params;
  };
  Result<std::vector<Rows>> execTogether(std::initializer_list<Step> steps);
  // Runs a statement text without parameters (simple query: several statements allowed).
  Status run(std::string_view sql);
  pg_conn* raw() const { return c_; }

 private:
  friend class Pool;
  struct Entry;
  Conn(std::shared_ptr<Pool> pool, Entry* e);
  Status prepare(const Stmt& stmt);

  std::shared_ptr<Pool> pool_;
  Entry* e_;
  pg_conn* c_;
};

class Pool : public std::enable_shared_from_this<Pool> {
 public:
  // Checks the connection string (it must parse) but does not connect.
  static Result<std::shared_ptr<Pool>> make(std::string dsn, PoolOptions opts = {});
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // A connection: an idle one, a new one while fewer than maxOpen are open, else the next one
  // given back. A failed connect is reported with the client's message.
  Result<Conn> acquire();
  // acquire() and one statement.
  Result<Rows> exec(const Stmt& stmt, const Params& params);
  // acquire() and Conn::execTogether.
  Result<std::vector<Rows>> execTogether(std::initializer_list<Conn::Step> steps);

  // For tests and status: connections open (idle included) and idle.
  int openCount() const;
  int idleCount() const;

 private:
  friend class Conn;
  struct State;
  explicit Pool(std::string dsn, PoolOptions opts);
  void release(Conn::Entry* e);

  std::unique_ptr<State> s_;
};

// The client's message without its trailing line break (and "ERROR:  " prefix when present).
std::string clientMessage(std::string_view raw);

}  // namespace tessary::store::pg
