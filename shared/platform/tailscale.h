#pragma once
// The Tailscale command-line program: found once per call, always run from an argument vector
// with a time limit, so a hung Tailscale never holds up the programs that ask it.

#include <chrono>
#include <string>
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

}  // namespace tessary::platform
