/*
 * Turns the settings file into a Config and back. LoadConfig reads the text, decodes it, checks
 * it, fills the defaults and only then makes the passwords plain; SaveConfig takes the way back
 * through encodeConfig, which protects them again. Both find the file through ConfigDir, which
 * looks at the environment on every call, so a changed variable takes effect at once.
 * protectSecret and readSecret must agree on the prefix, the base64 and the machine scope, or
 * saved passwords can't be read again.
 */
#include "shared/store/pg/config.h"

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "shared/core/base64.h"
#include "shared/json/json.h"
#include "shared/platform/folders.h"
#include "shared/platform/protect.h"
#include "shared/store/disk.h"
#include "shared/store/mount.h"

namespace tessary::store::pg {

namespace {

// A protected secret is kept as this prefix and the base64 of the protected blob. A plain value
// never starts like that when the setup program wrote the file.
constexpr std::string_view kProtectedPrefix = "protected:";

// Shared wording for bad JSON, a bad member and a password that can't be unprotected. A failure to
// read the file itself isn't worded this way.
std::string readError(const std::string& path, const Error& e) {
  return "this computer's database settings can't be read (" + path + "): " + e.message();
}

// Members are matched ignoring letter case; unknown members are ignored.
Status decodeConfig(const json::Value& v, Config& c) {
  if (!v.isObject()) return failMsg("the settings are not a JSON object");
  // A member that optString finds absent leaves its field as it was, so LoadConfig can tell it by
  // the empty string.
  auto str = [&](std::string_view name, std::string& out) -> Status {
    auto r = json::optString(v, name);
    if (!r) return std::unexpected(r.error());
    if (*r) out = std::move(**r);
    return ok();
  };
  auto flag = [&](std::string_view name, bool& out) -> Status {
    auto r = json::optBool(v, name);
    if (!r) return std::unexpected(r.error());
    if (*r) out = **r;
    return ok();
  };
  // The first entry spells out std::pair because the element type is deduced from it; the bare
  // braces after it take that type.
  for (auto [name, field] : {std::pair{"role", &c.role},
                             {"server", &c.server},
                             {"database", &c.database},
                             {"user", &c.user},
                             {"password", &c.password},
                             {"office", &c.office},
                             {"computer", &c.computer},
                             {"shop", &c.shop},
                             {"setUp", &c.setUp},
                             {"ownerUser", &c.ownerUser},
                             {"ownerPassword", &c.ownerPassword}}) {
    if (auto s = str(name, *field); !s) return s;
  }
  if (auto s = flag("network", c.network); !s) return s;
  if (auto s = flag("tailscale", c.tailscale); !s) return s;
  auto port = json::optInt(v, "port");
  if (!port) return std::unexpected(port.error());
  if (*port) {
    // Checked before the cast, so that 3000000000 fails here instead of turning into another
    // number.
    if (**port < INT_MIN || **port > INT_MAX) return failMsg("member \"port\" is out of range");
    c.port = static_cast<int>(**port);
  }
  return ok();
}

}  // namespace

std::string ConfigDir() {
  if (const char* v = std::getenv("TESSARY_CONFIG_DIR"); v != nullptr && *v != '\0') return v;
  return (platform::programDataDir() / "Tessary").string();
}

std::string configFile() { return (std::filesystem::path(ConfigDir()) / "database.json").string(); }

std::string CertFile() { return (std::filesystem::path(ConfigDir()) / "server.crt").string(); }

std::string kv(std::string_view key, std::string_view value) {
  std::string out(key);
  out += "='";
  // One pass over the value, so a backslash put in for a quote is never doubled itself: x\'y
  // becomes x\\\'y.
  for (char ch : value) {
    if (ch == '\\') {
      out += "\\\\";
    } else if (ch == '\'') {
      out += "\\'";
    } else {
      out += ch;
    }
  }
  out += '\'';
  return out;
}

// Text values go through kv, so a blank or quote inside one can't begin another setting. The
// result holds the password in plain.
std::string Config::DSN() const {
  return kv("host", server) + " port=" + std::to_string(port) + " " + kv("dbname", database) + " " +
         kv("user", user) + " " + kv("password", password) + " sslmode=verify-ca " +
         kv("sslrootcert", CertFile()) + " connect_timeout=10";
}

Result<std::string> protectSecret(std::string_view plain) {
  auto blob = platform::protect(plain, platform::Scope::Machine);
  if (!blob) return std::unexpected(blob.error());
  // The blob is binary; base64 makes it fit a JSON text field.
  return std::string(kProtectedPrefix) + codec::base64Encode(*blob);
}

Result<std::string> readSecret(std::string_view stored) {
  if (!stored.starts_with(kProtectedPrefix)) return std::string(stored);
  auto blob = codec::base64Decode(stored.substr(kProtectedPrefix.size()));
  // A plain password that merely begins with the prefix lands here and is answered whole, prefix
  // included.
  if (!blob || !platform::looksProtected(*blob)) return std::string(stored);
  auto plain = platform::unprotect(*blob, platform::Scope::Machine);
  // Text that does look protected is never handed back as a password when this fails; the caller
  // gets the error.
  if (!plain)
    return std::unexpected(Error::wrap("a password can't be unprotected on this computer", plain.error()));
  return std::move(*plain);
}

Result<Config> LoadConfig() {
  std::string path = configFile();
  auto bytes = Disk()->ReadFile(path);  // straight from the disk, never routed
  // Passed on unwrapped, so callers can still test for ErrNotFound.
  if (!bytes) return std::unexpected(bytes.error());
  auto v = json::parse(*bytes);
  Config c;
  if (!v) return failMsg(readError(path, v.error()));
  if (auto s = decodeConfig(*v, c); !s) return failMsg(readError(path, s.error()));
  if (c.server.empty() || c.user.empty()) {
    return failMsg("this computer's database settings are incomplete - run Tessary Setup again");
  }
  // An absent port and a written 0 both arrive as 0 and get the default.
  if (c.port == 0) c.port = 5432;
  if (c.database.empty()) c.database = "tessary";
  if (c.office.empty()) c.office = "main";
  // An empty password has no prefix, so readSecret gives it back empty.
  for (std::string* secret : {&c.password, &c.ownerPassword}) {
    auto plain = readSecret(*secret);
    if (!plain) return failMsg(readError(path, plain.error()));
    *secret = std::move(*plain);
  }
  return c;
}

Result<std::string> encodeConfig(const Config& c) {
  std::string password;
  std::string ownerPassword;
  // An empty password isn't protected: it stays "" in the file, and an empty owner password is
  // left out below.
  if (!c.password.empty()) {
    auto p = protectSecret(c.password);
    if (!p) return std::unexpected(p.error());
    password = std::move(*p);
  }
  if (!c.ownerPassword.empty()) {
    auto p = protectSecret(c.ownerPassword);
    if (!p) return std::unexpected(p.error());
    ownerPassword = std::move(*p);
  }
  json::Writer w(json::EncodeOptions{.indent = 2, .escapeHtml = false});
  w.beginObject()
      .member("role", c.role)
      .member("server", c.server)
      .member("port", c.port)
      .member("database", c.database)
      .member("user", c.user)
      .member("password", password)
      .member("office", c.office)
      .member("computer", c.computer);
  if (!c.shop.empty()) w.member("shop", c.shop);
  w.member("setUp", c.setUp);
  if (!c.ownerUser.empty()) w.member("ownerUser", c.ownerUser);
  // The flags are written only when true, since an absent one reads back as false.
  if (c.network) w.member("network", true);
  if (c.tailscale) w.member("tailscale", true);
  if (!ownerPassword.empty()) w.member("ownerPassword", ownerPassword);
  w.endObject();
  return w.take();
}

Status SaveConfig(const Config& c) {
  auto text = encodeConfig(c);
  // Encoding comes first, so a failure to protect a password leaves folder and file untouched.
  if (!text) return std::unexpected(text.error());
  if (auto s = platform::makeOwnerDirs(ConfigDir()); !s) return s;
  return diskWriteAtomic(configFile(), *text + "\n", "");
}

}  // namespace tessary::store::pg
