/*
 * Lets other computers into the shop's database with a short-lived code, lists them and takes them
 * out again. On the server, each operation opens a fresh session with the owner's rights; NewCode
 * sets the code as the password of a role. On the computer being added, Join signs in with that
 * code, has the database make a login, stores the certificate, tries the new login and only then
 * saves the settings.
 */
#include "shared/dbserver/pairing.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>

#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/dbserver/folder.h"
#include "shared/platform/folders.h"
#include "shared/store/disk.h"

namespace tessary::dbserver {

namespace {

bool contains(const std::string& s, std::string_view part) { return s.find(part) != std::string::npos; }

Status writeCert(const std::string& pem) {
  if (auto s = platform::makeOwnerDirs(store::pg::ConfigDir()); !s) return s;
  if (auto s = store::diskWriteAtomic(store::pg::CertFile(), pem, "tessary"); !s) return s;
  // Every program of this computer checks the server with it; it holds nothing secret.
  if (::chmod(store::pg::CertFile().c_str(), 0644) != 0)
    return fail(errnoError("chmod", store::pg::CertFile(), errno));
  return ok();
}

}  // namespace

Result<Code> NewCode(const Config& server) {
  auto s = Session::connect(OwnerDSN(server));
  if (!s) return fail(s.error());
  Code c{randText(4) + "-" + randText(4), now() + std::chrono::hours(24)};
  // ALTER ROLE takes no bound parameters, so both values go in as quoted literals. The password
  // goes as its verifier, so the statement doesn't carry the code itself. The role has a single
  // password, which is why setting it ends the previous code.
  auto verifier = s->verifier(c.code, "wdl_pairing");
  if (!verifier) return fail(verifier.error());
  auto pw = s->literal(*verifier);
  auto until = s->literal(timefmt::formatRfc3339(c.expires, timefmt::Zone::local()));
  if (!pw) return fail(pw.error());
  if (!until) return fail(until.error());
  if (auto st = s->exec("ALTER ROLE wdl_pairing WITH LOGIN PASSWORD " + *pw + " VALID UNTIL " + *until);
      !st) {
    return fail(st.error());
  }
  return c;
}

Status EndCode(const Config& server) {
  auto s = Session::connect(OwnerDSN(server));
  if (!s) return fail(s.error());
  // Without a password the role can't sign in by password, and the expiry rules it out a second
  // time. The role itself stays, with its right to run wdl_add, for the next NewCode.
  return s->exec("ALTER ROLE wdl_pairing WITH PASSWORD NULL VALID UNTIL '-infinity'");
}

Result<std::pair<std::string, std::string>> addComputer(Session& s, const std::string& name) {
  // This row is the one place the password can be read: the server keeps only a hash of it, so a
  // caller must not lose the pair.
  auto rows = s.query("SELECT login, password FROM wdl_add($1)", {name});
  if (!rows) return fail(rows.error());
  if (rows->size() != 1) return failMsg("wdl_add gave no login");
  return std::pair{(*rows)[0][0], (*rows)[0][1]};
}

// Goes by the wording of the message; the first match wins and an unknown error comes back
// unchanged. For server "front", 'could not translate host name "front" to address' becomes 'no
// computer called "front" was found on the network'.
Error explainJoin(const std::string& server, const Error& err) {
  std::string m = err.message();
  if (contains(m, "password authentication failed")) {
    return Error::msg(
        "the code isn't right, or it has run out - make a new one in Tessary Setup on the server");
  }
  if (contains(m, "no such host") || contains(m, "could not translate host name")) {
    return Error::msg("no computer called " + quote(server) + " was found on the network");
  }
  if (contains(m, "connection refused") || contains(m, "Connection refused") || contains(m, "timeout")) {
    return Error::msg(
        server +
        " didn't answer - is it on, set up as the server, and is its firewall letting the shop's "
        "computers in?");
  }
  if (contains(m, "pg_hba.conf")) {
    return Error::msg(server + " doesn't let this computer in (it only allows computers on its own network)");
  }
  return err;
}

Result<Config> Join(const std::string& serverIn, int port, const std::string& codeIn,
                    const std::string& computerIn) {
  // Blanks around the input and the code's case don't matter: " abcd-efgh " becomes "ABCD-EFGH".
  // The dash is part of the password and has to be typed.
  std::string server(text::trimAscii(serverIn));
  std::string code(text::trimAscii(codeIn));
  for (char& ch : code) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  if (server.empty() || code.empty())
    return failMsg("type the server computer's name and the code shown on it");
  std::string computer = computerIn.empty() ? computerName() : computerIn;
  if (port == 0) port = 5432;

  // TLS without a certificate check yet (this computer doesn't have it), but with channel
  // binding, so a relay in between can't pass the code's sign-in through.
  using store::pg::kv;
  std::string dsn = kv("host", server) + " port=" + std::to_string(port) + " " + kv("dbname", "tessary") +
                    " " + kv("user", "wdl_pairing") + " " + kv("password", code) +
                    " sslmode=require channel_binding=require connect_timeout=10";
  // Declared outside the block so they outlive the pairing session, which closes before the new
  // login is tried.
  std::string login, password, cert, shop;
  {
    auto s = Session::connect(dsn);
    if (!s) return fail(explainJoin(server, s.error()));
    auto rows = s->query("SELECT login, password, coalesce(cert, ''), coalesce(shop, '') FROM wdl_add($1)",
                         {computer});
    if (!rows) return fail(explainJoin(server, rows.error()));
    if (rows->size() != 1) return failMsg("the server made no login for this computer");
    login = (*rows)[0][0];
    password = (*rows)[0][1];
    cert = (*rows)[0][2];
    shop = (*rows)[0][3];
  }
  if (cert.empty())
    return failMsg("the server hasn't finished setting up (no certificate) - run Tessary Setup there again");
  if (auto s = writeCert(cert); !s) return fail(s.error());

  Config c;
  c.role = "computer";
  c.server = server;
  c.port = port;
  c.database = "tessary";
  c.user = login;
  c.password = password;
  c.office = "main";
  c.computer = computer;
  c.shop = shop;
  c.setUp = timefmt::formatRfc3339(now(), timefmt::Zone::local());
  {
    // The server has already made the login by now, hence the wording of the message. The settings
    // are saved after this trial, so a login that fails it never reaches them.
    auto s = Session::connect(c.DSN());
    if (!s)
      return failMsg("this computer was added, but connecting with its own login failed: " +
                     s.error().message());
  }
  if (auto s = store::pg::SaveConfig(c); !s) return fail(s.error());
  return c;
}

Result<std::vector<Computer>> Computers(const Config& server) {
  auto s = Session::connect(OwnerDSN(server));
  if (!s) return fail(s.error());
  // The time is turned to UTC before the literal Z is added, which makes the Z true. A computer
  // counts as connected while at least one session runs under its login.
  auto rows = s->query(
      "SELECT login, computer, to_char(added AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.US\"Z\"'), "
      "EXISTS (SELECT 1 FROM pg_stat_activity a WHERE a.usename = c.login) "
      "FROM wdl_computers c WHERE removed IS NULL ORDER BY added");
  if (!rows) return fail(rows.error());
  std::vector<Computer> out;
  for (const auto& r : *rows) out.push_back(Computer{r[0], r[1], r[2], r[3] == "t"});
  return out;
}

Status RemoveComputer(const Config& server, const std::string& login) {
  // The server's own login stands in the same list, since setup makes it with addComputer, so
  // wdl_remove would accept it.
  if (login == server.user) return failMsg("that's this computer (the server)");
  auto s = Session::connect(OwnerDSN(server));
  if (!s) return fail(s.error());
  auto r = s->query("SELECT wdl_remove($1)", {login});
  if (!r) return fail(r.error());
  return ok();
}

}  // namespace tessary::dbserver
