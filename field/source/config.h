#pragma once
// The field program's settings file, field.json in the settings folder: technicians, the phones'
// sessions, this computer's port and data folder, the link secret, program-wide switch defaults
// and the settings blocks of other parts. Read once at start into one record (cfg), changed only
// under cfgMu and then written back whole.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/mail/settings.h"

namespace tessary::field {

struct Passkey {
  std::string id, pub;
  int64_t alg = 0;
  std::string rp, kind;
  std::string added;  // RFC 3339 texts as written
  std::string used;   // the zero time when never used
  uint32_t count = 0;
};

struct Device {
  std::string tech;  // the techs key at sign-in
  std::string name;  // kind of device
  std::string created, lastSeen;
  std::vector<Passkey> keys;
};

struct BwRight {
  bool see = false, edit = false, del = false;
};

struct TechAuth {
  std::string salt, hash;  // an empty hash: this person can't sign in
  bool off = false;
  std::string set;
  std::map<std::string, bool> feat;
  bool bitwell = false;
  std::string opId, bwHash;
  // Absent: no limits; present, even empty: only what it grants (so an empty one is kept).
  std::optional<std::map<std::string, BwRight>> bwPerm;
  bool bwAdmin = false;
};

struct Config {
  std::map<std::string, TechAuth> techs;
  std::map<std::string, Device> sessions;  // by token key, never the token
  int64_t port = 0;
  std::string dataDir;
  std::string secret;  // 64 hex characters, made once
  bool noKeyOrders = false, keyOrdersNew = false, noNewCustomers = false, noNewWorkOrders = false,
       noAcceptPay = false, noMarkPaid = false, noAR = false;
  std::optional<mail::Settings> mail;  // none: e-mail is turned off
  bool allowHttp = false;
  int64_t lockSecs = 0;
  bool noBio = false, claimWOs = false, tradeWOs = false, accounting = false;
  json::Value quoteLinks;  // null: none
};

// The record and its lock. Lock order: the operators file before cfgMu before the app lock.
Config& cfg();
std::mutex& cfgMu();
// A copy of the mail settings taken under cfgMu; all empty while e-mail is turned off.
mail::Settings mailCfg();

// Path of field.json in the settings folder.
std::string configFile();

// Reads field.json into cfg (once, at start, before the port is opened). Whatever can't be read
// keeps its default; a file that is there but doesn't read or decode whole is kept as
// field.json.bad-<time> (noted in the crash log) before it is written anew. A missing secret is
// made and saved at once.
void loadConfig();

// Writes cfg whole (two-blank indentation, owner-only, atomic replace). The caller holds cfgMu.
// On failure the record in memory keeps the change.
Status saveConfigLocked();

// The file's text for a record: members in the file's order, empty values left out, secret and
// PIN hashes sealed for this computer.
Result<std::string> encodeConfig(const Config& c);
// A record from the file's text; ok is false when some member couldn't be read (the rest is read).
Config decodeConfig(const json::Value& doc, bool& ok);

// n bytes of the system's secure random source as 2n lower-case hex characters.
std::string randHex(size_t n);
// PBKDF2-HMAC-SHA256 of the PIN with the salt text's bytes, 210000 rounds, 64 hex characters.
std::string hashPin(std::string_view pin, std::string_view salt);

}  // namespace tessary::field
