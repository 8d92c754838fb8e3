// The small shared pieces of the server operations: connections, quoting, random codes, the
// owner's connection string.
#include <libpq-fe.h>
#include <unistd.h>

#include "shared/core/random.h"
#include "shared/dbserver/server.h"
#include "shared/store/pg/pool.h"

namespace tessary::dbserver {

namespace {

std::string resultError(PGresult* r, PGconn* c) {
  if (r != nullptr) {
    if (const char* m = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY); m != nullptr) return m;
  }
  return store::pg::clientMessage(PQerrorMessage(c));
}

}  // namespace

Result<Session> Session::connect(const std::string& dsn) {
  PGconn* c = PQconnectdb(dsn.c_str());
  if (c == nullptr) return failMsg("out of memory");
  if (PQstatus(c) != CONNECTION_OK) {
    std::string msg = store::pg::clientMessage(PQerrorMessage(c));
    PQfinish(c);
    return failMsg(std::move(msg));
  }
  PQsetNoticeProcessor(
      c, [](void*, const char*) {}, nullptr);
  return Session(c);
}

Session::~Session() {
  if (c_ != nullptr) PQfinish(c_);
}

Status Session::exec(const std::string& sql) {
  PGresult* r = PQexec(c_, sql.c_str());
  ExecStatusType st = r == nullptr ? PGRES_FATAL_ERROR : PQresultStatus(r);
  Status out = ok();
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) out = failMsg(resultError(r, c_));
  PQclear(r);
  return out;
}

Result<std::vector<std::vector<std::string>>> Session::query(const std::string& sql,
                                                             const std::vector<std::string>& params) {
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const auto& p : params) values.push_back(p.c_str());
  PGresult* r = PQexecParams(c_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                             nullptr, nullptr, 0);
  ExecStatusType st = r == nullptr ? PGRES_FATAL_ERROR : PQresultStatus(r);
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
    std::string msg = resultError(r, c_);
    PQclear(r);
    return failMsg(std::move(msg));
  }
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < PQntuples(r); ++i) {
    std::vector<std::string> row;
    for (int j = 0; j < PQnfields(r); ++j) row.emplace_back(PQgetvalue(r, i, j), PQgetlength(r, i, j));
    rows.push_back(std::move(row));
  }
  PQclear(r);
  return rows;
}

Result<std::string> Session::literal(std::string_view v) {
  char* q = PQescapeLiteral(c_, v.data(), v.size());
  if (q == nullptr) return failMsg(store::pg::clientMessage(PQerrorMessage(c_)));
  std::string out(q);
  PQfreemem(q);
  return out;
}

Result<std::string> Session::identifier(std::string_view v) {
  char* q = PQescapeIdentifier(c_, v.data(), v.size());
  if (q == nullptr) return failMsg(store::pg::clientMessage(PQerrorMessage(c_)));
  std::string out(q);
  PQfreemem(q);
  return out;
}

Result<std::string> Session::verifier(std::string_view password, std::string_view role) {
  std::string pw(password);
  std::string user(role);
  char* v = PQencryptPasswordConn(c_, pw.c_str(), user.c_str(), "scram-sha-256");
  if (v == nullptr) return failMsg(store::pg::clientMessage(PQerrorMessage(c_)));
  std::string out(v);
  PQfreemem(v);
  return out;
}

Status setInfo(Session& s, const std::map<std::string, std::string>& values) {
  for (const auto& [key, value] : values) {
    auto r = s.query(
        "INSERT INTO wdl_info (key, value) VALUES ($1, $2) ON CONFLICT (key) DO UPDATE SET value = "
        "EXCLUDED.value",
        {key, value});
    if (!r) return fail(r.error());
  }
  return ok();
}

std::string OwnerDSN(const Config& c) {
  using store::pg::kv;
  return kv("host", c.server) + " port=" + std::to_string(c.port) + " " + kv("dbname", c.database) + " " +
         kv("user", c.ownerUser) + " " + kv("password", c.ownerPassword) + " sslmode=verify-ca " +
         kv("sslrootcert", store::pg::CertFile()) + " connect_timeout=10";
}

std::string randText(size_t n) {
  static constexpr std::string_view kAlphabet = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
  std::string out;
  out.reserve(n);
  // Bytes at or above the largest multiple of 31 are drawn again, so every character is as likely.
  constexpr unsigned kLimit = 256 - 256 % kAlphabet.size();
  while (out.size() < n) {
    std::string b = crypto::randomBytes(n - out.size());
    for (unsigned char c : b) {
      if (c < kLimit && out.size() < n) out += kAlphabet[c % kAlphabet.size()];
    }
  }
  return out;
}

std::string computerName() {
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0 || buf[0] == '\0') return "localhost";
  return buf;
}

Result<Config> serverConfig() {
  auto c = store::pg::LoadConfig();
  if (!c || c->role != "server" || c->ownerPassword.empty()) {
    return failMsg("this computer isn't the shop's database server");
  }
  return c;
}

}  // namespace tessary::dbserver
