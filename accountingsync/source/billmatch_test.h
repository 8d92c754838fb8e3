#pragma once
// One table for both ways a bill job looks for the bill an earlier attempt posted (the direct pass
// and the QuickBooks Desktop steps): which ledger bill of the vendor is the job's own. Each row is
// tried with a bill number and without one (by the bill's date); the number changes nothing.

#include <gtest/gtest.h>

#include <string>

#include "shared/json/json.h"

namespace tessary::acctsync {

// The job: this id (apNewID's length), tag "[WD <id>]", amount 80.
inline constexpr const char* kMatchJobID = "b261230154455k3x9qz";
inline constexpr double kMatchJobAmount = 80;

struct BillMatchCase {
  const char* what;
  const char* memo;  // the ledger bill's
  double amount;     // the ledger bill's
  bool taken;        // the job's own: recorded as posted, nothing added
};

inline constexpr BillMatchCase kBillMatch[] = {
    {"its own tag, another amount", "Blanks [WD b261230154455k3x9qz]", 95, true},
    {"no tag, the amount within half a cent", "Blanks", 80.004, true},
    {"no tag, half a cent off", "", 80.005, false},
    {"another bill's tag, the same amount", "Blanks [WD b261230154455a1b2c3]", 80, false},
    {"a longer id that begins with its own", "[WD b261230154455k3x9qz7]", 80, false},
    {"its own tag beside another's", "[WD b261230154455a1b2c3] [WD b261230154455k3x9qz]", 95, true},
    {"brackets that hold no id, the same amount", "[WD ] paid", 80, true},
};

// What a row leaves in the job's result r: the ledger's bill (ledgerID) taken; else, with a bill
// number, the job failed (bills of the number were found, none the job's); else a new bill.
inline void expectMatchResult(const BillMatchCase& c, const std::string& number, const json::Value& r,
                              const std::string& ledgerID) {
  std::string where = std::string(c.what) + (number.empty() ? ", by date" : ", by number");
  if (c.taken) {
    EXPECT_EQ(r.memberText("txnID"), ledgerID) << where;
    EXPECT_TRUE(r.memberBool("alreadyInQB")) << where;
  } else if (!number.empty()) {
    EXPECT_EQ(r.memberText("status"), "failed") << where;
    EXPECT_NE(r.memberText("error").find("for a different amount"), std::string::npos) << where;
  } else {
    EXPECT_EQ(r.memberText("status"), "posted") << where;
    EXPECT_NE(r.memberText("txnID"), ledgerID) << where;
  }
}

}  // namespace tessary::acctsync
