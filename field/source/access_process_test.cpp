// Every route of the running field program that takes a work order, invoice or customer id, for two
// technicians on one data folder: Bob, whose order it is, and Ann, who may mark any invoice paid but
// has no orders. Each route either answers Ann with the order actions' 403 or is open for the
// reason its row gives. Bob's order was paid online by card, which no phone may replace.

#include <filesystem>

#include <gtest/gtest.h>

#include "field/source/orderaccess.h"
#include "field/source/testsupport.h"
#include "shared/invoicepdf/testsupport.h"
#include "shared/operators/operators.h"
#include "shared/pdf/testsupport.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "tests/support/program.h"

namespace tessary::field {
namespace {

namespace it = invoicepdf::testing;
using tessary::testing::Answer;

// Starts the real program on a fresh folder for each test, signs both technicians in by PIN and
// sends the same HTTP requests under either cookie. SetUp writes the order, customer, payment and
// operators before the start, and the tests then judge the answers. The first test walks a table
// of routes; the second tries to replace and remove the card payment, then reads the file from
// disk to see that it is unchanged.
constexpr const char* kCardPaid =
    R"({"id":"wo-bob","invoiceNo":"26-1","orderNo":"26-1","method":"card","confirmNo":"Stripe rc_1",)"
    R"("amount":5000,"date":"2026-03-02","at":"2026-03-02T15:00:00Z","by":"Stripe",)"
    R"("from":"Stripe online payment","stripe":{"payment":"pi_1","receipt":"rc_1","amount":5000,"fee":175}})";

// pinPart has to come first: it fills op.rv, which the next line dereferences. The given features
// replace the whole map, so a feature not listed by the caller is absent.
operators::Operator tech(const std::string& id, const std::string& name, const std::string& pin,
                         operators::FeatMap feat) {
  operators::Operator op = testing::person(id, name);
  op.rv = testing::pinPart(pin);
  op.rv->feat = std::move(feat);
  return op;
}

class OrderAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = tmp_.path();
    tessary::testing::prepareRoot(root_);
    json::Value order = it::order("26-1", "26-1");
    order.set("id", "wo-bob");
    // This name is what ties the order to Bob in the data written here; it must equal the name in
    // his operator record below, not his id "bob".
    order.set("tech", "Bob Reyes");
    order.set("status", "done");
    // Must match the file name under systems, since the customer routes are asked with id sys-1.
    order.set("systemId", "sys-1");
    it::writeFile(data() / "zuriredu/orders/wo-bob.json", json::encode(order));
    it::writeFile(data() / "systems/sys-1.json", json::encode(it::ownCustomer("net30")));
    it::writeFile(data() / "zuriredu/paid/wo-bob.json", kCardPaid);
    // The payment was by card, but the picture is there so that the check picture route has
    // something to give Bob.
    it::writeFile(data() / "zuriredu/paid/wo-bob-check.jpg", pdf::testing::makeJpeg(40, 30));
    operators::OpFile ops;
    // Ann holds markPaid and Bob doesn't. Her refusals on Bob's order therefore can't be put down
    // to a missing feature, and Bob gets past the order check without it.
    ops.users.push_back(tech("ann", "Ann Lee", "246810", {{"markPaid", true}, {"acceptPay", true}}));
    ops.users.push_back(tech("bob", "Bob Reyes", "135790", {{"acceptPay", true}}));
    it::writeFile(data() / "zuriredu/operators.json", operators::encodeFile(ops));
    it::writeFile(root_ / "appdata/TessaryRovarin/field.json", R"({"dataDir": ")" + data().string() + "\"}");
    // The program takes a distance from kBasePort, not a port: a free port at kBasePort + 7 is
    // passed as 7.
    field_ = std::make_unique<testing::FieldProgram>(
        FIELD_PROGRAM, root_,
        tessary::testing::freePortAbove(testing::FieldProgram::kBasePort) - testing::FieldProgram::kBasePort,
        std::vector<std::string>{"--background"});
    // An ASSERT, because signing in needs a program that answers; a failure here ends SetUp and
    // the test body doesn't run.
    ASSERT_TRUE(field_->waitReady());
    // The names are typed in lower case while the records have capitals, so these calls also need
    // a sign-in that ignores case.
    ann_ = signIn("ann lee", "246810");
    bob_ = signIn("bob reyes", "135790");
  }
  std::filesystem::path data() const { return root_ / "data"; }
  // An empty cookie is recorded as a failure but the test goes on, as gtest's ASSERT can't be used
  // in a function that returns a value.
  std::string signIn(const std::string& name, const std::string& pin) const {
    std::string cookie = testing::phoneSignIn(field_->port(), name, pin);
    EXPECT_NE(cookie, "") << name;
    return cookie;
  }
  // Both technicians' requests carry the same headers apart from the cookie, so a difference in
  // the answers comes from who is asking.
  Answer call(const std::string& cookie, const std::string& method, const std::string& target,
              const std::string& body) const {
    return tessary::testing::http(field_->port(), {.method = method,
                                                   .target = target,
                                                   .headers = {{"Cookie", cookie}, {"X-WDL", "1"}},
                                                   .body = body});
  }
  // A body that isn't JSON is replaced by a default Value before "error" is looked up, so a bad
  // answer doesn't dereference a failed parse.
  static std::string error(const Answer& a) { return json::parse(a.body).value_or(json::Value())["error"].str(); }

  tessary::testing::TempDir tmp_;
  std::filesystem::path root_;
  // Declared after tmp_, so it is destroyed first, while the folder still exists.
  std::unique_ptr<testing::FieldProgram> field_;
  std::string ann_, bob_;
};

// The rows share one running program and one folder, so their order counts. Bob's attempts to
// replace and undo the payment must be refused, or the later list of paid records would no longer
// show the card payment as it was seeded.
TEST_F(OrderAccess, EveryRouteWithAnIdAnswersOnlyForTheTechniciansOrders) {
  // The table is written by hand: a new route that takes an id is tested only once it has a row
  // here.
  struct Route {
    const char* what;
    const char* method;
    const char* target;
    const char* body;
    int owner;         // Bob's answer
    int other;         // Ann's answer: 403 is the order actions' refusal
    const char* open;  // why Ann gets an answer at all; "" for a refused route
    bool narrowed = false;  // an open list that leaves Bob's order out for Ann
  } routes[] = {
      {"order action", "POST", "/api/wo/act?id=wo-bob", R"({"action":"note","note":"Left the keys"})", 200, 403, ""},
      {"paid record", "GET", "/api/invoice/paid?id=wo-bob", "", 200, 403, ""},
      {"mark paid", "POST", "/api/invoice/paid", R"({"id":"wo-bob","method":"cash"})", 409, 403, ""},
      {"check picture", "GET", "/api/invoice/checkphoto?id=wo-bob&download=1", "", 200, 403, ""},
      {"take the payment off", "POST", "/api/invoice/paid/undo", R"({"id":"wo-bob","reason":"wrong"})", 403, 403, ""},
      {"invoice PDF", "GET", "/api/invoice.pdf?id=wo-bob", "", 200, 403, ""},
      {"invoice attachments", "GET", "/api/invoice/atts?id=wo-bob", "", 200, 403, ""},
      {"customer's invoices", "GET", "/api/invoices?id=sys-1", "", 200, 200,
       "every technician has every customer; the list holds only the invoices of orders he may reach", true},
      {"every paid record", "GET", "/api/invoice/paidall", "", 200, 200,
       "no id; holds only the records of orders he may reach", true},
      {"customer's receivables", "GET", "/api/ar?sys=sys-1", "", 200, 200,
       "a customer's own balance, for any technician on site: every technician has every customer"},
  };
  for (const Route& r : routes) {
    Answer owner = call(bob_, r.method, r.target, r.body);
    EXPECT_EQ(owner.status, r.owner) << r.what << " for Bob: " << owner.body;
    Answer other = call(ann_, r.method, r.target, r.body);
    EXPECT_EQ(other.status, r.other) << r.what << " for Ann: " << other.body;
    // The status alone isn't enough. Taking a payment off answers 403 to both, but Bob's refusal
    // says that only the office can do it, while Ann's must be the one about the order.
    if (r.other == 403) {
      EXPECT_EQ(error(other), kNotYourOrder) << r.what;
    } else {
      EXPECT_NE(std::string(r.open), "") << r.what << " is open without a reason";
    }
    // Checked from both sides: an empty list would pass for Ann, so Bob's answer has to contain
    // the order.
    if (r.narrowed) {
      EXPECT_EQ(other.body.find("wo-bob"), std::string::npos) << r.what << " shows Ann Bob's order";
      EXPECT_NE(owner.body.find("wo-bob"), std::string::npos) << r.what << " hides Bob's own order";
    }
  }
}

TEST_F(OrderAccess, APaymentThePayServiceRecordedStaysAsItWas) {
  Answer replace = call(bob_, "POST", "/api/invoice/paid", R"({"id":"wo-bob","method":"cash"})");
  EXPECT_EQ(replace.status, 409);
  EXPECT_EQ(error(replace), "This invoice was paid online by card - only the office can change that payment.");
  Answer off = call(bob_, "POST", "/api/invoice/paid/undo", R"({"id":"wo-bob","reason":"wrong"})");
  EXPECT_EQ(off.status, 403);
  EXPECT_EQ(error(off), "Only the office can take a payment off - call dispatch.");
  // Ann's markPaid and a new card confirmation don't help: the order check refuses her with 403
  // before the 409 that Bob gets.
  Answer again = call(ann_, "POST", "/api/invoice/paid", R"({"id":"wo-bob","method":"card","confirmNo":"X9"})");
  EXPECT_EQ(again.status, 403);
  auto stored = json::parse(tessary::testing::readFile(data() / "zuriredu/paid/wo-bob.json"));
  ASSERT_TRUE(stored);
  // Parsed values are compared, so spacing in the file doesn't count but a changed, added or lost
  // field does.
  EXPECT_EQ(*stored, *json::parse(kCardPaid)) << "the pay service's record is as it wrote it";
  EXPECT_TRUE(std::filesystem::exists(data() / "zuriredu/paid/wo-bob-check.jpg"));
}

}  // namespace
}  // namespace tessary::field
