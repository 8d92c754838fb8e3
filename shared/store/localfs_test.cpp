// Whether a file is on this computer's own disk, told by the mount it is on.

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "shared/store/localfs.h"

namespace tessary::store {
namespace {

// Asked again, a mount's answer comes from what it told before: each answer is still the file
// system's own, also for a mount that is not this computer's disk (/proc) asked between ones
// that are.
TEST(LocalFS, EachMountKeepsItsOwnAnswer) {
  const std::string tmp = (std::filesystem::temp_directory_path() / ("localfs-" + std::to_string(::getpid()))).string();
  ::close(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  struct Case {
    const char* name;
    std::string path;
  } cases[] = {
      {"a temporary file", tmp},
      {"a process's status", "/proc/self/status"},
      {"the temporary folder itself", std::filesystem::temp_directory_path().string()},
      {"the system's settings", "/proc/sys/kernel/hostname"},
  };
  for (int round = 0; round < 3; ++round) {
    for (const auto& c : cases) {
      int fd = ::open(c.path.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0) << c.name;
      struct statx sx {};
      ASSERT_TRUE(statxOf(fd, sx)) << c.name;
      EXPECT_EQ(localFileSystemOf(fd, sx), localFileSystemOf(fd)) << c.name << ", round " << round;
      if (c.path.starts_with("/proc/")) {
        EXPECT_FALSE(localFileSystemOf(fd, sx)) << c.name;
      }
      ::close(fd);
    }
  }
  ::unlink(tmp.c_str());
}

}  // namespace
}  // namespace tessary::store
