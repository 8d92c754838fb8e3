#pragma once
// One test suite for records, revisions, the read-modify-write and blobs, run against every
// backend that can hold a data folder. A backend instantiates it with a target:
//
//   INSTANTIATE_TEST_SUITE_P(Pg, StoreConformance, ::testing::Values(myTarget()), targetName);
//
// and links tessary_store_conformance (an object library, so the tests are not dropped).
// The suite re-runs its own test binary as child processes for the many-writer test: the binary
// must be a GoogleTest binary that holds the same instantiation.

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tessary::store::testing {

struct ConformanceTarget {
  std::string name;  // a GoogleTest name part: letters, digits, underscores
  // Makes an empty data folder whose files live in the backend, below the fresh disk folder
  // scratch (mounting it as needed), and answers the data folder's path.
  std::function<std::string(const std::string& scratch)> makeDataDir;
  // In a fresh child process: makes a data folder made by makeDataDir reachable again (mount).
  // Empty when nothing is needed (the plain disk).
  std::function<void(const std::string& dataDir)> attach;
  // Moves the modification time of a file below the data folder back by the given seconds (a
  // lock file left by a crashed writer). Empty: the backend can't, and the tests that need it skip.
  std::function<void(const std::string& dataDir, const std::string& path, int seconds)> age;
};

// The plain disk.
ConformanceTarget diskTarget();
// A data folder mounted on a test file system that keeps its files in another folder and
// writes by revision (the mount code paths without a database).
ConformanceTarget dirFSTarget();

std::string targetName(const ::testing::TestParamInfo<ConformanceTarget>& info);
// Failures name the target, not its bytes.
inline void PrintTo(const ConformanceTarget& t, std::ostream* os) { *os << t.name; }

class StoreConformance : public ::testing::TestWithParam<ConformanceTarget> {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string scratch_;  // fresh folder on the disk, removed afterwards
  std::string dir_;      // the data folder
};

}  // namespace tessary::store::testing
