// The invoice's sent mark set and cleared by hand through the running field program, a phone
// signed in: the refusals, the notes, a second mark changing nothing, and an e-mail mark kept.
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "field/source/testsupport.h"
#include "shared/invoicepdf/testsupport.h"
#include "shared/json/json.h"
#include "shared/operators/operators.h"
#include "tests/support/http.h"
#include "tests/support/program.h"

namespace tessary::field {
namespace {

namespace fs = std::filesystem;
namespace it = invoicepdf::testing;
using tessary::testing::Answer;

// Runs the program on five small orders, one for each state the handler tells apart: a plain
// invoice, one with an e-mail mark, one whose mark is null, no invoice, and a voided invoice.
class InvoiceSent : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = tmp_.path();
    tessary::testing::prepareRoot(root_);
    fs::path d = root_ / "data";
    operators::Operator ann = testing::person("ann", "Ann Lee");
    // Must be the PIN that the sign-in below sends.
    ann.rv = testing::pinPart("246810");
    operators::OpFile ops;
    ops.users.push_back(ann);
    it::writeFile(d / "zuriredu/operators.json", operators::encodeFile(ops));
    // The total is there so that a later check can show the rest of the invoice survives the
    // changes.
    it::writeFile(d / "zuriredu/orders/oInv.json", R"({"id":"oInv","no":"26-4","tech":"Bob","status":"done","invoice":{"no":"26-4","total":12500}})");
    it::writeFile(d / "zuriredu/orders/oMail.json",
                  R"({"id":"oMail","no":"26-5","invoice":{"no":"26-5","sent":{"at":"2026-12-01T10:00:00.000Z","by":"Bob","how":"email","to":["a@b.test"]}}})");
    // Here "sent" is present but not an object, which the handler has to treat as no mark.
    it::writeFile(d / "zuriredu/orders/oNull.json", R"({"id":"oNull","no":"26-8","invoice":{"no":"26-8","sent":null}})");
    it::writeFile(d / "zuriredu/orders/oNoInv.json", R"({"id":"oNoInv","no":"26-6"})");
    it::writeFile(d / "zuriredu/orders/oVoid.json", R"({"id":"oVoid","no":"26-7","invoice":{"no":"26-7","void":{"at":"x"}}})");
    it::writeFile(root_ / "appdata/TessaryRovarin/field.json", R"({"dataDir": ")" + d.string() + "\"}");
    field_ = std::make_unique<testing::FieldProgram>(
        FIELD_PROGRAM, root_, tessary::testing::freeOffset(testing::FieldProgram::kBasePort, 2),
        std::vector<std::string>{"--background"});
    ASSERT_TRUE(field_->waitReady());
    Answer in = call("POST", "/api/login", R"({"tech":"ann lee","pin":"246810"})");
    ASSERT_EQ(in.status, 200) << in.body;
    // Only the part before the first semicolon goes back to the server; the rest are the cookie's
    // attributes.
    cookie_ = in.header("set-cookie").substr(0, in.header("set-cookie").find(';'));
  }
  Answer call(const std::string& method, const std::string& target, const std::string& body = "") const {
    std::map<std::string, std::string> h = {{"X-WDL", "1"}};
    // The sign-in itself goes through call() while there is no cookie yet, so the header is left
    // out then.
    if (!cookie_.empty()) h["Cookie"] = cookie_;
    return tessary::testing::http(field_->port(), {.method = method, .target = target, .headers = h, .body = body});
  }
  Answer mark(const std::string& id, bool sent) const {
    // The id is put in without escaping, which is fine for the plain letters used here.
    return call("POST", "/api/invoice/sent", R"({"id":")" + id + R"(","sent":)" + (sent ? "true" : "false") + "}");
  }
  json::Value answer(const Answer& a) const { return json::parse(a.body).value_or(json::Value()); }
  // Reads the file on disk, so the tests compare what was stored and not only what was answered.
  json::Value order(const std::string& id) const {
    return json::parse(it::readFile(root_ / "data/zuriredu/orders" / (id + ".json"))).value_or(json::Value());
  }
  // Gives the newest note, as notes are added at the end, or an empty string for an order without
  // history.
  std::string noteOf(const std::string& id) const {
    auto o = order(id);
    return o["history"].isArray() && !o["history"].array().empty() ? o["history"].array().back()["note"].str() : "";
  }

  tessary::testing::TempDir tmp_;
  fs::path root_;
  std::unique_ptr<testing::FieldProgram> field_;
  std::string cookie_;
};

TEST_F(InvoiceSent, RefusalsInOrder) {
  // The folder out of reach comes first, whatever the body says.
  fs::rename(root_ / "data", root_ / "away");
  Answer away = call("POST", "/api/invoice/sent", "not json");
  EXPECT_EQ(away.status, 503);
  EXPECT_EQ(answer(away)["error"].str(), "The office's data folder can't be reached right now.");
  // Put back for the cases below; the program goes on without a restart.
  fs::rename(root_ / "away", root_ / "data");

  // The ids fail in turn on a forbidden character, on too few characters and, at 65, on too many.
  // "oGone" is well formed and gets its 404 from the store, "oNoInv" its 400 from inside the
  // update. The last body is valid, but its 5000 characters of padding exceed the 4096-byte cap,
  // so it is never parsed and its id counts as missing.
  struct Case {
    std::string body;
    int status;
    std::string error;
  } cases[] = {
      {"not json", 400, "bad work order"},
      {R"({"id":"o.1","sent":true})", 400, "bad work order"},
      {R"({"id":"ab","sent":true})", 400, "bad work order"},
      {R"({"id":")" + std::string(65, 'a') + R"(","sent":true})", 400, "bad work order"},
      {R"({"id":"oGone","sent":true})", 404, "That work order isn't on file."},
      {R"({"id":"oNoInv","sent":true})", 400, "This work order has no invoice yet."},
      {R"({"id":"oInv","sent":true,"pad":")" + std::string(5000, 'p') + "\"}", 400, "bad work order"},
  };
  for (const auto& c : cases) {
    Answer a = call("POST", "/api/invoice/sent", c.body);
    EXPECT_EQ(a.status, c.status) << c.body.substr(0, 60);
    EXPECT_EQ(answer(a)["error"].str(), c.error) << c.body.substr(0, 60);
  }
  EXPECT_EQ(call("GET", "/api/invoice/sent").status, 405);
  // The over-long body named this very order with "sent" true, so a mark would be found here had
  // it been acted on.
  EXPECT_FALSE(order("oInv")["invoice"].find("sent") != nullptr) << "nothing written by a refusal";
}

TEST_F(InvoiceSent, SetAgainUnsetAndSetWithANewMoment) {
  Answer set = mark("oInv", true);
  ASSERT_EQ(set.status, 200) << set.body;
  auto sent = answer(set)["order"]["invoice"]["sent"];
  EXPECT_EQ(sent["how"].str(), "manual");
  EXPECT_EQ(sent["by"].str(), "Ann Lee") << "the signed-in technician";
  // A hand mark carries no addresses; only an e-mail mark has them.
  EXPECT_FALSE(sent.find("to") != nullptr);
  const std::string firstAt = sent["at"].str();
  // Date 10, "T" 1, time with milliseconds 12 and "Z" 1 make 24.
  EXPECT_EQ(firstAt.size(), 24u) << firstAt;  // 2026-12-28T16:00:00.000Z
  EXPECT_EQ(noteOf("oInv"), "📨 Invoice 26-4 marked as sent to the customer");
  EXPECT_EQ(order("oInv")["history"].array().back()["by"].str(), "Ann Lee");
  // Count and stamp are taken before the second call, which has to leave both alone.
  const size_t notes = order("oInv")["history"].array().size();
  const std::string updated = order("oInv")["updated"].str();

  // Answers 200 although nothing changes: the handler finds the mark and returns before the note
  // and the time stamp.
  ASSERT_EQ(mark("oInv", true).status, 200);
  EXPECT_EQ(order("oInv")["history"].array().size(), notes) << "set again: no second note";
  EXPECT_EQ(order("oInv")["invoice"]["sent"]["at"].str(), firstAt);
  EXPECT_EQ(order("oInv")["updated"].str(), updated);

  Answer unset = mark("oInv", false);
  ASSERT_EQ(unset.status, 200);
  // The member is removed, not set to null or false.
  EXPECT_FALSE(answer(unset)["order"]["invoice"].find("sent") != nullptr);
  EXPECT_EQ(noteOf("oInv"), "📨 Invoice 26-4 marked as not sent yet");

  std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a later moment on the millisecond stamp
  ASSERT_EQ(mark("oInv", true).status, 200);
  EXPECT_NE(order("oInv")["invoice"]["sent"]["at"].str(), firstAt) << "set again after clearing: a new moment";
  EXPECT_EQ(order("oInv")["invoice"]["total"].asInt(), 12500) << "the rest of the invoice kept";
}

// The mark by Bob has other values in "how", "by" and "to" than a hand mark by Ann would have, so
// a replacement would show in each of them.
TEST_F(InvoiceSent, AHandMarkNeverReplacesAnEmailMark) {
  ASSERT_EQ(mark("oMail", true).status, 200);
  auto sent = order("oMail")["invoice"]["sent"];
  EXPECT_EQ(sent["how"].str(), "email");
  EXPECT_EQ(sent["by"].str(), "Bob");
  EXPECT_EQ(sent["to"].array()[0].str(), "a@b.test");
  // The fixture has no history, so even one added note would create the member.
  EXPECT_FALSE(order("oMail").find("history") != nullptr) << "nothing changed, no note";

  // A sent member that isn't a mark is no mark.
  ASSERT_EQ(mark("oNull", true).status, 200);
  // The lookup finds the null, but it isn't an object, so the handler goes on and sets a real
  // mark.
  EXPECT_EQ(order("oNull")["invoice"]["sent"]["how"].str(), "manual");

  // A voided invoice takes no mark.
  ASSERT_EQ(mark("oVoid", true).status, 200);
  // The request succeeds, yet neither mark nor note is written: the handler sees that no mark was
  // set and returns early.
  EXPECT_FALSE(order("oVoid")["invoice"].find("sent") != nullptr);
  EXPECT_FALSE(order("oVoid").find("history") != nullptr);
}

}  // namespace
}  // namespace tessary::field
