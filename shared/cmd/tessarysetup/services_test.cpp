/*
 * Runs the service functions against a service table in a temporary folder, with a shell script in
 * place of the real programs. The fixture points the environment at that folder before anything
 * connects, and its teardown stops what a test started. The tests go from the empty table, through
 * start and stop of one service, to the update service being made twice and removed.
 */
#include "shared/cmd/tessarysetup/services.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shared/platform/services.h"
#include "tests/support/env.h"
#include "tests/support/tempdir.h"

namespace tessary::setup {
namespace {

namespace fs = std::filesystem;
using platform::ServiceManager;
using tessary::testing::ScopedEnv;
using tessary::testing::TempDir;

class Services : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both variables are set before the first connect or program lookup, so each test begins with
    // no services and no installed programs.
    env.set("TESSARY_SERVICES", (tmp / "services").string());
    env.set("TESSARY_INSTALL_DIR", (tmp / "install").string());
    prog = tmp / "prog";
    // The script has to outlast the test's checks: a program that ended at once would no longer
    // count as running when the state is read.
    std::ofstream(prog) << "#!/bin/sh\nexec sleep 30\n";
    fs::permissions(prog, fs::perms::owner_all);
  }
  // Runs after a failed ASSERT too, so the sleeping scripts are stopped even when a test ends
  // early. Names that a test didn't install are passed as well.
  void TearDown() override {
    auto scm = ServiceManager::connect();
    for (const char* n : {"TessaryRovarin", kUpdaterService}) {
      if (scm) scm->stop(n);
    }
  }
  TempDir tmp;
  ScopedEnv env;
  fs::path prog;
};

TEST_F(Services, FourRowsInTableOrderNotSetUpBeforeAnyInstall) {
  auto v = apiServices();
  EXPECT_TRUE(v["windows"].asBool());
  const auto& rows = v["services"].array();
  // The rows come from the fixed table, so all four are listed although nothing is installed; the
  // empty state is what marks them as not set up.
  ASSERT_EQ(rows.size(), 4u);
  std::vector<std::string> names;
  for (const auto& r : rows) {
    names.push_back(r.memberText("name"));
    EXPECT_EQ(r.memberText("state"), "");
    EXPECT_FALSE(r["auto"].asBool());
    EXPECT_EQ(r.memberText("program"), "");
  }
  EXPECT_EQ(names, (std::vector<std::string>{"TessaryRovarin", "TessaryBitwellMobile", "TessaryCustomerPortal",
                                             "TessaryZuriredu"}));
  EXPECT_EQ(rows[3].memberText("display"), "Tessary Zuriredu (phone access)");
  EXPECT_EQ(rows[1].memberText("for"), "the key shop's phones");
}

TEST_F(Services, StartAndStopDriveTheSupervisor) {
  auto scm = ServiceManager::connect();
  ASSERT_TRUE(scm);
  // autoStart isn't given here, and the check below expects true: a service starts by itself
  // unless its config says otherwise.
  ASSERT_TRUE(scm->create({.name = "TessaryRovarin", .display = "Tessary Rovarin", .command = {prog.string()}}));
  EXPECT_EQ(svcState("TessaryRovarin").state, "stopped");
  EXPECT_TRUE(svcState("TessaryRovarin").autoStart);

  auto st = svcControl("TessaryRovarin", false);
  ASSERT_FALSE(st) << "stopping a stopped service is the stop control's error";
  EXPECT_EQ(st.error().message(), "the service TessaryRovarin isn't running");
  ASSERT_TRUE(svcControl("TessaryRovarin", true));
  EXPECT_EQ(svcState("TessaryRovarin").state, "running");
  // svcControl has no check of its own for this case, so the refusal comes from the service table.
  EXPECT_FALSE(svcControl("TessaryRovarin", true)) << "already running";
  ASSERT_TRUE(svcControl("TessaryRovarin", false));
  EXPECT_EQ(svcState("TessaryRovarin").state, "stopped");

  st = svcControl("TessaryCustomerPortal", true);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "the service TessaryCustomerPortal isn't installed");
}

TEST_F(Services, UpdaterServiceIsMadeOnceWithDelayedStartAndItsRecovery) {
  ASSERT_TRUE(installUpdaterService(prog.string()));
  ASSERT_TRUE(installUpdaterService(prog.string()));  // a second install brings the same one up to date
  auto scm = ServiceManager::connect();
  ASSERT_TRUE(scm);
  auto cfg = scm->config(kUpdaterService);
  ASSERT_TRUE(cfg);
  EXPECT_EQ(cfg->command, (std::vector<std::string>{prog.string(), "-updater"}));
  EXPECT_EQ(cfg->display, "Tessary Update");
  EXPECT_TRUE(cfg->autoStart);
  EXPECT_TRUE(cfg->delayedStart);
  auto rec = scm->recovery(kUpdaterService);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->restartAfter, (std::vector<std::chrono::seconds>{std::chrono::seconds(10), std::chrono::seconds(60),
                                                                   std::chrono::seconds(300)}));
  EXPECT_EQ(rec->resetAfter, std::chrono::seconds(86400));
  EXPECT_EQ(svcState(kUpdaterService).state, "running");
  // Counts the journal lines whose first field is "create". One after two installs shows that the
  // second took the update path.
  int creates = 0;
  for (const auto& line : platform::readJournal()) creates += line.size() > 1 && line[0] == "create";
  EXPECT_EQ(creates, 1);

  removeUpdaterService();
  // The scm opened before the removal sees it too, so the connection doesn't answer from an old
  // copy of the table.
  EXPECT_FALSE(scm->exists(kUpdaterService));
  EXPECT_EQ(svcState(kUpdaterService).state, "");
}

}  // namespace
}  // namespace tessary::setup
