#pragma once
// Test helpers: the portal program as a process on offset ports, with its own folders under a
// temporary root (appdata/, config/, data/, bin/ first on PATH for stand-in tools).

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "portal/source/appstate.h"
#include "tests/support/http.h"
#include "tests/support/program.h"

namespace tessary::portal::testing {

using tessary::testing::Answer;
using tessary::testing::Call;
using tessary::testing::http;

// An offset whose public and setup ports are both free.
int freeOffset();

// Makes root's folders and the portal settings naming root/data as the data folder.
void prepareRoot(const std::filesystem::path& root);

// The portal under test: its public and set-up ports, ready when /healthz and /setup/status answer;
// bin/ under root comes first on its PATH.
class Portal : public tessary::testing::ProgramUnderTest {
 public:
  // window: leave WD_NO_WINDOW unset, so that opening the setup page runs bin/xdg-open.
  Portal(const std::filesystem::path& root, int offset, std::vector<std::string> args = {"-quiet"},
         bool window = false);
  int publicPort() const { return port(kPublicPort); }
  int setupPort() const { return port(kSetupPort); }
  Answer pub(Call c) const { return http(publicPort(), c); }
  Answer setup(Call c) const { return http(setupPort(), c); }
  // A phone registered with body (the key, the PIN and the phone's own members): the session
  // cookie the answer set ("name=value"); empty when it was refused.
  std::string registerPhone(const std::string& body) const {
    auto reg = pub({.method = "POST", .target = "/api/register", .headers = {{"X-WCP", "1"}}, .body = body});
    std::string sc = reg.header("set-cookie");
    if (reg.status != 200 || sc.empty()) return "";
    return sc.substr(0, sc.find(';'));
  }
};

}  // namespace tessary::portal::testing
