// A technician e-mails an invoice from the phone, on the running field program over real HTTP with
// a real SMTP peer: the refusals in their order that send and write nothing, the paid invoice's
// texts, photos merged into the PDF and a Word document sent beside it, a refused send, and the
// order marked sent with its note after the mail went.

#include <filesystem>

#include <gtest/gtest.h>

#include "field/source/testsupport.h"
#include "shared/core/base64.h"
#include "shared/invoicepdf/testsupport.h"
#include "shared/json/json.h"
#include "shared/mail/testpeer.h"
#include "shared/mail/testsupport.h"
#include "shared/operators/operators.h"
#include "shared/paylink/fakepay.h"
#include "shared/store/records.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "tests/support/tempdir.h"

namespace tessary::field {
namespace {

namespace fs = std::filesystem;
namespace it = invoicepdf::testing;
using tessary::testing::Answer;
using tessary::testing::http;
using tessary::testing::writeFile;

// Walks the MIME tree depth first and appends the parts without a "parts" array to out, in message
// order; the multipart containers themselves are dropped. It adds to out without clearing it, so a
// caller that reads a second message has to empty the vector first.
void leaves(const json::Value& node, std::vector<json::Value>& out) {
  if (node["parts"].isArray()) {
    for (const auto& p : node["parts"].array()) leaves(p, out);
  } else {
    out.push_back(node);
  }
}
// The peer's record holds each part's content in base64. A failed decode gives an empty string, so
// a search for expected words fails in the normal way.
std::string data(const json::Value& part) { return codec::base64Decode(part["data"].str()).value_or(""); }

// Each test gets its own root with data folder, technician and test CA. The program isn't started
// in SetUp, because a test first chooses the mail settings and may add files; nothing can be
// requested before start().
class InvoiceEmail : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = tmp_.path();
    tessary::testing::prepareRoot(root_);
    data_ = (root_ / "data").string();
    it::writeDataFolder(root_ / "data");
    testing::writeAnnWithMail(root_ / "data");
    ca_ = mail::testing::makeTestCA(root_);
  }
  // The pointer is null when a test ended before start() made the program.
  void TearDown() override {
    if (field_) field_->stop();
  }
  // The program with the peer's mail settings, or none.
  void start(bool withMail, std::vector<std::string> env = {}) {
    // The peer demands STARTTLS and a login; its user and password have to match the mail settings
    // written below.
    std::vector<std::string> args{"aiosmtpd", "--cert", ca_.certFile.string(), "--key", ca_.keyFile.string(),
                                  "--tls", "starttls", "--user", "office@shop.test", "--password", "app-pass-1"};
    // The peer is made once and kept over a restart of the program, so its message numbers run on.
    if (withMail && !smtp_) smtp_ = std::make_unique<mail::testing::Peer>(PEERS_SCRIPT, root_ / "smtp", args);
    // The closing brace is left off here so that the mail member can still be appended; it is
    // added when the file is written.
    std::string cfg = R"({"dataDir": ")" + data_ + "\"";
    if (withMail)
      cfg += R"(, "mail": {"host":"localhost","port":)" + std::to_string(smtp_->port()) +
             R"(,"user":"office@shop.test","pass":"app-pass-1","from":"office@shop.test"})";
    writeFile(root_ / "appdata/TessaryRovarin/field.json", cfg + "}");
    // An earlier program is stopped before the next one starts on the same root. That lets a test
    // call start() twice to change the settings.
    if (field_) field_->stop();
    // Points OpenSSL's trust store at the test CA, which signed the peer's certificate.
    env.push_back("SSL_CERT_FILE=" + ca_.caFile.string());
    // FieldProgram takes a distance from its base port, not a port: a free port 12 above the base
    // gives 12.
    int offset = tessary::testing::freePortAbove(testing::FieldProgram::kBasePort, 10) - testing::FieldProgram::kBasePort;
    field_ = std::make_unique<testing::FieldProgram>(FIELD_PROGRAM, root_, offset, std::vector<std::string>{"--background"},
                                                     env);
    ASSERT_TRUE(field_->waitReady());
    // Signing in again on each start replaces the cookie that email() sends.
    cookie_ = testing::phoneSignIn(field_->port(), "ann lee", "246810");
    ASSERT_FALSE(cookie_.empty());
  }
  // The body goes out untouched, so a test can send text that isn't JSON.
  Answer email(const std::string& body, const std::string& method = "POST") const {
    return http(field_->port(), {.method = method, .target = "/api/invoice/email",
                                 .headers = {{"Cookie", cookie_}, {"X-WDL", "1"}}, .body = body});
  }
  static json::Value parsed(const std::string& s) { return json::parse(s).value_or(json::Value()); }
  static std::string error(const Answer& a) { return parsed(a.body)["error"].str(); }
  // Reads the order from the data folder instead of asking the program, so a comparison shows what
  // was really written.
  std::string stored(const std::string& id) const { return store::Get(data_, store::Orders, id).value_or(""); }
  // The peer leaves one msgN.json for each message it took, counted from 1. Needs start(true)
  // before, as smtp_ is null until then.
  bool sent(int n) const { return fs::exists(smtp_->out() / ("msg" + std::to_string(n) + ".json")); }

  // Declared first so that it is destroyed last: the program and the peer are gone before their
  // folder is removed.
  tessary::testing::TempDir tmp_;
  fs::path root_;
  std::string data_;
  mail::testing::TestCA ca_;
  std::unique_ptr<mail::testing::Peer> smtp_;
  std::unique_ptr<testing::FieldProgram> field_;
  std::string cookie_;
};

TEST_F(InvoiceEmail, RefusalsInTheirOrderSendAndWriteNothing) {
  start(false);
  // Kept as raw text, so even a changed time stamp would show in the comparison at the end.
  const std::string before = stored("wo-open");
  struct Case {
    std::string body;
    int status;
    std::string error;
  };
  // Without mail settings: every address check still comes first.
  for (const Case& c : std::vector<Case>{
           {"not json", 400, "bad id"},
           {R"({"id":"w.1","to":"a@x.test"})", 400, "bad id"},
           {R"({"id":"wo-open","to":" ,; "})", 400, "Enter the customer's email address."},
           {R"({"id":"wo-open","to":"a@x.test b@x c@x.test d@x.test e@x.test f@x.test"})", 400, "\"b@x\" isn't an email address."},
           {R"({"id":"wo-open","to":"a@x.test;b@x.test,c@x.test d@x.test e@x.test f@x.test"})", 400, "Up to 5 email addresses."},
           {R"({"id":"wo-open","to":"a@x.test\r\nBcc: all@x.test"})", 400, "\"a@x.test\r\nBcc:\" isn't an email address."},
           {R"({"id":"wo-open","to":"a@x.test","note":")" + std::string(17000, 'n') + "\"}", 400, "bad id"},
       }) {
    Answer a = email(c.body);
    EXPECT_EQ(a.status, c.status) << c.body.substr(0, 80) << a.body;
    EXPECT_EQ(error(a), c.error) << c.body.substr(0, 80);
  }
  // Only a request that passes every address check gets as far as the missing mail settings. The
  // code member lets the phone tell this 409 from others without comparing texts.
  Answer nomail = email(R"({"id":"wo-open","to":"a@x.test"})");
  EXPECT_EQ(nomail.status, 409);
  EXPECT_EQ(parsed(nomail.body)["code"].str(), "nomail");
  EXPECT_EQ(email("", "GET").status, 405);

  // With mail settings in place the same kind of request now reaches the checks on the order and
  // its invoice.
  start(true);
  for (const Case& c : std::vector<Case>{
           {R"({"id":"wo-gone","to":"a@x.test"})", 404, "Work order not found."},
           {R"({"id":"wo-noinv","to":"a@x.test"})", 404, "this work order has no invoice"},
           {R"({"id":"wo-void","to":"a@x.test"})", 409, "Invoice 25-1060 was cancelled by the office - it can't be emailed."},
       }) {
    Answer a = email(c.body);
    EXPECT_EQ(a.status, c.status) << c.body << a.body;
    EXPECT_EQ(error(a), c.error) << c.body;
  }
  // The peer refuses the recipient: 502 with its reason, the order as it was.
  Answer refused = email(R"({"id":"wo-open","to":"refuse@x.test"})");
  EXPECT_EQ(refused.status, 502) << refused.body;
  EXPECT_FALSE(error(refused).empty());
  EXPECT_FALSE(sent(1));
  // The send is recorded only after the peer has taken the mail, so a refusal leaves the record
  // byte for byte the same.
  EXPECT_EQ(stored("wo-open"), before);
}

TEST_F(InvoiceEmail, FourAddressesPhotosInThePdfAWordFileBesideAndTheSentMark) {
  start(true);
  // The addresses are parted by a semicolon, a comma with a blank and a blank alone, and all must
  // count. The note has blanks at both ends to be trimmed, and "all" picks every photo and
  // document of the order.
  Answer a = email(R"({"id":"wo-open","to":"a@x.test;b@x.test, c@x.test d@x.test","note":"  Thanks for calling  ","att":"all"})");
  ASSERT_EQ(a.status, 200) << a.body;
  json::Value ans = parsed(a.body);
  EXPECT_EQ(ans["to"].size(), 4u);
  ASSERT_TRUE(ans["order"].isObject());
  const json::Value& mark = ans["order"]["invoice"]["sent"];
  EXPECT_EQ(mark["how"].str(), "email");
  EXPECT_EQ(mark["by"].str(), "Ann Lee");
  EXPECT_EQ(mark["to"].size(), 4u);
  const json::Value& h = ans["order"]["history"];
  // The note joins the addresses with a comma and a blank, whatever separators were typed.
  EXPECT_EQ(h.at(h.size() - 1).memberText("note"), "Invoice 25-1042 emailed to a@x.test, b@x.test, c@x.test, d@x.test");

  ASSERT_TRUE(sent(1));
  json::Value msg = smtp_->message(1);
  // One message with four envelope recipients, not four messages.
  EXPECT_EQ(msg["rcpt_tos"].size(), 4u);
  std::vector<json::Value> parts;
  leaves(msg["tree"], parts);
  std::string text, pdf, word;
  for (const auto& p : parts) {
    // The mail's own text is the plain part without a file name; an attached text file would have
    // one.
    if (p["type"].str() == "text/plain" && p["filename"].isNull()) text = data(p);
    // Keeps the first PDF, the invoice, should a picked PDF follow beside it.
    if (p["type"].str() == "application/pdf" && pdf.empty()) pdf = data(p);
    if (p["type"].str() == "application/vnd.openxmlformats-officedocument.wordprocessingml.document") word = p["filename"].str();
    EXPECT_NE(p["type"].str(), "image/jpeg") << "photos go into the PDF";
  }
  EXPECT_EQ(word, "Scope of work.docx") << "a Word file goes beside the PDF with its type";
  EXPECT_NE(text.find("Hello Pat,"), std::string::npos) << text;
  EXPECT_NE(text.find("Thanks for calling"), std::string::npos) << "the note, trimmed";
  EXPECT_NE(text.find("ann@acme.test"), std::string::npos) << "the technician's own signature";
  EXPECT_GT(it::pageTexts(pdf).size(), 1u) << "the photos are pages behind the invoice";
}

TEST_F(InvoiceEmail, APaidInvoiceSaysSoAndUnknownKeysPickNothing) {
  start(true);
  // Both keys are well formed but match nothing on the order; the mail still goes out, just
  // without extras.
  Answer a = email(R"({"id":"wo-paid","to":"dana@acme.test","att":"p:nope,d:nothing"})");
  ASSERT_EQ(a.status, 200) << a.body;
  json::Value msg = smtp_->message(1);
  std::string subject;
  // Headers come as pairs of name and value.
  for (const auto& hd : msg["headers"].array())
    if (hd.at(0).str() == "Subject") subject = hd.at(1).str();
  // rfind from position 0 tests for a beginning, which leaves the shop's name after "from" open.
  EXPECT_EQ(subject.rfind("Paid invoice 25-1050 from", 0), 0u) << subject;
  std::vector<json::Value> parts;
  leaves(msg["tree"], parts);
  std::string text;
  int files = 0;
  for (const auto& p : parts) {
    if (p["type"].str() == "text/plain" && p["filename"].isNull()) text = data(p);
    if (!p["filename"].isNull()) ++files;
  }
  EXPECT_EQ(files, 1) << "only the invoice";
  EXPECT_NE(text.find("your paid invoice"), std::string::npos) << text;
  EXPECT_NE(text.find("Paid in full by check #1001 on March 12, 2025 - thank you!"), std::string::npos) << text;
  EXPECT_NE(text.find("Hello Dana,"), std::string::npos) << "the Bill To's attn for a third party";
  EXPECT_EQ(text.find("Pay online by card"), std::string::npos);
}

// Copies the open order under a new id with one line of known price, so the amount can be followed
// from invoice to link to text. The fake payment service has to be ready before start(), which
// hands its CA and credentials to the program.
TEST_F(InvoiceEmail, AnUnpaidInvoiceCarriesThePayLineWhenCardPaymentsAreOn) {
  paylink::testing::FakePay pay(root_);
  pay.ready();
  writeFile(root_ / "data/zuriredu/stripe/settings.json", R"({"on":true,"ready":true,"account":"acct_1Test","status":"active"})");
  json::Value order = parsed(stored("wo-open"));
  order.set("id", "wo-card");
  json::Value inv = order["invoice"];
  inv.set("no", "25-1070");
  // Amounts are in cents: 1 x 12505 gives 12505 for line, subtotal and total, shown in the mail as
  // $125.05.
  inv.set("lines", parsed(R"([{"text":"Rekey cylinder","cat":"labor","qty":1,"price":12505,"amount":12505}])"));
  inv.set("subtotal", 12505);
  inv.set("total", 12505);
  // inv was changed apart from the order and has to be put back before encoding.
  order.set("invoice", inv);
  writeFile(root_ / "data/zuriredu/orders/wo-card.json", json::encode(order));
  start(true, {"TESSARY_TEST_CA=" + pay.caFile(), "TESSARY_PAY_TEST=" + pay.credentials()});

  Answer a = email(R"({"id":"wo-card","to":"pat@acme.test"})");
  ASSERT_EQ(a.status, 200) << a.body;
  // The send itself stores the link. Its address is read here and then looked for in both the text
  // and the PDF.
  json::Value link = parsed(tessary::testing::readFile(root_ / "data/zuriredu/stripe/links/wo-card.json"));
  ASSERT_TRUE(link["url"].isString()) << "no pay link was made";
  EXPECT_EQ(link["amount"].asInt(), 12505);
  std::vector<json::Value> parts;
  leaves(smtp_->message(1)["tree"], parts);
  std::string text, pdf;
  for (const auto& p : parts) {
    if (p["type"].str() == "text/plain" && p["filename"].isNull()) text = data(p);
    if (p["type"].str() == "application/pdf") pdf = data(p);
  }
  std::erase(text, '\r');  // the message's lines end in CRLF
  EXPECT_NE(text.find("\n\nPay online by card: " + link["url"].str() + "\n(Secure online checkout - $125.05)"), std::string::npos)
      << text;
  // Searches the raw bytes, which works because the link's address stands uncompressed in the PDF.
  EXPECT_NE(pdf.find(link["url"].str()), std::string::npos) << "the PDF's pay button";

  // Paid meanwhile: no line, and no new link asked for.
  size_t asked = pay.hits().size();
  // Written while the program runs, so the second send has to look up the payment afresh. The
  // amount equals the total and nothing is left to pay.
  writeFile(root_ / "data/zuriredu/paid/wo-card.json",
            R"({"id":"wo-card","invoiceNo":"25-1070","method":"cash","amount":12505,"date":"2025-03-12"})");
  ASSERT_EQ(email(R"({"id":"wo-card","to":"pat@acme.test"})").status, 200);
  std::string second;
  // leaves() appends, so the first message's parts would otherwise be searched too.
  parts.clear();
  leaves(smtp_->message(2)["tree"], parts);
  for (const auto& p : parts)
    if (p["type"].str() == "text/plain" && p["filename"].isNull()) second = data(p);
  EXPECT_EQ(second.find("Pay online by card"), std::string::npos) << second;
  EXPECT_EQ(pay.hits().size(), asked);
}

}  // namespace
}  // namespace tessary::field
