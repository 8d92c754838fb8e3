#pragma once
// Child processes. A program is always started from an argument vector (never through a
// shell), and a waited-for child always has a time limit: when it runs over, its whole
// process group is killed and the caller gets an error, never a half result.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"

namespace tessary::platform {

// A child that ran over its time limit and was killed.
extern const ErrorKind ErrTimedOut;  // "timed out"

struct RunOptions {
  std::chrono::milliseconds timeout{std::chrono::seconds(60)};
  std::optional<std::string> input;         // bytes for stdin; without them stdin is /dev/null
  std::size_t maxOutput = 4 * 1024 * 1024;  // per stream; the rest is read and dropped
  std::filesystem::path dir;                // working folder; empty: ours
  std::vector<std::string> env;             // "NAME=value" entries added to (or replacing) ours
};

struct RunResult {
  int exitCode = -1;  // the exit status, or -1 when a signal ended the child
  int signal = 0;     // the signal that ended it, or 0
  std::string out;
  std::string err;
  bool outCut = false;  // more than maxOutput was written to stdout
  bool errCut = false;
  bool success() const { return exitCode == 0; }
};

// Runs argv[0] (looked up on PATH when it has no slash) and waits for it. A non-zero exit is a
// result, not an error; errors are: no program, a failed start, a time-out (ErrTimedOut).
Result<RunResult> run(const std::vector<std::string>& argv, const RunOptions& options = {});

// Starts a program that lives on by itself (its own session, no stdin/stdout/stderr) and
// returns its process id. It is reaped in the background when it ends. dir: its working folder
// (empty: ours).
Result<pid_t> start(const std::vector<std::string>& argv, const std::filesystem::path& dir = {});

// A child that lives on beside us with pipes on its standard input and output (its standard error
// goes to the null device), for a line exchange: every write and read has a deadline, so a child
// that stops reading or answering never holds us; one that is left running is killed with its
// process group when this handle goes.
class PipedChild {
 public:
  using Deadline = std::chrono::steady_clock::time_point;
  // Starts the program at path (no PATH search) with these arguments in folder dir.
  static Result<std::unique_ptr<PipedChild>> start(const std::vector<std::string>& argv,
                                                   const std::filesystem::path& dir);
  ~PipedChild();
  PipedChild(const PipedChild&) = delete;
  PipedChild& operator=(const PipedChild&) = delete;

  pid_t pid() const { return pid_; }
  // All of data written by the deadline: ErrTimedOut when it passes, the write's error otherwise.
  Status write(std::string_view data, Deadline deadline);
  // Output that nobody asked for yet: bytes read ahead or waiting on the pipe.
  bool outputWaiting();
  // The next line with its line feed. ErrTimedOut at the deadline; ErrEndOfOutput when the output
  // ends first (a last line without a line feed included).
  Result<std::string> readLine(Deadline deadline);
  // The child sees the end of its input.
  void closeInput();
  // Waits for the child to end, at most limit, and kills it then. True when it ended by itself.
  bool waitOrKill(std::chrono::milliseconds limit);
  // Kills the child's process group and reaps it.
  void kill();

 private:
  PipedChild() = default;
  bool reaped();
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  bool done_ = false;
  std::string ahead_;  // read from the pipe, not yet handed out
};
extern const ErrorKind ErrEndOfOutput;  // "the output ended"

// The full path of an executable named name on PATH, or empty.
std::filesystem::path findOnPath(const std::string& name);

}  // namespace tessary::platform
