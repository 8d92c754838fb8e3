/*
 * Turns mail settings into a JSON object and back, and answers from them whether mail can go out
 * and under which address. One list of members drives both directions, so reading and writing
 * can't drift apart. The two secrets pass through sealSecret on the way out and openSecret on the
 * way in, while the Settings a caller holds keeps them plain.
 */
#include "shared/mail/settings.h"

#include "shared/core/base64.h"
#include "shared/core/text.h"
#include "shared/json/members.h"
#include "shared/platform/protect.h"

namespace tessary::mail {

bool Settings::ready() const {
  if (host.empty()) return false;
  if (usesMS()) return !msRefresh.empty() && !msClient.empty() && (!user.empty() || !msAccount.empty());
  return !user.empty() && !pass.empty();
}

namespace {

// The stored record, in the order its members are written.
const json::Members<Settings>& settingsMembers() {
  using S = Settings;
  static const json::Members<Settings> list = [] {
    // Never renewed is written as the zero time, as the older copies read it.
    json::Member<S> renewed = json::textMember("msRenewed", &S::msRenewed);
    // Only writing is replaced, since an ordinary text member is left out when empty. A file's
    // zero time comes back as that text, so both forms mean never.
    renewed.write = [](json::Writer& w, std::string_view k, const S& s) {
      w.member(k, s.msRenewed.empty() ? std::string(kZeroTime) : s.msRenewed);
    };
    return json::Members<S>{
        json::textMember("host", &S::host),         json::wholeMember("port", &S::port),
        json::textMember("user", &S::user),         json::textMember("pass", &S::pass),
        json::textMember("from", &S::from),         json::textMember("fromName", &S::fromName),
        json::textMember("bcc", &S::bcc),           json::textMember("auth", &S::auth),
        json::textMember("msClient", &S::msClient), json::textMember("msTenant", &S::msTenant),
        json::textMember("msRefresh", &S::msRefresh), json::textMember("msAccount", &S::msAccount),
        renewed,                                    json::textMember("msErr", &S::msErr),
    };
  }();
  return list;
}

}  // namespace

std::string Settings::fromAddr() const {
  if (std::string f(text::trimAscii(from)); !f.empty()) return f;
  if (!user.empty() || !usesMS()) return std::string(text::trimAscii(user));
  return std::string(text::trimAscii(msAccount));
}

Result<std::string> sealSecret(std::string_view plain) {
  // An empty secret stays empty, so its member is left out of the file.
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
  // The check after decoding matters: a plain password such as "abcd" is valid base64 too, and
  // without it would go to unprotect as if it were sealed.
  if (!blob || !platform::looksProtected(*blob)) return std::string(stored);
  auto plain = platform::unprotect(*blob, platform::Scope::Machine);
  if (!plain) plain = platform::unprotect(*blob, platform::Scope::User);
  return plain ? *plain : std::string(stored);
}

Settings readSettings(const json::Value& obj) {
  Settings s;
  if (!obj.isObject()) return s;
  (void)json::readMembers(obj, s, settingsMembers());
  s.pass = openSecret(s.pass);
  s.msRefresh = openSecret(s.msRefresh);
  return s;
}

Status writeSettings(json::Writer& out, const Settings& s) {
  Settings sealed = s;
  // Both secrets are sealed before anything is written, so a failure leaves out untouched.
  auto pass = sealSecret(s.pass);
  if (!pass) return std::unexpected(pass.error());
  auto refresh = sealSecret(s.msRefresh);
  if (!refresh) return std::unexpected(refresh.error());
  sealed.pass = std::move(*pass);
  sealed.msRefresh = std::move(*refresh);
  json::writeMembers(out, sealed, settingsMembers());
  return {};
}

}  // namespace tessary::mail
