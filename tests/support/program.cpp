/*
 * Starts a program with its folders under the test's root and its ports moved by an offset, then
 * polls it over HTTP until its ready checks pass. The constructor settles the environment, output
 * files and command before the process starts; waitReady then watches for an early exit and for
 * answers, and leaves the reason for a failure in why_. Program adds a session cookie that signIn
 * stores and later calls send. AccountingSync starts its program through a link under root, which
 * has to exist before the base class starts the process.
 */
#include "tests/support/program.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include "tests/support/files.h"

namespace tessary::testing {
namespace {

namespace fs = std::filesystem;

// Whether something listens on 127.0.0.1:port (a connection is accepted).
bool listening(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool taken = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return taken;
}

// Walks back from the end and stops just after the n-th line end it meets. For "a\nb\nc\n" and n =
// 2 it skips the final line end, counts those at 3 and 1, and returns "b\nc\n". A text with fewer
// lines comes back whole.
std::string lastLines(const std::string& text, size_t n) {
  size_t start = text.size();
  if (start > 0 && text[start - 1] == '\n') --start;  // the last line's own end
  for (size_t lines = 0; start > 0; --start) {
    if (text[start - 1] == '\n' && ++lines == n) break;
  }
  return text.substr(start);
}

}  // namespace

ProgramUnderTest::ProgramUnderTest(const fs::path& root, int offset, ProgramSpec spec)
    : spec_(std::move(spec)), offset_(offset) {
  // The offset in the default name keeps apart two runs of one binary under the same root: /b/desk
  // at offset 53000 writes desk-53000.out.
  std::string name = spec_.outputName.empty()
                         ? fs::path(spec_.binary).filename().string() + "-" + std::to_string(offset)
                         : spec_.outputName;
  output_ = root / (name + ".out");
  if (spec_.splitErrors) errors_ = root / (name + ".err");
  // From here on ready is never empty; with no checks, waitReady would report success in its first
  // round.
  if (spec_.ready.empty()) spec_.ready.push_back({spec_.basePort, "/api/info", ""});
  std::vector<std::string> env = {
      "TESSARY_PORT_OFFSET=" + std::to_string(offset),
      "TESSARY_APPDATA=" + (root / "appdata").string(),
      "TESSARY_CONFIG_DIR=" + (root / "config").string(),
      "TESSARY_PROGRAMDATA=" + (root / "programdata").string(),
  };
  std::vector<std::string> drop = spec_.drop;
  // The test's own environment may carry the variable, so leaving it out of env isn't enough: it
  // has to be dropped too.
  if (spec_.window) {
    drop.push_back("WD_NO_WINDOW");
  } else {
    env.push_back("WD_NO_WINDOW=1");
  }
  env.insert(env.end(), spec_.set.begin(), spec_.set.end());
  fs::create_directories(root);
  // Each run's output starts empty.
  writeFile(output_, "");
  if (!errors_.empty()) writeFile(errors_, "");
  // TESSARY_PROGRAM_LAUNCHER names a command the program is run under (scripts/code-order.sh runs
  // the benches' programs under a profiler so): it gets the program and its arguments.
  std::vector<std::string> args = spec_.args;
  std::string binary = spec_.binary;
  if (const char* launcher = std::getenv("TESSARY_PROGRAM_LAUNCHER"); launcher != nullptr && *launcher != '\0') {
    // The program moves into the arguments before binary is overwritten: launcher prof with
    // /b/desk --x runs prof /b/desk --x. spec_.binary stays as it was, so messages still name the
    // program.
    args.insert(args.begin(), binary);
    binary = launcher;
  }
  child_ = std::make_unique<Child>(binary, std::move(args), std::move(env), drop, output_.string(),
                                   errors_.string());
}

ProgramUnderTest::~ProgramUnderTest() = default;

std::string ProgramUnderTest::output() const { return readFile(output_); }
std::string ProgramUnderTest::errors() const { return errors_.empty() ? "" : readFile(errors_); }

std::string ProgramUnderTest::notReadyReason(int status) const {
  std::string why = spec_.binary + " (port offset " + std::to_string(offset_) + ") ";
  if (child_->pid() < 0 && status < 0) {
    why += "could not be started";
  } else if (status >= 0) {
    why += "ended with exit status " + std::to_string(status) + " before it was ready";
  } else {
    why += "was not ready in time";
  }
  if (status >= 0) {
    // A port held by something else is the usual cause of an early end.
    std::vector<int> ports = {spec_.basePort};
    ports.insert(ports.end(), spec_.extraPorts.begin(), spec_.extraPorts.end());
    // The program itself has ended by now, so whatever accepts a connection here is something
    // else.
    for (int base : ports) {
      if (listening(port(base)))
        why += "; port " + std::to_string(port(base)) + " is taken by another process";
    }
  } else {
    // Asks each check once more to show which one fails. This comes after the time limit and can
    // add seconds to it.
    for (const auto& r : spec_.ready) {
      Answer a = http(port(r.basePort),
                      {.target = r.path, .headers = r.headers, .timeout = std::chrono::seconds(2)});
      why += "; " + r.path + " on port " + std::to_string(port(r.basePort)) + " answered " +
             (a.status == 0 ? std::string("nothing") : std::to_string(a.status));
    }
  }
  std::string out = lastLines(output() + errors(), 20);
  why += out.empty() ? "; it wrote nothing" : "; its last lines:\n" + out;
  return why;
}

bool ProgramUnderTest::waitReady(std::chrono::milliseconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    // A zero limit only looks. Checking before the requests reports a dead program at once instead
    // of at the time limit.
    int status = waitExit(std::chrono::milliseconds(0));
    if (status >= 0 || child_->pid() < 0) {
      why_ = notReadyReason(status);
      std::fprintf(stderr, "%s\n", why_.c_str());
      return false;
    }
    // The checks must all pass in the same round; one that passed earlier is asked again.
    bool all = true;
    for (const auto& r : spec_.ready) {
      Answer a = http(port(r.basePort),
                      {.target = r.path, .headers = r.headers, .timeout = std::chrono::seconds(2)});
      if (a.status != 200 || (!r.holds.empty() && a.body.find(r.holds) == std::string::npos)) {
        all = false;
        break;
      }
    }
    if (all) {
      why_.clear();
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  why_ = notReadyReason(-1);
  std::fprintf(stderr, "%s\n", why_.c_str());
  return false;
}

Program::Program(const fs::path& root, int offset, std::vector<std::string> args, std::string program,
                 int basePort)
    : ProgramUnderTest(
          root, offset,
          {.binary = std::move(program),
           .basePort = basePort,
           .args = std::move(args),
           .set = {"WD_NO_IDLE_EXIT=1", std::string("TESSARY_ADMIN_PASSWORD=") + kTestAdminPassword}}) {}

bool Program::signIn(const std::string& user, const std::string& pw) {
  // Test names and passwords hold no characters that need escaping.
  std::string body = R"({"user":")" + user + R"(","pw":")" + pw + "\"}";
  Answer a =
      http(port(), {.method = "POST", .target = "/api/login", .headers = {{"X-WDL", "1"}}, .body = body});
  std::string cookie = a.header("set-cookie");
  if (a.status != 200 || cookie.empty()) {
    std::fprintf(stderr, "sign-in failed: %d %s\n", a.status, a.body.c_str());
    return false;
  }
  // Keeps the name and value without the attributes: "sid=abc; Path=/" becomes "sid=abc". A failed
  // sign-in returns before this, so an earlier session stays in use.
  cookie_ = cookie.substr(0, cookie.find(';'));
  return true;
}

Call Program::withSession(Call call) const {
  // Replaces a Cookie header the caller set; before any sign-in the call goes out unchanged.
  if (!cookie_.empty()) call.headers["Cookie"] = cookie_;
  return call;
}

// Hides the base class's get, which isn't virtual: through a ProgramUnderTest reference the
// request carries no session.
Answer Program::get(const std::string& target) const {
  return http(port(), withSession({.method = "GET", .target = target}));
}

Answer Program::send(const std::string& method, const std::string& target, const std::string& body) const {
  return http(port(),
              withSession({.method = method, .target = target, .headers = {{"X-WDL", "1"}}, .body = body}));
}

namespace {

fs::path linkedHome(const fs::path& root, const std::string& program) {
  fs::path home = root / "home";
  fs::create_directories(home);
  fs::create_directories(root / "bin");
  fs::path link = home / fs::path(program).filename();
  std::error_code ec;
  // A second start under the same root keeps the link it finds. The target is stored as given, so
  // a relative program path would be resolved from home, not from the working directory.
  if (!fs::is_symlink(link, ec)) fs::create_symlink(program, link);
  return home;
}

}  // namespace

AccountingSync::AccountingSync(const fs::path& root, int offset, std::vector<std::string> args, bool window,
                               std::string program)
    : ProgramUnderTest(root, offset, [&] {
        // Runs while the base class's arguments are evaluated, so the link exists before the
        // process starts. home_ isn't constructed yet at that point, hence the local home.
        fs::path home = linkedHome(root, program);
        const char* path = ::getenv("PATH");
        return ProgramSpec{
            .binary = (home / fs::path(program).filename()).string(),
            .basePort = web::baseport::kAccountingSync,
            .ready = {{web::baseport::kAccountingSync, "/", ""}},
            .args = std::move(args),
            .set = {"TESSARY_EXE_PATH=" + (home / fs::path(program).filename()).string(),
                    "PATH=" + (root / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")},
            .window = window,
        };
      }()),
      home_(root / "home") {}

// With base 8000 and a picked port of 61230 the offset is 53230, and port(8000) gives 61230 again.
int freeOffset(int base, int span) { return freePortAbove(base, span) - base; }

}  // namespace tessary::testing
