#pragma once
// Turning a running PostgreSQL into the shop's database server, and the pieces the other server
// operations share: the owner's connection string, random codes, the info-table upsert.

#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/clock.h"
#include "shared/core/error.h"
#include "shared/store/pg/config.h"

struct pg_conn;

namespace tessary::dbserver {

using store::pg::Config;

// What the set-up is asked to do.
struct ServerSetup {
  std::string AdminDSN;  // signs in as a PostgreSQL superuser; names no database
  std::string Host;      // the name in the certificate; "" = this computer's name
  int Port = 0;          // 0 = 5432
  std::string Database;  // "" = "tessary"
  std::string Shop;
  std::string Computer;  // "" = this computer's name
  bool Listen = false;   // computers of the shop's own network may connect
  bool Tailscale = false;
};

struct ServerResult {
  std::string Code;  // a pairing code when other computers may connect
  TimePoint CodeExpires{};
  bool Restart = false;  // PostgreSQL must restart before other computers can connect
  std::vector<std::string> Notes;
};

// The two address ranges of Tailscale networks.
inline constexpr const char* kTailscaleNets[] = {"100.64.0.0/10", "fd7a:115c:a1e0::/48"};

Result<ServerResult> SetupServer(const ServerSetup& s);

// The connection string of the owner login: as Config::DSN with ownerUser and ownerPassword.
std::string OwnerDSN(const Config& c);

// n characters drawn from "ABCDEFGHJKMNPQRSTUVWXYZ23456789" with the cryptographic source.
std::string randText(size_t n);

// A self-signed certificate authority for host (ECDSA P-256), and its key in SEC 1 form.
struct CertPair {
  std::string certPEM;
  std::string keyPEM;
};
Result<CertPair> makeCert(const std::string& host);

// The pg_hba.conf text with earlier set-ups' blocks dropped and this set-up's block in front.
std::string hbaText(std::string_view text, bool local, bool tailscale);

// This computer's settings when it is the shop's server and holds the owner's password.
Result<Config> serverConfig();

// This computer's host name ("localhost" when it can't be read).
std::string computerName();

// A libpq connection owned by one operation; closed when it goes.
class Session {
 public:
  static Result<Session> connect(const std::string& dsn);
  Session(Session&& o) noexcept : c_(o.c_) { o.c_ = nullptr; }
  Session& operator=(Session&&) = delete;
  ~Session();

  // One statement without parameters.
  Status exec(const std::string& sql);
  // One statement with text parameters; the rows as text (null as "").
  Result<std::vector<std::vector<std::string>>> query(const std::string& sql,
                                                      const std::vector<std::string>& params = {});
  Result<std::string> literal(std::string_view v);
  Result<std::string> identifier(std::string_view v);
  // The SCRAM verifier of a password for a role, made on this side: the clear password never
  // travels in a statement.
  Result<std::string> verifier(std::string_view password, std::string_view role);
  pg_conn* raw() const { return c_; }

 private:
  explicit Session(pg_conn* c) : c_(c) {}
  pg_conn* c_;
};

// Inserts or replaces each key of wdl_info; the first error stops.
Status setInfo(Session& s, const std::map<std::string, std::string>& values);

}  // namespace tessary::dbserver
