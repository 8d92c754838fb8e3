#pragma once
// The page's routes for the shop's database server: setting this computer up as the server
// (installing PostgreSQL when asked, bringing a data folder in), joining a user computer to the
// server with a pairing code, and the server's computers list and codes.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/web/request.h"
#include "shared/web/router.h"

namespace tessary::setup {

// 20 characters from the cryptographic source over an alphabet without look-alikes.
std::string randPass();
// A value for inside single quotes of a connection string: \ doubled, ' as \'.
std::string esc(std::string_view s);

// The server set-up and the pairing, on a body already read (the routes read it first).
Result<json::Value> setUpServer(const json::Value& body);
Result<json::Value> joinServer(const json::Value& body);
// The server's computers, oldest first, with `self` its own login.
Result<json::Value> listComputers();
Result<json::Value> removeComputer(const std::string& login);
Result<json::Value> newCode();
Result<json::Value> endCode();

// Splits "host:port" or "[v6]:port"; false when s isn't of that form.
bool splitHostPort(std::string_view s, std::string& host, std::string& port);

// /api/server, /api/join, /api/computers, /api/remove, /api/newcode, /api/endcode.
void addServerRoutes(web::Router& router);

// Test seam: the pause between a service's stop and its start after a replace. Returns the old.
using PauseFn = std::function<void(std::chrono::milliseconds)>;
PauseFn setRestartPauseForTest(PauseFn fn);

}  // namespace tessary::setup
