#pragma once
// The one way tests start a program: its binary as a process with its folders under a temporary
// root, its fixed ports moved by an offset, waited for until it answers, and when it doesn't, a
// reason (its exit status, a port something else holds, the last lines it wrote).

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shared/web/baseports.h"
#include "tests/support/child.h"
#include "tests/support/http.h"

// Each test target names the program it is about (TESSARY_TEST_PROGRAM); Program starts it unless
// told otherwise.
#ifndef TESSARY_TEST_PROGRAM
#define TESSARY_TEST_PROGRAM ""
#endif

namespace tessary::testing {

// A path that answers 200 on one of the program's fixed ports once it serves; holds: text the
// answer must contain as well ("" for any).
struct ReadyCheck {
  int basePort = 0;
  std::string path;
  std::string holds;
  std::map<std::string, std::string> headers;  // sent with the request
};

struct ProgramSpec {
  std::string binary;
  int basePort = 0;               // the program's main fixed port (a shared/web/baseports.h constant)
  std::vector<int> extraPorts;    // its other fixed ports, moved by the same offset
  std::vector<ReadyCheck> ready;  // empty: /api/info on the main port
  std::vector<std::string> args;
  std::vector<std::string> set;  // "NAME=value" entries beyond the folders, the offset and WD_NO_WINDOW
  std::vector<std::string>
      drop;             // names of the test's own variables it must not see ("PREFIX*": all so named)
  bool window = false;  // leave WD_NO_WINDOW unset
  // Its standard output and error go to root/<outputName>.out ("": the binary's name and the offset);
  // with splitErrors, standard error goes to root/<outputName>.err.
  std::string outputName;
  bool splitErrors = false;
};

class ProgramUnderTest {
 public:
  // Runs spec.binary with TESSARY_PORT_OFFSET=offset and TESSARY_APPDATA, TESSARY_CONFIG_DIR and
  // TESSARY_PROGRAMDATA under root (appdata/, config/, programdata/).
  ProgramUnderTest(const std::filesystem::path& root, int offset, ProgramSpec spec);
  virtual ~ProgramUnderTest();
  ProgramUnderTest(const ProgramUnderTest&) = delete;
  ProgramUnderTest& operator=(const ProgramUnderTest&) = delete;

  int offset() const { return offset_; }
  // The main port, or any fixed port of the program, as moved by the offset.
  int port() const { return spec_.basePort + offset_; }
  int port(int base) const { return base + offset_; }
  pid_t pid() const { return child_->pid(); }

  // Waits until every ready check answers. False when the process ended first or time ran out;
  // why() then says what happened, and it is written to standard error.
  bool waitReady(std::chrono::milliseconds limit = std::chrono::seconds(20));
  const std::string& why() const { return why_; }
  // The exit status once the process ended within the limit; -1 when it still runs.
  int waitExit(std::chrono::milliseconds limit) { return child_->waitExit(limit); }
  void stop() { child_->stop(); }

  // What the program wrote to its standard output and error so far.
  std::filesystem::path outputPath() const { return output_; }
  std::string output() const;
  // What it wrote to standard error when kept apart (splitErrors).
  std::string errors() const;

  Answer call(const Call& c) const { return http(port(), c); }
  Answer get(const std::string& target) const { return http(port(), {.target = target}); }

 private:
  std::string notReadyReason(int status) const;

  ProgramSpec spec_;
  int offset_;
  std::filesystem::path output_, errors_;
  std::string why_;
  std::unique_ptr<Child> child_;
};

// The first-start password the test programs are given (an installation setting).
inline constexpr const char* kTestAdminPassword = "first-start-test-password";

// A desk program (dispatch or key shop) under test, with the first-start admin password set and the
// idle exit off, and its sign-in: later calls through get, send and withSession carry the session.
class Program : public ProgramUnderTest {
 public:
  Program(const std::filesystem::path& root, int offset, std::vector<std::string> args = {},
          std::string program = TESSARY_TEST_PROGRAM, int basePort = web::baseport::kDispatch);

  // Signs in as the first-start admin, or as the named operator; later calls carry that session.
  bool signIn(const std::string& user = "admin", const std::string& pw = kTestAdminPassword);
  // The call with this program's session cookie added.
  Call withSession(Call call) const;

  Answer get(const std::string& target) const;
  Answer send(const std::string& method, const std::string& target, const std::string& body = "") const;

 private:
  std::string cookie_;
};

// Tessary_Accounting_Sync under test: its program file is linked into home (TESSARY_EXE_PATH names the
// link), so its settings and log land there; bin/ under root comes first on its PATH (a fake xdg-open);
// ready once its page answers. window: leave WD_NO_WINDOW unset.
class AccountingSync : public ProgramUnderTest {
 public:
  AccountingSync(const std::filesystem::path& root, int offset, std::vector<std::string> args = {},
                 bool window = false, std::string program = TESSARY_TEST_PROGRAM);
  std::filesystem::path home() const { return home_; }

 private:
  std::filesystem::path home_;
};

// An offset at which the fixed ports base..base+span-1 are all free (see freePortAbove).
int freeOffset(int base, int span = 1);

}  // namespace tessary::testing
