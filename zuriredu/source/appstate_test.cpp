// The program's data lock as a running program shows it: a record held by another program keeps
// only the request that needs that record waiting.

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "shared/json/json.h"
#include "shared/store/records.h"
#include "shared/web/baseports.h"
#include "tests/support/http.h"

namespace tessary::zuriredu::testing {

using namespace tessary::testing;
namespace {

namespace fs = std::filesystem;

// Starts a real program on a scratch folder, saves an order, then locks that order's record from
// the test process and saves it again from a second thread. While that save is stuck, the main
// thread asks for both feeds and for a different order, which must answer 200. Releasing the lock
// lets the stuck save finish, and the order must then be saved with status 200.
TEST(DataLockInProgram, ARecordHeldElsewhereStallsOnlyItsOwnSave) {
  fs::path root = fs::temp_directory_path() / ("zuriredu-lock-" + std::to_string(::getpid()));
  fs::remove_all(root);
  prepareRoot(root);
  Program p(root, freePortAbove(web::baseport::kDispatch) - web::baseport::kDispatch);
  ASSERT_TRUE(p.waitReady());
  ASSERT_TRUE(p.signIn());
  const std::string data = (root / "data").string();
  Answer made = p.send("PUT", "/api/order?id=o25-3000", R"({"rev":"","data":{"id":"o25-3000","n":1}})");
  ASSERT_EQ(made.status, 200) << made.body;
  auto rev = json::parse(made.body);
  ASSERT_TRUE(rev);

  Answer saved;
  std::atomic<bool> saveDone{false};
  {
    // This test process is the other program holding the order.
    auto held = store::Lock(data, store::Orders, "o25-3000");
    ASSERT_TRUE(held) << held.error().message();
    // The thread writes to locals by reference, so it has to be joined before they go away. The
    // checks up to the join are EXPECTs: an ASSERT returning early would destroy a running thread
    // object, which ends the process.
    std::thread save([&] {
      saved = p.send("PUT", "/api/order?id=o25-3000",
                     R"({"rev":")" + (*rev)["rev"].str() + R"(","data":{"id":"o25-3000","n":2}})");
      saveDone = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the save reach the lock

    struct Case {
      const char* what;
      std::string method, target, body;
    };
    const Case others[] = {
        {"revision feed", "GET", "/api/revs", ""},
        {"whole feed", "GET", "/api/data", ""},
        {"another order", "GET", "/api/order?id=o25-3001", ""},
        {"saving another order", "PUT", "/api/order?id=o25-3001", R"({"rev":"","data":{"id":"o25-3001"}})"},
    };
    for (const auto& c : others) {
      Answer a = c.method == "GET" ? p.get(c.target) : p.send(c.method, c.target, c.body);
      EXPECT_EQ(a.status, 200) << c.what << ": " << a.body;
      EXPECT_FALSE(saveDone) << c.what << " waited for the held order";
    }
    (*held)();
    // Joining comes before the read of the saved answer, which the thread fills in without a lock
    // of its own.
    save.join();
  }
  EXPECT_EQ(saved.status, 200) << "the save goes on once the order is free: " << saved.body;
  fs::remove_all(root);
}

}  // namespace
}  // namespace tessary::zuriredu::testing
