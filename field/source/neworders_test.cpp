// Key orders and new work orders from a signed-in phone: the cleaning of what was typed, the
// signature card, the switches, repeats by request id, and orders made from a quote.

#include "field/source/neworders.h"

#include <filesystem>

#include "field/source/phonetest.h"
#include "shared/store/records.h"

namespace tessary::field {
namespace {

namespace fs = std::filesystem;

// Lays out the switches and five customers that the tests here share. A test sends a request body
// through call(), then checks the answer and often the JSON files left in the data folder, so both
// what the phone sees and what the office finds are covered. The customer ids turn up again in the
// request bodies; changing a record here changes which rule those requests meet.
class NewOrders : public testing::PhoneTest {
 protected:
  void SetUp() override {
    PhoneTest::SetUp();
    // Both order switches are on so that requests reach the cleaning and checking; the tests that
    // need a 403 turn one off themselves. With keyOrdersToShop off, a key order stays at status
    // "new" instead of going on to "sent".
    setFeat("Ana Ruiz", "keyOrders", true);
    setFeat("Ana Ruiz", "newWorkOrders", true);
    setFeat("Ana Ruiz", "keyOrdersToShop", false);
    // The card mixes a semicolon, a line break and stray spaces between names, and custType has
    // spaces and a small first letter, so that the splitting and tidying have something to do.
    put("systems/acme.json", R"({"id":"acme","custType":" commercial ","sigCard":{"authorized":"Ann Smith; Bob Jones\n  Cy Doe "}})");
    // A name is on the card but notRequired is set, so any caller is accepted and no verified flag
    // is needed. Tests that are not about the card use this customer for that reason.
    put("systems/open.json", R"({"id":"open","sigCard":{"authorized":"Ann Smith","notRequired":true}})");
    put("systems/branch.json", R"({"id":"branch","keySys":"acme","sigCard":{"authorized":""}})");
    put("systems/pocust.json", R"({"id":"pocust","poRequired":true})");
    put("systems/dotty.json", R"({"id":"dotty","keySys":"../acme"})");
  }
  // Counts the .json files in the orders folder, adding 1 for each match. The folder may not exist
  // before the first order is made, and directory_iterator throws on a missing folder, hence the
  // exists() check that gives 0.
  size_t orderCount() const {
    size_t n = 0;
    if (fs::exists(data_ / "zuriredu/orders"))
      for (const auto& e : fs::directory_iterator(data_ / "zuriredu/orders")) n += e.path().extension() == ".json";
    return n;
  }
};

TEST_F(NewOrders, SignatureCardNames) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(sigCardNames(dir(), "acme"), (Names{"Ann Smith", "Bob Jones", "Cy Doe"}));
  // branch has an empty card of its own and names acme in keySys, so the names come from acme's
  // card.
  EXPECT_EQ(sigCardNames(dir(), "branch"), (Names{"Ann Smith", "Bob Jones", "Cy Doe"})) << "the key system's card";
  // notRequired wins over the name on the card: the list is empty, which is how this customer ends
  // up with no one to pick from.
  EXPECT_EQ(sigCardNames(dir(), "open"), Names{});
  EXPECT_EQ(sigCardNames(dir(), "dotty"), Names{}) << "a keySys with a path is never read";
  EXPECT_EQ(sigCardNames(dir(), "missing"), Names{});
}

TEST_F(NewOrders, KeyOrderRefusals) {
  const std::string keys = R"("keys":[{"symbol":"A1","qty":1}])";
  // A body with the status and message it must get. Several bodies break more than one rule, which
  // fixes the order of the checks: the 31-character symbol comes without a caller and is still
  // answered about the symbol. " -a1 " is quoted back as "-A1", so trimming and capitals come
  // before the symbol check. Rows with blank symbols are dropped first, and a list of only such
  // rows counts as no keys. For acme, verified does not help a name that is off the card, and a
  // name on the card still needs verified.
  struct Case {
    std::string body;
    int status;
    std::string error;
  } const cases[] = {
      {R"({"systemId":"nope",)" + keys + "}", 400, "Pick the customer's key system."},
      {R"({"systemId":"../systems/acme",)" + keys + "}", 400, "Pick the customer's key system."},
      {R"({"systemId":"open","keys":[{"symbol":" -a1 ","qty":1}],"caller":{"name":"X"}})", 400,
       "\"-A1\" is not a key symbol."},
      {R"({"systemId":"open","keys":[{"symbol":"A234567890123456789012345678901"}]})", 400,
       "\"A234567890123456789012345678901\" is not a key symbol."},
      {R"({"systemId":"open","keys":[{"symbol":"  "},{"symbol":""}],"caller":{"name":"X"}})", 400, "Add at least one key."},
      {R"({"systemId":"open",)" + keys + R"(,"caller":{"name":"  "}})", 400, "Enter who is asking for the keys."},
      {R"({"systemId":"pocust",)" + keys + R"(,"caller":{"name":"X"},"po":"  "})", 400,
       "This customer requires a PO #. Enter it in PO / job # first."},
      {R"({"systemId":"acme",)" + keys + R"(,"caller":{"name":"Dan"},"verified":true})", 400,
       "\"Dan\" is not on the signature card. Pick a name from the list - the customer must add anyone else to the "
       "signature card first."},
      {R"({"systemId":"acme",)" + keys + R"(,"caller":{"name":"Ann Smith"}})", 400,
       "Confirm that you checked who is asking for the keys against the signature card."},
      {R"({"systemId":"open","keys":[{"symbol":"A1","qty":1.5}],"caller":{"name":"X"}})", 400, "bad request"},
      {R"({"systemId":5})", 400, "bad request"},
  };
  for (const auto& c : cases) {
    Answer a = call("/api/keyorder", c.body);
    EXPECT_EQ(a.status, c.status) << c.body;
    EXPECT_EQ(a.error(), c.error) << c.body;
  }
  // A refusal must leave no order file behind, whichever check it failed.
  EXPECT_EQ(orderCount(), 0u);
  setFeat("Ana Ruiz", "keyOrders", false);
  Answer a = call("/api/keyorder", R"({"systemId":"open",)" + keys + R"(,"caller":{"name":"X"}})");
  EXPECT_EQ(a.status, 403);
  EXPECT_EQ(a.error(), "Placing key orders from the field is turned off on the office PC.");
  // keyOrders is still off here, yet a GET gets 405 and not 403: the method is checked ahead of
  // the switch.
  EXPECT_EQ(call("/api/keyorder", "", "GET").status, 405);
}

TEST_F(NewOrders, KeyOrderIsCleanedNumberedAndMadeOnce) {
  // An order already on file, so the new one must take the next number, 26-1000. It is also the
  // work order that the key order names as its source.
  put("zuriredu/orders/o26-0999.json", R"({"id":"o26-0999","no":"26-0999","tech":"Ana Ruiz","status":"onsite"})");
  // Nearly every field needs cleaning. Quantities are held to 1 to 500, so 0 becomes 1 and 900
  // becomes 500; the row with a blank symbol goes, whatever its quantity. The caller takes the
  // card's spelling, "Ann Smith". "Key order - other" and "mail / SHIP" are not accepted choices
  // as typed and fall back to "Key order - duplicate keys" and "Customer pickup".
  const std::string body =
      R"({"systemId":"branch","type":"Key order - other","rid":"key-0001","workOrder":"o26-0999",)"
      R"("keys":[{"symbol":"  a1 ","qty":0,"note":" front "},{"symbol":"","qty":3},{"symbol":"b-2/#","qty":900}],)"
      R"("caller":{"name":" ann SMITH ","phone":" 555-0100 ","title":"Manager"},"verified":true,"verifyNote":"ID",)"
      R"("delivery":"mail / SHIP","due":"2026-02-30","priority":"emergency","po":" 77 ","notes":" rush "})";
  Answer a = call("/api/keyorder", body);
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.doc["id"].str(), "o26-1000");
  EXPECT_EQ(a.doc["no"].str(), "26-1000");
  json::Value o = parsedFile("zuriredu/orders/o26-1000.json");
  // The order in the answer must encode to exactly the bytes on disk, so the phone holds the same
  // order as the office.
  EXPECT_EQ(store::EncodeJSON(a.doc["order"]).value(), read("zuriredu/orders/o26-1000.json"));
  // The whole record is compared, so a field added to or dropped from key orders fails here. Names
  // are in alphabetical order as the encoder writes them. The takenBy line uses the R"x( form
  // because its text contains )" after "field", which would end a plain raw string early.
  EXPECT_EQ(store::EncodeJSON(o).value(),
            R"({"caller":{"name":"Ann Smith","phone":"555-0100","title":"Manager"},"created":"2026-03-02T10:00:00.000Z",)"
            R"("cust":{},"delivery":"Customer pickup","due":"2026-02-30","fromField":{"device":")" + who_ +
                R"(","rid":"key-0001","tech":"Ana Ruiz","workOrder":"o26-0999"},)"
            R"("history":[{"at":"2026-03-02T10:00:00.000Z","by":")" + who_ +
                R"(","note":"Key order placed from the field","status":"new"}],)"
            R"("id":"o26-1000","keys":[{"note":"front","qty":1,"symbol":"A1"},{"note":"","qty":500,"symbol":"B-2/#"}],)"
            R"("newCust":false,"no":"26-1000","notes":"rush","po":"77","priority":"emergency","status":"new",)"
            R"x("systemId":"branch","takenBy":"Ana Ruiz (field)","tech":"Ana Ruiz","type":"Key order - duplicate keys",)x"
            R"("updated":"2026-03-02T10:00:00.000Z","verified":true,"verifyNote":"ID","window":""})");
  // The source order had no history, so the note is its first entry. It lists the keys as cleaned,
  // not as typed.
  json::Value source = parsedFile("zuriredu/orders/o26-0999.json");
  EXPECT_EQ(source["history"].at(0)["note"].str(), "Key order #26-1000 placed (1 × A1, 500 × B-2/#)");

  // Sent again from the phone's queue: the same order, nothing new.
  a = call("/api/keyorder", body);
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_TRUE(a.doc["again"].asBool());
  EXPECT_EQ(a.doc["id"].str(), "o26-1000");
  // Two files: the source order and the single key order.
  EXPECT_EQ(orderCount(), 2u);

  // Straight to the key shop; a day without its zeros is left out; the customer's type copied.
  setFeat("Ana Ruiz", "keyOrdersToShop", true);
  // A fresh rid, or the request would be answered with the first key order. Here "Mail / ship" is
  // spelled exactly and is kept, unlike the variant above.
  a = call("/api/keyorder", R"({"systemId":"acme","keys":[{"symbol":"C3","qty":2}],"caller":{"name":"cy doe"},)"
                            R"("verified":true,"due":"2026-2-3","delivery":"Mail / ship","rid":"key-0002"})");
  ASSERT_EQ(a.status, 200) << a.body;
  o = a.doc["order"];
  EXPECT_EQ(o["status"].str(), "sent");
  EXPECT_EQ(o["history"].size(), 2u);
  EXPECT_EQ(o["history"].at(1)["status"].str(), "sent");
  EXPECT_EQ(o["due"].str(), "");
  EXPECT_EQ(o["delivery"].str(), "Mail / ship");
  EXPECT_EQ(o["custType"].str(), "Commercial");
  EXPECT_EQ(o["caller"]["name"].str(), "Cy Doe");
}

TEST_F(NewOrders, NewWorkOrderRefusalsAndCleaning) {
  struct Refusal {
    std::string body, error;
  } const refusals[] = {
      {R"({"systemId":"nope","work":"x","caller":{"name":"X"}})", "Pick the customer."},
      {R"({"systemId":"open","work":"  ","caller":{"name":"X"}})", "Say what work needs to be done."},
      {R"({"systemId":"open","work":"x","caller":{"name":""}})", "Enter who asked for the work."},
      {R"({"systemId":"pocust","work":"x","caller":{"name":"X"}})", "This customer requires a PO #. Enter it in PO / job # first."},
      {R"({"systemId":"open","work":"x","caller":{"name":"X"},"quoteId":"Q-x"})", "That quote wasn't found."},
      {R"({"systemId":"open","work":"x","caller":{"name":"X"},"quoteId":"Q-26-9"})", "Quote Q-26-9 wasn't found at the office."},
      {R"({"systemId":"open","work":"x","caller":{"name":"X"},"sales":[1]})", "bad request"},
  };
  for (const auto& c : refusals) {
    Answer a = call("/api/workorder", c.body);
    EXPECT_EQ(a.status, 400) << c.body;
    EXPECT_EQ(a.error(), c.error) << c.body;
  }
  EXPECT_EQ(orderCount(), 0u);

  // The start and due rules meet here. Without "start":"later" the order is onsite and a missing
  // due becomes the current day, 2026-03-02; with it the order is dispatched and due stays empty.
  // "2026-3-05" lacks a zero and is dropped. A type loses what follows its slash, and "lock
  // repair" gets its capital, while "Safe Moves" is kept as typed.
  struct Case {
    std::string body, type, status, due;
  } const cases[] = {
      {R"("type":"New key system / quote")", "New key system", "onsite", "2026-03-02"},
      {R"("type":"lock repair","start":"later")", "Lock repair", "dispatched", ""},
      {R"("type":"Safe Moves","start":"later","due":"2026-3-05")", "Safe Moves", "dispatched", ""},
      {R"("type":"Lock repair / service call","due":"2026-03-09")", "Lock repair", "onsite", "2026-03-09"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // The counter gives each case its own rid, wo-0001 to wo-0004; with a shared one, the later
    // cases would be answered with the first order.
    Answer a = call("/api/workorder", R"({"systemId":"open","work":"Rekey","caller":{"name":"X"},"rid":"wo-000)" +
                                          std::to_string(++n) + "\"," + c.body + "}");
    ASSERT_EQ(a.status, 200) << c.body << a.body;
    const json::Value& o = a.doc["order"];
    EXPECT_EQ(o["type"].str(), c.type) << c.body;
    EXPECT_EQ(o["status"].str(), c.status) << c.body;
    EXPECT_EQ(o["due"].str(), c.due) << c.body;
    EXPECT_EQ(o["history"].at(1)["note"].str(), c.status == "onsite" ? "Arrived on site" : "") << c.body;
  }

  std::string work;
  // Each é takes two bytes in UTF-8, so this is 5000 bytes. The limit of 4000 counts bytes and
  // leaves 2000 whole letters.
  for (int i = 0; i < 2500; ++i) work += "é";
  std::string sales = R"([" Sue   Lee ","sue lee","",)";
  for (int i = 0; i < 12; ++i) sales += "\"P" + std::to_string(i) + "\",";
  // Turns the comma after the last name into the closing bracket.
  sales.back() = ']';
  Answer a = call("/api/workorder", R"({"systemId":"acme","work":")" + work + R"(","caller":{"name":"X"},"sales":)" +
                                        sales + R"(,"window":" 8-10 ","priority":"high"})");
  ASSERT_EQ(a.status, 200) << a.body;
  const json::Value& o = a.doc["order"];
  EXPECT_EQ(o["notes"].str(), work.substr(0, 4000));
  // Spaces inside a name are squeezed, "sue lee" is a repeat in other letters, and the blank is
  // dropped. Ten names are kept, so Sue Lee and P0 to P8 stay and P9 to P11 go.
  EXPECT_EQ(json::encode(o["sales"]), R"(["Sue Lee","P0","P1","P2","P3","P4","P5","P6","P7","P8"])");
  EXPECT_EQ(o["priority"].str(), "normal");
  EXPECT_EQ(o["window"].str(), "8-10");
  EXPECT_EQ(o["custType"].str(), "Commercial");
  EXPECT_EQ(json::encode(o["keys"]), R"([{"note":"","qty":1,"symbol":""}])");
  EXPECT_EQ(o["history"].at(0)["note"].str(), "Work order created from the field");
}

TEST_F(NewOrders, RepeatsAreByRequestIdAndTechnician) {
  const std::string body = R"({"systemId":"open","work":"Rekey","caller":{"name":"X"},"rid":"same-0001"})";
  Answer first = call("/api/workorder", body);
  ASSERT_EQ(first.status, 200) << first.body;
  Answer again = call("/api/workorder", body);
  EXPECT_TRUE(again.doc["again"].asBool());
  EXPECT_EQ(again.doc["id"].str(), first.doc["id"].str());
  EXPECT_EQ(orderCount(), 1u);
  addTech("Bob Lane", "1357", {{"newWorkOrders", true}});
  signIn("Bob Lane", "1357");
  // The same rid from another technician is a new request, because the match takes in who sent it.
  Answer bob = call("/api/workorder", body);
  ASSERT_EQ(bob.status, 200) << bob.body;
  EXPECT_FALSE(bob.doc["again"].asBool());
  EXPECT_NE(bob.doc["id"].str(), first.doc["id"].str());
  setFeat("Bob Lane", "newWorkOrders", false);
  // Bob's order for this rid exists by now, but the switch is checked before repeats are looked
  // up, so he gets 403 and not the earlier order.
  Answer off = call("/api/workorder", body);
  EXPECT_EQ(off.status, 403);
  EXPECT_EQ(off.error(), "Adding work orders from the field is turned off for you on the office PC.");
}

TEST_F(NewOrders, AnOrderFromAQuoteAcceptsAndLinksIt) {
  put("zuriredu/quotes/Q-26-1000.json",
      R"({"id":"Q-26-1000","no":"Q-26-1000","status":"sent","sales":["Sue"],"total":12.50,"updated":"2026-03-02T10:00:00.000Z","history":[]})");
  put("zuriredu/quotes/Q-26-1001.json", R"({"id":"Q-26-1001","status":"accepted"})");
  put("zuriredu/quotes/Q-26-1002.json", R"({"id":"Q-26-1002","status":"cancel"})");
  // Left without its closing brace so that each call can add its own rid.
  const std::string body = R"({"systemId":"open","work":"Install","caller":{"name":"X"},"quoteId":"Q-26-1000")";
  Answer a = call("/api/workorder", body + R"(,"rid":"quote-001"})");
  ASSERT_EQ(a.status, 200) << a.body;
  // A copy, since a is assigned again below while o is still compared.
  const json::Value o = a.doc["order"];
  EXPECT_EQ(o["quoteId"].str(), "Q-26-1000");
  EXPECT_TRUE(o["quoteLinked"].asBool());
  // The request names no sales people, so the quote's are taken.
  EXPECT_EQ(json::encode(o["sales"]), R"(["Sue"])");
  EXPECT_EQ(o["history"].at(0)["note"].str(), "Work order created from the field - from quote Q-26-1000");
  json::Value q = parsedFile("zuriredu/quotes/Q-26-1000.json");
  EXPECT_EQ(q["status"].str(), "accepted");
  EXPECT_EQ(q["orderId"].str(), o["id"].str());
  EXPECT_EQ(q["orderNo"].str(), o["no"].str());
  EXPECT_EQ(q["updatedBy"].str(), who_);
  // The quote was stored with the same moment the test's clock gives, so the new stamp moves on by
  // one millisecond and still differs from the old one.
  EXPECT_EQ(q["updated"].str(), "2026-03-02T10:00:00.001Z") << "past the stored moment";
  EXPECT_EQ(q["total"].numberText(), "12.5");
  EXPECT_EQ(q["history"].at(0)["note"].str(), "Work order #" + o["no"].str() + " made from the quote - not signed (customer not present)");

  // A second request for the same quote answers the first order.
  a = call("/api/workorder", body + R"(,"rid":"quote-002"})");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_TRUE(a.doc["already"].asBool());
  EXPECT_TRUE(a.doc["again"].asBool());
  EXPECT_EQ(a.doc["id"].str(), o["id"].str());

  a = call("/api/workorder", R"({"systemId":"open","work":"Install","caller":{"name":"X"},"quoteId":"Q-26-1001"})");
  ASSERT_EQ(a.status, 200) << a.body;
  // This quote was accepted beforehand, so the note lacks the "not signed" ending that a quote
  // accepted by the order itself gets.
  EXPECT_EQ(parsedFile("zuriredu/quotes/Q-26-1001.json")["history"].at(0)["note"].str(),
            "Work order #" + a.doc["no"].str() + " made from the quote");
  a = call("/api/workorder", R"({"systemId":"open","work":"Install","caller":{"name":"X"},"quoteId":"Q-26-1002"})");
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(a.error(), "Quote Q-26-1002 is marked Cancelled - reopen it before making a work order.");
}

TEST_F(NewOrders, AQuoteChangedAtTheOfficeMeanwhileIsReadAgain) {
  put("zuriredu/quotes/Q-26-1003.json", R"({"id":"Q-26-1003","status":"sent","title":"Doors"})");
  int writes = 0;
  // Plays the office saving the quote after the handler has read it, on the first pass only. The
  // handler must notice, read again and retry; the second pass finds nothing changed and ends the
  // loop.
  setBeforeQuoteWrite([&] {
    if (++writes == 1)
      put("zuriredu/quotes/Q-26-1003.json", R"({"id":"Q-26-1003","status":"sent","title":"Doors and gates"})");
  });
  Answer a = call("/api/workorder", R"({"systemId":"open","work":"Install","caller":{"name":"X"},"quoteId":"Q-26-1003"})");
  // Cleared before the ASSERT, which can leave the test early: the hook holds references to writes
  // and the fixture, which are gone once the test ends.
  setBeforeQuoteWrite(nullptr);
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(writes, 2);
  json::Value q = parsedFile("zuriredu/quotes/Q-26-1003.json");
  EXPECT_EQ(q["title"].str(), "Doors and gates") << "the office's change kept";
  EXPECT_EQ(q["status"].str(), "accepted");
  EXPECT_EQ(q["orderId"].str(), a.doc["id"].str());
  // One entry shows that the abandoned first pass left no note of its own.
  EXPECT_EQ(q["history"].size(), 1u);
}

}  // namespace
}  // namespace tessary::field
