#pragma once
// The direct pass over an online ledger and the loop that decides when one is due.

#include <optional>
#include <string>

#include "accountingsync/source/checks.h"
#include "shared/core/clock.h"

namespace tessary::acctsync {

// Whether the outbox holds any job file.
bool hasOutbox(const exchange::store& x);

// The work of a pass in its fixed order; the error that ended it.
Status directPass(Acct& a, const exchange::store& x, bool forced, Counters& counts, const Config& c);
// One whole pass with its status bookkeeping; passes never overlap.
void runDirectPass(bool forced, const Config& c);

// The loop's memory between rounds: when its own last pass started.
struct LoopState {
  std::optional<TimePoint> lastPass;
};
// One round of the loop (a tick: forced false; a wake: its value). True when a pass ran.
bool loopRound(LoopState& st, bool forced);
// Ticks every 30 seconds and takes wakes, for the life of the program.
[[noreturn]] void syncLoop();
// Start-up: the page's Sync now runs a pass, and the loop runs on a task of its own.
void startDirectSync();

}  // namespace tessary::acctsync
