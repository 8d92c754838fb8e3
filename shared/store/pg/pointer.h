#pragma once
// Pointer files: "tessary-database.json" in a data folder that was switched over to the
// database. It names the database and the office; the store's discovery finds it and opens the
// office through the opener registered here.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/core/error.h"
#include "shared/store/fs.h"

namespace tessary::store::pg {

struct Pointer {
  std::string database;  // a connection string (key-value or postgresql URL)
  std::string office;    // "" means "main"
};

// The connection settings a pointer may carry; anything else (a service file, a password file,
// client keys, options sent to the server) is refused.
inline constexpr std::string_view kPointerSettings[] = {
    "host", "hostaddr", "port", "dbname", "user", "password", "sslmode", "sslrootcert", "connect_timeout"};

// The settings of a connection string that have a value, read by the client library's own parser,
// in its order. A string it can't read gives its message (which may quote the string).
Result<std::vector<std::pair<std::string, std::string>>> parseDSN(const std::string& dsn);

// Checks a connection string: it must parse and hold only kPointerSettings.
Status checkPointerDSN(const std::string& dsn);

// Reads a pointer file: (connection string exactly as written, office). The string must name a
// database and pass checkPointerDSN.
Result<Pointer> ReadPointer(std::string_view bytes);

// The file form: two-blank indented JSON, office left out when empty. A password in the
// connection string is left out: the file is readable by every user of the data folder, and a
// computer that follows the pointer takes its password from its own PostgreSQL password file.
Result<std::string> encodePointer(const Pointer& p);

// The connection string without any password (key-value pair, URL user-info or query value).
Result<std::string> withoutPassword(const std::string& dsn);

// The opener of pointer files: ReadPointer, then the shared handle of that office.
Result<std::shared_ptr<FS>> openPointer(const std::string& folder, std::string_view bytes);

// Registers openPointer with the store's discovery. Done once at program start by linking this
// library; tests that reset routing call it again.
void RegisterOpener();

}  // namespace tessary::store::pg
