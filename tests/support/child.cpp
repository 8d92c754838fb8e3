/*
 * Starts a program with a prepared environment, argument list and descriptors, then polls for its
 * end. The calls share pid_, which is -1 after a failed spawn or once the child is reaped, so a
 * later wait or stop never touches a process number that may have been reused.
 */
#include "tests/support/child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <string_view>
#include <thread>

extern char** environ;

namespace tessary::testing {
namespace {

std::string_view nameOf(std::string_view kv) { return kv.substr(0, kv.find('=')); }

bool dropped(const std::vector<std::string>& drop, std::string_view name) {
  return std::any_of(drop.begin(), drop.end(), [&](const std::string& d) {
    return d.ends_with('*') ? name.starts_with(std::string_view(d).substr(0, d.size() - 1)) : name == d;
  });
}

}  // namespace

Child::Child(const std::string& program, std::vector<std::string> args, std::vector<std::string> set,
             const std::vector<std::string>& drop, const std::string& output, const std::string& errors) {
  std::vector<std::string> env = std::move(set);
  // Counted before the loop appends to env, so inherited names are compared with the caller's
  // entries only.
  const std::size_t own = env.size();
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view kv = *e;
    bool replaced = std::any_of(env.begin(), env.begin() + static_cast<std::ptrdiff_t>(own),
                                [&](const std::string& s) { return nameOf(s) == nameOf(kv); });
    // drop filters inherited variables only: a name in both lists keeps its value from set.
    if (!replaced && !dropped(drop, nameOf(kv))) env.emplace_back(kv);
  }
  // Pointers are taken once env has stopped growing, as a reallocation would leave them dangling.
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (auto& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!output.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (errors.empty()) posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  if (!errors.empty())
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  // Actions run in the order added, so 1 and 2 are in place before the rest is closed.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

Child::~Child() { stop(); }

int Child::waitExit(std::chrono::milliseconds limit) {
  if (pid_ < 0) return status_;
  auto until = std::chrono::steady_clock::now() + limit;
  // Checks before looking at the clock, so even a zero limit notices a child that has ended.
  do {
    int st = 0;
    if (::waitpid(pid_, &st, WNOHANG) == pid_) {
      pid_ = -1;
      // An exit with 3 gives 3, a SIGKILL (9) gives 137.
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      return status_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < until);
  return -1;
}

void Child::stop() {
  if (pid_ < 0) return;
  ::kill(pid_, SIGTERM);
  // A reaped child's status is never negative, so this means it still runs.
  if (waitExit(std::chrono::seconds(5)) < 0) {
    ::kill(pid_, SIGKILL);
    waitExit(std::chrono::seconds(5));
  }
}

}  // namespace tessary::testing
