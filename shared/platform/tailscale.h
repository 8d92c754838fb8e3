#pragma once
// The Tailscale command-line program: found once per call, always run from an argument vector
// with a time limit, so a hung Tailscale never holds up the programs that ask it.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"
#include "shared/platform/process.h"

namespace tessary::platform {

// "tailscale" on the command search path, else "Tailscale/tailscale" in the folder named by
// $ProgramFiles; empty when there is none.
std::string tailscaleExe();

struct TailscaleRun {
  bool ok = false;   // started and ended with status 0
  std::string out;   // standard output
  std::string err;   // standard error
  std::string both;  // standard output, then standard error
};

// Runs the program with args. Fails when there is no program (ErrNotFound), when it can't be
// started, or when it runs past the limit (ErrTimedOut; it is killed).
Result<TailscaleRun> runTailscale(const std::vector<std::string>& args,
                                  std::chrono::milliseconds limit = std::chrono::seconds(60));

// What the programs say when there is no Tailscale program on this computer.
inline constexpr const char* kTailscaleMissing = "Tailscale isn't installed on this PC.";

// A short one-line reason for messages: the trimmed output, else err; cut before its first line
// feed (unless that is the first character) and to at most 300 bytes on a character boundary.
std::string firstLine(std::string_view out, std::string_view err);
// The failure of a run as a sentence: kTailscaleMissing when there is no program, "" when it ran.
std::string tsError(const Result<TailscaleRun>& run);
// Tailscale's login link in its output ("" when none): https://login.tailscale.com/ and a run of
// characters other than blanks, quotes and angle brackets.
std::string loginLink(std::string_view out);

// One Funnel entry of `funnel status --json` that is allowed on the internet.
struct FunnelEntry {
  std::string hostPort;  // as Tailscale keys it, "pc.tail9.ts.net:443"
  std::string host;      // "" when hostPort doesn't split into host and port
  std::string port;
  std::string proxy;     // where "/" is forwarded, as written ("" when nothing is)
};
// The entries whose AllowFunnel is true, in the order of their names; parts that don't decode
// read as empty.
std::vector<FunnelEntry> funnelEntries(std::string_view statusJson);
// proxy with its trailing slashes removed ends with ":" and the port.
bool funnelForwardsTo(const FunnelEntry& e, int port);

}  // namespace tessary::platform
