#pragma once
// Work done by several processes at once, for tests of what the store's locks keep apart.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace tessary::testing {

// Runs body(i) for i in 0..n-1, each in a forked process, all at once; true when every one gave
// true.
inline bool inProcesses(int n, const std::function<bool(int)>& body) {
  std::vector<pid_t> kids;
  bool ok = true;
  for (int i = 0; i < n; ++i) {
    pid_t pid = ::fork();
    if (pid < 0) {
      ok = false;
      break;
    }
    if (pid == 0) std::_Exit(body(i) ? 0 : 1);
    kids.push_back(pid);
  }
  for (pid_t pid : kids) {
    int st = 0;
    ::waitpid(pid, &st, 0);
    ok = ok && WIFEXITED(st) && WEXITSTATUS(st) == 0;
  }
  return ok;
}

}  // namespace tessary::testing
