// The test launcher says why a program didn't get ready: its exit status and last lines, a port
// something else holds, or what its ready path answered when time ran out.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/forked.h"
#include "tests/support/program.h"
#include "tests/support/tempdir.h"

namespace tessary::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kBase = web::baseport::kDispatch;

ProgramSpec shell(const std::string& script) {
  return {.binary = "/bin/sh", .basePort = kBase, .args = {"-c", script}};
}

// A second program's port is picked above the first's, which can be at the top of the range.
TEST(FreePort, ABaseAtTheTopStillGivesAFreePortInTheRange) {
  for (int base : {kBase, 64990, 64999, 65500}) {
    int port = freePortAbove(base, 2);
    EXPECT_GE(port, 61000) << base;
    EXPECT_LE(port, 64998) << base;
  }
}

// Test processes pick ports at once; each keeps what it picked until it ends.
TEST(FreePort, NoTwoLiveProcessesAreGivenOnePort) {
  constexpr int kKids = 8, kPicks = 10, kSpan = 2;  // 80 windows of ten: room left for the tests running beside it
  int out[2], hold[2];
  ASSERT_EQ(::pipe(out), 0);
  ASSERT_EQ(::pipe(hold), 0);
  std::vector<Forked> kids;
  for (int k = 0; k < kKids; ++k) {
    kids.emplace_back([&] {
      ::close(out[0]);
      ::close(hold[1]);
      for (int i = 0; i < kPicks; ++i) {
        int port = freePortAbove(kBase, kSpan);
        if (::write(out[1], &port, sizeof port) != sizeof port) return 1;
      }
      char c;
      (void)::read(hold[0], &c, 1);  // alive, claims held, until the parent has read them all
      return 0;
    });
    ASSERT_TRUE(kids.back().started());
  }
  ::close(out[1]);
  ::close(hold[0]);
  std::set<int> given;
  int port = 0, n = 0;
  while (::read(out[0], &port, sizeof port) == sizeof port) {
    ++n;
    for (int i = 0; i < kSpan; ++i) EXPECT_TRUE(given.insert(port + i).second) << "port " << port + i << " given twice";
    if (n == kKids * kPicks) break;
  }
  ::close(hold[1]);
  ::close(out[0]);
  for (auto& kid : kids) kid.wait();
  EXPECT_EQ(n, kKids * kPicks);
}

TEST(FreePort, AClaimIsLetGoWhenItsProcessEnds) {
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  Forked holder([&] {
    int port = freePortAbove(kBase, 2);
    if (::write(out[1], &port, sizeof port) != sizeof port) return 1;
    ::pause();  // killed
    return 0;
  });
  ASSERT_TRUE(holder.started());
  ::close(out[1]);
  int port = 0;
  ASSERT_EQ(::read(out[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
  ::close(out[0]);
  EXPECT_FALSE(claimPorts(port + 1));  // held by the live child
  holder.kill();
  EXPECT_TRUE(claimPorts(port, 2));  // no stale claim is left behind
  EXPECT_FALSE(claimPorts(port));    // and this process holds it now
}

// The browser tests (Node) claim their ports too: a port one kind holds, the other can't take.
TEST(FreePort, ABrowserTestsClaimHoldsHereToo) {
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  Forked node([&] {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    const char* script =
        "require(process.argv[1]).freeOffset(0).then((p) => { console.log(p); setInterval(() => {}, 1e6); })";
    ::execlp("node", "node", "-e", script, TESSARY_E2E_SUPPORT, static_cast<char*>(nullptr));
    return 127;
  });
  ASSERT_TRUE(node.started());
  ::close(out[1]);
  // The first line of digits (the test runner may print its own lines first).
  std::string line, got;
  char c;
  while (got.empty() && ::read(out[0], &c, 1) == 1) {
    if (c != '\n') {
      line += c;
    } else if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
      got = line;
    } else {
      line.clear();
    }
  }
  ::close(out[0]);
  ASSERT_FALSE(got.empty()) << "node printed no port";
  int port = std::stoi(got);
  EXPECT_FALSE(claimPorts(port)) << port;
  EXPECT_FALSE(claimPorts(port + 9)) << port;
  node.kill();
}

TEST(ProgramUnderTest, SaysWhyItIsNotReady) {
  TempDir root;
  {
    ProgramUnderTest p(root.path(), freeOffset(kBase),
                       shell("echo first; echo 'cannot open the data folder' >&2; exit 3"));
    EXPECT_FALSE(p.waitReady(10s));
    EXPECT_NE(p.why().find("ended with exit status 3"), std::string::npos) << p.why();
    EXPECT_NE(p.why().find("first\ncannot open the data folder"), std::string::npos) << p.why();
  }
  {
    // Something else holds the program's port.
    int offset = freeOffset(kBase);
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(kBase + offset));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    ProgramUnderTest p(root.path(), offset, shell("exit 1"));
    EXPECT_FALSE(p.waitReady(10s));
    EXPECT_NE(p.why().find("port " + std::to_string(kBase + offset) + " is taken"), std::string::npos)
        << p.why();
    ::close(fd);
  }
  {
    ProgramUnderTest p(root.path(), freeOffset(kBase), shell("exec sleep 30"));
    EXPECT_FALSE(p.waitReady(300ms));
    EXPECT_NE(p.why().find("was not ready in time; /api/info on port " + std::to_string(p.port()) +
                           " answered nothing; it wrote nothing"),
              std::string::npos)
        << p.why();
  }
}

}  // namespace
}  // namespace tessary::testing
