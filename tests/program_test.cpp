// The test launcher says why a program didn't get ready: its exit status and last lines, a port
// something else holds, or what its ready path answered when time ran out.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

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
