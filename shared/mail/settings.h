#pragma once
// The shop's mail settings (the member `mail` of the field program's settings file) and the rules
// that decide whether mail can be sent and from which address. The SMTP password and the
// Microsoft refresh token are plain in memory and sealed for this computer in the file.

#include <cstdint>
#include <string>

#include "shared/core/error.h"
#include "shared/json/json.h"

namespace tessary::mail {

// The zero moment, written while the sign-in was never renewed.
inline constexpr std::string_view kZeroTime = "0001-01-01T00:00:00Z";

struct Settings {
  std::string host;
  int64_t port = 0;  // 0: 587
  std::string user, pass, from, fromName, bcc;
  std::string auth;  // "ms" or empty
  std::string msClient, msTenant, msRefresh, msAccount;
  std::string msRenewed;  // RFC 3339; empty or the zero time: never
  std::string msErr;

  bool usesMS() const { return auth == "ms"; }
  // Mail can go out: a host and either a Microsoft sign-in or a user and password (untrimmed).
  bool ready() const;
  // The sender: from, else user (or msAccount with Microsoft sign-in and no user), trimmed.
  std::string fromAddr() const;
  bool operator==(const Settings&) const = default;
};

// Reads the member's object. Members of the wrong type are left empty. A sealed value that opens
// on this computer is read plain; any other value is taken as it stands.
Settings readSettings(const json::Value& obj);

// Writes the object in the file's member order, empty members left out and msRenewed always
// there; pass and msRefresh sealed. Fails when a secret can't be sealed.
Status writeSettings(json::Writer& out, const Settings& s);

// The sealed text of a secret (base64 of the protected bytes) and its reverse; a value that
// doesn't decode and open is returned as it stands.
Result<std::string> sealSecret(std::string_view plain);
std::string openSecret(std::string_view stored);

}  // namespace tessary::mail
