#pragma once
// One direct pass over a ledger, the same for every ledger: a customer, an invoice taken with its
// payment, a bill for a new vendor and the bill's payment are queued as the office queues them, the
// pass runs, and what it wrote (results, lists, the company in the status) is compared with the
// ledger's golden file in testdata, with the moments left out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "accountingsync/source/config.h"
#include "accountingsync/source/exchangejobs_test.h"
#include "accountingsync/source/pass.h"
#include "shared/json/json.h"

namespace tessary::acctsync {

// The jobs' ids, of the lengths the office makes: a customer made for an order taken offline, the
// order ("oP" and 10 characters), a bill (apNewID's 19).
inline constexpr const char* kGoldenCustomer = "order-oPk3x9q2m7wz";
inline constexpr const char* kGoldenOrder = "oPk3x9q2m7wz";
inline constexpr const char* kGoldenBill = "b260301090512k3x9qz";

// What the ledger already holds that the jobs name.
struct GoldenSeeds {
  std::string customerID, customerName, itemID, expenseAccountID, bankAccountID;
};

struct GoldenPass : ExchangeJobs {
  // Settings for the provider over dataDir, then the jobs.
  void setUpPass(const std::filesystem::path& dataDir, const std::string& provider,
                 const std::function<void(Config&)>& more = {}) {
    std::filesystem::create_directories(dataDir / "zuriredu");
    ASSERT_TRUE(updateConfig([&](Config& c) {
      c.provider = provider;
      c.dataDir = dataDir.string();
      if (more) more(c);
    }));
    x_.dir = exchange::folderOf(dataDir.string());
  }
  void queueEveryKind(const GoldenSeeds& s) {
    const std::string cust = kGoldenCustomer, order = kGoldenOrder, bill = kGoldenBill;
    queue("customer", cust, R"({"id":")" + cust + R"(","name":"Acme Ltd","firstName":"Ann","lastName":"Acme","phone":"555-0100",
        "email":"ann@example.com","billTo":{"addr1":"1 Main St","city":"Springfield","state":"IL","postalCode":"62701"}})");
    queue("invoice", order, R"({"id":")" + order + R"(","refNumber":"1001","txnDate":"2026-03-01",
        "customer":{"listID":")" + s.customerID + R"(","fullName":")" + s.customerName + R"("},
        "subtotal":100,"tax":0,"total":100,"memo":"rekey front door",
        "lines":[{"item":{"listID":")" + s.itemID + R"(","fullName":"Rekey"},"desc":"Rekey","qty":2,"rate":50,
                  "amount":100,"taxable":false}],
        "payment":{"method":"check","refNumber":"12","txnDate":"2026-03-01","amount":30}})");
    queue("bill", bill, R"({"id":")" + bill + R"(","tag":"[WD )" + bill + R"(]","vendor":{"name":"Lock Supply","phone":"555-0111"},
        "refNumber":"INV-9","txnDate":"2026-03-01","account":{"listID":")" + s.expenseAccountID + R"("},"amount":80,
        "lineMemo":"pins"})");
    queue("billpay", bill, R"({"id":")" + bill + R"(","kind":"check","account":{"listID":")" + s.bankAccountID + R"("},
        "txnDate":"2026-03-02","refNumber":"501","amount":80})");
  }
  // Each queued job's kind and id.
  static std::vector<std::pair<std::string, std::string>> everyJob() {
    return {{"customer", kGoldenCustomer}, {"invoice", kGoldenOrder}, {"bill", kGoldenBill}, {"billpay", kGoldenBill}};
  }
  // The pass's files with their moments left out, as one document.
  json::Value written() const {
    json::Value v = json::Value::newObject();
    auto bare = [](json::Value f) {
      if (f.isObject()) {
        f.erase("at");
        if (f["payment"].isObject()) {
          json::Value p = f["payment"];
          p.erase("at");
          f.set("payment", p);
        }
      }
      return f;
    };
    const std::string cust = kGoldenCustomer, order = kGoldenOrder, bill = kGoldenBill;
    for (const std::string& name : {"results/customer-" + cust + ".json", "results/invoice-" + order + ".json",
                                    "results/bill-" + bill + ".json", "results/billpay-" + bill + ".json",
                                    std::string("customers.json"), std::string("items.json")}) {
      v.set(name, bare(file(name)));
    }
    json::Value st = file("status.json");
    json::Value status = json::Value::newObject();
    for (const char* k : {"company", "product", "provider", "providerName"}) status.set(k, st[k]);
    status.set("error", st["lastSession"]["error"]);
    v.set("status.json", status);
    return v;
  }
  // Runs the pass and compares with testdata/<golden>; a differing run shows what it wrote.
  void expectGolden(const std::string& golden) {
    runDirectPass(true, loadConfig());
    for (auto [kind, id] : everyJob()) EXPECT_FALSE(queued(kind, id)) << kind;
    std::string got = json::encode(written(), {.indent = 2, .escapeHtml = false}) + "\n";
    std::ifstream f(std::string(ACCTSYNC_TESTDATA) + "/" + golden);
    std::string want(std::istreambuf_iterator<char>(f), {});
    EXPECT_EQ(got, want) << "the pass wrote:\n" << got;
  }
};

}  // namespace tessary::acctsync
