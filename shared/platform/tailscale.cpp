/*
 * Finds and starts the Tailscale program and picks facts out of what it prints. runTailscale looks
 * the program up anew for each run and hands back the captured output, while the text helpers
 * start no process and work on whatever string they are given. A program that ran but ended with a
 * failing status is still a successful Result: callers see that in ok, not in the error.
 */
#include "shared/platform/tailscale.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "shared/core/text.h"
#include "shared/json/json.h"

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

std::string firstLine(std::string_view out, std::string_view err) {
  std::string s(text::trimAscii(out));
  if (s.empty()) s = std::string(err);
  // out was trimmed, so a line feed in front can only come from err. Cutting there would leave an
  // empty reason, so such a text keeps its later lines.
  if (auto nl = s.find('\n'); nl != std::string::npos && nl > 0) s.resize(nl);
  if (s.size() > 300) {
    // s[n] is the first byte dropped; while it continues a UTF-8 character the cut moves back. A
    // three-byte character at bytes 298 to 300 is left out whole, giving 298 bytes.
    size_t n = 300;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    s.resize(n);
  }
  return s;
}

std::string tsError(const Result<TailscaleRun>& run) {
  if (!run) {
    if (run.error().is(ErrNotFound)) return kTailscaleMissing;
    return run.error().message();
  }
  return "";
}

std::string loginLink(std::string_view out) {
  constexpr std::string_view kHost = "https://login.tailscale.com/";
  size_t from = 0;
  while (true) {
    auto at = out.find(kHost, from);
    if (at == std::string_view::npos) return "";
    size_t end = at + kHost.size();
    while (end < out.size()) {
      unsigned char c = static_cast<unsigned char>(out[end]);
      if (c <= ' ' || c == '"' || c == '\'' || c == '<' || c == '>' || c == 0x7F) break;
      ++end;
    }
    // A bare address is no link; the search goes on behind it, so a full link later in the output
    // is still found.
    if (end > at + kHost.size()) return std::string(out.substr(at, end - at));
    from = end;
  }
}

std::vector<FunnelEntry> funnelEntries(std::string_view statusJson) {
  std::vector<FunnelEntry> found;
  auto st = json::parse(statusJson, {.firstValueOnly = true});
  if (!st || !st->isObject()) return found;
  const json::Value& allow = (*st)["AllowFunnel"];
  const json::Value& web = (*st)["Web"];
  if (!allow.isObject()) return found;
  for (const auto& [hostPort, on] : allow.object()) {
    if (!on.asBool()) continue;
    FunnelEntry e{.hostPort = hostPort};
    if (const auto& handlers = web[hostPort]["Handlers"]; handlers.isObject()) {
      if (const auto& p = handlers["/"]["Proxy"]; p.isString()) e.proxy = p.str();
    }
    // The last colon splits, so "h.ts.net:8443" gives "h.ts.net" and "8443". A key without one, or
    // with its only colon in front, is still listed.
    if (auto colon = hostPort.rfind(':'); colon != std::string::npos && colon > 0) {
      e.host = hostPort.substr(0, colon);
      e.port = hostPort.substr(colon + 1);
    }
    found.push_back(std::move(e));
  }
  return found;
}

bool funnelForwardsTo(const FunnelEntry& e, int port) {
  std::string cut = e.proxy;
  while (cut.ends_with('/')) cut.pop_back();
  // The colon makes the whole port count: ":5005" doesn't end with ":505". A proxy with a path
  // after the port doesn't match.
  return cut.ends_with(":" + std::to_string(port));
}

}  // namespace tessary::platform
