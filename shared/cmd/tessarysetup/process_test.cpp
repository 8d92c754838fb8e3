// The setup program as a process on an offset port with its own settings and install folders.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <signal.h>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shared/platform/process.h"
#include "shared/platform/services.h"
#include "shared/web/baseports.h"
#include "tests/support/env.h"
#include "tests/support/http.h"
#include "tests/support/program.h"
#include "shared/cmd/tessarysetup/setuprun_test.h"

namespace {

using tessary::setup::testkit::Folder;
using tessary::setup::testkit::freeOffset;
using tessary::setup::testkit::SetupRun;
namespace fs = std::filesystem;

// A file that is missing or can't be opened gives "", so the polls and searches below treat a log
// that isn't there yet as one without the wanted text.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(SetupProcess, VersionPrintsAndStartsNothingElse) {
  Folder f;
  // The second case puts -backup after -version: the version wins and no backup starts. The check
  // after the loop covers both runs, since they share one config folder and a run that went
  // further would have left setup.log there.
  for (auto args : std::vector<std::vector<std::string>>{{"-version"}, {"-version", "-backup"}}) {
    SetupRun s(f, freeOffset(), args);
    EXPECT_EQ(s.waitExit(), 0);
    EXPECT_EQ(s.out(), "1.16\n");
  }
  EXPECT_FALSE(fs::exists(f.root() / "config" / "setup.log"));
}

TEST(SetupProcess, BadCommandLineExits2WithTheFlagList) {
  Folder f;
  // The first case is an unknown flag, the second a known flag whose value isn't a number. Both
  // give exit status 2, with the flag list on the error output and nothing on standard output.
  for (auto args : std::vector<std::vector<std::string>>{{"-frobnicate"}, {"-keep", "x"}}) {
    SetupRun s(f, freeOffset(), args);
    EXPECT_EQ(s.waitExit(), 2) << args[0];
    EXPECT_NE(s.err().find("-nowindow"), std::string::npos) << s.err();
    EXPECT_EQ(s.out(), "");
  }
}

// A fake installed Setup: prints its version for -version, otherwise records its arguments.
void fakeInstalled(const Folder& f, const std::string& version) {
  // The script takes the file name and folder where Setup looks for an installed copy of itself.
  // With -version it answers and stops, so only a real start leaves the file "started" behind.
  auto p = f.root() / "install" / "TessarySetup";
  std::ofstream(p) << "#!/bin/sh\n"
                   << "if [ \"$1\" = -version ]; then echo '" << version << "'; exit 0; fi\n"
                   << "echo \"$@\" > '" << (f.root() / "started").string() << "'\n";
  fs::permissions(p, fs::perms::owner_all);
}

TEST(SetupProcess, NewerInstalledCopyTakesOver) {
  // The running program is 1.16. 1.16.1 is newer and takes over; an equal 1.16 doesn't. 1.9 shows
  // that the parts compare as numbers: as text "1.9" would sort after "1.16", but 9 is less than
  // 16.
  struct Case {
    const char* installed;
    bool handsOff;
  } cases[] = {{"1.16.1", true}, {"1.16", false}, {"1.9", false}};
  for (const auto& c : cases) {
    Folder f;
    fakeInstalled(f, c.installed);
    SetupRun s(f, freeOffset(), {"-keep", "3"});
    if (c.handsOff) {
      EXPECT_EQ(s.waitExit(), 0) << c.installed;
      // The installed copy is a process of its own and may write its file after the one that
      // started it has ended, so this looks up to 250 times 20 ms, or 5 seconds.
      for (int i = 0; i < 250 && !fs::exists(f.root() / "started"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      // The arguments reach the installed copy unchanged; the script joins them with a blank.
      EXPECT_EQ(slurp(f.root() / "started"), "-keep 3\n");
      EXPECT_NE(slurp(f.root() / "config" / "setup.log").find("the installed Setup 1.16.1 is newer"),
                std::string::npos);
      // The copy that handed over must not be serving as well. Status 0 means that no HTTP answer
      // came.
      EXPECT_EQ(s.api("GET", "/api/state").status, 0);
    } else {
      EXPECT_TRUE(s.waitReady()) << c.installed << s.err();
      EXPECT_FALSE(fs::exists(f.root() / "started")) << c.installed;
    }
  }
}

TEST(SetupProcess, GuardsRoutesAndServesThePage) {
  Folder f;
  SetupRun s(f, freeOffset(), {"-nowindow"});
  ASSERT_TRUE(s.waitReady()) << s.err();
  // The guard wants exactly "1": a null value, another word and a longer text that begins with 1
  // are all refused before the route runs. The page and the two icons further down are fetched
  // with null and still answer 200, so the guard covers the API routes and not what a browser
  // loads first.
  for (const char* v : {static_cast<const char*>(nullptr), "true", "11"}) {
    auto a = s.api("GET", "/api/state", v);
    EXPECT_EQ(a.status, 403);
    EXPECT_EQ(a.body, "forbidden");
  }
  auto st = s.api("GET", "/api/state");
  EXPECT_NE(st.body.find("\"version\":\"1.16\""), std::string::npos) << st.body;
  // This folder holds no database.json, so the state has no role to report.
  EXPECT_EQ(st.body.find("\"role\""), std::string::npos);
  // The server route reads its body through the wrapper; the move listing never fails.
  auto server = s.api("POST", "/api/server", "1", "{}");
  EXPECT_EQ(server.status, 400);
  EXPECT_EQ(server.body, "{\"error\":\"type the shop's name\"}\n") << server.body;
  // The guard value is right here, so the 400 comes from the method and not from the guard.
  EXPECT_EQ(s.api("GET", "/api/server", "1").status, 400) << "POST only";
  auto move = s.api("GET", "/api/move", "1");
  EXPECT_EQ(move.status, 200);
  EXPECT_NE(move.body.find("\"places\":"), std::string::npos) << move.body;
  auto page = s.api("GET", "/", nullptr);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<title>Tessary Setup</title>"), std::string::npos);
  EXPECT_EQ(s.api("GET", "/icon.png", nullptr).status, 200);
  EXPECT_EQ(s.api("GET", "/favicon.ico", nullptr).status, 200);
}

TEST(SetupProcess, SecondCopyTakesThePortThroughQuit) {
  Folder f;
  // Both copies get the same offset and so want the same port. That clash is what the test is
  // about; a fresh offset for the second would let both run side by side.
  int offset = freeOffset();
  SetupRun first(f, offset, {"-nowindow"}, "first");
  ASSERT_TRUE(first.waitReady()) << first.err();
  SetupRun second(f, offset, {"-nowindow"}, "second");
  // The first copy is idle, so it gives way and ends with success. Only then can the second listen
  // on the port, which is why its readiness is checked last.
  EXPECT_EQ(first.waitExit(), 0);
  EXPECT_TRUE(second.waitReady()) << second.err();
}

TEST(SetupProcess, BusyCopyKeepsThePortAndTheNewOneOpensItsPage) {
  Folder f;
  fs::path bin = f.root() / "bin";
  fs::create_directories(bin);
  // A sign-in that holds the first copy's routes for a while; a browser that records what it opens.
  std::ofstream(bin / "tailscale") << "#!/bin/sh\nif [ \"$1\" = up ]; then sleep 9; fi\n";
  std::ofstream(bin / "chromium") << "#!/bin/sh\necho \"$@\" >> '" << (f.root() / "opened").string() << "'\n";
  fs::permissions(bin / "tailscale", fs::perms::owner_all);
  fs::permissions(bin / "chromium", fs::perms::owner_all);
  // The fake programs come first in the search path. The system folders stay in it because the
  // scripts need sleep from there.
  std::string path = bin.string() + ":/usr/bin:/bin";
  int offset = freeOffset();
  SetupRun first(f, offset, {"-nowindow"}, "first", {{"PATH", path}});
  ASSERT_TRUE(first.waitReady()) << first.err();
  // The login request doesn't return until the fake sign-in ends, so it needs its own thread. From
  // here to the join only EXPECT is used: an ASSERT that returned early would destroy a thread
  // still joinable, which ends the whole test program.
  std::thread login([&] { (void)first.api("POST", "/api/tailscale/login", "1", "{}"); });
  // The login has to be under way before quit is asked, or the first copy would be idle and would
  // agree to end instead of answering 409.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(first.api("POST", "/api/quit", "1", "{}").status, 409);
  SetupRun second(f, offset, {"-nowindow"}, "second", {{"PATH", path}, {"WD_NO_WINDOW", ""}});
  // The sign-in sleeps 9 seconds. Half a second has passed already, so a limit of 8 ends at about
  // 8.5, while the first copy is still busy. The second must therefore give up by itself and not
  // by waiting for the login to finish.
  EXPECT_EQ(second.waitExit(std::chrono::seconds(8)), 0);
  login.join();
  EXPECT_TRUE(first.running());
  // The fake browser appends a line per call, so the exact match also proves that the page was
  // opened once, at the first copy's port.
  EXPECT_EQ(slurp(f.root() / "opened"), "--app=http://127.0.0.1:" + std::to_string(first.port()) + "/\n");
}

TEST(SetupProcess, FailedBackupExits1AndSaysSoInTheLog) {
  Folder f;
  // The fresh folder has no database settings, so the backup can't work. The flags themselves are
  // valid, hence status 1 and not the 2 of a bad command line.
  SetupRun s(f, freeOffset(), {"-backup", "-keep", "14"});
  EXPECT_EQ(s.waitExit(), 1);
  EXPECT_TRUE(s.err().starts_with("backup failed: ")) << s.err();
  EXPECT_NE(slurp(f.root() / "config" / "setup.log").find("  backup failed: "), std::string::npos);
  EXPECT_FALSE(fs::exists(f.root() / "config" / "backups" / "x"));
}

TEST(SetupProcess, UpdateNowGivesOneCheckAtTheNextTick) {
  Folder f;
  fs::path log = f.root() / "config" / "setup.log";
  // Counts the checks by the line that a check on a computer without settings leaves in the log.
  // Stepping one character past a hit keeps the search from finding it again.
  auto checks = [&] {
    std::string text = slurp(log);
    int n = 0;
    for (size_t at = 0; (at = text.find("update: this computer isn't set up", at)) != std::string::npos; ++at) ++n;
    return n;
  };
  // Polls for up to 500 times 20 ms, or 10 seconds. The condition is asked once more at the end,
  // so the result is its latest state.
  auto waitFor = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return done();
  };
  // No first wait, a tick every 50 ms, the next regular check an hour away.
  auto pid = tessary::platform::start(
      {"/usr/bin/env", "TESSARY_CONFIG_DIR=" + (f.root() / "config").string(),
       "TESSARY_INSTALL_DIR=" + (f.root() / "install").string(),
       "TESSARY_PROGRAMDATA=" + (f.root() / "programdata").string(), "TESSARY_UPDATER_TIMINGS=0,50,3600000,2000",
       SETUP_PROGRAM, "-updater"});
  // env replaces itself with the updater, so this pid is the updater's own and the signal at the
  // end reaches it.
  ASSERT_TRUE(pid);
  EXPECT_TRUE(waitFor([&] { return checks() == 1; }));
  // An empty file is enough: its presence is the request. The updater removes it when it takes the
  // request up, and the new check may reach the log a little later, hence two separate waits.
  std::ofstream(f.root() / "config" / "update-now") << "";
  EXPECT_TRUE(waitFor([&] { return !fs::exists(f.root() / "config" / "update-now"); }));
  EXPECT_TRUE(waitFor([&] { return checks() == 2; }));
  // 300 ms is about six ticks of 50 ms. A request that wasn't used up would have raised the count
  // past 2 by then.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // several ticks
  EXPECT_EQ(checks(), 2);
  std::string status = slurp(f.root() / "config" / "update-status.json");
  EXPECT_NE(status.find("\"error\": \"this computer isn't set up with Tessary Setup yet\""), std::string::npos) << status;
  // The status file is readable by every user though only its owner may write it. The mask keeps
  // the nine permission bits and drops the special ones.
  EXPECT_EQ(fs::status(f.root() / "config" / "update-status.json").permissions() & fs::perms::all, fs::perms(0644));
  ::kill(*pid, SIGTERM);
}

TEST(SetupProcess, TheSupervisorRunsTheUpdaterAndItsStopEndsItWithSuccess) {
  Folder f;
  tessary::testing::ScopedEnv env;
  // These are set in the test's own environment, because the updater is started through the
  // service manager and there is no command line of env to carry them.
  env.set("TESSARY_PROGRAMDATA", (f.root() / "programdata").string());
  env.set("TESSARY_CONFIG_DIR", (f.root() / "config").string());
  env.set("TESSARY_UPDATER_TIMINGS", "3600000,60000,14400000,2000");  // it waits while we look
  auto scm = tessary::platform::ServiceManager::connect();
  ASSERT_TRUE(scm);
  ASSERT_TRUE(scm->create({.name = "TessaryUpdate", .command = {SETUP_PROGRAM, "-updater"}}));
  ASSERT_TRUE(scm->start("TessaryUpdate"));
  bool reported = false;
  // A successful start doesn't prove that the updater has reported yet, so the journal is read
  // again every 20 ms, for up to 5 seconds, until its RUNNING line turns up.
  for (int i = 0; i < 250 && !reported; ++i) {
    for (const auto& line : tessary::platform::readJournal())
      reported |= line.size() == 3 && line[0] == "status" && line[1] == "TessaryUpdate" && line[2] == "RUNNING";
    if (!reported) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(reported) << "the updater tells the table it runs";
  scm->stop("TessaryUpdate");
  // The state is read straight after stop, so stop may return only once the program has ended.
  // Exit status 0 shows that the updater ended in an orderly way and wasn't killed.
  EXPECT_EQ(scm->state("TessaryUpdate"), tessary::platform::ServiceState::Stopped);
  EXPECT_EQ(scm->lastExit("TessaryUpdate"), 0);
}

TEST(SetupProcess, UpdateSettingsRefuseOtherChannelsAndPlainAddresses) {
  Folder f;
  SetupRun s(f, freeOffset(), {"-nowindow"});
  ASSERT_TRUE(s.waitReady()) << s.err();
  struct Case {
    std::string body, error;
  } cases[] = {
      {R"({"url":"","channel":"Beta"})", "the channel is stable or beta"},
      {R"({"url":"http://example.com","channel":"stable"})", "the update address starts with https://"},
      {R"({"url":"http://127.0.0.1.example.com","channel":"stable"})", "the update address starts with https://"},
      {R"({"url":" https://updates.example.com ","channel":"beta"})", "this computer isn't set up with Tessary Setup yet"},
  };
  for (const auto& c : cases) {
    auto a = s.api("POST", "/api/updates/settings", "1", c.body);
    EXPECT_EQ(a.status, 400) << c.body;
    EXPECT_EQ(a.body, "{\"error\":\"" + c.error + "\"}\n") << c.body;
  }
  auto u = s.api("GET", "/api/updates");
  EXPECT_EQ(u.status, 200);
  EXPECT_NE(u.body.find("\"keyed\":false"), std::string::npos) << u.body;
  EXPECT_EQ(u.body.find("\"url\""), std::string::npos) << "no database, no settings: " << u.body;
}

TEST(SetupProcess, ServiceRoutesDriveTheTableAndRunTheProgramsFlags) {
  Folder f;
  tessary::testing::ScopedEnv env;
  // The service manager this test opens further down must see the same table as the setup process,
  // so both get the same folder.
  env.set("TESSARY_PROGRAMDATA", (f.root() / "programdata").string());
  // A field program whose service flag records its argument and fails with a reason.
  fs::path prog = f.root() / "install" / "TessaryRovarin";
  fs::path ran = f.root() / "ran";
  std::ofstream(prog) << "#!/bin/sh\necho \"$1\" >> '" << ran.string()
                      << "'\necho 'error: the service table is locked'\nexit 1\n";
  fs::permissions(prog, fs::perms::owner_all);
  // exec puts sleep in the place of the shell, so a stop reaches the process that is really
  // running.
  fs::path sleeper = f.root() / "sleeper";
  std::ofstream(sleeper) << "#!/bin/sh\nexec sleep 30\n";
  fs::permissions(sleeper, fs::perms::owner_all);

  SetupRun s(f, freeOffset(), {"-nowindow"});
  ASSERT_TRUE(s.waitReady()) << s.err();
  auto list = s.api("GET", "/api/services");
  EXPECT_EQ(list.status, 200);
  EXPECT_NE(list.body.find("\"name\":\"TessaryRovarin\",\"program\":\"" + prog.string() + "\""), std::string::npos)
      << list.body;
  auto post = [&](const std::string& name, const std::string& action) {
    return s.api("POST", "/api/service", "1", "{\"name\":\"" + name + "\",\"action\":\"" + action + "\"}\n");
  };
  // The refusals, in order: a service that isn't in the program table, an action that doesn't
  // exist, an install without server settings, and a program whose file is nowhere to be found.
  struct Case {
    std::string name, action;
    int status;
    std::string body;
  } refused[] = {
      {"TessaryUpdate", "start", 400, "{\"error\":\"no such program\"}\n"},
      {"TessaryRovarin", "restart", 400, "{\"error\":\"unknown action\"}\n"},
      {"TessaryRovarin", "install", 400,
       "{\"error\":\"set this computer up as the shop's database server first\"}\n"},
      {"TessaryZuriredu", "remove", 400,
       "{\"error\":\"TessaryZuriredu isn't next to Tessary Setup or in a program folder beside it\"}\n"},
  };
  for (const auto& c : refused) {
    auto a = post(c.name, c.action);
    EXPECT_EQ(a.status, c.status) << c.name << " " << c.action;
    EXPECT_EQ(a.body, c.body) << c.name << " " << c.action;
  }
  EXPECT_FALSE(fs::exists(ran)) << "install on a computer that isn't the server runs nothing";

  // Removing needs no server settings; installing does. The program's own reason is the error.
  auto a = post("TessaryRovarin", "remove");
  // The script prints "error: the service table is locked" and exits with 1; the answer carries
  // that text without the leading "error: ".
  EXPECT_EQ(a.body, "{\"error\":\"the service table is locked\"}\n");
  // The setup process is already running, so the next request has to read this file afresh to
  // learn that the computer is the server.
  std::ofstream(f.root() / "config" / "database.json")
      << R"({"role":"server","server":"localhost","user":"wdl_pc","password":"p","ownerUser":"wdl_owner",)"
      << R"("ownerPassword":"o"})";
  a = post("TessaryRovarin", "install");
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(a.body, "{\"error\":\"the service table is locked\"}\n");
  // Exactly two lines, in this order: remove and install each ran the program once with its own
  // flag, and the refused requests never ran it.
  EXPECT_EQ(slurp(ran), "-remove-service\n-install-service\n");
  EXPECT_NE(slurp(f.root() / "config" / "setup.log").find("Tessary Rovarin install: the service table is locked"),
            std::string::npos);

  // Start and stop go to the supervisor.
  auto scm = tessary::platform::ServiceManager::connect();
  ASSERT_TRUE(scm);
  // This service is entered in the table directly, with no program file in the install folder.
  // Start and stop work all the same, and the answer shows an empty program path.
  ASSERT_TRUE(scm->create({.name = "TessaryCustomerPortal", .command = {sleeper.string()}}));
  a = post("TessaryCustomerPortal", "start");
  EXPECT_EQ(a.status, 200) << a.body;
  EXPECT_NE(a.body.find("\"name\":\"TessaryCustomerPortal\",\"program\":\"\",\"state\":\"running\""),
            std::string::npos)
      << a.body;
  EXPECT_EQ(scm->state("TessaryCustomerPortal"), tessary::platform::ServiceState::Running);
  // The supervisor has started the program before it is asked to stop it.
  for (int i = 0; i < 250 && !scm->programPid("TessaryCustomerPortal"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  a = post("TessaryCustomerPortal", "stop");
  EXPECT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(scm->state("TessaryCustomerPortal"), tessary::platform::ServiceState::Stopped);
  // Stopping a service that is already stopped is an error with its own text, not a silent
  // success.
  a = post("TessaryCustomerPortal", "stop");
  EXPECT_EQ(a.body, "{\"error\":\"the service TessaryCustomerPortal isn't running\"}\n");
}

}  // namespace
