/*
 * Checks orderDeleteBlock against a throwaway folder of exchange files, comparing whole sentences;
 * an empty one means the order may be deleted. The files are matched to the cases by order id, so
 * each id in the table picks which of them its case meets.
 */
#include "zuriredu/source/orders.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace tessary::zuriredu {
namespace {

namespace fs = std::filesystem;

TEST(OrderDeleteBlock, RulesInOrder) {
  fs::path dir = fs::temp_directory_path() / ("order-block-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::path qb = dir / "zuriredu/quickbooks";
  fs::create_directories(qb / "outbox");
  fs::create_directories(qb / "results");
  // Supplies the name Xero in the sentences below.
  std::ofstream(qb / "status.json") << R"({"Provider":"xero"})";
  // A waiting payment alone must block the deletion, without an invoice file beside it.
  std::ofstream(qb / "outbox/payment-oWait.json") << "{}";
  // The upper-case key checks that the result's fields are found whatever their case.
  std::ofstream(qb / "results/invoice-oPosted.json") << R"({"STATUS":"posted","qbRefNumber":"88"})";
  std::ofstream(qb / "results/invoice-oFailed.json") << R"({"status":"error"})";

  struct Case {
    const char* id;
    const char* order;
    std::string want;
  };
  // The status value is trimmed but its case counts: " cancel" passes as cancelled while "Cancel"
  // doesn't. A null void leaves the invoice standing, and the number 25.0e3 must read as 25000.
  const Case cases[] = {
      {"oOpen", R"({"status":"open"})",
       "Only a cancelled work order (or one whose invoice is cancelled) can be deleted. Cancel it first."},
      {"oCase", R"({"status":"Cancel"})",
       "Only a cancelled work order (or one whose invoice is cancelled) can be deleted. Cancel it first."},
      {"oStanding", R"({"status":" cancel","invoice":{"no":25.0e3}})",
       "This work order has invoice 25000. Cancel the invoice first, then delete the work order."},
      {"oVoid", R"({"status":"open","invoice":{"no":"25-1000","void":{"at":"x"}}})", ""},
      {"oNullVoid", R"({"status":"cancel","invoice":{"no":" 25-1 ","void":null}})",
       "This work order has invoice 25-1. Cancel the invoice first, then delete the work order."},
      {"oWait", R"({"status":"cancel"})", "This invoice is waiting to go to Xero. Use Cancel posting first."},
      {"oPosted", R"({"status":"cancel"})",
       "This invoice is in Xero (#88). Void or delete it in Xero - it can't be deleted here."},
      {"oFailed", R"({"status":"cancel"})", ""},
  };
  for (const auto& c : cases) {
    auto order = json::parse(c.order);
    ASSERT_TRUE(order) << c.id;
    EXPECT_EQ(orderDeleteBlock(dir.string(), c.id, *order), c.want) << c.id;
  }
  // Without the status file the same waiting payment still blocks, now under the general name.
  fs::remove(qb / "status.json");
  EXPECT_EQ(orderDeleteBlock(dir.string(), "oWait", *json::parse(R"({"status":"cancel"})")),
            "This invoice is waiting to go to your accounting software. Use Cancel posting first.");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tessary::zuriredu
