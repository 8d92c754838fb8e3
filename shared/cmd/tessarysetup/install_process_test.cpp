// Installing and uninstalling the suite with a setup program that carries a package, run as a
// process on an offset port with its own install, settings and machine folders. The package holds
// small stand-in programs that record the flags they are run with.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "shared/platform/process.h"
#include "shared/platform/services.h"
#include "shared/web/baseports.h"
#include "tests/support/env.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "tests/support/program.h"
#include "tests/support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using tessary::testing::Answer;
using tessary::testing::Call;
using tessary::testing::freePortAbove;
using tessary::testing::http;
using tessary::testing::readFile;
using tessary::testing::ScopedEnv;
using tessary::testing::TempDir;

constexpr int kBase = tessary::web::baseport::kSetup;

// A missing or unreadable folder gives an empty list, not an exception. Sorting makes the result
// comparable, as directory order is not fixed.
std::vector<std::string> names(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    out.push_back(it->path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

class SetupCopy : public tessary::testing::ProgramUnderTest {
 public:
  // The base class takes an offset, not a port: if the free port found is kBase + 1003, the offset
  // is 1003. With -nowindow, main skips both the hand-off to another copy and the browser window,
  // so this very process stays and serves.
  SetupCopy(const fs::path& root, const std::string& binary)
      : ProgramUnderTest(root, freePortAbove(kBase + 1000) - kBase,
                         {.binary = binary,
                          .basePort = kBase,
                          .ready = {{kBase, "/api/state", "", {{"X-WDL", "1"}}}},
                          .args = {"-nowindow"},
                          .set = {"TESSARY_INSTALL_DIR=" + (root / "install").string(),
                                  "PUBLIC=" + (root / "public").string()}}) {}
  // Sends the same X-WDL header as the ready check. A call without a body goes out without a
  // content type.
  Answer api(const std::string& method, const std::string& target, const std::string& body = "") const {
    Call c;
    c.method = method;
    c.target = target;
    c.body = body;
    c.headers["X-WDL"] = "1";
    if (!body.empty()) c.headers["Content-Type"] = "application/json";
    return http(port(), c);
  }
};

class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    root = tmp.path();
    env.set("TESSARY_PROGRAMDATA", (root / "programdata").string());
    fs::create_directories(root / "config");
    fs::create_directories(root / "pkg");
    // Stand-ins for the suite's programs: each records "<name> <flag>"; the portal's flag fails.
    for (const char* name : {"TessaryZuriredu", "TessaryBitwell", "TessaryRovarin", "TessaryCustomerPortal", "tessarydb"}) {
      fs::path p = root / "pkg" / name;
      std::ofstream out(p);
      // For TessaryRovarin run with -install-service this script appends "TessaryRovarin
      // -install-service". Appending to one shared file also keeps the order in which the programs
      // were run.
      out << "#!/bin/sh\necho \"" << name << " $1\" >> '" << (root / "flags").string() << "'\n";
      // The portal prints an error and exits with 1, so the server test can see how one failing
      // program is reported while the others go on.
      if (std::string(name) == "TessaryCustomerPortal") {
        out << "echo 'error: the port is taken'; exit 1\n";
      } else {
        out << "echo 'installed and started: " << name << "'\n";
      }
      out.close();
      fs::permissions(p, fs::perms::owner_all);
    }
    // Only rovarin and portal are given a version, which is why bitwell is later recorded with an
    // empty one.
    std::vector<std::string> argv{"python3", SETUP_PACKAGER, SETUP_PROGRAM, (root / "TessarySetup").string(),
                                  "--strip", "--suite", "2026.2", "--version", "rovarin=5.1", "--version", "portal=2.0"};
    for (const auto& n : names(root / "pkg")) argv.push_back((root / "pkg" / n).string());
    auto made = tessary::platform::run(argv);
    // A fatal failure here makes gtest skip the test body, so no test starts a setup binary that
    // was never packed.
    ASSERT_TRUE(made && made->success()) << (made ? made->err : made.error().message());
  }
  // Runs after a failed assertion too, when a test may have ended before its uninstall step. The
  // result of the stop is ignored because the service need not exist.
  void TearDown() override {
    if (auto scm = tessary::platform::ServiceManager::connect(); scm) scm->stop("TessaryUpdate");
  }
  // Only the server role gets the owner login; for "computer" the object closes right after the
  // password. The config folder must already exist, as an ofstream creates no folders.
  void serverSettings(const std::string& role) {
    std::ofstream(root / "config" / "database.json")
        << R"({"role":")" << role << R"(","server":"localhost","user":"wdl_pc","password":"p")"
        << (role == "server" ? R"(,"ownerUser":"wdl_owner","ownerPassword":"o"})" : "}");
  }
  // Declared first so that it is destroyed last, after the environment has been put back.
  TempDir tmp;
  fs::path root;
  ScopedEnv env;
};

TEST_F(Install, ACopyWithoutThePackageSaysSo) {
  serverSettings("server");
  // Starts the plain program, not the packed copy that the fixture wrote to the root folder.
  SetupCopy s(root, SETUP_PROGRAM);
  ASSERT_TRUE(s.waitReady(std::chrono::seconds(15)));
  auto p = s.api("GET", "/api/programs");
  EXPECT_NE(p.body.find("\"included\":false"), std::string::npos) << p.body;
  auto a = s.api("POST", "/api/install", R"({"programs":["zuriredu"]})");
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(a.body,
            "{\"error\":\"this copy of Tessary Setup doesn't carry the programs - use the Tessary Setup you "
            "downloaded\"}\n");
}

TEST_F(Install, AUserComputerNamingOnlyAServerProgramPicksNothing) {
  serverSettings("computer");
  SetupCopy s(root, (root / "TessarySetup").string());
  ASSERT_TRUE(s.waitReady(std::chrono::seconds(15)));
  // On a user computer the server program is dropped from the picks, which leaves an empty list
  // and so the 400.
  auto a = s.api("POST", "/api/install", R"({"programs":["rovarin"]})");
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(a.body, "{\"error\":\"pick at least one program\"}\n");
  EXPECT_FALSE(fs::exists(root / "install"));
  EXPECT_FALSE(fs::exists(root / "flags"));
}

TEST_F(Install, OnTheServerInstallsTheServerProgramsAndUninstallTakesThemOff) {
  serverSettings("server");
  SetupCopy s(root, (root / "TessarySetup").string());
  ASSERT_TRUE(s.waitReady(std::chrono::seconds(15)));
  // An empty list is accepted on the server, because the role alone picks the server programs
  // there.
  auto a = s.api("POST", "/api/install", R"({"programs":[]})");
  ASSERT_EQ(a.status, 200) << a.body;
  // A program that fails to set itself up doesn't fail the request. Its message becomes a note,
  // with the leading "error: " removed and the program's display name in front.
  EXPECT_NE(a.body.find("\"notes\":[\"Tessary Customer Portal: the port is taken\"]"), std::string::npos) << a.body;
  EXPECT_NE(a.body.find("\"included\":true"), std::string::npos);
  // Upper case sorts before lower case, so installed.json and tessarydb come last. TessaryZuriredu
  // is in the package but not among the server's programs.
  EXPECT_EQ(names(root / "install"), (std::vector<std::string>{"TessaryBitwell", "TessaryCustomerPortal",
                                                                "TessaryRovarin", "TessarySetup", "installed.json",
                                                                "tessarydb"}));
  std::string rec = readFile(root / "install" / "installed.json");
  EXPECT_NE(rec.find("\"suite\": \"2026.2\""), std::string::npos) << rec;
  EXPECT_NE(rec.find("\"programs\": {\n    \"bitwell\": \"\",\n    \"portal\": \"2.0\",\n    \"rovarin\": \"5.1\"\n  }"),
            std::string::npos)
      << rec;
  EXPECT_EQ(rec.find("\"office\""), std::string::npos);
  EXPECT_EQ(fs::status(root / "install" / "installed.json").permissions() & fs::perms::all, fs::perms(0644));
  // Bitwell and tessarydb are copied without being run; the portal was run although it then
  // failed.
  EXPECT_EQ(readFile(root / "flags"),
            "TessaryRovarin -install-service\nTessaryCustomerPortal -install-service\n");
  fs::path menu = root / "programdata" / "Start Menu" / "Programs" / "Tessary";
  EXPECT_EQ(names(menu), (std::vector<std::string>{"Tessary Customer Portal.desktop", "Tessary Rovarin.desktop",
                                                   "Tessary Setup.desktop"}));
  EXPECT_NE(readFile(menu / "Tessary Rovarin.desktop").find("Exec=" + (root / "install" / "TessaryRovarin").string()),
            std::string::npos);
  // This holds both for an empty folder and for one that was never made.
  EXPECT_TRUE(names(root / "public" / "Desktop").empty());

  // The Apps & features values in their order, and the update service of the installed Setup.
  std::vector<std::string> apps;
  // In a recorded "reg add" command the value's name stands at index 5 and its data at index 9,
  // giving pairs such as NoModify=1.
  for (const auto& line : tessary::platform::readJournal()) {
    if (line.size() > 5 && line[1] == "reg" && line[2] == "add") apps.push_back(line[5] + "=" + line[9]);
  }
  std::string setup = (root / "install" / "TessarySetup").string();
  EXPECT_EQ(apps, (std::vector<std::string>{"DisplayName=Tessary", "DisplayVersion=1.16", "Publisher=Tessary",
                                            "DisplayIcon=" + setup + ",0",
                                            "InstallLocation=" + (root / "install").string(),
                                            "UninstallString=\"" + setup + "\" -uninstall", "NoModify=1",
                                            "NoRepair=1"}));
  auto scm = tessary::platform::ServiceManager::connect();
  ASSERT_TRUE(scm);
  auto upd = scm->config("TessaryUpdate");
  ASSERT_TRUE(upd);
  EXPECT_EQ(upd->command, (std::vector<std::string>{setup, "-updater"}));

  // Uninstall: only when confirmed; a program still running from the folder stays for the restart.
  for (auto [method, body] : std::vector<std::pair<std::string, std::string>>{{"GET", ""}, {"POST", R"({"sure":false})"}}) {
    // Both refusals must leave the installation as it is, since the steps below still need it.
    auto u = s.api(method, "/api/uninstall", body);
    EXPECT_EQ(u.body, "{\"error\":\"not confirmed\"}\n") << method;
  }
  fs::copy_file("/bin/sleep", root / "install" / "Helper");
  auto open = tessary::platform::start({(root / "install" / "Helper").string(), "30"});
  ASSERT_TRUE(open);
  // The new process shows the Helper as its exe link only once it has been replaced by that
  // program. Waiting up to 200 times 10 ms, 2 s in all, keeps the uninstall from running before
  // the file counts as open.
  for (int i = 0; i < 200 && fs::read_symlink("/proc/" + std::to_string(*open) + "/exe") != root / "install" / "Helper"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  fs::create_directories(root / "config" / "backups" / "2026-01-01");
  auto u = s.api("POST", "/api/uninstall", R"({"sure":true})");
  EXPECT_EQ(u.status, 200) << u.body;
  EXPECT_EQ(u.body, "{\"notes\":[\"Helper is open - it goes when the computer restarts\"],\"ok\":true}\n");
  // Helper stays because it is running, and TessarySetup stays until the program quits.
  EXPECT_EQ(names(root / "install"), (std::vector<std::string>{"Helper", "TessarySetup"}));
  EXPECT_FALSE(fs::exists(menu));
  EXPECT_FALSE(scm->exists("TessaryUpdate"));
  // The settings and backups belong to the shop's data and must outlive the programs.
  EXPECT_TRUE(fs::exists(root / "config" / "database.json"));
  EXPECT_TRUE(fs::exists(root / "config" / "backups" / "2026-01-01"));
  EXPECT_NE(readFile(root / "config" / "setup.log").find("uninstalled"), std::string::npos);
  bool atRestart = false;
  for (const auto& line : tessary::platform::readJournal())
    atRestart |= line.size() == 2 && line[0] == "remove-at-restart" && line[1] == (root / "install" / "Helper").string();
  EXPECT_TRUE(atRestart);

  // The page quits the program; its copy in the install folder goes then.
  EXPECT_EQ(s.api("POST", "/api/quit", "{}").status, 200);
  // The exit code comes from the quit handler in main.cpp, which removes the installed copy before
  // it ends the process. Waiting for the exit therefore also waits for that removal.
  EXPECT_EQ(s.waitExit(std::chrono::seconds(10)), 0);
  EXPECT_EQ(names(root / "install"), (std::vector<std::string>{"Helper"}));
  ::kill(*open, SIGKILL);
}

}  // namespace
