#pragma once
// The Sage Accounting tests' fixture: the fake Sage Accounting standing in for the provider, a
// connected business, and a small book (a customer, items with and without a sales account, tax
// rates, a ledger account, a bank and a card account).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "accountingsync/source/fakesage.h"
#include "accountingsync/source/onlinefixture.h"
#include "accountingsync/source/sageacct.h"

namespace tessary::acctsync {

inline json::Value SJ(std::string_view text) { return *json::parse(text); }

class Sage : public OnlineHome {
 protected:
  void SetUp() override {
    OnlineHome::SetUp();
    fake_ = std::make_unique<testing::FakeSage>(caDir());
    ::setenv("TESSARY_TEST_CA", fake_->http().caFile().c_str(), 1);
    ::setenv("TESSARY_LEDGER_TEST", fake_->base().c_str(), 1);
    setSleeperForTest([](std::chrono::seconds) {});
    fake_->add("contacts", SJ(R"({"id":"cust-beta","name":"Beta Co","displayed_as":"Beta Co",
        "contact_types":[{"id":"CUSTOMER"}]})"));
    fake_->add("ledger_accounts", SJ(R"({"id":"la-sales","name":"Sales","nominal_code":4000,
        "ledger_account_type":{"id":"SALES"}})"));
    fake_->add("ledger_accounts", SJ(R"({"id":"la-parts","name":"Parts","nominal_code":5000,
        "ledger_account_type":{"id":"DIRECT_EXPENSES"}})"));
    fake_->add("services", SJ(R"({"id":"9","description":"Rekey","sales_ledger_account":{"id":"la-sales"}})"));
    fake_->add("products", SJ(R"({"id":"7","item_code":"PIN","sales_ledger_account":{"id":"la-sales"}})"));
    fake_->add("products", SJ(R"({"id":"8","description":"Loose part"})"));
    fake_->add("tax_rates", SJ(R"({"id":"STANDARD","name":"Standard","percentage":"8.25","is_visible":true})"));
    fake_->add("tax_rates", SJ(R"({"id":"ZERO","name":"Zero","percentage":"0.0","is_visible":true})"));
    fake_->add("bank_accounts", SJ(R"({"id":"bank-1","displayed_as":"Checking 1200",
        "bank_account_type":{"id":"CHECKING"}})"));
    fake_->add("payment_methods", SJ(R"({"id":"CHECK","displayed_as":"Cheque"})"));
    fake_->add("payment_methods", SJ(R"({"id":"CREDIT_DEBIT","displayed_as":"Credit/Debit Card"})"));
  }
  void TearDown() override {
    setSleeperForTest(nullptr);
    ::unsetenv("TESSARY_LEDGER_TEST");
  }
  void connected(const std::string& business = "biz-1") {
    keys(R"({"sageacct":{"clientId":"s-1","clientSecret":"s-secret"}})");
    TokenSet t;
    t.Access = "acc-0";
    t.Refresh = "ref-0";
    t.Expiry = now() + std::chrono::hours(1);
    t.Tenant = business;
    t.TenantName = "Stored Biz Ltd";
    ASSERT_TRUE(saveTokens("sageacct", t));
  }
  std::unique_ptr<SageAcct> open() {
    connected();
    auto a = newSageAcct();
    EXPECT_TRUE(a) << a.error().message();
    return a ? std::unique_ptr<SageAcct>(static_cast<SageAcct*>(a->release())) : nullptr;
  }
  size_t count(const std::string& method, const std::string& path) {
    size_t n = 0;
    for (const auto& h : fake_->http().hits("/v3.1/")) n += h.method == method && h.path == "/v3.1/" + path;
    return n;
  }
  std::unique_ptr<testing::FakeSage> fake_;
};

}  // namespace tessary::acctsync
