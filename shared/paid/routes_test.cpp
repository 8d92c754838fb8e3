// The paid-invoice routes as a program mounts them: what each route answers, to whom, and how the
// refusals of the save and the undo reach the phone and the office.

#include "shared/paid/routes.h"

#include <gtest/gtest.h>

#include "shared/core/base64.h"
#include "shared/store/blobs.h"
#include "shared/store/coll.h"
#include "shared/store/ops.h"
#include "shared/store/records.h"
#include "shared/web/recorder.h"
#include "tests/support/inprocess.h"
#include "tests/support/tempdir.h"

namespace tessary::paid {
namespace {

// Runs the real routes on a temporary folder with one invoiced order, W100. The host made here
// decides which program is asking and under which name, so a test can be the phone or the office
// on the same data.
class PaidRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.path().string();
    ASSERT_TRUE(store::Write(dir_, store::Orders, "W100", R"({"no":"1001","invoice":{"no":"7","total":500}})"));
  }
  // A program's host: the phones (not the office, the session's name) or the office.
  web::Router mounted(bool office) {
    web::Router router;
    // The folder function captures this and reads dir_ at each request, not when mounting. A test
    // can therefore point a mounted router at another folder, as the last one does.
    invPaidRoutes(router, {.program = office ? web::Program::Dispatch : web::Program::Field,
                           .dataDir = [this](const web::Request&) { return dir_; },
                           .actor = [office](const web::Request&) {
                             return std::string(office ? "Ann (dispatch)" : "Tech Sam");
                           },
                           .form = {.escapeHtml = true}});
    return router;
  }
  web::Recorder call(web::Router& router, std::string method, std::string target, std::string body = "") {
    return tessary::testing::callInProcess(router.handler(), std::move(method), target, std::move(body));
  }
  // A body that isn't JSON becomes null instead of stopping the test on a missing value.
  static json::Value parsed(const web::Recorder& a) { return json::parse(a.body()).value_or(json::Value()); }

  tessary::testing::TempDir tmp_;
  std::string dir_;
};

TEST_F(PaidRoutes, PhoneMarksPaidAndCannotTakeItOff) {
  web::Router phone = mounted(false);
  auto none = call(phone, "GET", "/api/invoice/paid?id=W100");
  EXPECT_EQ(none.status(), 200);
  EXPECT_EQ(none.headers().get("Cache-Control"), "no-store");
  // An unpaid invoice is a normal answer: "paid" is null, and the empty "lock" says a payment may
  // be entered.
  EXPECT_EQ(none.body(), "{\"lock\":\"\",\"paid\":null}\n");

  // Well formed but refused by the save, hence 409 with the save's own sentence. The two requests
  // after it never reach the save: a wrong type and a text that isn't JSON both get 400.
  auto noPhoto = call(phone, "POST", "/api/invoice/paid", R"({"id":"W100","method":"check","checkNo":"12","by":"X"})");
  EXPECT_EQ(noPhoto.status(), 409);
  EXPECT_EQ(parsed(noPhoto)["error"].str(), "Take a picture of the check.");
  EXPECT_EQ(call(phone, "POST", "/api/invoice/paid", R"({"id":5})").status(), 400);
  EXPECT_EQ(call(phone, "POST", "/api/invoice/paid", "not json").status(), 400);
  // This answer is plain text, not the JSON error form, so the body is compared directly.
  EXPECT_EQ(call(phone, "PUT", "/api/invoice/paid").body(), "method not allowed\n");

  // The start bytes FF D8 and 200 bytes of length are enough for the save to take it as a picture.
  // It is sent as bare base64, without the data URL's head.
  std::string jpeg(200, 'x');
  jpeg[0] = static_cast<char>(0xFF);
  jpeg[1] = static_cast<char>(0xD8);
  auto saved = call(phone, "POST", "/api/invoice/paid",
                    R"({"id":"W100","method":"check","checkNo":"12","by":"X","photo":")" + codec::base64Encode(jpeg) + "\"}");
  ASSERT_EQ(saved.status(), 200) << saved.body();
  EXPECT_EQ(parsed(saved)["paid"]["by"].str(), "Tech Sam") << "the session's name, not the body's";

  auto all = call(phone, "GET", "/api/invoice/paidall");
  // The list is an object keyed by order id, so a payment is looked up by W100 directly.
  EXPECT_EQ(parsed(all)["paid"]["W100"]["checkNo"].str(), "12");
  EXPECT_EQ(parsed(all)["rev"].str(), store::Stamp(dir_, store::Paid));

  auto pic = call(phone, "GET", "/api/invoice/checkphoto?id=W100&download=1");
  // The picture comes back byte for byte as it was before the base64.
  EXPECT_EQ(pic.body(), jpeg);
  EXPECT_EQ(pic.headers().get("Content-Type"), "image/jpeg");
  EXPECT_EQ(pic.headers().get("Content-Disposition"), "attachment; filename=\"check-W100.jpg\"");
  // A good id without a picture is 404, while "a/b" is refused for its form before anything is
  // looked up.
  EXPECT_EQ(call(phone, "GET", "/api/invoice/checkphoto?id=W999").status(), 404);
  EXPECT_EQ(call(phone, "GET", "/api/invoice/checkphoto?id=a/b").body(), "bad id\n");

  // GET gets 403 as well, not the 400 that the office gets for it: the route asks who is calling
  // before it looks at the method.
  for (const char* method : {"POST", "GET"}) {
    auto undo = call(phone, method, "/api/invoice/paid/undo", R"({"id":"W100","reason":"x"})");
    EXPECT_EQ(undo.status(), 403);
    EXPECT_EQ(parsed(undo)["error"].str(), "Only the office can take a payment off - call dispatch.");
  }
  // The refused calls must have left the payment in place.
  EXPECT_TRUE(store::Has(dir_, store::Paid, "W100"));
}

// Takes one cash payment through the lock and out again: a posted result blocks the removal, and
// with the result gone the same request works.
TEST_F(PaidRoutes, OfficeTakesAPaymentOffUnlessTheLedgerHasIt) {
  web::Router office = mounted(true);
  auto saved = call(office, "POST", "/api/invoice/paid", R"({"id":"W100","method":"cash","by":"Ann"})");
  ASSERT_EQ(saved.status(), 200) << saved.body();
  EXPECT_EQ(parsed(saved)["paid"]["by"].str(), "Ann (dispatch)");

  ASSERT_TRUE(store::MkdirAll(dir_ + "/zuriredu/quickbooks/results"));
  // A posted payment result is what locks the payment. Dispatch's naming then says "your
  // accounting software" instead of a product name.
  ASSERT_TRUE(store::WriteFile(dir_ + "/zuriredu/quickbooks/results/payment-W100.json", R"({"status":"posted"})"));
  auto locked = call(office, "POST", "/api/invoice/paid/undo", R"({"id":"W100","reason":"typo","by":"Ann"})");
  EXPECT_EQ(locked.status(), 409);
  EXPECT_EQ(parsed(locked)["error"].str(),
            "Its payment is already in your accounting software - make changes in your accounting software.");
  // The sentence shown beforehand as "lock" and the refusal of the undo must be the same text;
  // both come from the same naming.
  EXPECT_EQ(parsed(call(office, "GET", "/api/invoice/paid?id=W100"))["lock"].str(), parsed(locked)["error"].str());

  ASSERT_TRUE(store::Remove(dir_ + "/zuriredu/quickbooks/results/payment-W100.json"));
  // The office passes the 403, so here the method itself is refused.
  EXPECT_EQ(call(office, "GET", "/api/invoice/paid/undo").status(), 400);
  EXPECT_EQ(call(office, "POST", "/api/invoice/paid/undo", R"({"id":"x"})").status(), 400);
  auto undone = call(office, "POST", "/api/invoice/paid/undo", R"({"id":"W100","reason":"typo","by":"Ann"})");
  EXPECT_EQ(undone.status(), 200) << undone.body();
  EXPECT_EQ(undone.body(), "{\"ok\":true}\n");
  EXPECT_FALSE(store::Has(dir_, store::Paid, "W100"));
  // Repeating a finished removal changes nothing and is refused, because the record is already
  // gone.
  auto again = call(office, "POST", "/api/invoice/paid/undo", R"({"id":"W100","reason":"typo","by":"Ann"})");
  EXPECT_EQ(parsed(again)["error"].str(), "This invoice isn't marked paid.");
}

TEST_F(PaidRoutes, AFolderThatIsGoneIsSaid) {
  web::Router office = mounted(true);
  // Changed after mounting, and the routes follow because the host reads dir_ at each request.
  dir_ += "/gone";
  // The picture route checks the id first, so its target needs a good one to get as far as the
  // folder.
  for (const char* target : {"/api/invoice/paidall", "/api/invoice/paid?id=W100", "/api/invoice/checkphoto?id=W100"}) {
    auto a = call(office, "GET", target);
    EXPECT_EQ(a.status(), 503) << target;
    EXPECT_EQ(parsed(a)["error"].str(), "The data folder can't be reached right now.");
  }
}

}  // namespace
}  // namespace tessary::paid
