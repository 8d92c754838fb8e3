#include "shared/store/pg/pool.h"

#include <libpq-fe.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <stop_token>
#include <thread>
#include <unordered_set>

namespace tessary::store::pg {

namespace {

// PostgreSQL's binary times count microseconds from 2000-01-01 UTC.
constexpr int64_t kPgEpochUnixMicros = 946684800000000LL;

void putBE64(std::string& out, uint64_t v) {
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}

uint64_t getBE64(const char* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

std::string resultMessage(const PGresult* r, PGconn* c) {
  if (r != nullptr) {
    if (const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY); primary != nullptr) {
      return primary;
    }
    if (const char* m = PQresultErrorMessage(r); m != nullptr && *m != '\0') return clientMessage(m);
  }
  return clientMessage(PQerrorMessage(c));
}

}  // namespace

std::string clientMessage(std::string_view raw) {
  if (raw.starts_with("ERROR:  ")) raw.remove_prefix(8);
  while (!raw.empty() && (raw.back() == '\n' || raw.back() == ' ' || raw.back() == '\t'))
    raw.remove_suffix(1);
  if (raw.empty()) return "the database client failed without a message";
  return std::string(raw);
}

// ---- Params ----

void Params::add(std::string v, int format) {
  if (values_.empty()) {
    values_.reserve(kTypical);
    ptrs_.reserve(kTypical);
    lengths_.reserve(kTypical);
    formats_.reserve(kTypical);
  }
  bool moves = values_.size() == values_.capacity();
  values_.push_back(std::move(v));
  formats_.push_back(format);
  if (moves) {
    fix();
  } else {
    ptrs_.push_back(values_.back().data());
    lengths_.push_back(static_cast<int>(values_.back().size()));
  }
}

// The pointers are taken again when the values' storage grew: the strings may have moved.
void Params::fix() {
  ptrs_.clear();
  lengths_.clear();
  for (const std::string& v : values_) {
    ptrs_.push_back(v.data());
    lengths_.push_back(static_cast<int>(v.size()));
  }
}

Params& Params::text(std::string_view v) {
  add(std::string(v), 0);
  return *this;
}

Params& Params::bytes(std::string_view v) {
  add(std::string(v), 1);
  return *this;
}

Params& Params::int8(int64_t v) {
  std::string b;
  putBE64(b, static_cast<uint64_t>(v));
  add(std::move(b), 1);
  return *this;
}

Params& Params::timeMicros(int64_t unixMicros) { return int8(unixMicros - kPgEpochUnixMicros); }

// ---- Rows ----

Rows& Rows::operator=(Rows&& o) noexcept {
  if (this != &o) {
    if (r_ != nullptr) PQclear(r_);
    r_ = o.r_;
    o.r_ = nullptr;
  }
  return *this;
}

Rows::~Rows() {
  if (r_ != nullptr) PQclear(r_);
}

int Rows::size() const { return r_ == nullptr ? 0 : PQntuples(r_); }

int64_t Rows::affected() const {
  if (r_ == nullptr) return 0;
  const char* n = PQcmdTuples(r_);
  return (n == nullptr || *n == '\0') ? 0 : std::strtoll(n, nullptr, 10);
}

bool Rows::isNull(int row, int col) const { return PQgetisnull(r_, row, col) != 0; }

std::string_view Rows::bytes(int row, int col) const {
  if (isNull(row, col)) return {};
  return {PQgetvalue(r_, row, col), static_cast<size_t>(PQgetlength(r_, row, col))};
}

bool Rows::boolean(int row, int col) const {
  std::string_view v = bytes(row, col);
  return !v.empty() && v[0] != 0;
}

int64_t Rows::int8(int row, int col) const {
  std::string_view v = bytes(row, col);
  return v.size() == 8 ? static_cast<int64_t>(getBE64(v.data())) : 0;
}

int64_t Rows::timeNanos(int row, int col) const { return (int8(row, col) + kPgEpochUnixMicros) * 1000; }

// ---- Pool state ----

struct Conn::Entry {
  PGconn* conn = nullptr;
  // The server said, between statements, that it ends the connection (an administrator's kill,
  // a shutdown): its last message may come before the end of the stream does.
  bool closing = false;
  std::unordered_set<const Stmt*> prepared;
  std::chrono::steady_clock::time_point idleSince;
};

struct Pool::State {
  std::string dsn;
  PoolOptions opts;
  std::mutex mu;
  // A connection came back or a slot freed, for the callers waiting in acquire (counted, so a
  // statement's end wakes nobody when no one waits).
  std::condition_variable freed;
  int waiting = 0;
  // The janitor sleeps on its own: a connection given back never moves its next expiry.
  std::condition_variable_any janitorCv;
  std::deque<Conn::Entry*> idle;  // most recently used at the back
  int open = 0;                   // idle ones included
  std::jthread janitor;           // closes connections idle for too long; started lazily

  // With mu held.
  void wakeOne() {
    if (waiting > 0) freed.notify_one();
  }
  void wakeAll() {
    if (waiting > 0) freed.notify_all();
  }

  void closeEntry(Conn::Entry* e) {
    PQfinish(e->conn);
    delete e;
  }
  // With mu held: takes the expired idle connections out for closing.
  std::vector<Conn::Entry*> takeExpired(std::chrono::steady_clock::time_point now) {
    std::vector<Conn::Entry*> out;
    while (!idle.empty() && now - idle.front()->idleSince >= opts.idleTimeout) {
      out.push_back(idle.front());
      idle.pop_front();
      --open;
    }
    return out;
  }
  void sweep(std::stop_token stop) {
    std::unique_lock lock(mu);
    while (!stop.stop_requested()) {
      auto expired = takeExpired(std::chrono::steady_clock::now());
      if (!expired.empty()) {
        wakeAll();
        lock.unlock();
        for (Conn::Entry* e : expired) closeEntry(e);
        lock.lock();
        continue;
      }
      auto wait = idle.empty()
                      ? opts.idleTimeout
                      : std::chrono::duration_cast<std::chrono::milliseconds>(
                            idle.front()->idleSince + opts.idleTimeout - std::chrono::steady_clock::now()) +
                            std::chrono::milliseconds(1);
      janitorCv.wait_for(lock, stop, wait, [] { return false; });
    }
  }
};

Pool::Pool(std::string dsn, PoolOptions opts) : s_(std::make_unique<State>()) {
  s_->dsn = std::move(dsn);
  s_->opts = opts;
}

Pool::~Pool() {
  if (s_->janitor.joinable()) {
    s_->janitor.request_stop();
    s_->janitor.join();
  }
  for (Conn::Entry* e : s_->idle) s_->closeEntry(e);
}

Result<std::shared_ptr<Pool>> Pool::make(std::string dsn, PoolOptions opts) {
  char* err = nullptr;
  PQconninfoOption* parsed = PQconninfoParse(dsn.c_str(), &err);
  if (parsed == nullptr) {
    std::string msg = err != nullptr ? clientMessage(err) : "the connection string can't be read";
    if (err != nullptr) PQfreemem(err);
    return failMsg(std::move(msg));
  }
  PQconninfoFree(parsed);
  opts.maxOpen = std::max(1, opts.maxOpen);
  opts.maxIdle = std::clamp(opts.maxIdle, 0, opts.maxOpen);
  return std::shared_ptr<Pool>(new Pool(std::move(dsn), opts));
}

Result<Conn> Pool::acquire() {
  Conn::Entry* got = nullptr;
  for (;;) {
    Conn::Entry* e = nullptr;
    {
      std::unique_lock lock(s_->mu);
      for (;;) {
        if (!s_->idle.empty()) {
          e = s_->idle.back();
          s_->idle.pop_back();
          break;
        }
        if (s_->open < s_->opts.maxOpen) {
          ++s_->open;
          break;
        }
        ++s_->waiting;
        s_->freed.wait(lock);
        --s_->waiting;
      }
    }
    if (e == nullptr) break;  // a free slot: connect below
    // A server that closed the connection (restart, idle kill) has left an EOF on the socket;
    // reading it without blocking finds that before a statement is sent. Outside the pool's
    // lock: the others take and give back connections meanwhile.
    // PQisBusy parses what came in, so a last message of the server reaches the receiver.
    if (PQconsumeInput(e->conn) != 0 && PQisBusy(e->conn) == 0 && PQstatus(e->conn) == CONNECTION_OK &&
        !e->closing) {
      got = e;
      break;
    }
    s_->closeEntry(e);
    std::lock_guard lock(s_->mu);
    --s_->open;
    s_->wakeOne();  // its slot is free
  }
  if (got == nullptr) {
    PGconn* c = PQconnectdb(s_->dsn.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
      std::string msg = clientMessage(PQerrorMessage(c));
      PQfinish(c);
      std::lock_guard lock(s_->mu);
      --s_->open;
      s_->wakeOne();
      return failMsg(std::move(msg));
    }
    got = new Conn::Entry{c};
    // Server notices ("already exists, skipping") are not for the user; failures come as errors.
    // A fatal one can only come between statements: the server is closing the connection.
    PQsetNoticeReceiver(
        c,
        [](void* entry, const PGresult* r) {
          const char* severity = PQresultErrorField(r, PG_DIAG_SEVERITY_NONLOCALIZED);
          if (severity != nullptr &&
              (std::strcmp(severity, "FATAL") == 0 || std::strcmp(severity, "PANIC") == 0))
            static_cast<Conn::Entry*>(entry)->closing = true;
        },
        got);
  }
  return Conn(shared_from_this(), got);
}

Result<Rows> Pool::exec(const Stmt& stmt, const Params& params) {
  auto c = acquire();
  if (!c) return std::unexpected(c.error());
  return c->exec(stmt, params);
}

Result<std::vector<Rows>> Pool::execTogether(std::initializer_list<Conn::Step> steps) {
  auto c = acquire();
  if (!c) return std::unexpected(c.error());
  return c->execTogether(steps);
}

void Pool::release(Conn::Entry* e) {
  bool keep = PQstatus(e->conn) == CONNECTION_OK && PQtransactionStatus(e->conn) == PQTRANS_IDLE &&
              PQpipelineStatus(e->conn) == PQ_PIPELINE_OFF;
  {
    std::lock_guard lock(s_->mu);
    if (keep && static_cast<int>(s_->idle.size()) < s_->opts.maxIdle) {
      e->idleSince = std::chrono::steady_clock::now();
      s_->idle.push_back(e);
      if (!s_->janitor.joinable()) {
        s_->janitor = std::jthread([st = s_.get()](std::stop_token stop) { st->sweep(stop); });
      }
      e = nullptr;
    } else {
      --s_->open;
    }
    s_->wakeOne();  // one connection or one slot came free
  }
  if (e != nullptr) s_->closeEntry(e);
}

int Pool::openCount() const {
  std::lock_guard lock(s_->mu);
  return s_->open;
}

int Pool::idleCount() const {
  std::lock_guard lock(s_->mu);
  return static_cast<int>(s_->idle.size());
}

// ---- Conn ----

Conn::Conn(std::shared_ptr<Pool> pool, Entry* e) : pool_(std::move(pool)), e_(e), c_(e->conn) {}

Conn::Conn(Conn&& o) noexcept : pool_(std::move(o.pool_)), e_(o.e_), c_(o.c_) {
  o.e_ = nullptr;
  o.c_ = nullptr;
}

Conn::~Conn() {
  if (e_ != nullptr && pool_) pool_->release(e_);
}

Status Conn::prepare(const Stmt& stmt) {
  if (e_->prepared.contains(&stmt)) return ok();
  Rows prep(PQprepare(c_, stmt.name, stmt.sql, 0, nullptr));
  PGresult* r = prep.get();
  if (r == nullptr || PQresultStatus(r) != PGRES_COMMAND_OK) return failMsg(resultMessage(r, c_));
  e_->prepared.insert(&stmt);
  return ok();
}

Result<Rows> Conn::exec(const Stmt& stmt, const Params& params) {
  if (auto p = prepare(stmt); !p) return std::unexpected(p.error());
  PGresult* r =
      PQexecPrepared(c_, stmt.name, params.count(), params.values(), params.lengths(), params.formats(), 1);
  Rows rows(r);
  ExecStatusType st = r == nullptr ? PGRES_FATAL_ERROR : PQresultStatus(r);
  if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) return failMsg(resultMessage(r, c_));
  return rows;
}

Result<std::vector<Rows>> Conn::execTogether(std::initializer_list<Step> steps) {
  for (const auto& s : steps)
    if (auto p = prepare(s.stmt); !p) return std::unexpected(p.error());
  // The statements between two syncs of a pipeline form one implicit transaction.
  if (PQenterPipelineMode(c_) != 1) return failMsg(clientMessage(PQerrorMessage(c_)));
  bool sent = true;
  for (const auto& s : steps) {
    sent = sent && PQsendQueryPrepared(c_, s.stmt.name, s.params.count(), s.params.values(),
                                       s.params.lengths(), s.params.formats(), 1) == 1;
  }
  sent = sent && PQpipelineSync(c_) == 1;
  if (!sent) {
    // Left in the pipeline with answers pending, the connection is closed when it goes back.
    return failMsg(clientMessage(PQerrorMessage(c_)));
  }
  std::vector<Rows> out;
  std::optional<std::string> failure;
  for (size_t i = 0; i < steps.size(); ++i) {
    Rows rows(PQgetResult(c_));
    PGresult* r = rows.get();
    ExecStatusType st = r == nullptr ? PGRES_FATAL_ERROR : PQresultStatus(r);
    if (r == nullptr) return failMsg(clientMessage(PQerrorMessage(c_)));
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK && !failure) {
      failure = st == PGRES_PIPELINE_ABORTED ? "the statement was skipped" : resultMessage(r, c_);
    }
    out.push_back(std::move(rows));
    Rows end(PQgetResult(c_));  // each statement's results end with a null
  }
  Rows sync(PQgetResult(c_));
  if (sync.get() == nullptr || PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC)
    return failMsg(clientMessage(PQerrorMessage(c_)));
  if (PQexitPipelineMode(c_) != 1) return failMsg(clientMessage(PQerrorMessage(c_)));
  if (failure) return failMsg(*failure);
  return out;
}

Status Conn::run(std::string_view sql) {
  std::string text(sql);
  Rows rows(PQexec(c_, text.c_str()));
  PGresult* r = rows.get();
  ExecStatusType st = r == nullptr ? PGRES_FATAL_ERROR : PQresultStatus(r);
  if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) return failMsg(resultMessage(r, c_));
  return ok();
}

}  // namespace tessary::store::pg
