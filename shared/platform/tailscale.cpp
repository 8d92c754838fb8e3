#include "shared/platform/tailscale.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace tessary::platform {

std::string tailscaleExe() {
  if (auto p = findOnPath("tailscale"); !p.empty()) return p.string();
  if (const char* pf = std::getenv("ProgramFiles"); pf != nullptr && *pf != '\0') {
    std::filesystem::path cand = std::filesystem::path(pf) / "Tailscale" / "tailscale";
    struct stat st;
    if (::stat(cand.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(cand.c_str(), X_OK) == 0) {
      return cand.string();
    }
  }
  return {};
}

Result<TailscaleRun> runTailscale(const std::vector<std::string>& args, std::chrono::milliseconds limit) {
  std::string exe = tailscaleExe();
  if (exe.empty()) return fail(ErrNotFound, "Tailscale isn't installed");
  std::vector<std::string> argv{exe};
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = run(argv, {.timeout = limit, .maxOutput = 1024 * 1024});
  if (!r) return fail(r.error());
  return TailscaleRun{.ok = r->success(), .out = r->out, .err = r->err, .both = r->out + r->err};
}

}  // namespace tessary::platform
