// The work order history PDF through the running dispatch program, read back with pdftotext:
// which orders it lists and how, the period, the refusals, and the file name.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "shared/invoicepdf/testsupport.h"
#include "shared/pdf/testsupport.h"
#include "zuriredu/source/testsupport.h"

namespace tessary::zuriredu::testing {
namespace {

std::string words(const std::string& pdf) { return pdf::testing::pdfWords(pdf); }

// Seeds one customer with a finished, a held and a cancelled order, another customer with no
// orders, and an order that belongs to a system not on file.
class HistoryProgram : public SignedInTest {
 protected:
  // The temporary stream closes at the end of the statement, so the text is on disk when this
  // returns.
  void file(const std::string& rel, const std::string& text) {
    fs::create_directories((data() / rel).parent_path());
    std::ofstream(data() / rel) << text;
  }
  void SetUp() override {
    SignedInTest::SetUp();
    file("systems/SYS1.json",
         R"({"customer":"Acme “Best” Co","site":"Plant 2","regNo":"R-77","sigCard":{"contact":{"addr1":"1 Main St","city":"Austin","state":"TX","zip":"78701"}}})");
    file("systems/EMPTY.json", R"({"customer":"Nobody Ltd"})");
    // W1 carries the awkward values: padded and blank names, a blank invoice line, curly quotes'
    // neighbour the × sign, and a note that must not be printed. At 15:00 UTC its local day is
    // March 1 or 2, so it falls in March in any time zone.
    file("zuriredu/orders/W1.json",
         R"({"no":"26-1001","systemId":"SYS1","created":"2026-03-01T15:00:00Z","type":"Key order - duplicate keys","status":"done",
             "tech":" Ann ","moreTechs":["Bob","  ","Cy"],"notes":"OFFICE SECRET","po":" PO-9 ",
             "invoice":{"no":"26-1001","total":500,"lines":[{"text":"Rekey × cylinder","qty":2,"no":"K1"},{"text":"Trip","qty":1},{"text":"  "}]}})");
    // With no invoice the keys are listed, one by symbol and one by description without a
    // quantity. The six technicians are there to overflow their column.
    file("zuriredu/orders/W2.json",
         R"({"no":"26-1002","systemId":"SYS1","created":"2026-04-02T15:00:00Z","type":"Lockout","status":"hold",
             "tech":"Dan, Eve, Frank, Georgina, Harold, Ignatius",
             "followUp":{"date":"2026-04-07","reason":"parts on order"},"keys":[{"symbol":"AA","qty":3},{"desc":"Mailbox"}]})");
    // The empty void object must still count as void.
    file("zuriredu/orders/W3.json",
         R"({"no":"26-1003","systemId":"SYS1","created":"2026-02-01T15:00:00Z","status":"cancel","invoice":{"no":"26-1003","void":{}}})");
    file("zuriredu/orders/W4.json", R"({"no":"26-1004","systemId":"OTHER","created":"2026-03-01T15:00:00Z"})");
  }
};

TEST_F(HistoryProgram, ListsWhatWasDoneNeverTheOfficeNotes) {
  // Read as March 5, this bound would drop W1, created on March 1; finding W1 below shows that it
  // was ignored.
  Answer a = program_->get("/api/history.pdf?sys=SYS1&from=03/05/2026");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.header("content-type"), "application/pdf");
  EXPECT_TRUE(a.header("content-disposition").starts_with("inline; filename=\"Work order history - Acme “Best” Co - "))
      << a.header("content-disposition");
  std::string w = words(a.body);
  // "Work orders 2" also proves that W3 and W4 were left out. The invoice total of 500 is in cents
  // and prints as $5.00, and curly quotes and × come out as plain characters.
  for (std::string want : {"WORK ORDER HISTORY", "Work orders 2", "CUSTOMER", "Acme \"Best\" Co - Plant 2", "1 Main St",
                           "Austin, TX 78701", "Registration # R-77", "#26-1001", "Key order", "Ann, Bob, Cy",
                           "Completed", "26-1001 $5.00", "- Rekey x cylinder x 2 (#K1)", "- Trip",
                           "- PO / job #: PO-9", "Needs follow-up", "- Return visit needed Apr 7, 2026: parts on order",
                           "- 3 x key AA", "- 1 x key Mailbox", "Work order history for Acme \"Best\" Co - page 1"})
    EXPECT_NE(w.find(want), std::string::npos) << want << "\n" << w;
  EXPECT_EQ(w.find("Period"), std::string::npos) << "a from that isn't a day is ignored";
  EXPECT_EQ(w.find("OFFICE SECRET"), std::string::npos);
  EXPECT_EQ(w.find("26-1003"), std::string::npos) << "cancelled only when asked";
  EXPECT_EQ(w.find("duplicate keys"), std::string::npos);
  EXPECT_NE(w.find("..."), std::string::npos) << "the long technician list is shortened";
  EXPECT_LT(w.find("#26-1002"), w.find("#26-1001")) << "newest first";
}

TEST_F(HistoryProgram, PeriodCancelledAndRefusals) {
  // Asking for cancelled orders doesn't lift the period: W3 is from February and W2 from April, so
  // W1 is the one order that fits.
  std::string w = words(program_->get("/api/history.pdf?sys=SYS1&from=2026-03-01&to=2026-03-31&cancelled=1").body);
  EXPECT_NE(w.find("Period Mar 1, 2026 - Mar 31, 2026"), std::string::npos) << w;
  EXPECT_NE(w.find("#26-1001"), std::string::npos);
  EXPECT_EQ(w.find("#26-1002"), std::string::npos);
  // A lone end date changes the wording to "Through", and W3 is now inside the period with its
  // invoice marked void.
  w = words(program_->get("/api/history.pdf?sys=SYS1&cancelled=1&to=2026-02-28").body);
  EXPECT_NE(w.find("Through Feb 28, 2026"), std::string::npos) << w;
  EXPECT_NE(w.find("26-1003 (void)"), std::string::npos) << w;
  // EMPTY has no period, so the sentence ends at "customer"; the next request has one and must say
  // so.
  EXPECT_NE(words(program_->get("/api/history.pdf?sys=EMPTY").body).find("No work orders on file for this customer."),
            std::string::npos);
  EXPECT_NE(words(program_->get("/api/history.pdf?sys=SYS1&from=2030-01-01").body)
                .find("No work orders on file for this customer in this period."),
            std::string::npos);
  EXPECT_TRUE(program_->get("/api/history.pdf?sys=SYS1&download=1").header("content-disposition").starts_with("attachment;"));
  // A malformed id gets 400 before any lookup, while a well-formed id without a record gets 404.
  invoicepdf::testing::expectAnswers([&](const std::string& t) { return program_->get(t); },
                                     {{"/api/history.pdf?sys=", 400, "bad customer\n"},
                                      {"/api/history.pdf?sys=a/b", 400, "bad customer\n"},
                                      {"/api/history.pdf?sys=ab", 400, "bad customer\n"},
                                      {"/api/history.pdf?sys=NOPE", 404, "That customer isn't on file.\n"}});
}

}  // namespace
}  // namespace tessary::zuriredu::testing
