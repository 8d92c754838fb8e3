#pragma once
// The part-payment data folder that the receivables tests of every program share, and what its
// receivables answer and statement must show. Stored money is cents; only the accounting
// program's payment report holds dollars.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/invoicepdf/testsupport.h"
#include "shared/json/json.h"
#include "tests/support/files.h"

namespace tessary::receivables::testing {

// The customer of the folder's invoices (its custKey and system id).
inline constexpr const char* kPartPaidKey = "SYSPP";

// One customer, Net 30, invoices dated ten days ago:
// - P200: $200.00; the accounting program reports $50.00 paid today, $150.00 still owed;
// - P040: $0.40, cancelled;
// - P004: 0.4 cents, which rounds to nothing;
// - P108: $108.24, posted to the accounting program, nothing paid;
// - P075: $75.25, marked paid by check today.
inline void writePartPaidFolder(const std::filesystem::path& data) {
  using tessary::testing::writeFile;
  std::string day = timefmt::formatUtc(tessary::now() - std::chrono::hours(24 * 10));
  std::string today = timefmt::chicagoToday();
  writeFile(data / "systems" / (std::string(kPartPaidKey) + ".json"),
            R"({"customer":"Part Paid Co","site":"Main St","terms":"net30"})");
  auto order = [&](const std::string& id, int64_t subtotal, int64_t tax, const std::string& total,
                   const std::string& extra) {
    std::string sub = std::to_string(subtotal);
    writeFile(data / "zuriredu/orders" / (id + ".json"),
              R"({"id":")" + id + R"(","no":")" + id + R"(","systemId":")" + kPartPaidKey +
                  R"(","invoice":{"no":"I)" + id + R"(","date":")" + day +
                  R"(","lines":[{"cat":"labor","text":"Rekey","qty":1,"price":)" + sub + R"(,"amount":)" + sub +
                  R"(}],"subtotal":)" + sub + R"(,"taxable":)" + (tax != 0 ? "true" : "false") +
                  R"(,"taxRate":0.0825,"tax":)" + std::to_string(tax) + R"(,"total":)" + total + extra + "}}");
  };
  order("P200", 20000, 0, "20000", "");
  order("P040", 40, 0, "40", R"(,"void":{"at":"2026-01-01T10:00:00Z","reason":"typo"})");
  order("P004", 0, 0, "0.4", "");
  order("P108", 10000, 824, "10824", "");
  order("P075", 7525, 0, "7525", "");
  writeFile(data / "zuriredu/paid/P075.json",
            R"({"id":"P075","method":"check","checkNo":"881","amount":7525,"date":")" + today + "\"}");
  writeFile(data / "zuriredu/quickbooks/results/invoice-P108.json", R"({"status":"posted","qbRefNumber":"IP108"})");
  writeFile(data / "zuriredu/quickbooks/payments.json",
            R"({"P200":{"status":"partly paid","balance":150.00,"payments":[{"date":")" + today +
                R"(T00:00:00","amount":50.00,"ref":"R-50"}]},"P108":{"status":"open","balance":108.24,"payments":[]}})");
}

// The /api/ar answer of that folder: the two open invoices in cents, the cancelled and the
// sub-cent ones left out; with received, the two payments in cents.
inline void expectPartPaidAnswer(const json::Value& doc, bool received) {
  std::vector<std::string> rows;
  for (const json::Value& r : doc["rows"].array()) {
    if (r["custKey"].str() != kPartPaidKey) continue;
    rows.push_back(r["id"].str() + " " + r["total"].numberText() + " " + r["balance"].numberText() +
                   (r["partPaid"].asBool() ? " part" : ""));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"P108 10824 10824", "P200 20000 15000 part"})) << json::encode(doc);
  if (!received) return;
  std::vector<std::string> got;
  for (const json::Value& r : doc["received"].array())
    if (r["custKey"].str() == kPartPaidKey)
      got.push_back(r["id"].str() + " " + r["amount"].numberText() + " " + r["total"].numberText() + " " +
                    r["method"].str());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"P075 7525 7525 Check", "P200 5000 20000 QuickBooks"}));
}

// The "$" amount that follows the first `label` on a page ("Total" on an invoice page).
inline std::string amountAfter(const std::string& page, const std::string& label) {
  std::size_t at = page.find(label + " $");
  if (at == std::string::npos) return "";
  std::size_t from = at + label.size() + 1;
  return page.substr(from, page.find(' ', from) - from);
}

// The statement of that folder's customer, read back with pdftotext: the cover lists each open
// invoice with what is owed of its total, and each invoice page behind it shows the same total.
inline void expectPartPaidStatement(const std::string& pdf) {
  auto pages = invoicepdf::testing::pageTexts(pdf);
  ASSERT_EQ(pages.size(), 3u) << "a cover and the two open invoices";
  const std::string& cover = pages[0];
  for (const char* want : {"Open invoices 2", "Total owed $258.24", "IP108", "IP200", "$150.00 of $200.00"})
    EXPECT_NE(cover.find(want), std::string::npos) << want << "\n" << cover;
  EXPECT_EQ(cover.find("IP040"), std::string::npos);
  EXPECT_EQ(cover.find("IP004"), std::string::npos);
  EXPECT_EQ(amountAfter(pages[1], "Total"), "$108.24") << pages[1];
  EXPECT_EQ(amountAfter(pages[2], "Total"), "$200.00") << pages[2];
  EXPECT_NE(cover.find(" " + amountAfter(pages[1], "Total") + " "), std::string::npos) << cover;
  EXPECT_NE(cover.find(" of " + amountAfter(pages[2], "Total")), std::string::npos) << cover;
}

}  // namespace tessary::receivables::testing
