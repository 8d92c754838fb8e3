#pragma once
// This computer's database settings: "database.json" and the server's certificate "server.crt"
// in the shop's settings folder, written by the setup program and read by every program.

#include <string>
#include <string_view>

#include "shared/core/error.h"

namespace tessary::store::pg {

// The contents of "database.json". Defaults are filled by LoadConfig.
struct Config {
  std::string role;      // "server" or "computer"
  std::string server;    // host name or address of the database server
  int port = 0;          // 5432 when absent
  std::string database;  // "tessary" when absent
  std::string user;      // this computer's own login
  std::string password;  // plain after LoadConfig; protected for this computer in the file
  std::string office;    // "main" when absent
  std::string computer;  // this computer's name as the server knows it
  std::string shop;
  std::string setUp;  // RFC 3339, when this computer was set up
  std::string ownerUser;
  bool network = false;
  bool tailscale = false;
  std::string ownerPassword;  // plain after LoadConfig; protected in the file

  // The connection string of this computer's own login: TLS verify-ca against CertFile(),
  // a 10-second connect time-out.
  std::string DSN() const;
};

// The shop's settings folder: $TESSARY_CONFIG_DIR when set and not empty, else "Tessary" in
// the machine's program-data folder.
std::string ConfigDir();
// "database.json" in ConfigDir().
std::string configFile();
// "server.crt" in ConfigDir().
std::string CertFile();

// Reads and checks "database.json". A file that can't be read gives the system's error (a
// missing file is ErrNotFound); bad JSON and missing server or user give the settings messages.
// Passwords come back plain.
Result<Config> LoadConfig();

// One quoted setting of a connection string: key='value' with \ doubled and ' escaped as \'.
std::string kv(std::string_view key, std::string_view value);

// The file form of c: two-blank indented JSON, fields in their fixed order, empty optional
// fields left out, both passwords protected for this computer.
Result<std::string> encodeConfig(const Config& c);
// Writes encodeConfig(c) as "database.json" (owner-only) through a temporary file and a rename.
Status SaveConfig(const Config& c);

// How a protected secret is kept in a JSON text field, and back. readSecret takes a plain value
// as it stands.
Result<std::string> protectSecret(std::string_view plain);
Result<std::string> readSecret(std::string_view stored);

}  // namespace tessary::store::pg
