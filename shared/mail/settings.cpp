#include "shared/mail/settings.h"

#include "shared/core/base64.h"
#include "shared/core/text.h"
#include "shared/platform/protect.h"

namespace tessary::mail {

bool Settings::ready() const {
  if (host.empty()) return false;
  if (usesMS()) return !msRefresh.empty() && !msClient.empty() && (!user.empty() || !msAccount.empty());
  return !user.empty() && !pass.empty();
}

namespace {
}  // namespace

std::string Settings::fromAddr() const {
  if (std::string f(text::trimAscii(from)); !f.empty()) return f;
  if (!user.empty() || !usesMS()) return std::string(text::trimAscii(user));
  return std::string(text::trimAscii(msAccount));
}

Result<std::string> sealSecret(std::string_view plain) {
  if (plain.empty()) return std::string();
  // Machine scope, so the service and a copy started by hand both open it; a user who can't
  // write the machine's key still gets it sealed under their own.
  auto blob = platform::protect(plain, platform::Scope::Machine);
  if (!blob) blob = platform::protect(plain, platform::Scope::User);
  if (!blob) return std::unexpected(blob.error());
  return codec::base64Encode(*blob);
}

std::string openSecret(std::string_view stored) {
  auto blob = codec::base64Decode(stored);
  if (!blob || !platform::looksProtected(*blob)) return std::string(stored);
  auto plain = platform::unprotect(*blob, platform::Scope::Machine);
  if (!plain) plain = platform::unprotect(*blob, platform::Scope::User);
  return plain ? *plain : std::string(stored);
}

Settings readSettings(const json::Value& obj) {
  Settings s;
  if (!obj.isObject()) return s;
  auto text = [&](std::string_view key, std::string& out) {
    const json::Value& v = obj[key];
    if (v.isString()) out = v.str();
  };
  text("host", s.host);
  if (auto n = obj["port"].asInt(); obj["port"].isNumber() && n) s.port = *n;
  text("user", s.user);
  text("pass", s.pass);
  text("from", s.from);
  text("fromName", s.fromName);
  text("bcc", s.bcc);
  text("auth", s.auth);
  text("msClient", s.msClient);
  text("msTenant", s.msTenant);
  text("msRefresh", s.msRefresh);
  text("msAccount", s.msAccount);
  text("msRenewed", s.msRenewed);
  text("msErr", s.msErr);
  s.pass = openSecret(s.pass);
  s.msRefresh = openSecret(s.msRefresh);
  return s;
}

Status writeSettings(json::Writer& out, const Settings& s) {
  auto pass = sealSecret(s.pass);
  if (!pass) return std::unexpected(pass.error());
  auto refresh = sealSecret(s.msRefresh);
  if (!refresh) return std::unexpected(refresh.error());
  out.beginObject();
  auto text = [&](std::string_view key, const std::string& v) {
    if (!v.empty()) out.member(key, v);
  };
  text("host", s.host);
  if (s.port != 0) out.member("port", s.port);
  text("user", s.user);
  text("pass", *pass);
  text("from", s.from);
  text("fromName", s.fromName);
  text("bcc", s.bcc);
  text("auth", s.auth);
  text("msClient", s.msClient);
  text("msTenant", s.msTenant);
  text("msRefresh", *refresh);
  text("msAccount", s.msAccount);
  out.member("msRenewed", s.msRenewed.empty() ? std::string(kZeroTime) : s.msRenewed);
  text("msErr", s.msErr);
  out.endObject();
  return {};
}

}  // namespace tessary::mail
