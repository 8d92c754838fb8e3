// Customers added, corrected and given documents from a phone, with the office program on the same
// data folder: on a shared folder, and (built with CUSTOMERS_ON_PG) in the shop's database.

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "field/source/twoprograms.h"
#include "shared/json/json.h"
#include "shared/store/blobs.h"
#include "shared/store/files.h"
#include "shared/store/records.h"
#include "tests/support/conn.h"
#include "tests/support/eventually.h"
#ifdef CUSTOMERS_ON_PG
#include "tests/support/db.h"
#endif

namespace tessary::field {
namespace {

namespace fs = std::filesystem;
using tessary::testing::Answer;

// Text that is no JSON gives a null value, so a broken answer fails in the expectations that
// follow instead of ending the test here.
json::Value parsed(const std::string& text) { return json::parse(text).value_or(json::Value()); }
std::string errorOf(const Answer& a) { return parsed(a.body)["error"].str(); }

// Runs the office program and the field program on one data folder and talks to both over HTTP.
// The tests read the store directly as well, to compare what was answered with what was kept. Ann
// Lee is the technician of the normal requests; Bob Lane is there for what a technician may not
// do.
class CustomersProcess : public testing::TwoProgramsTest {
 protected:
  void SetUp() override {
    TwoProgramsTest::SetUp();
#ifdef CUSTOMERS_ON_PG
    // The database has to exist and be named in the folder before the first program starts on it.
    db_.emplace();
    testing::pointAtDatabase(root_, db_->dsn());
#endif
    // A failed assertion inside a helper only leaves that helper; the macro ends SetUp too, so
    // nothing goes on without the office program.
    ASSERT_NO_FATAL_FAILURE(both_.startDispatch(root_));
    // A second technician, who may not add customers.
    Answer bob = both_.dispatch->send(
        "POST", "/api/operators/save",
        R"({"name":"Bob Lane","rv":{"on":true,"pin":"135790","feat":{"newCustomers":false}}})");
    ASSERT_EQ(bob.status, 200) << bob.body;
  }
  void TearDown() override {
    both_ = {};  // the programs end before the database goes
    TwoProgramsTest::TearDown();
  }
  // Not part of SetUp, so that a test can store its first records before the field program runs.
  // Bob signs in here because his session comes from that program.
  void startField() {
    ASSERT_NO_FATAL_FAILURE(both_.startField(root_));
    bob_ = both_.signIn("Bob Lane", "135790");
    ASSERT_FALSE(bob_.empty());
  }
  Answer ann(const std::string& target, const std::string& body, const std::string& method = "POST") const {
    return both_.phone(target, method, body);
  }
  Answer bob(const std::string& target, const std::string& body) const {
    return both_.phoneAs(bob_, target, "POST", body);
  }
  // A record that is missing or can't be read comes back as null, so member checks on it fail
  // rather than crash.
  json::Value stored(const store::Coll& c, const std::string& id) const {
    return store::GetMapExact(dir(), c, id).value_or(json::Value());
  }
  // An unreadable list counts as 0, which the comparisons with the number of uploads would show.
  size_t documents() const {
    auto list = store::ListBlobs(dir(), store::Documents);
    return list ? list->size() : 0;
  }

#ifdef CUSTOMERS_ON_PG
  // Declared before both_: members are destroyed in reverse order, so the programs go first even
  // without TearDown.
  std::optional<tessary::testing::TempDatabase> db_;
#endif
  testing::Office both_;
  std::string bob_;
};

// Follows new customers through every branch: refusals, a customer only, a resend, cleaned values,
// a master found by number, and a number without a master. The records are set up first, each to
// settle one question, and later steps use what earlier ones stored.
TEST_F(CustomersProcess, NewCustomersAreStoredLinkedAndAttachedAsTheOfficeWould) {
  save("specs.json", R"({"kwikset":{"name":"Kwikset"},"schlage":{"name":"Schlage"}})");
  // Two masters of one registration number, the pending one first in id order; a job site and a
  // customer only with the same number are no masters.
  save("systems/a-pend.json", R"({"id":"a-pend","customer":"Pending Co","regNo":"AB 12","keySetup":"pending"})");
  // The master the number AB12 has to find. It carries its own platform, keyway and bill-to, all
  // different from what the phone will send, and a blank authorized text that may be filled.
  save("systems/b-set.json",
       R"({"id":"b-set","customer":"Setup Co","regNo":"AB12","keySetup":"","platform":"schlage","keyway":"C",
           "thirdParty":true,"billTo":{"name":"Parent Inc","terms":"net45"},"billToId":"bt-parent",
           "sigCard":{"authorized":" "}})");
  save("systems/c-site.json", R"({"id":"c-site","customer":"Site","regNo":"AB12","keySys":"b-set"})");
  save("systems/c-only.json", R"({"id":"c-only","customer":"Only","regNo":"AB12","keySetup":"none"})");
  // Its card already names somebody, so the names sent with the customer "Five" must not replace
  // "Boss".
  save("systems/e-full.json", R"({"id":"e-full","customer":"Full Co","regNo":"ZZ9","sigCard":{"authorized":"Boss"}})");
  // Made by the same technician under another spelling of her name; used for the resend check
  // further down.
  save("systems/n-rep.json", R"({"id":"n-rep","customer":"Rep Co","fromField":{"tech":" ann LEE "}})");
  save("zuriredu/orders/o-ann1.json", R"({"id":"o-ann1","no":"26-1001","tech":"Ann Lee","status":"scheduled"})");
  // Hers, but already linked to a customer, so no new customer may take it over.
  save("zuriredu/orders/o-ann2.json", R"({"id":"o-ann2","no":"26-1002","tech":"Ann Lee","systemId":"b-set"})");
  // The order's number is a JSON number here, not text, and Ann is only among the further
  // technicians, in lower case. Both must survive the link.
  save("zuriredu/orders/o-ann3.json", R"({"id":"o-ann3","no":1003,"tech":"Bob Lane","moreTechs":["ann lee"]})");
  save("zuriredu/orders/o-bob.json", R"({"id":"o-bob","no":"26-1004","tech":"Bob Lane"})");
  ASSERT_NO_FATAL_FAILURE(startField());

  // All rows but the last use the id n-x, so one look at the store afterwards shows whether any of
  // them left a record. The last one meets a record with the same name but no technician on it,
  // which is therefore not taken for a resend.
  struct Case {
    const char* what;
    std::string body;
    const char* error;  // "" when stored
  } const refusals[] = {
      {"cfg null", R"({"id":"n-x","customer":"X","platform":"kwikset","cfg":null})", "bad request"},
      {"cfg missing", R"({"id":"n-x","customer":"X","platform":"kwikset"})", "bad request"},
      {"text of the wrong type", R"({"id":"n-x","customer":5,"platform":"kwikset","cfg":{}})", "bad request"},
      {"bad id", R"({"id":"n/x","customer":"X","platform":"kwikset","cfg":{}})", "bad id"},
      {"blank name", R"({"id":"n-x","customer":"  ","platform":"kwikset","cfg":{}})", "Enter the customer's name."},
      {"no platform", R"({"id":"n-x","customer":"X","platform":"","cfg":{}})",
       "Pick the lock brand / platform (or leave the suggested one)."},
      {"unknown platform", R"({"id":"n-x","customer":"X","platform":"yale","cfg":{}})",
       "That lock platform isn't in the office's platform list."},
      {"another technician's record", R"({"id":"c-only","customer":"Only","platform":"kwikset","cfg":{}})",
       "Please try again."},
  };
  for (const auto& c : refusals) {
    Answer a = ann("/api/customer", c.body);
    EXPECT_EQ(a.status, 400) << c.what;
    EXPECT_EQ(errorOf(a), c.error) << c.what;
  }
  EXPECT_TRUE(store::RevOf(dir(), store::Systems, "n-x").empty()) << "a refusal stores nothing";

  // Adds a customer, checks that the answer holds exactly the stored record and its current
  // revision, and returns the record as read from the store.
  auto add = [&](const std::string& body) {
    Answer a = ann("/api/customer", body);
    EXPECT_EQ(a.status, 200) << a.body;
    json::Value got = parsed(a.body);
    std::string id = got["system"]["id"].str();
    EXPECT_EQ(json::encode(got["system"]), json::encode(stored(store::Systems, id))) << id;
    EXPECT_EQ(got["rev"].str(), store::RevOf(dir(), store::Systems, id)) << id;
    return stored(store::Systems, id);
  };

  // A customer only, for her own work order.
  json::Value one = add(R"({"id":"n-1","customer":" Unset Co ","platform":"unset","platformKnown":true,
      "cfg":{"tmk":[["A1"]],"pins":5},"contact":{"state":"tx ","phone":" 555 ","cell":"556"},"terms":"due",
      "custType":" residential ","orderId":"o-ann1","keySetup":"none","authorized":"Jo","by":"Mallory",
      "tech":"Mallory"})");
  // The request said true, but "unset" overrules it.
  EXPECT_FALSE(one["fromZuriredu"]["platformKnown"].asBool());
  // The keys sent under tmk are gone, while "pins" stays.
  EXPECT_EQ(json::encode(one["cfg"]), R"({"pins":5,"tmk":[]})");
  EXPECT_EQ(one["sigCard"]["contact"]["state"].str(), "TX");
  EXPECT_EQ(json::encode(one["sigCard"]["contact"]["phones"]),
            R"([{"num":"555","type":"Office"},{"num":"556","type":"Mobile"},{"num":"","type":"After hours"}])");
  // "due" is the default and stored as null.
  EXPECT_TRUE(one["terms"].isNull());
  EXPECT_EQ(one["custType"].str(), "Residential");
  EXPECT_EQ(one["keySetup"].str(), "none");
  EXPECT_EQ(one["customer"].str(), "Unset Co");
  EXPECT_EQ(one["fromZuriredu"]["by"].str(), "Ann Lee (field technician)") << "the session's name, not the body's";
  EXPECT_EQ(one["fromField"]["tech"].str(), "Ann Lee");
  EXPECT_TRUE(one["fromField"]["device"].str().starts_with("Ann Lee")) << one["fromField"]["device"].str();
  EXPECT_EQ(one["fromZuriredu"]["order"].str(), "26-1001");
  EXPECT_EQ(one["fromField"]["workOrder"].str(), "26-1001");
  json::Value o1 = stored(store::Orders, "o-ann1");
  EXPECT_EQ(o1["systemId"].str(), "n-1");
  // Kept to see that the resend below adds no second entry to the order's history.
  const size_t notes = o1["history"].size();
  ASSERT_GE(notes, 1u);
  EXPECT_EQ(o1["history"].at(notes - 1)["note"].str(), "New customer added in the field: Unset Co");

  // Sent again (the answer was lost): the stored record, the work order not linked twice.
  Answer again = ann("/api/customer", R"({"id":"n-1","customer":"Unset Co","platform":"unset","cfg":{}})");
  EXPECT_EQ(again.status, 200) << again.body;
  EXPECT_EQ(json::encode(parsed(again.body)["system"]), json::encode(one));
  // The resend is answered from the stored record, before the step that changes the work order.
  EXPECT_EQ(stored(store::Orders, "o-ann1")["history"].size(), notes);
  // The stored technician's name in another case and with blanks is still her.
  EXPECT_EQ(ann("/api/customer", R"({"id":"n-rep","customer":"Rep Co","platform":"unset","cfg":{}})").status, 200);
  // The id and the technician are the same, but the name differs, so this is another customer
  // under a used id, not a resend.
  EXPECT_EQ(errorOf(ann("/api/customer", R"({"id":"n-1","customer":"Other Co","platform":"unset","cfg":{}})")),
            "Please try again.");

  // The state and the bill-to block are cleaned, not refused; a blank bill-to name bills nobody.
  json::Value three = add(R"({"id":"n-3","customer":"Three","platform":"kwikset","cfg":{},"platformKnown":true,
      "contact":{"state":"T,X"},"terms":"net30","custType":"Business","thirdParty":true,
      "billTo":{"name":"  ","city":" Austin ","state":"tx","terms":"net45"},"billToId":"bt-1",
      "orderId":"o-ann2"})");
  // The comma makes the state invalid; the customer is saved with an empty one.
  EXPECT_EQ(three["sigCard"]["contact"]["state"].str(), "");
  EXPECT_EQ(three["terms"].str(), "net30");
  // "Business" is not among the known types and becomes null, whereas " residential " above was
  // matched and respelled.
  EXPECT_TRUE(three["custType"].isNull());
  EXPECT_FALSE(three["thirdParty"].asBool());
  EXPECT_TRUE(three["billToId"].isNull());
  // Cleaning leaves the nine members of a bill-to block: the missing ones are added empty, the
  // city is trimmed, the state put in upper case and "terms" dropped.
  EXPECT_EQ(json::encode(three["billTo"]),
            R"({"addr1":"","addr2":"","attn":"","city":"Austin","email":"","name":"","phone":"","state":"TX","zip":""})");
  EXPECT_TRUE(three["fromZuriredu"]["platformKnown"].asBool());
  EXPECT_EQ(three["keySetup"].str(), "pending");
  EXPECT_TRUE(three["fromZuriredu"]["order"].isNull()) << "the order has a customer already";
  EXPECT_EQ(stored(store::Orders, "o-ann2")["systemId"].str(), "b-set");

  // The number in lower case with blanks finds the set-up master, whose bill-to it takes.
  json::Value four = add(R"({"id":"n-4","customer":"Annex","platform":"kwikset","cfg":{},"regNo":" ab 12 ",
      "thirdParty":true,"billTo":{"name":"Own"},"billToId":"bt-own","authorized":"  Jo Smith ","orderId":"o-ann3"})");
  // a-pend has the same number and comes first by id, but its keys are still pending, so the
  // master that is set up wins.
  EXPECT_EQ(four["keySys"].str(), "b-set");
  EXPECT_EQ(four["regNo"].str(), "AB12");
  EXPECT_EQ(four["platform"].str(), "schlage");
  EXPECT_EQ(four["keyway"].str(), "C");
  // The member must be gone, not just empty, hence the test on the pointer.
  EXPECT_EQ(four.find("keySetup"), nullptr);
  EXPECT_TRUE(four["thirdParty"].asBool());
  // The master's block is copied as stored, "terms" included; it doesn't go through the cleaning
  // that the phone's block gets.
  EXPECT_EQ(json::encode(four["billTo"]), R"({"name":"Parent Inc","terms":"net45"})");
  EXPECT_EQ(four["billToId"].str(), "bt-parent");
  EXPECT_EQ(four["keyAttached"]["to"].str(), "b-set");
  EXPECT_TRUE(four["fromZuriredu"]["platformKnown"].asBool());
  // numberText shows that the order's number was kept as a number and not turned into text.
  EXPECT_EQ(four["fromZuriredu"]["order"].numberText(), "1003") << "linked as one of its technicians";
  json::Value o3 = stored(store::Orders, "o-ann3");
  EXPECT_EQ(o3["history"].at(o3["history"].size() - 1)["note"].str(),
            "New customer added in the field: Annex - on the master key system of Setup Co (Reg #)");
  EXPECT_EQ(stored(store::Systems, "b-set")["sigCard"]["authorized"].str(), "Jo Smith") << "filled when blank";

  json::Value five = add(R"({"id":"n-5","customer":"Five","platform":"kwikset","cfg":{},"regNo":"zz9",
      "authorized":"New Guy","orderId":"o-bob"})");
  // "zz9" finds "ZZ9": the case of the number doesn't matter.
  EXPECT_EQ(five["keySys"].str(), "e-full");
  EXPECT_EQ(stored(store::Systems, "e-full")["sigCard"]["authorized"].str(), "Boss") << "names on the card stay";
  EXPECT_TRUE(five["fromZuriredu"]["order"].isNull()) << "another technician's work order";
  EXPECT_EQ(five["fromField"]["workOrder"].str(), "");
  EXPECT_EQ(stored(store::Orders, "o-bob").find("systemId"), nullptr);

  // A customer only ignores the number; a number with no master waits for the key shop.
  json::Value six = add(R"({"id":"n-6","customer":"Six","platform":"kwikset","cfg":{},"regNo":"AB12","keySetup":"none"})");
  // Although AB12 has a master, "none" stops the lookup, and not even the number is stored.
  EXPECT_EQ(six.find("regNo"), nullptr);
  EXPECT_EQ(six.find("keySys"), nullptr);
  EXPECT_EQ(six["keySetup"].str(), "none");
  // Without a master the number is kept as typed, inner blank included, and the record waits for
  // the key shop.
  json::Value seven = add(R"({"id":"n-7","customer":"Seven","platform":"kwikset","cfg":{},"regNo":"QQ 1"})");
  EXPECT_EQ(seven["regNo"].str(), "QQ 1");
  EXPECT_EQ(seven["keySetup"].str(), "pending");

  // An unreadable platform list checks no platform.
  save("specs.json", R"({"kwikset":)");
  // The same "yale" was refused above while the list could be read. Cut off in the middle, the
  // list no longer parses and the platform passes.
  add(R"({"id":"n-8","customer":"Eight","platform":"yale","cfg":{}})");
}

// Sends contact edits as the phone does: "was" holds what it had read, "contact" what it has now,
// and only a difference between the two counts as a change. The rows run in order on the same few
// records, so each starts from what the one before left behind.
TEST_F(CustomersProcess, ContactEditsApplyOnlyWhatThePhoneChanged) {
  save("systems/k-bill.json", R"({"id":"k-bill","customer":"Billed","terms":"net30","thirdParty":true,
      "billTo":{"name":"Parent","terms":"net45"},"billToId":"bt-9"})");
  // A job site: it hangs on another record's key system, so a registration number sent for it must
  // change nothing.
  save("systems/k-site.json", R"({"id":"k-site","customer":"Site","keySys":"k-bill"})");
  save("systems/m-1.json", R"({"id":"m-1","customer":"Master Co","regNo":"MK 7"})");
  save("systems/k-broken.json", R"({"id":"k-broken",)");
  // Fifty entries, "e0" to "e49", the most a record keeps. One more edit has to push out "e0".
  std::string edits = "[";
  for (int i = 0; i < 50; ++i) edits += std::string(i ? "," : "") + R"({"changes":"e)" + std::to_string(i) + "\"}";
  save("systems/k-50.json", R"({"id":"k-50","customer":"Full","contactEdits":)" + edits + "]}");
  ASSERT_NO_FATAL_FAILURE(startField());
  // The office moves the city after the phone read the contact.
  save("systems/k-1.json", R"({"id":"k-1","customer":"Deli","keySetup":"none",
      "sigCard":{"contact":{"name":"Jo","city":"Dallas","state":"TX","phones":[{"type":"Office","num":"111"}]}}})");

  // Thirteen phones, numbered 0 to 12. The first has a type the card doesn't know and comes back
  // as "Other"; the last is one too many, so the note ends with "Mobile 11".
  std::string thirteen = "[";
  for (int i = 0; i < 13; ++i)
    thirteen += std::string(i ? "," : "") + R"({"type":")" + (i ? "Mobile" : "Pager") + R"(","num":")" +
                std::to_string(i) + "\"}";
  thirteen += "]";
  // In the first row the phone still believes in Austin and sends it unchanged, so the office's
  // Dallas stays and only the name is noted. In the second it sends Dallas itself, which is
  // already there: a change for the phone, but none for the record.
  struct Case {
    const char* what;
    std::string id, body;
    const char* note;  // the new contactEdits entry; "" for unchanged
  } const cases[] = {
      {"an untouched member stays as the office set it", "k-1",
       R"("was":{"name":"Jo","city":"Austin"},"contact":{"name":" Jo B ","city":"Austin"})", "contact: Jo B"},
      {"set to the office's value", "k-1", R"("was":{"city":"Austin"},"contact":{"city":"Dallas"})", ""},
      {"state sent in lower case", "k-1", R"("was":{"state":"TX"},"contact":{"state":"tx"})", ""},
      {"clearing the contact", "k-1", R"("was":{"name":"Jo B"},"contact":{"name":""})", "contact removed"},
      {"thirteen phones", "k-1", R"("was":{},"contact":{"phones":)" + thirteen + "}",
       "phones: Other 0, Mobile 1, Mobile 2, Mobile 3, Mobile 4, Mobile 5, Mobile 6, Mobile 7, Mobile 8, Mobile 9, "
       "Mobile 10, Mobile 11"},
      {"all numbers empty", "k-1", R"("was":{},"contact":{"phones":[{"type":"Fax","num":" "}]})",
       "phone numbers removed"},
      {"due without terms", "k-1", R"("terms":"due")", ""},
      {"unknown terms", "k-1", R"("terms":"net90","custType":"")", ""},
      {"tax exempt and type", "k-1", R"("taxExempt":true,"custType":"government","poRequired":false)",
       "set as tax exempt; customer type Government"},
      {"a number with no master", "k-1", R"("regNo":" QQ 1 ")", "Registration # QQ 1"},
      {"a number once there is one", "k-1", R"("regNo":"MK7")", ""},
      {"a stored block with a member outside the nine, due over net30", "k-bill",
       R"("thirdParty":true,"billTo":{"name":"Parent"},"terms":"due")", "Bill To: Parent; terms Due on Receipt"},
      {"the same block, no id: the stored id stays", "k-bill",
       R"("thirdParty":true,"billTo":{"name":" Parent "},"custType":"")", ""},
      {"a blank bill-to name", "k-bill", R"("thirdParty":true,"billTo":{"name":" "},"billToId":"bt-10")",
       "no Bill To company any more"},
      {"a job site's number", "k-site", R"("regNo":"MK7")", ""},
      {"the 51st edit", "k-50", R"("regNo":"mk 7","custType":"Commercial")",
       "customer type Commercial; Registration # MK 7 - on the master key system of Master Co"},
  };
  for (const auto& c : cases) {
    // Counted before the request, so that an unchanged edit can be shown to add no entry.
    const size_t before = stored(store::Systems, c.id)["contactEdits"].size();
    Answer a = ann("/api/customer/contact", R"({"id":")" + c.id + "\"," + c.body + "}");
    ASSERT_EQ(a.status, 200) << c.what << ": " << a.body;
    json::Value got = parsed(a.body);
    json::Value rec = stored(store::Systems, c.id);
    // Holds for an unchanged edit as well: the phone then still gets the current record and
    // revision.
    EXPECT_EQ(json::encode(got["system"]), json::encode(rec)) << c.what;
    EXPECT_EQ(got["rev"].str(), store::RevOf(dir(), store::Systems, c.id)) << c.what;
    EXPECT_EQ(got["unchanged"].asBool(), *c.note == 0) << c.what;
    const json::Value& list = rec["contactEdits"];
    // While another company is billed, the stored id stays, even though neither request that keeps
    // the block sends one. The later row that blanks the name turns the switch off and skips this
    // check.
    if (c.id == "k-bill" && rec["thirdParty"].asBool()) {
      EXPECT_EQ(rec["billToId"].str(), "bt-9") << c.what;
    }
    if (*c.note == 0) {
      EXPECT_EQ(list.size(), before) << c.what;
      continue;
    }
    // The list grows by one until it holds fifty and then stays at that length.
    EXPECT_EQ(list.size(), std::min<size_t>(before + 1, 50)) << c.what;
    const json::Value& last = list.at(list.size() - 1);
    EXPECT_EQ(last["changes"].str(), c.note) << c.what;
    EXPECT_EQ(last["tech"].str(), "Ann Lee") << c.what;
  }
  json::Value k1 = stored(store::Systems, "k-1");
  const json::Value& contact = k1["sigCard"]["contact"];
  // The office's city came through all the edits above, as no row changed it from the phone.
  EXPECT_EQ(contact["city"].str(), "Dallas");
  EXPECT_EQ(contact["name"].str(), "");
  // Clearing the number keeps the row and its type; the twelve phones stored before are gone.
  EXPECT_EQ(json::encode(contact["phones"]), R"([{"num":"","type":"Fax"}])");
  EXPECT_EQ(k1["keySetup"].str(), "pending") << "a customer only with a number waits for the key shop";
  EXPECT_EQ(k1["regNo"].str(), "QQ 1");
  json::Value bill = stored(store::Systems, "k-bill");
  EXPECT_EQ(json::encode(bill["billTo"]),
            R"({"addr1":"","addr2":"","attn":"","city":"","email":"","name":"","phone":"","state":"","zip":""})")
      << "the sent block replaces the stored one whole";
  EXPECT_FALSE(bill["thirdParty"].asBool());
  EXPECT_EQ(bill.find("billToId"), nullptr) << "off, so no id stays";
  // On a record that had net30, "due" is a real change and stored as such. For k-1, which had no
  // terms, the same value changed nothing.
  EXPECT_EQ(bill["terms"].str(), "due");
  json::Value full = stored(store::Systems, "k-50");
  EXPECT_EQ(full["contactEdits"].at(0)["changes"].str(), "e1") << "the oldest dropped";
  // "mk 7" found the master whose number is "MK 7", and the record is now attached to it.
  EXPECT_EQ(full["keySys"].str(), "m-1");
  EXPECT_EQ(full["keyAttached"]["by"].str(), "Ann Lee (field technician)");

  // Here a wrong state is refused, whereas a new customer is saved with an empty one. In the
  // second email the \t is a JSON escape, since the C++ text is raw, so the server sees a real
  // tab.
  struct Refusal {
    std::string body;
    int status;
    const char* error;
  } const refusals[] = {
      {R"({"id":"k/1"})", 400, "bad request"},
      {R"({"id":"k-1","contact":{"email":"jo at deli"}})", 400, "Check the email address."},
      {R"({"id":"k-1","contact":{"email":"jo@deli\tcom"}})", 400, "Check the email address."},
      {R"({"id":"k-1","contact":{"state":"T,X"}})", 400, "Check the state."},
      {R"({"id":"k-gone","contact":{"name":"X"}})", 400,
       "This key system isn't in the office data folder (it may have been deleted on the PC)."},
      {R"({"id":"k-broken","contact":{"name":"X"}})", 400, "the file could not be read"},
  };
  for (const auto& c : refusals) {
    Answer a = ann("/api/customer/contact", c.body);
    EXPECT_EQ(a.status, c.status) << c.body;
    EXPECT_EQ(errorOf(a), c.error) << c.body;
  }
  // The stored text is compared byte for byte: a record that can't be parsed must be left as it
  // is, not replaced by one holding just the edit.
  EXPECT_EQ(store::Get(dir(), store::Systems, "k-broken").value_or(""), R"({"id":"k-broken",)") << "never rewritten";
}

// The phone's contact edit and the office's save of the same record, at once, many times: the
// office's save is refused only when the phone's change came first, and neither change is lost.
TEST_F(CustomersProcess, ContactEditsAndOfficeSavesMeetAtTheRevision) {
  save("systems/k-race.json", R"({"id":"k-race","customer":"Race","site":"s0","sigCard":{"contact":{"city":"c0"}}})");
  ASSERT_NO_FATAL_FAILURE(startField());
  for (int round = 1; round <= 25; ++round) {
    const std::string n = std::to_string(round), was = std::to_string(round - 1);
    // Read before the two threads start, so the office saves with a revision that the phone's edit
    // may have made old by then.
    json::Value cur = parsed(both_.dispatch->get("/api/system?id=k-race").body);
    // Each thread fills its own answer and both are joined before either is read, so no lock is
    // needed.
    Answer phone, office;
    std::thread a([&] {
      phone = ann("/api/customer/contact",
                  R"({"id":"k-race","was":{"city":"c)" + was + R"("},"contact":{"city":"c)" + n + "\"}}");
    });
    std::thread b([&] {
      office = both_.dispatch->send("PUT", "/api/system?id=k-race",
                                    R"({"rev":")" + cur["rev"].str() + R"(","data":{"site":"s)" + n + "\"}}");
    });
    a.join();
    b.join();
    ASSERT_EQ(phone.status, 200) << round << ": " << phone.body;
    // Which one comes first is open, so both outcomes are right. The phone has no such choice: its
    // edit goes onto the newest copy and must succeed every time.
    ASSERT_TRUE(office.status == 200 || office.status == 409) << round << ": " << office.body;
    json::Value rec = stored(store::Systems, "k-race");
    // Also true when the office saved last: its data held only the site, and the contact must
    // still be there.
    EXPECT_EQ(rec["sigCard"]["contact"]["city"].str(), "c" + n) << round;
    if (office.status == 200) {
      EXPECT_EQ(rec["site"].str(), "s" + n) << round;
    } else {
      // Refused: saved again over the current copy, as the office's screen does.
      json::Value now = parsed(both_.dispatch->get("/api/system?id=k-race").body);
      Answer retry = both_.dispatch->send("PUT", "/api/system?id=k-race",
                                          R"({"rev":")" + now["rev"].str() + R"(","data":{"site":"s)" + n + "\"}}");
      ASSERT_EQ(retry.status, 200) << round << ": " << retry.body;
      rec = stored(store::Systems, "k-race");
      EXPECT_EQ(rec["sigCard"]["contact"]["city"].str(), "c" + n) << round;
      EXPECT_EQ(rec["site"].str(), "s" + n) << round;
    }
  }
  // One entry for each round, so no edit was lost or noted twice.
  EXPECT_EQ(stored(store::Systems, "k-race")["contactEdits"].size(), 25u);
}

// Uploads documents up to and over the cap, then takes the record away during an upload, and last
// checks the refusals common to the customer requests. The number of blobs is compared after each
// part, as a leftover blob wouldn't show in any answer.
TEST_F(CustomersProcess, DocumentsAreStoredWithinTheCapAndListedOnTheCustomer) {
  save("systems/k-doc.json", R"({"id":"k-doc","customer":"Docs","docs":"none"})");
  save("systems/a_-_1.json", R"({"id":"a_-_1","customer":"Short"})");
  save("systems/k-gone.json", R"({"id":"k-gone","customer":"Gone"})");
  ASSERT_NO_FATAL_FAILURE(startField());
  const std::string pdf = "%PDF-1.4\n1 0 obj <<>> endobj\n";

  // The first row's type is in lower case and so becomes "Other", and its name is a Windows path.
  // The second sends the type twice, where the first one counts, and a name of two blanks. The
  // third name ends in "/.", which leaves nothing to show. The last sends no type at all.
  struct Case {
    std::string query;
    std::string ext, type, name;  // what the entry holds
  } const cases[] = {
      {"id=k-doc&ext=.PDF&type=tax%20exempt%20form&name=C:%5Ca%5Cb.pdf", "pdf", "Other", "b.pdf"},
      {"id=k-doc&ext=jpeg&type=Tax%20exempt%20form&type=Other&name=%20%20", "jpeg", "Tax exempt form", "document.jpeg"},
      {"id=k-doc&ext=docx&type=Purchase%20order&name=po/./.", "docx", "Purchase order", "document.docx"},
      {"id=a_-_1&ext=txt&name=a/b/notes.txt", "txt", "Other", "notes.txt"},
  };
  // Counts the uploads that succeeded; the folder must hold exactly as many blobs.
  size_t blobs = 0;
  for (const auto& c : cases) {
    Answer a = ann("/api/customer/doc?" + c.query, pdf);
    ASSERT_EQ(a.status, 200) << c.query << ": " << a.body;
    ++blobs;
    json::Value got = parsed(a.body);
    EXPECT_TRUE(got["ok"].asBool());
    std::string id = got["system"]["id"].str();
    json::Value rec = stored(store::Systems, id);
    EXPECT_EQ(json::encode(got["system"]), json::encode(rec)) << c.query;
    EXPECT_EQ(got["rev"].str(), store::RevOf(dir(), store::Systems, id));
    // New entries go to the end of the list, so the last one belongs to this upload.
    const json::Value& entry = rec["docs"].at(rec["docs"].size() - 1);
    EXPECT_EQ(entry["id"].str(), got["doc"].str());
    EXPECT_EQ(entry["ext"].str(), c.ext) << c.query;
    EXPECT_EQ(entry["type"].str(), c.type) << c.query;
    EXPECT_EQ(entry["name"].str(), c.name) << c.query;
    EXPECT_EQ(entry["size"].numberText(), std::to_string(pdf.size()));
    EXPECT_EQ(entry["by"].str(), "Ann Lee (field technician)");
    EXPECT_EQ(store::GetBlob(dir(), store::Documents, entry["id"].str() + "." + c.ext).value_or(""), pdf);
  }
  // "a_-_1" has only two characters left, "a1", and is padded to the six of "a10000".
  EXPECT_TRUE(parsed(ann("/api/customer/doc?id=a_-_1&ext=pdf", pdf).body)["doc"].str().starts_with("a10000-d"))
      << "a short base is padded with zeros";
  ++blobs;
  EXPECT_EQ(stored(store::Systems, "k-doc")["docs"].size(), 3u) << "a docs member that isn't a list starts one";
  // Served back with the table's type.
  const std::string first = stored(store::Systems, "k-doc")["docs"].at(0)["id"].str();
  Answer back = ann("/api/doc?id=" + first + "&ext=pdf", "", "GET");
  EXPECT_EQ(back.status, 200);
  EXPECT_EQ(back.header("content-type"), "application/pdf");
  EXPECT_EQ(back.body, pdf);

  // Exactly the cap is stored; one byte more, a refused ending, an empty body store nothing.
  const std::string cap(104857600, 'x');
  Answer big = ann("/api/customer/doc?id=k-doc&ext=pdf&name=big.pdf", cap);
  ASSERT_EQ(big.status, 200) << big.body;
  ++blobs;
  // Index 3, after the three documents of the table above.
  EXPECT_EQ(stored(store::Systems, "k-doc")["docs"].at(3)["size"].numberText(), "104857600");
  // The oversized body is one byte longer than the cap. The wrong ending and the two unknown
  // customers are refused before the body is stored, the empty and the oversized ones while it is.
  struct Refusal {
    std::string query, body;
    int status;
    const char* error;
  } const refusals[] = {
      {"id=k-doc&ext=pdf", cap + "x", 400, "That file is larger than 100 MB."},
      {"id=k-doc&ext=exe", pdf, 400,
       "This kind of file can't be attached - use a picture, PDF, Word, Excel or email file."},
      {"id=k-doc&ext=pdf", "", 400, "The upload didn't finish - try again."},
      {"id=k-none&ext=pdf", pdf, 404, "This customer isn't in the office data folder."},
      {"id=..&ext=pdf", pdf, 404, "This customer isn't in the office data folder."},
  };
  for (const auto& c : refusals) {
    Answer a = ann("/api/customer/doc?" + c.query, c.body);
    EXPECT_EQ(a.status, c.status) << c.query;
    EXPECT_EQ(errorOf(a), c.error) << c.query;
  }
  EXPECT_EQ(documents(), blobs) << "a refused upload leaves no blob";
  EXPECT_EQ(stored(store::Systems, "k-doc")["docs"].size(), 4u);

  // The record removed while the file is on its way: 409, and the blob goes again.
  bool conflicted = false;
  // The pause below can't guarantee that the handler got past its existence check. If the record
  // goes too early the answer is 404 and the attempt is repeated, up to five times; the first 409
  // ends the loop.
  for (int attempt = 0; attempt < 5 && !conflicted; ++attempt) {
    save("systems/k-gone.json", R"({"id":"k-gone","customer":"Gone"})");
    tessary::testing::Conn conn(static_cast<uint16_t>(both_.field->port()));
    const std::string body(1 << 20, 'y');
    // The header announces the full 1048576 bytes but only half of them follow, so the handler is
    // held in the upload until the second half is sent.
    ASSERT_TRUE(conn.send("POST /api/customer/doc?id=k-gone&ext=pdf HTTP/1.1\r\nHost: 127.0.0.1:" +
                          std::to_string(both_.field->port()) + "\r\nCookie: " + both_.cookie +
                          "\r\nX-WDL: 1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                          body.substr(0, body.size() / 2)));
    // The existence check comes before the body is read; give the handler the moment to pass it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(store::Delete(dir(), store::Systems, "k-gone"));
    ASSERT_TRUE(conn.send(body.substr(body.size() / 2)));
    auto answer = conn.read();
    ASSERT_TRUE(answer);
    if (answer->status == 409) {
      conflicted = true;
      EXPECT_EQ(parsed(answer->body)["error"].str(),
                "This key system isn't in the office data folder (it may have been deleted on the PC).");
    } else {
      EXPECT_EQ(answer->status, 404) << answer->body;
    }
    // Holds either way: with a 404 no blob was written, with a 409 it was written and deleted
    // again.
    EXPECT_EQ(documents(), blobs) << "no blob without its entry";
  }
  // Without this, five answers of 404 would pass without the 409 ever being tried.
  EXPECT_TRUE(conflicted);

  // Other methods, a technician without the switch, and a data folder out of reach.
  for (const char* path : {"/api/customer", "/api/customer/contact", "/api/customer/doc?id=k-doc&ext=pdf"}) {
    Answer get = ann(path, "", "GET");
    EXPECT_EQ(get.status, 405) << path;
    // Only the first 18 characters are compared, the length of the text itself, so whatever
    // follows it doesn't matter.
    EXPECT_EQ(get.body.substr(0, 18), "method not allowed") << path;
  }
  const std::string unreachable =
      "The office data folder can't be reached right now. Check that the office PC is on and can open the "
      "shared folder.";
  const std::string newBody = R"({"id":"n-9","customer":"Nine","platform":"unset","cfg":{}})";
  EXPECT_EQ(errorOf(bob("/api/customer", newBody)), "Adding customers from the field is turned off on the office PC.");
#ifndef CUSTOMERS_ON_PG
  // (The shop's database stays reachable when the folder goes: that variant has no such outage.)
  fs::rename(root_ / "data", root_ / "data-away");
  // A 403 and not the 503 that Ann gets below for the same request.
  Answer off = bob("/api/customer", newBody);
  EXPECT_EQ(off.status, 403) << "the switch is asked before the data folder";
  for (const char* path : {"/api/customer", "/api/customer/contact", "/api/customer/doc?id=k-doc&ext=pdf"}) {
    // The same body goes to all three paths. For the contact and the document it makes no sense,
    // but the data folder is asked about first, so it doesn't matter.
    Answer a = ann(path, newBody);
    EXPECT_EQ(a.status, 503) << path;
    EXPECT_EQ(errorOf(a), unreachable) << path;
  }
  fs::rename(root_ / "data-away", root_ / "data");
#endif
}

}  // namespace
}  // namespace tessary::field
