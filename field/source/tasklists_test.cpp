// The phones' task lists: names typed on invoices remembered once, the older file form, the limit
// per category, an undecodable file left alone; the lists and their stamp in /api/data; a
// customer's invoices in /api/invoices.

#include "field/source/tasklists.h"

#include "field/source/feed.h"
#include "field/source/invoicelist.h"
#include "field/source/testsupport.h"
#include "shared/store/files.h"

namespace tessary::field {
namespace {

using testing::DataFolderTest;

// Reads the remembered names back from the file itself, so a test sees what was stored and not
// only what readCustomTasks makes of it. file() needs text that parses; the test with a cut-off
// file compares the raw bytes instead.
class TaskLists : public DataFolderTest {
 protected:
  json::Value file() { return json::parse(read("rovarin/tasks.json")).value(); }
  std::vector<std::string> list(const json::Value& doc, const char* cat) {
    std::vector<std::string> out;
    for (const auto& v : doc["custom"][cat].array()) out.push_back(v.str());
    return out;
  }
};

// Each category mixes names that are already known with one that is new. For labor, "REKEY
// cylinder" is built in, " gate REPAIR " is on the price list despite its outer spaces, and "fix
// MAILBOX" is remembered. "Paint door" is new and typed twice, so it is stored once, in the
// spelling that came first.
TEST_F(TaskLists, OnlyNamesNoListKnowsAreRemembered) {
  put("zuriredu/parts.json", R"({"parts":[{"name":"Deadbolt SC1","no":"D1","price":2500}],)"
                             R"("labor":[{"name":"Gate repair","price":null}],"keyTypes":[{"name":"Schlage SC1"}]})");
  // The older form: custom is one flat list instead of an object by category. Its names are taken
  // as labor, and the change below writes the file back by category.
  put("rovarin/tasks.json", R"({"custom":["Fix mailbox"],"updated":"2026-01-01T00:00:00.000Z"})");
  addCustomTasks(dir(), {{"labor", {"REKEY cylinder", " gate REPAIR ", "fix MAILBOX", "Paint door", "paint door"}},
                         {"part", {"deadbolt sc1", "Strike plate"}},
                         {"key", {"SCHLAGE sc1", "KW1 blank"}},
                         {"service", {"return trip", "Night call"}}});
  json::Value doc = file();
  EXPECT_EQ(list(doc, "labor"), (std::vector<std::string>{"Fix mailbox", "Paint door"}));
  EXPECT_EQ(list(doc, "part"), (std::vector<std::string>{"Strike plate"}));
  EXPECT_EQ(list(doc, "key"), (std::vector<std::string>{"KW1 blank"}));
  EXPECT_EQ(list(doc, "service"), (std::vector<std::string>{"Night call"}));
  // A change that adds names also replaces the file's time stamp.
  EXPECT_NE(doc["updated"].str(), "2026-01-01T00:00:00.000Z");
  EXPECT_EQ(readCustomTasks(dir()).at("labor"), list(doc, "labor"));

  // Nothing new: the file isn't written again.
  std::string rev = store::Rev(dir() + "/rovarin/tasks.json");
  addCustomTasks(dir(), {{"labor", {"PAINT DOOR"}}});
  // An equal revision shows that the file was left alone; "PAINT DOOR" differs from the stored
  // name only in letter case.
  EXPECT_EQ(store::Rev(dir() + "/rovarin/tasks.json"), rev);
}

TEST_F(TaskLists, ACategoryKeepsTheFirstThousandInSortOrder) {
  std::string names;
  // Gives n1000 to n1999, all with four digits, so sorting them as text and as numbers gives the
  // same order.
  for (int i = 0; i < 1000; ++i) names += std::string(i ? "," : "") + "\"n" + std::to_string(1000 + i) + "\"";
  put("rovarin/tasks.json", R"({"custom":{"labor":[)" + names + "]}}");
  // "zz last" sorts after n1999 and would be number 1001, so the cut takes it away again.
  addCustomTasks(dir(), {{"labor", {"zz last"}}});
  auto labor = list(file(), "labor");
  EXPECT_EQ(labor.size(), 1000u);
  EXPECT_EQ(labor.back(), "n1999") << "the name just typed is the one dropped";
  // "a first" sorts ahead of all the others, so this time n1999 falls off the end and n1998
  // becomes the last.
  addCustomTasks(dir(), {{"labor", {"a first"}}});
  labor = list(file(), "labor");
  EXPECT_EQ(labor.front(), "a first");
  EXPECT_EQ(labor.back(), "n1998");
}

// The JSON stops in the middle of a list. Adding a name must not replace the file with a fresh one
// holding only that name, because whatever could still be rescued by hand would be lost. Reading
// still gives an entry for labor, an empty one.
TEST_F(TaskLists, AnUndecodableFileIsLeftAsItIs) {
  put("rovarin/tasks.json", R"({"custom":{"labor":["A")");
  addCustomTasks(dir(), {{"labor", {"Paint door"}}});
  EXPECT_EQ(read("rovarin/tasks.json"), R"({"custom":{"labor":["A")");
  EXPECT_EQ(readCustomTasks(dir()).at("labor"), std::vector<std::string>{});
}

TEST_F(TaskLists, DataFeedCarriesTheListsAndTheirStamp) {
  put("zuriredu/parts.json", R"({"parts":[{"name":"Deadbolt SC1","no":"D1","price":2500}],"hidden":["Old"]})");
  // Each call makes a new request, so the lists before and after a change can be compared.
  auto data = [&] { return json::parse(serve(handleData, "GET", "/api/data", "", "Ann").body()).value(); };
  json::Value before = data();
  // Refers into before, which therefore has to stay alive and unchanged during the checks below.
  const json::Value& tasks = before["tasks"];
  EXPECT_EQ(tasks["common"]["labor"].size(), 53u);
  EXPECT_EQ(tasks["common"]["service"].at(5).str(), "Shop service (customer drop-off)");
  EXPECT_EQ(json::encode(tasks["common"]["part"]), "[]");
  // No tasks.json exists yet, and still all four categories are present as empty lists.
  EXPECT_EQ(json::encode(tasks["custom"]), R"({"key":[],"labor":[],"part":[],"service":[]})");
  EXPECT_EQ(json::encode(tasks["parts"]), R"([{"name":"Deadbolt SC1","no":"D1","price":2500}])");
  EXPECT_EQ(json::encode(tasks["hiddenParts"]), R"(["Old"])");
  EXPECT_EQ(json::encode(tasks["keyTypes"]), "[]");
  EXPECT_EQ(json::encode(tasks["svChoices"]), "{}");

  addCustomTasks(dir(), {{"part", {"Strike plate"}}});
  json::Value after = data();
  // The stamp has to move together with the lists, or whoever compares stamps would go on using
  // the old names.
  EXPECT_NE(after["tasksRev"].str(), before["tasksRev"].str());
  EXPECT_EQ(json::encode(after["tasks"]["custom"]["part"]), R"(["Strike plate"])");
}

// Ann gets three of the seven orders: o26-1 as its technician, o26-2 through moreTechs, where
// "ann" matches her in another letter case, and o26-3 through fromField. Cy's order and the other
// customer's are left out. So are the one whose invoice is text and the one cut off halfway, and
// neither of these makes the whole answer fail.
TEST_F(TaskLists, InvoicesOfACustomerNewestFirst) {
  put("zuriredu/orders/o26-1.json", R"({"id":"o26-1","no":"26-1","systemId":"acme","tech":"Ann","status":"done",)"
                                    R"("invoice":{"no":"26-1","date":"2026-03-01T10:00:00.000Z","total":100}})");
  // The order number is a JSON number here and text in o26-1; the answer keeps each as it is
  // stored, and gives null for o26-3, which has none. A void invoice is still listed.
  put("zuriredu/orders/o26-2.json", R"({"id":"o26-2","no":1002,"systemId":"acme","tech":"Bob","moreTechs":["ann"],"type":"Key order - duplicate keys",)"
                                    R"("invoice":{"no":"26-2","date":"2026-03-02T10:00:00.000Z","void":{"at":"x"}}})");
  // With no invoice date this one comes after the dated ones. Its technician is answered as "",
  // since the name under fromField gives access but isn't reported as tech.
  put("zuriredu/orders/o26-3.json", R"({"id":"o26-3","systemId":"acme","fromField":{"tech":"Ann"},"invoice":{"no":"26-3"}})");
  put("zuriredu/orders/o26-7.json", R"({"id":"o26-7","systemId":"acme","tech":"Cy","invoice":{"no":"26-7"}})");
  put("zuriredu/orders/o26-4.json", R"({"id":"o26-4","systemId":"other","invoice":{"no":"26-4"}})");
  put("zuriredu/orders/o26-5.json", R"({"id":"o26-5","systemId":"acme","invoice":"26-5"})");
  put("zuriredu/orders/o26-6.json", R"({"id":"o26-6","systemId":"acme",)");
  web::Recorder rec = serve(handleInvoices, "GET", "/api/invoices?id=acme", "", "Ann");
  ASSERT_EQ(rec.status(), 200) << rec.body();
  EXPECT_EQ(rec.body(),
            R"({"invoices":[{"invoice":{"date":"2026-03-02T10:00:00.000Z","no":"26-2","void":{"at":"x"}},"orderId":"o26-2",)"
            R"("orderNo":1002,"po":"","status":"","tech":"Bob","type":"Key order - duplicate keys"},)"
            R"({"invoice":{"date":"2026-03-01T10:00:00.000Z","no":"26-1","total":100},"orderId":"o26-1","orderNo":"26-1",)"
            R"("po":"","status":"done","tech":"Ann","type":""},)"
            R"({"invoice":{"no":"26-3"},"orderId":"o26-3","orderNo":null,"po":"","status":"","tech":"","type":""}]})"
            "\n");
  // Only the orders the technician may work: Bob's own, not Ann's nor Cy's.
  rec = serve(handleInvoices, "GET", "/api/invoices?id=acme", "", "Bob");
  auto bobs = json::parse(rec.body()).value()["invoices"];
  ASSERT_EQ(bobs.size(), 1u) << rec.body();
  EXPECT_EQ(bobs.at(0)["orderId"].str(), "o26-2");
  // A customer without orders gets an empty list, not null and not an error.
  EXPECT_EQ(serve(handleInvoices, "GET", "/api/invoices?id=nobody", "", "Ann").body(), "{\"invoices\":[]}\n");
  // An id with path characters is refused outright, unlike an unknown one.
  rec = serve(handleInvoices, "GET", "/api/invoices?id=../x", "", "Ann");
  EXPECT_EQ(rec.status(), 400);
  EXPECT_EQ(rec.body(), "{\"error\":\"bad id\"}\n");
}

}  // namespace
}  // namespace tessary::field
