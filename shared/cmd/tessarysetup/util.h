#pragma once
// The setup program's frame: its fixed values, command line, log, request body reading, the route
// wrapper with the program-wide `busy` lock, the quit route and the state answer.

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/web/baseports.h"
#include "shared/web/response.h"

namespace tessary::setup {

inline constexpr const char* kVersion = "1.16";
inline constexpr int kPort = web::baseport::kSetup;
inline constexpr const char* kProgramName = "TessarySetup";
inline constexpr size_t kBodyLimit = 65536;

// The page port with TESSARY_PORT_OFFSET added, and its page address "http://127.0.0.1:<port>/".
int pagePort();
std::string pageURL();

struct Flags {
  bool backup = false;
  long keep = 14;
  bool nowindow = false;
  bool uninstall = false;
  bool updater = false;
  bool version = false;
};

// Parses the arguments after the program's path. A flag we don't know or a bad value gives the
// problem followed by the list of flags (what goes to standard error before exit 2).
Result<Flags> parseFlags(const std::vector<std::string>& args);

// The install folder: $TESSARY_INSTALL_DIR when set, else the machine's program folder.
std::string installDir();

// "setup.log" in the shop's settings folder.
std::string logPath();
// Appends "YYYY-MM-DD HH:MM:SS  text\r\n" in local time; any failure drops the line.
void logLine(std::string_view text);

// Decodes a POST body of at most 65536 bytes; any other method is refused with "POST only".
Result<json::Value> read(web::Request& r);

// The program-wide lock: every /api/ route runs under it; the quit route takes it for good.
std::timed_mutex& busy();

// A route's handler: an answer value, or an error whose text is a sentence for the user.
using RouteFn = std::function<Result<json::Value>(web::Request&)>;

// X-WDL exactly "1", then the handler under `busy`; errors become 400 {error} and a log line
// "path: text".
web::Handler wrap(std::string path, RouteFn fn);

// POST /api/quit: 200 {ok:true} and `exit` after 300 ms when `busy` is free (it is never given
// back), 409 while a route holds it.
web::Handler quitRoute(std::function<void()> exit);

// Whether something accepts a TCP connection on 127.0.0.1 at the PostgreSQL port within 800 ms.
bool pgAnswers();
// The same for a host (an IPv6 one may be in square brackets) and port.
bool pgAnswers(std::string host, int port);
// The port pgAnswers knocks on: 5432, or $TESSARY_SETUP_PG_PORT for tests.
int pgPort();

// The members of GET /api/state.
json::Value state();

// The route table and the page files, behind the this-computer guard for the page port.
web::Handler pageHandler(std::function<void()> exit);

}  // namespace tessary::setup
