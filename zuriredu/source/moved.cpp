/*
 * Hooks into the store's moved callback to start the setup program, at most once per process and
 * not at all while managedDir is set. The callback runs launchSetup, which walks the paths from
 * setupCandidates in order.
 */
#include "zuriredu/source/moved.h"

#include <atomic>
#include <cstdlib>
#include <system_error>

#include "shared/platform/process.h"
#include "shared/store/mount.h"
#include "zuriredu/source/datadir.h"

namespace tessary::zuriredu {
namespace {

constexpr const char* kSetupName = "TessarySetup";

}  // namespace

std::vector<std::filesystem::path> setupCandidates() {
  namespace fs = std::filesystem;
  std::vector<fs::path> out;
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) out.push_back(self.parent_path() / kSetupName);
  if (const char* install = std::getenv("TESSARY_INSTALL_DIR"); install != nullptr && *install != '\0') {
    out.push_back(fs::path(install) / kSetupName);
  }
  return out;
}

void launchSetup() {
  for (const auto& candidate : setupCandidates()) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(candidate, ec)) continue;
    (void)platform::start({candidate.string()});
    // Stops at the first file found, even if starting it failed.
    return;
  }
}

void installMovedHook() {
  store::SetOnMoved([](const std::string&) {
    if (!managedDir().empty()) return;
    static std::atomic<bool> launched{false};
    // exchange returns the old value, so of several threads arriving together only one sees false
    // and goes on. The managedDir check comes first and doesn't use up this single launch.
    if (launched.exchange(true)) return;
    launchSetup();
  });
}

}  // namespace tessary::zuriredu
