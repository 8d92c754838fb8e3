// One QuickBooks Desktop check-in over the exchange folder kept in the shop's database (the store
// mounted as on a joined computer): the customer posted, the lists written, the outbox emptied.
#include <gtest/gtest.h>

#include <filesystem>

#include "accountingsync/source/dbfolder_test.h"
#include "accountingsync/source/frame.h"
#include "accountingsync/source/qbwc.h"

namespace tessary::acctsync {
namespace {

// QuickBooks' answer to each request of the session, by what it asks.
std::string answerFor(const std::string& req) {
  auto doc = [](const std::string& body) { return "<QBXML><QBXMLMsgsRs>" + body + "</QBXMLMsgsRs></QBXML>"; };
  // This has to come before the plain customer query below, which would match the look-up too. The
  // new customer would then be reported as in use, and no add would be sent.
  if (req.find("<CustomerQueryRq requestID=\"1\"><FullName>") != std::string::npos) {
    return doc(R"(<CustomerQueryRs statusCode="1" statusMessage="none"/>)");
  }
  if (req.find("<CustomerAddRq") != std::string::npos) {
    return doc(R"(<CustomerAddRs statusCode="0"><CustomerRet><ListID>80-9</ListID><FullName>Rosa Diaz</FullName>)"
               R"(</CustomerRet></CustomerAddRs>)");
  }
  if (req.find("<CustomerQueryRq") != std::string::npos) {
    return doc(R"(<CustomerQueryRs statusCode="0"><CustomerRet><ListID>80-9</ListID><FullName>Rosa Diaz</FullName>)"
               R"(</CustomerRet></CustomerQueryRs>)");
  }
  if (req.find("<AccountQueryRq") != std::string::npos) {
    return doc(R"(<AccountQueryRs statusCode="0"><AccountRet><ListID>A1</ListID><FullName>Checking</FullName>)"
               R"(<AccountType>Bank</AccountType></AccountRet></AccountQueryRs>)");
  }
  // Whatever else is asked gets status 1 and no rows, which is why the item list stays null at the
  // end.
  return doc(R"(<ItemQueryRs statusCode="1"/>)");
}

// Plays a whole session by hand, from the sign-in to the finish, with answerFor in the place of
// QuickBooks.
TEST(QbdInDatabase, CheckInThroughTheStore) {
  DbFolder f;
  f.open("acctqbd");
  // Without a database the test ends here and checks nothing.
  if (!f.db) return;
  const std::string& data = f.data;
  const exchange::store& x = f.x;
  ASSERT_TRUE(exchange::queueJob(x, exchange::kCustomer, "c1", *json::parse(R"({"name":"Rosa Diaz"})")));
  ASSERT_TRUE(updateConfig([&](Config& c) {
    c.dataDir = data;
    c.provider = "qbd";
    c.salt = "00112233445566778899aabb";
    c.passKdf = "pbkdf2";
    // Uses the salt set just above, so that line has to come first.
    c.passHash = hashPass("long-enough-pass", c.salt);
  }));

  // Held until the test ends, because the session list and the current session are shared by the
  // whole process.
  std::lock_guard lock(sessMu());
  std::string inner = authenticate("dozezi", "long-enough-pass");
  ASSERT_EQ(sessions().size(), 1u) << inner;
  session& s = *sessions().begin()->second;
  // The steps count into the current session, and customersAdded would have nowhere to go without
  // it.
  curSession() = &s;
  // Two of the seven are the look-up and the add of the queued customer.
  ASSERT_EQ(s.steps.size(), 7u);
  // An empty request means that no step has anything left to ask.
  for (std::string req = s.next(); !req.empty(); req = s.next()) ASSERT_TRUE(s.receive(answerFor(req)));
  EXPECT_EQ(s.percent(), 100);
  s.finish("", "");
  curSession() = nullptr;
  // Destroys the session that s refers to, so s must not be used below, and the current session
  // was cleared before it.
  sessions().clear();

  json::Value r, items, customers, st;
  ASSERT_TRUE(x.read("results/customer-c1.json", r));
  EXPECT_EQ(r["status"].str(), "created");
  EXPECT_EQ(r["listID"].str(), "80-9");
  // The queued job was taken out of the outbox once its result was filed.
  EXPECT_FALSE(x.anyWork());
  ASSERT_TRUE(x.read("items.json", items));
  EXPECT_EQ(items["accounts"].size(), 1u);
  EXPECT_TRUE(items["items"].isNull());
  ASSERT_TRUE(x.read("customers.json", customers));
  EXPECT_EQ(customers["customers"].size(), 1u);
  ASSERT_TRUE(x.read("status.json", st));
  // The stamp and the list carry the same time, so both come from one refresh.
  EXPECT_EQ(st["lastListRefresh"].str(), items["at"].str());
  EXPECT_EQ(st["lastSession"]["customersAdded"].numberText(), "1");
  EXPECT_FALSE(std::filesystem::exists(f.tmp.path() / "data" / "zuriredu"));  // all of it in the database
}

}  // namespace
}  // namespace tessary::acctsync
