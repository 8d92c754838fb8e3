// The service commands of the program, run as processes against the service table stand-in.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "shared/json/json.h"
#include "shared/platform/process.h"
#include "shared/platform/services.h"
#include "shared/web/baseports.h"
#include "tests/support/env.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "tests/support/tempdir.h"

namespace tessary::zuriredu::testing {

using namespace tessary::testing;
namespace {

namespace fs = std::filesystem;
using tessary::testing::ScopedEnv;
using Words = std::vector<std::string>;

constexpr const char* kDisplay = "Tessary Zuriredu (phone access)";

using tessary::testing::readFile;

// A failed stat gives 0xffff, which no permission value can equal (the mask allows 0777 at most),
// so a missing file fails the comparison.
unsigned modeOf(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0xffff;
}

// The journal without the service's own state reports, which come at their own pace.
std::vector<Words> steps() {
  // Read afresh on each call. With the status lines gone, a position such as s[7] means the same
  // step however many reports came in between.
  auto all = platform::readJournal();
  std::erase_if(all, [](const Words& w) { return w[0] == "status"; });
  return all;
}

// Polls for about ten seconds (500 waits of 20 ms) and wants the whole line word for word. Lines
// are not used up, so an older equal line also satisfies it.
bool journalHas(const Words& line) {
  for (int i = 0; i < 500; ++i) {
    auto all = platform::readJournal();
    if (std::find(all.begin(), all.end(), line) != all.end()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Counts the reports because a restart writes the same line again: with n = 2 the first start's
// report alone is not enough, where journalHas would already say yes.
bool runningReports(long n) {
  for (int i = 0; i < 500; ++i) {
    auto all = platform::readJournal();
    if (std::count(all.begin(), all.end(), Words{"status", "TessaryZuriredu", "RUNNING"}) >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Each test gets its own folder tree and port offset. The program runs as a child process, and
// TESSARY_PROGRAMDATA is set both here and for the child, so both sides look at the same folder.
class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run side by side apart; the removal below
    // clears what an earlier process with the same id may have left.
    root_ = fs::temp_directory_path() / ("zuriredu-svc-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    prepareRoot(root_);
    // Kept as a distance from the base port, since that is what the program takes. If the base
    // were 8000 and 8012 were free, this would be 12, and adding it back gives 8012.
    offset_ = freePortAbove(web::baseport::kDispatch) - web::baseport::kDispatch;
    env_.set("TESSARY_PROGRAMDATA", (root_ / "programdata").string());
    env_.set("TESSARY_SERVICES", std::nullopt);
  }
  void TearDown() override {
    // Stopped before the folder goes, because the service runs from a copy inside it and would
    // otherwise outlive the test.
    if (auto scm = platform::ServiceManager::connect()) scm->stop("TessaryZuriredu");
    fs::remove_all(root_);
  }
  // Runs the program (or another copy) with the words; standard output and the exit status.
  std::pair<std::string, int> command(const std::string& word,
                                      const std::string& program = TESSARY_TEST_PROGRAM) {
    auto r = platform::run(
        {program, word},
        {.timeout = std::chrono::seconds(60),
         .env = {"TESSARY_APPDATA=" + (root_ / "appdata").string(),
                 "TESSARY_CONFIG_DIR=" + (root_ / "config").string(),
                 "TESSARY_PROGRAMDATA=" + (root_ / "programdata").string(),
                 "TESSARY_PORT_OFFSET=" + std::to_string(offset_),
                 "XDG_CONFIG_HOME=" + (root_ / "xdg").string(), "WD_NO_WINDOW=1", "WD_NO_IDLE_EXIT=1",
                 std::string("TESSARY_ADMIN_PASSWORD=") + kTestAdminPassword}});
    // A program that could not be run gives -1, which no exit status of a finished process equals,
    // with the reason in place of its output.
    if (!r) return {r.error().message(), -1};
    return {r->out, r->exitCode};
  }
  // Makes this computer one whose data lives in the shop database (the settings need not work).
  void managed() {
    std::ofstream(root_ / "config/database.json")
        << R"({"role": "server", "server": "127.0.0.1", "port": 1, "user": "u"})";
  }
  fs::path programs() const { return root_ / "programdata/Tessary/programs"; }
  fs::path roaming() const { return root_ / "programdata/Tessary/service/Roaming"; }

  fs::path root_;
  int offset_ = 0;
  ScopedEnv env_;
};

TEST_F(ServiceTest, RefusedWhereTheShopDatabaseIsNotUsed) {
  // The word is bare here, and has two dashes or a slash in the next test; each form has to reach
  // the same command. managed() is not called, which is what brings the refusal.
  auto [out, code] = command("install-service");
  EXPECT_EQ(code, 1);
  EXPECT_EQ(out,
            "error: background services run on the shop's database server - set this computer up as the "
            "server with "
            "Tessary Setup first\n");
  EXPECT_TRUE(platform::readJournal().empty()) << "nothing touched the service table";
  EXPECT_FALSE(fs::exists(programs()));
}

TEST_F(ServiceTest, InstallRunStopAndRemove) {
  managed();
  fs::create_directories(root_ / "appdata/TessaryOfficeCertificate");
  std::ofstream(root_ / "appdata/TessaryOfficeCertificate/office-ca.crt") << "ca";
  fs::create_directories(root_ / "xdg/autostart");
  // A sign-in entry for the install to remove; without it the check further down would pass with
  // nothing done.
  std::ofstream(root_ / "xdg/autostart/TessaryZuriredu.desktop")
      << "[Desktop Entry]\nX-Tessary-Run=\"/x\" --background\n";

  auto [out, code] = command("--install-service");
  ASSERT_EQ(code, 0) << out;
  EXPECT_EQ(out, std::string("installed and started: ") + kDisplay + "\n");
  std::string target = (programs() / "TessaryZuriredu").string();
  std::string rule = std::string("name=") + kDisplay + " (Tessary service)";
  auto s = steps();
  ASSERT_EQ(s.size(), 7u);
  // Only the command, the tool and the process name are compared. The two names follow the order
  // of the kill list in serviceSpec.
  EXPECT_EQ(s[0][0] + " " + s[0][1] + " " + s[0][4], "run taskkill TessaryZuriredu");
  EXPECT_EQ(s[1][0] + " " + s[1][1] + " " + s[1][4], "run taskkill VezodevUzizavud");
  EXPECT_EQ(s[2], (Words{"create", "TessaryZuriredu", target + " -service"}));
  EXPECT_EQ(s[3],
            (Words{"recovery", "TessaryZuriredu", "restart/5", "restart/30", "restart/120", "reset/86400"}));
  // The rule is deleted by name before it is added, since netsh would add a second rule of the
  // same name on a repeated install.
  EXPECT_EQ(s[4], (Words{"run", "netsh", "advfirewall", "firewall", "delete", "rule", rule}));
  // The rule names the installed copy, not the program the command was run from, because the copy
  // is what listens.
  EXPECT_EQ(s[5], (Words{"run", "netsh", "advfirewall", "firewall", "add", "rule", rule, "dir=in",
                         "action=allow", "program=" + target,
                         "remoteip=localsubnet,100.64.0.0/10,fd7a:115c:a1e0::/48", "profile=any"}));
  // The start comes last, so the service never runs before its recovery settings and firewall rule
  // are in place.
  EXPECT_EQ(s[6], (Words{"start", "TessaryZuriredu"}));
  EXPECT_FALSE(fs::exists(root_ / "xdg/autostart/TessaryZuriredu.desktop"))
      << "start at sign-in turned off first";

  // Copies: the program not writable by others, the profile owner-only.
  EXPECT_EQ(modeOf(target), 0755u);
  EXPECT_EQ(modeOf(roaming()), 0700u);
  EXPECT_EQ(modeOf(roaming() / "TessaryZuriredu"), 0700u);
  EXPECT_EQ(modeOf(roaming() / "TessaryZuriredu/settings.json"), 0600u);
  EXPECT_EQ(readFile(roaming() / "TessaryOfficeCertificate/office-ca.crt"), "ca");
  EXPECT_EQ(modeOf(roaming() / "TessaryOfficeCertificate/office-ca.crt"), 0600u);

  // The service runs as the service, with the profile's folders.
  ASSERT_TRUE(journalHas({"status", "TessaryZuriredu", "RUNNING"}));
  Answer info;
  // RUNNING in the journal does not prove that the port answers yet, so the request is repeated up
  // to 300 times, 50 ms apart.
  for (int i = 0; i < 300 && info.status != 200; ++i) {
    info = http(web::baseport::kDispatch + offset_, {.target = "/api/info"});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(info.status, 200);
  EXPECT_NE(info.body.find("\"service\":true"), std::string::npos) << info.body;

  // A second install updates the service; what the service's profile holds stays.
  std::ofstream(roaming() / "TessaryZuriredu/settings.json") << "service's own";
  struct stat before;
  ::stat(target.c_str(), &before);
  auto again = command("/install-service", target);  // from the copy itself: nothing to copy
  ASSERT_EQ(again.second, 0) << again.first;
  EXPECT_EQ(readFile(roaming() / "TessaryZuriredu/settings.json"), "service's own");
  struct stat after;
  ::stat(target.c_str(), &after);
  // Swapping in a new file would change the inode and rewriting it in place would change the
  // modification time, so the two checks together show it was left alone.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  s = steps();
  ASSERT_GE(s.size(), 9u);
  // The first install took positions 0 to 6, so this is the second one's first step: the running
  // service is stopped before anything is changed.
  EXPECT_EQ(s[7], (Words{"stop", "TessaryZuriredu"}));
  EXPECT_TRUE(std::find(s.begin(), s.end(), Words{"config", "TessaryZuriredu", target + " -service"}) !=
              s.end());
  // Still one create after two installs: the second goes through config instead.
  EXPECT_EQ(std::count(s.begin(), s.end(), Words{"create", "TessaryZuriredu", target + " -service"}), 1);
  // Looked for in the full journal, as steps() drops the status lines.
  EXPECT_TRUE(journalHas({"status", "TessaryZuriredu", "STOP_PENDING"}));

  // SIGTERM is the stop control: the service ends with status 0.
  auto scm = platform::ServiceManager::connect();
  ASSERT_TRUE(scm);
  // Waits for the second start to report, since a stop sent during start-up might not end with the
  // status checked below.
  ASSERT_TRUE(runningReports(2)) << "the service started again after the update";
  scm->stop("TessaryZuriredu");
  EXPECT_EQ(scm->state("TessaryZuriredu"), platform::ServiceState::Stopped);
  EXPECT_EQ(scm->lastExit("TessaryZuriredu"), 0);

  auto removed = command("remove-service");
  EXPECT_EQ(removed, (std::pair<std::string, int>{std::string("removed: ") + kDisplay + "\n", 0}));
  s = steps();
  // Counted from the end, because the number of steps before the removal is not fixed. The
  // firewall rule goes first, then the service.
  EXPECT_EQ(s[s.size() - 2], (Words{"run", "netsh", "advfirewall", "firewall", "delete", "rule", rule}));
  EXPECT_EQ(s.back(), (Words{"delete", "TessaryZuriredu"}));
  EXPECT_TRUE(fs::exists(target)) << "the copy stays";
  // Nothing to remove is fine.
  EXPECT_EQ(command("--remove-service"),
            (std::pair<std::string, int>{std::string("removed: ") + kDisplay + "\n", 0}));
}

// A small server in this process plays the copy on the port and notes whether it is asked to quit
// while the program is started in the background.
TEST_F(ServiceTest, AnInstalledServiceKeepsTheCopyOnThePort) {
  // Another version holds the port and would be asked to quit.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Lets the bind succeed even if connections from earlier use of the port are still winding down.
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(web::baseport::kDispatch + offset_));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(fd, 8), 0);
  // Written by the server thread and read by the test, hence atomic.
  std::atomic<bool> askedToQuit = false;
  std::thread other([&] {
    // Runs until accept fails. The shutdown after the command brings that about; closing the
    // socket alone need not wake a thread blocked in accept, and join would then hang.
    for (;;) {
      int c = ::accept(fd, nullptr, nullptr);
      if (c < 0) return;
      char buf[4096];
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      std::string req(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
      // One read is enough, as only the start of the request line matters.
      if (req.starts_with("POST /api/quit")) askedToQuit = true;
      std::string body = R"({"version":"0.1"})";
      std::string answer =
          "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
          std::to_string(body.size()) + "\r\n\r\n" + body;
      (void)!::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
      ::close(c);
    }
  });
  auto scm = platform::ServiceManager::connect();
  ASSERT_TRUE(scm);
  // The service only has to exist in the table; this test never starts it, so any command will do.
  ASSERT_TRUE(scm->create({.name = "TessaryZuriredu", .display = kDisplay, .command = {"/bin/true"}}));
  auto [out, code] = command("background");
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
  other.join();
  // Leaving the port to the other copy counts as success, not as a failed start.
  EXPECT_EQ(code, 0) << out;
  EXPECT_FALSE(askedToQuit) << "the running copy stays while the service is installed";
}

}  // namespace
}  // namespace tessary::zuriredu::testing
