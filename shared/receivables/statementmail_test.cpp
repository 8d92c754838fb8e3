// The statement e-mail's addresses and texts.

#include "shared/receivables/statementmail.h"

#include <gtest/gtest.h>

namespace tessary::receivables {
namespace {

// Accepted input gives "<ok>", so a case that should have been refused fails with a readable
// difference instead of reading an error that isn't there.
std::string refusal(std::string_view to) {
  auto r = arStatementTo(to);
  return r ? "<ok>" : r.error().message();
}

TEST(StatementMail, Addresses) {
  EXPECT_EQ(*arStatementTo("a@x.com; b@x.com,c@x.com"), (std::vector<std::string>{"a@x.com", "b@x.com", "c@x.com"}));
  EXPECT_EQ(*arStatementTo(" a@x.com,,a@x.com "), (std::vector<std::string>{"a@x.com", "a@x.com"})) << "repeats stay";
  // Five is still allowed, and blanks alone are enough to separate.
  EXPECT_EQ(arStatementTo("a@x.com b@x.com c@x.com d@x.com e@x.com")->size(), 5u);
  struct Case {
    std::string to, error;
  };
  // Text made only of separators counts as empty. A line break or tab stays inside its piece, and
  // the message quotes the piece with it.
  for (const Case& c : std::vector<Case>{{"a@x.com,b@x.com,c@x.com,d@x.com,e@x.com,f@x.com", "Up to 5 email addresses."},
                                         {"a@x.com, bob", "\"bob\" isn't an email address."},
                                         {" ;, ", "Enter the customer's email address."},
                                         {"", "Enter the customer's email address."},
                                         {"a@x.com\r\nBcc:evil@y.com", "\"a@x.com\r\nBcc:evil@y.com\" isn't an email address."},
                                         {"a@x\tcom", "\"a@x\tcom\" isn't an email address."}})
    EXPECT_EQ(refusal(c.to), c.error) << c.to;
}

TEST(StatementMail, SubjectAndBody) {
  // The names hold a line break and a tab to show that the subject folds them and the body
  // doesn't. billTo is left empty, so the first subject falls back to customer and site.
  std::vector<ArRow> rows = {
      {.invoiceNo = "100", .customer = "Acme\r\nInc", .site = "Plant\t 2", .date = "2026-01-02", .total = 20000,
       .balance = 12000, .pastDue = true},
      {.invoiceNo = "101", .customer = "Acme\r\nInc", .site = "Plant\t 2", .date = "2026-03-01", .total = 5000,
       .balance = 5000}};
  EXPECT_EQ(arStatementSubject(rows, "Lock Co"), "Open invoices from Lock Co - Acme Inc - Plant 2");
  rows[0].billTo = "PM  LLC";
  EXPECT_EQ(arStatementSubject(rows, "Lock Co"), "Open invoices from Lock Co - PM LLC");
  // Owed is 12000 + 5000 = 17000 cents. The second row has no "(of ...)" because its balance
  // equals its total.
  EXPECT_EQ(arStatementBody(rows, "  Call Pat.  ", "Lock Co"),
            "Hello,\n\nAttached are the 2 open invoices for Acme\r\nInc - Plant\t 2, all in one PDF - a statement listing "
            "each one first, then the invoices:\n\n"
            "   Invoice 100  -  January 2, 2026  -  $120.00 (of $200.00)  -  PAST DUE\n"
            "   Invoice 101  -  March 1, 2026  -  $50.00\n\n"
            "Total owed: $170.00 ($120.00 past due)\n\nPlease include the invoice numbers with your payment.\n\n"
            "Call Pat.\n\nThank you for your business,\nLock Co\n");
  // Leaves the one row with 12000 owed and nothing late; the count sentence has the same wording
  // for one invoice.
  rows.pop_back();
  rows[0].pastDue = false;
  // The last letter takes two bytes in UTF-8, which makes 2001. Cutting at 2000 would split it, so
  // the whole letter goes and 1999 bytes stay.
  std::string one = arStatementBody(rows, std::string(1999, 'n') + "é", "Lock Co");
  EXPECT_NE(one.find("Attached are the 1 open invoices"), std::string::npos);
  EXPECT_NE(one.find("Total owed: $120.00\n"), std::string::npos) << "nothing about past due";
  EXPECT_NE(one.find(std::string(1999, 'n') + "\n"), std::string::npos) << "the note is cut at a character boundary";
}

}  // namespace
}  // namespace tessary::receivables
