#pragma once
// The PostgreSQL client's standard password file of the account that runs us: where a computer
// that follows a pointer file (which never carries a password) takes its password from.

#include <string>

#include "shared/core/error.h"

namespace tessary::store::pg {

// Where the client library looks for it: $PGPASSFILE when set, else ".pgpass" in the home folder
// ($HOME, else the account's home from the user database).
std::string passwordFilePath();

// Puts the connection's password into that file, for the host, port, database and user the
// client library would match it by (its defaults filled in as it fills them). An entry for the
// same four is replaced; the new entries come first, so no wildcard entry above them wins; every
// other line stays. The file is written whole through a rename and is owner-only (the client
// ignores a password file others can read). Answers the file's path, or "" when the string
// carries no password (nothing is written then).
Result<std::string> rememberPassword(const std::string& dsn);

}  // namespace tessary::store::pg
