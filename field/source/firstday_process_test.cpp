// A shop's first whole day across the running programs, each as a process on one data folder: a
// call taken in the office becomes a numbered work order on Ann's route; she works it on her phone
// through to the invoice; the office's invoice carries a pay link; the invoice mailed from the
// office goes out through the field program's sender; the customer's payment marks it paid.

#include <fmt/format.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "field/source/twoprograms.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/core/timetext.h"
#include "shared/invoicepdf/testsupport.h"
#include "shared/json/json.h"
#include "shared/mail/testpeer.h"
#include "shared/mail/testsupport.h"
#include "shared/mailout/mailout.h"
#include "shared/paylink/fakepay.h"
#include "tests/support/files.h"

namespace tessary::field {
namespace {

using namespace std::chrono_literals;
using tessary::testing::Answer;

json::Value parsed(const std::string& text) { return json::parse(text).value_or(json::Value()); }

class FirstDay : public testing::TwoProgramsTest {};

TEST_F(FirstDay, ACallBecomesAWorkOrderThatIsWorkedInvoicedSentAndPaid) {
  paylink::testing::FakePay pay(root_);
  ::setenv("TESSARY_TEST_CA", pay.caFile().c_str(), 1);
  ::setenv("TESSARY_PAY_TEST", pay.credentials().c_str(), 1);
  auto ca = mail::testing::makeTestCA(root_);
  mail::testing::Peer smtp(PEERS_SCRIPT, root_ / "smtp",
                           {"aiosmtpd", "--cert", ca.certFile.string(), "--key", ca.keyFile.string(), "--tls",
                            "starttls", "--user", "office@shop.test", "--password", "app-pass-1"});
  ASSERT_GT(smtp.port(), 0);

  testing::Office day;
  ASSERT_NO_FATAL_FAILURE(day.startDispatch(root_));
  tessary::testing::Program& office = *day.dispatch;

  // The office turns card payments on.
  ASSERT_EQ(office.send("POST", "/api/stpay/connect", R"({"email":"office@shop.test"})").status, 200);
  pay.ready();
  ASSERT_EQ(office.send("POST", "/api/stpay", R"({"on":true})").status, 200);

  // The call: a new customer, a numbered work order given to Ann, placed first on her route.
  Answer no = office.send("POST", "/api/nextno?kind=wo");
  ASSERT_EQ(no.status, 200) << no.body;
  const std::string number = parsed(no.body)["no"].str();
  ASSERT_FALSE(number.empty());
  const std::string id = "o" + number;
  json::Value customer = invoicepdf::testing::ownCustomer("Due on receipt");
  customer.set("id", "pats");
  customer.set("keySetup", "none");  // as the call screen adds a customer without keys
  customer.set("platform", "unset");
  customer.set("cfg", json::Value::newObject());
  json::Value put = json::Value::newObject();
  put.set("rev", "");
  put.set("data", customer);
  Answer sys = office.send("PUT", "/api/system?id=pats", json::encode(put));
  ASSERT_EQ(sys.status, 200) << sys.body;
  json::Value order = parsed(R"({"type":"Rekey","tech":"Ann Lee","status":"dispatched","systemId":"pats",
      "desc":"Rekey the front door"})");
  order.set("id", id);
  order.set("no", number);
  put.set("data", order);
  Answer saved = office.send("PUT", "/api/order?id=" + id, json::encode(put));
  ASSERT_EQ(saved.status, 200) << saved.body;
  Answer routed = office.send("POST", "/api/route/set", R"({"tech":"Ann Lee","order":[")" + id + R"("]})");
  ASSERT_EQ(routed.status, 200) << routed.body;

  // Ann's phone shows it; she drives there, arrives and finishes with the invoice.
  json::Value settings = json::Value::newObject();
  settings.set("mail", parsed(fmt::format(
                           R"({{"host":"localhost","port":{},"user":"office@shop.test","pass":"app-pass-1","from":"shop@x.test"}})",
                           smtp.port())));
  ASSERT_NO_FATAL_FAILURE(day.startField(root_, settings, {"SSL_CERT_FILE=" + ca.caFile.string()}));
  json::Value feed = parsed(day.phone("/api/data").body);
  ASSERT_EQ(feed["orders"].size(), 1u) << json::encode(feed["orders"]);
  EXPECT_EQ(feed["orders"].at(0)["id"].str(), id);
  struct Step {
    std::string action, status, extra;
  } steps[] = {
      {"enroute", "dispatched", R"(,"fromAddr":"Shop")"},
      {"onsite", "enroute", ""},
      {"done", "onsite",
       R"(,"invoice":{"lines":[{"text":"Rekey cylinder","qty":2,"price":45,"cat":"labor"},{"text":"Gate latch","qty":1,"price":19.99,"cat":"part"}],"tax":true})"},
  };
  for (const auto& s : steps) {
    Answer a = day.phone("/api/wo/act?id=" + id, "POST",
                         R"({"action":")" + s.action + R"(","status":")" + s.status + R"(","rid":"phone-)" +
                             s.action + "\"" + s.extra + "}");
    ASSERT_EQ(a.status, 200) << s.action << ": " << a.body;
  }
  json::Value done = parsed(office.get("/api/order?id=" + id).body)["data"];
  EXPECT_EQ(done["status"].str(), "done");
  ASSERT_EQ(done["invoice"]["no"].str(), number);
  const std::int64_t total = *done["invoice"]["total"].asInt();
  EXPECT_EQ(total, 11906);

  // The office's invoice carries a link to pay the amount owed.
  Answer pdf = office.get("/api/invoice.pdf?id=" + id + "&pay=1");
  ASSERT_EQ(pdf.status, 200) << pdf.body;
  json::Value link = parsed(tessary::testing::readFile(root_ / "data/zuriredu/stripe/links" / (id + ".json")));
  ASSERT_TRUE(link.isObject()) << "no pay link was made";
  EXPECT_EQ(*link["amount"].asInt(), total);
  EXPECT_NE(pdf.body.find(link["url"].str()), std::string::npos) << "the pay button links elsewhere";

  // Mailed from the office: the field program's sender sends it and marks the invoice sent.
  auto job = mailout::queueJob(
      (root_ / "data").string(),
      {.kind = "invoice", .to = {"pat@example.com"}, .subject = "Invoice " + number, .body = "Thank you!",
       .order = id, .note = "Invoice " + number, .invoice = true, .app = "Tessary Zuriredu", .by = "Admin",
       .at = timefmt::rfc3339Local(tessary::now())},
      {{.name = "Invoice " + number + ".pdf", .ext = ".pdf", .data = pdf.body}}, "test");
  ASSERT_TRUE(job) << job.error().message();
  const std::string box = mailout::outboxOf((root_ / "data").string());
  auto until = std::chrono::steady_clock::now() + 60s;
  while (mailout::jobState(box, *job).state != "sent" && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(100ms);
  ASSERT_EQ(mailout::jobState(box, *job).state, "sent") << mailout::jobState(box, *job).error;
  EXPECT_TRUE(std::filesystem::exists(smtp.out() / "msg1.json"));
  json::Value sent = parsed(office.get("/api/order?id=" + id).body)["data"]["invoice"]["sent"];
  EXPECT_EQ(sent["how"].str(), "email") << json::encode(sent);

  // The customer pays through the link; the office's check marks the invoice paid.
  pay.pay(link["link"].str(), total, timefmt::formatUtc(tessary::now()));
  Answer checked = office.send("POST", "/api/stpay/check", "{}");
  ASSERT_EQ(checked.status, 200) << checked.body;
  EXPECT_EQ(parsed(checked.body)["paid"].numberText(), "1");
  EXPECT_TRUE(parsed(office.get("/api/invoice/paidall").body)["paid"][id].isObject());
  Answer stamped = office.get("/api/invoice.pdf?id=" + id);
  ASSERT_EQ(stamped.status, 200);
  EXPECT_NE(invoicepdf::testing::words(stamped.body).find("PAID"), std::string::npos);
}

}  // namespace
}  // namespace tessary::field
