#pragma once
// A program run as a child process by a test: its environment is the test's own with some variables
// set or removed, it gets none of the test's open descriptors beyond standard input, output and
// error (a stand-in's listener would otherwise keep its port taken), and it is ended with SIGTERM
// (SIGKILL after five seconds) when the object goes.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace tessary::testing {

class Child {
 public:
  // set: "NAME=value" entries that replace the test's own; drop: names removed from it ("PREFIX*"
  // removes every name so beginning); output: a file that takes its standard output and error
  // ("": the test's own); errors: a file of its own for standard error.
  Child(const std::string& program, std::vector<std::string> args, std::vector<std::string> set,
        const std::vector<std::string>& drop = {}, const std::string& output = "",
        const std::string& errors = "");
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // The exit status once the process ended within the limit (128 + signal when killed); -1 when
  // it still runs.
  int waitExit(std::chrono::milliseconds limit);
  void stop();

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

}  // namespace tessary::testing
