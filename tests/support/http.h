#pragma once
// Test helpers: a plain HTTP/1.1 client that sends exactly the headers it is given (Host
// included), and a running copy of the program on offset ports with its own folders.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child.h"

// Each test target names the program it runs; the default argument is read where a test calls.
#ifdef ZURIREDU_PROGRAM
#define TESSARY_TEST_PROGRAM ZURIREDU_PROGRAM
#else
#define TESSARY_TEST_PROGRAM ""
#endif

namespace tessary::testing {

struct Answer {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    return it == headers.end() ? "" : it->second;
  }
};

struct Call {
  std::string method = "GET";
  std::string target = "/";
  std::string host;  // "" : 127.0.0.1:<port>
  std::map<std::string, std::string> headers;
  std::string body;
};

// One request on a new connection; status 0 when nothing answered.
Answer http(int port, const Call& call);

// A free TCP port on 127.0.0.1 above the program's fixed port (so that the offset is positive) and
// above the range of outgoing ports.
// span: how many ports from the one returned the program will listen on (its secure and set-up
// listeners follow the main port); all of them are free when it is picked.
int freePortAbove(int base, int span = 1);

// A loopback port nothing listens on (one the kernel gave out, then closed): a peer that refuses.
int closedPort();

// The first-start password the test programs are given (an installation setting).
inline constexpr const char* kTestAdminPassword = "first-start-test-password";

// The program started as a process with a temporary root: appdata/, config/, data/.
class Program {
 public:
  // Runs the program binary with TESSARY_PORT_OFFSET=offset, its folders under root, and args.
  // The binary is the one the test target names in ZURIREDU_PROGRAM unless given.
  Program(const std::filesystem::path& root, int offset, std::vector<std::string> args = {},
          std::string program = TESSARY_TEST_PROGRAM);
  ~Program();
  Program(const Program&) = delete;

  int port() const { return 47322 + offset_; }
  pid_t pid() const;
  // Waits until /api/info answers; false when the process ended first or time ran out.
  bool waitReady(std::chrono::milliseconds limit = std::chrono::seconds(15));
  // The exit status once the process ended within the limit; -1 when it still runs.
  int waitExit(std::chrono::milliseconds limit);
  void stop();

  // Signs in as the first-start admin; later calls through get, send and withSession carry the session.
  bool signIn();
  // The call with this program's session cookie added.
  Call withSession(Call call) const;

  Answer get(const std::string& target) const;
  Answer send(const std::string& method, const std::string& target, const std::string& body = "") const;

 private:
  int offset_;
  std::string cookie_;
  std::unique_ptr<Child> child_;
};

// Sets up root for a program: folders and this computer's settings naming root/data.
void prepareRoot(const std::filesystem::path& root);

}  // namespace tessary::testing
