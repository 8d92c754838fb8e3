// Payment references in the fields the ledgers keep them in, for the longest ids the office makes.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "accountingsync/source/payref.h"
#include "shared/core/utf8.h"

namespace tessary::acctsync {
namespace {

// Each ledger's field, each kind of job with the longest id the office makes, a short and a long
// memo: what goes out fits the field, keeps the whole reference wherever that fits (as every
// reference posted so far does), and the look-up finds the payment again by it, never by the
// reference of the next job.
TEST(PayRef, FitsEveryLedgersFieldAndIsFoundAgain) {
  struct Ledger {
    const char* name;
    std::size_t chars;
  };
  const Ledger ledgers[] = {{"QuickBooks Desktop", kQbdMemo},
                            {"QuickBooks Online", kQboNote},
                            {"Xero", kXeroRef},
                            {"Sage Accounting", kSageRef},
                            {"Sage 50", std::numeric_limits<std::size_t>::max()}};  // the helper gets it whole
  struct Job {
    const char* kind;
    std::string id;
  };
  const Job jobs[] = {{"billpay", "b261230154455k3x9qz"},  // a bill's id
                      {"billpay", "R261230154455a3f9c0"},  // a bill made from a receipt keeps its id
                      {"invoice", "oPk3x9q2m7wz"},         // an order taken offline
                      {"payment", "oPk3x9q2m7wz"},
                      {"payment", "o26-10421"},
                      {"payment", std::string(64, 'o')}};  // the longest id an order may have
  for (const auto& l : ledgers) {
    for (const auto& j : jobs) {
      std::string ref = payRef(j.kind, j.id);
      std::string other = j.id;
      other.back() = other.back() == '1' ? '2' : '1';
      std::string next = payRef(j.kind, other);
      for (const std::string& text : {std::string("Check 1042"), "Paid at the counter " + std::string(5000, 'x')}) {
        std::string memo = memoWithRef(text, ref);
        std::string field = withRefWithin(text, memo, l.chars);
        std::string where = std::string(l.name) + " " + ref + " after " + std::to_string(text.size()) + " characters";
        EXPECT_LE(text::runeCount(field), l.chars) << where;
        if (text::runeCount(ref) <= l.chars) {
          EXPECT_NE(field.find(ref), std::string::npos) << where;
        }
        std::vector<LinkedPay> asRef{{.Ref = field}}, asMemo{{.Memo = field}};
        EXPECT_NE(paymentWithRef(asRef, ref), nullptr) << where;
        EXPECT_NE(paymentWithRef(asMemo, ref), nullptr) << where;
        EXPECT_EQ(paymentWithRef(asRef, next), nullptr) << where;
      }
    }
  }
}

}  // namespace
}  // namespace tessary::acctsync
