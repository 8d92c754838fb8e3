#pragma once
// The tests' and benchmarks' HTTP client: plain HTTP/1.1 on loopback that sends exactly the
// headers it is given (Host included), and free ports to run programs on.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
  std::chrono::milliseconds timeout = std::chrono::seconds(30);  // for each read of the answer
};

// One request on a new connection; status 0 when nothing answered.
Answer http(int port, const Call& call);

// A free TCP port on 127.0.0.1 above the program's fixed port (so that the offset is positive) and
// above the range of outgoing ports.
// span: how many ports from the one returned the program will listen on (its secure and set-up
// listeners follow the main port); all of them are free when it is picked, and claimed for the rest
// of this process, so that no other test process picks them before the program listens.
int freePortAbove(int base, int span = 1);

// Claims ports port..port+span-1 for the rest of this process: false (nothing claimed) when a live
// process, this one included, claimed one of them already. The browser tests claim theirs by the
// same names.
bool claimPorts(int port, int span = 1);
inline constexpr const char* kPortClaimPrefix = "tessary-test-port-";

// text with each "{port}" (or "{port+N}", "{port-N}") replaced by base (plus or minus N): host and
// address texts in test tables, written without a program's port number.
std::string withPort(std::string_view text, int base);

// A loopback port nothing listens on (one the kernel gave out, then closed): a peer that refuses.
int closedPort();

// Sets up root for a program: folders and this computer's settings naming root/data.
void prepareRoot(const std::filesystem::path& root);

}  // namespace tessary::testing

// Tests that include this header for the desk launcher (Program) find it here.
#include "tests/support/program.h"
