/*
 * Prepares a test's root folder and describes the portal to ProgramUnderTest: its binary, ports,
 * ready checks, arguments and environment.
 */
#include "portal/source/testsupport.h"

#include <cstdlib>
#include <fstream>

namespace tessary::portal::testing {

namespace fs = std::filesystem;

int freeOffset() { return tessary::testing::freeOffset(kPublicPort, 2); }

void prepareRoot(const fs::path& root) {
  for (const char* d : {"appdata/TessaryCustomerPortal", "config", "data/zuriredu/portal", "bin"}) {
    fs::create_directories(root / d);
  }
  std::ofstream(root / "appdata/TessaryCustomerPortal/settings.json")
      << "{\"dataDir\": \"" << (root / "data").string() << "\"}";
}

// The spec comes from a lambda called on the spot, because the base class needs it before the
// constructor's body can run.
Portal::Portal(const fs::path& root, int offset, std::vector<std::string> args, bool window)
    : ProgramUnderTest(root, offset, [&] {
        // When the test itself has no PATH, /usr/bin:/bin follows root's bin folder.
        const char* path = ::getenv("PATH");
        return tessary::testing::ProgramSpec{
            .binary = PORTAL_PROGRAM,
            .basePort = kPublicPort,
            .extraPorts = {kSetupPort},
            .ready = {{kPublicPort, "/healthz", ""}, {kSetupPort, "/setup/status", ""}},
            .args = std::move(args),
            .set = {"TESSARY_EXE_PATH=" + std::string(PORTAL_PROGRAM),
                    "PATH=" + (root / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")},
            .window = window,
        };
      }()) {}

}  // namespace tessary::portal::testing
