#pragma once
// Pairing codes and the computers list. A code is the password of the role wdl_pairing, which may
// only run wdl_add; a computer that signs in with it gets a login of its own. The server side runs
// with the owner's connection string; Join runs on the computer being added.

#include <string>
#include <utility>
#include <vector>

#include "shared/core/clock.h"
#include "shared/core/error.h"
#include "shared/dbserver/server.h"

namespace tessary::dbserver {

struct Computer {
  std::string Login;
  std::string Name;
  std::string Added;  // RFC 3339
  bool Connected = false;
};

struct Code {
  std::string code;  // "ABCD-EFGH"
  TimePoint expires{};
};

// A new code for 24 hours; the previous one stops working.
Result<Code> NewCode(const Config& server);
// No code works any more.
Status EndCode(const Config& server);

// Runs wdl_add over a connection that may run it; answers (login, password).
Result<std::pair<std::string, std::string>> addComputer(Session& s, const std::string& name);

// Pairs this computer with the server and writes its settings. Port 0 means 5432; an empty
// computer name means this computer's name.
Result<Config> Join(const std::string& server, int port, const std::string& code,
                    const std::string& computer);

// A failed pairing sign-in as a sentence for the user.
Error explainJoin(const std::string& server, const Error& err);

// The computers in use, oldest first.
Result<std::vector<Computer>> Computers(const Config& server);
// Removes a computer: its login stops working at once. The server's own login is refused.
Status RemoveComputer(const Config& server, const std::string& login);

}  // namespace tessary::dbserver
