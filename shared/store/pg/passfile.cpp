#include "shared/store/pg/passfile.h"

#include <libpq-fe.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

#include "shared/store/disk.h"
#include "shared/store/pg/pointer.h"

namespace tessary::store::pg {
namespace {

// Where this platform's client library looks for the server's socket when given no host.
constexpr const char* kDefaultSocketDir = "/var/run/postgresql";

const char* envOr(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? v : nullptr;
}

std::vector<std::string> splitCommas(const std::string& s) {
  std::vector<std::string> out;
  size_t from = 0;
  for (;;) {
    size_t comma = s.find(',', from);
    out.push_back(s.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    if (comma == std::string::npos) return out;
    from = comma + 1;
  }
}

// One field of a password-file line: ":" and "\" escaped with "\".
std::string escaped(const std::string& field) {
  std::string out;
  for (char c : field) {
    if (c == ':' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// The fields of a line, escapes undone.
std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> out(1);
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      out.back() += line[++i];
    } else if (line[i] == ':') {
      out.emplace_back();
    } else {
      out.back() += line[i];
    }
  }
  return out;
}

// The settings the client library connects with: the string's own, else its defaults (the
// environment's PGHOST, PGUSER, PGPASSWORD... or the built-in ones).
Result<std::map<std::string, std::string>> effectiveSettings(const std::string& dsn) {
  auto parsed = parseDSN(dsn);
  if (!parsed) return std::unexpected(parsed.error());
  std::map<std::string, std::string> out(parsed->begin(), parsed->end());
  PQconninfoOption* defaults = PQconndefaults();
  if (defaults == nullptr) return failMsg("the PostgreSQL client's defaults can't be read");
  for (PQconninfoOption* o = defaults; o->keyword != nullptr; ++o) {
    if (o->val != nullptr && *o->val != '\0' && out[o->keyword].empty()) out[o->keyword] = o->val;
  }
  PQconninfoFree(defaults);
  return out;
}

}  // namespace

std::string passwordFilePath() {
  if (const char* file = envOr("PGPASSFILE")) return file;
  if (const char* home = envOr("HOME")) return std::string(home) + "/.pgpass";
  struct passwd pw {};
  struct passwd* found = nullptr;
  char buf[4096];
  if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &found) == 0 && found != nullptr)
    return std::string(found->pw_dir) + "/.pgpass";
  return ".pgpass";
}

Result<std::string> rememberPassword(const std::string& dsn) {
  auto s = effectiveSettings(dsn);
  if (!s) return std::unexpected(s.error());
  std::string password = (*s)["password"];
  if (password.empty()) return std::string();
  std::string user = (*s)["user"];
  std::string dbname = (*s)["dbname"].empty() ? user : (*s)["dbname"];
  std::vector<std::string> hosts = splitCommas(!(*s)["host"].empty() ? (*s)["host"] : (*s)["hostaddr"]);
  std::vector<std::string> ports = splitCommas((*s)["port"]);
  if (ports.size() != 1 && ports.size() != hosts.size())
    return failMsg("the connection string names a different number of hosts and ports");

  // The entries, as the client matches them: no host, or the client's built-in socket folder,
  // counts as "localhost" (any other socket folder as itself), no port as 5432.
  std::vector<std::vector<std::string>> entries;
  for (size_t i = 0; i < hosts.size(); ++i) {
    std::string host = hosts[i];
    if (host.empty() || host == kDefaultSocketDir) host = "localhost";
    std::string port = ports.size() == 1 ? ports[0] : ports[i];
    if (port.empty()) port = "5432";
    entries.push_back({host, port, dbname, user});
  }
  for (const auto& e : entries) {
    for (const std::string& f : e)
      if (f.find_first_of("\r\n") != std::string::npos)
        return failMsg("a connection setting with a line break can't be kept in the password file");
  }
  if (password.find_first_of("\r\n") != std::string::npos)
    return failMsg("a password with a line break can't be kept in the password file");

  std::string path = passwordFilePath();
  // A linked password file is written where the link points.
  std::error_code ec;
  if (std::filesystem::is_symlink(path, ec)) {
    auto target = std::filesystem::canonical(path, ec);
    if (ec) return failMsg("the password file " + path + " links to nothing that can be written");
    path = target.string();
  }
  std::string old;
  if (auto read = diskReadRev(path)) {
    old = std::move(read->first);
  } else if (!read.error().is(ErrNotFound)) {
    return std::unexpected(Error::wrap("the password file can't be read", read.error()));
  }

  std::string out;
  for (const auto& e : entries) {
    for (const std::string& f : e) out += escaped(f) + ":";
    out += escaped(password) + "\n";
  }
  size_t from = 0;
  while (from < old.size()) {
    size_t nl = old.find('\n', from);
    std::string line = old.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
    from = nl == std::string::npos ? old.size() : nl + 1;
    std::string bare = line;
    if (!bare.empty() && bare.back() == '\r') bare.pop_back();
    bool replaced = false;
    if (!bare.empty() && bare[0] != '#') {
      auto f = fieldsOf(bare);
      for (const auto& e : entries) {
        if (f.size() >= 5 && std::equal(e.begin(), e.end(), f.begin())) replaced = true;
      }
    }
    if (!replaced) out += line + "\n";
  }
  if (auto w = diskWriteAtomic(path, out, "tessarydb"); !w) return std::unexpected(w.error());
  return path;
}

}  // namespace tessary::store::pg
