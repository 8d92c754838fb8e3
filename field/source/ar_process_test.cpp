// Receivables on the running field program, on the office's fixture data folder: the accounting
// switch in front of every customer's list, amounts in cents, promises and the statement; the
// statement e-mail's refusals before anything is sent.

#include <filesystem>

#include <gtest/gtest.h>

#include "field/source/testsupport.h"
#include "shared/core/base64.h"
#include "shared/invoicepdf/testsupport.h"
#include "shared/mail/testsupport.h"
#include "shared/json/json.h"
#include "shared/operators/operators.h"
#include "shared/receivables/testsupport.h"
#include "tests/support/child.h"
#include "tests/support/env.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "tests/support/program.h"

namespace tessary::field {
namespace {

namespace it = invoicepdf::testing;
using tessary::testing::Answer;

operators::Operator tech(const std::string& id, const std::string& name, const std::string& pin, bool accounting) {
  return testing::phoneTech(id, name, pin, {{"accounting", accounting}});
}

// Runs the real field program on a fresh temporary folder for each test, with two technicians
// signed in over HTTP: Ann, whose accounting switch is on, and Bob, whose switch is off. Tests
// speak to it through send() with one of the two cookies. A subclass must fill mail_ before it
// calls this SetUp, since the settings file is written here.
class FieldAR : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path root = tmp_.path();
    ASSERT_FALSE(root.empty());
    tessary::testing::prepareRoot(root);
    it::writeDataFolder(root / "data");
    operators::OpFile ops;
    ops.users.push_back(tech("ann", "Ann Lee", "246810", true));
    ops.users.push_back(tech("bob", "Bob Roe", "135790", false));
    it::writeFile(root / "data/zuriredu/operators.json", operators::encodeFile(ops));
    // mail_ is spliced in straight after the dataDir value. When it is empty, dataDir is the one
    // member; when it is filled, its own leading comma makes mail the second.
    it::writeFile(root / "appdata/TessaryRovarin/field.json",
                  R"({"dataDir": ")" + (root / "data").string() + "\"" + mail_ + "}");
    // The third argument is a distance from kBasePort and not a port: a free port 7 above the base
    // is passed as 7. The folder, operators and settings are on the disk by now, so the program
    // finds them when it starts.
    field_ = std::make_unique<testing::FieldProgram>(
        FIELD_PROGRAM, root,
        tessary::testing::freePortAbove(testing::FieldProgram::kBasePort) - testing::FieldProgram::kBasePort,
        std::vector<std::string>{"--background"});
    ASSERT_TRUE(field_->waitReady());
    ann_ = signIn("ann lee", "246810");
    bob_ = signIn("bob roe", "135790");
  }
  // Returns the name=value pair of the session cookie, cut at the first semicolon: "a=1; Path=/"
  // gives "a=1". Without a semicolon, find gives npos and the whole header is kept. The status is
  // tested with EXPECT because gtest's ASSERT macros don't compile in a function that returns a
  // value.
  std::string signIn(const std::string& name, const std::string& pin) {
    Answer in = tessary::testing::http(field_->port(), {.method = "POST",
                                                        .target = "/api/login",
                                                        .headers = {{"X-WDL", "1"}},
                                                        .body = R"({"tech":")" + name + R"(","pin":")" + pin + "\"}"});
    EXPECT_EQ(in.status, 200) << in.body;
    return in.header("set-cookie").substr(0, in.header("set-cookie").find(';'));
  }
  Answer send(const std::string& cookie, const std::string& method, const std::string& target,
              const std::string& body = "") const {
    return testing::phoneSend(field_->port(), cookie, method, target, body);
  }
  static std::string error(const Answer& a) {
    auto v = json::parse(a.body);
    return v ? (*v)["error"].str() : a.body;
  }
  tessary::testing::TempDir tmp_;
  std::string mail_;  // the field.json mail member, with its leading comma
  std::unique_ptr<testing::FieldProgram> field_;
  std::string ann_, bob_;
};

// Bob is refused the whole list, the promise and both statement routes, but gets a single
// customer's list by sys or by name. The 403 text is compared too, so another kind of refusal with
// the same status fails.
TEST_F(FieldAR, TheAccountingSwitchGuardsEveryCustomer) {
  struct Case {
    std::string method, target;
    int bob;
  };
  for (const Case& c : std::vector<Case>{{"GET", "/api/ar", 403},
                                         {"GET", "/api/ar?sys=sys-own", 200},
                                         {"GET", "/api/ar?name=Smith", 200},
                                         {"GET", "/api/ar/promise?id=wo-open", 403},
                                         {"GET", "/api/ar/statement.pdf?key=sys-own", 403},
                                         {"POST", "/api/ar/statement/email", 403}}) {
    // The empty object also goes to the e-mail route and names no customer. Getting 403 there and
    // not 400 "bad customer" shows that the switch is tested before the handler looks for a
    // customer.
    Answer a = send(bob_, c.method, c.target, "{}");
    EXPECT_EQ(a.status, c.bob) << c.target << a.body;
    if (c.bob == 403) {
      EXPECT_EQ(error(a), "Accounting is turned off for you on the office PC.") << c.target;
    }
  }
  EXPECT_EQ(send("", "GET", "/api/ar?sys=sys-own").status, 401);

  Answer all = send(ann_, "GET", "/api/ar");
  ASSERT_EQ(all.status, 200) << all.body;
  auto doc = json::parse(all.body);
  ASSERT_TRUE(doc);
  EXPECT_NE(doc->find("received"), nullptr);
  EXPECT_EQ((*doc)["rows"].at(0)["id"].str(), "wo-open");
}

// The promise is sent with a false name in by; the answer must carry the name of the signed-in
// technician instead.
TEST_F(FieldAR, PromiseAndStatement) {
  Answer saved = send(ann_, "POST", "/api/ar/promise", R"({"id":"wo-open","date":"2030-01-04","by":"Mallory"})");
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ((*json::parse(saved.body))["promise"]["by"].str(), "Ann Lee");

  Answer pdf = send(ann_, "GET", "/api/ar/statement.pdf?key=sys-own&download=1");
  ASSERT_EQ(pdf.status, 200) << pdf.body;
  EXPECT_TRUE(pdf.header("content-disposition").starts_with("attachment; filename=\"Open invoices - "));
  EXPECT_EQ(it::pageTexts(pdf.body).front().find("STATEMENT") != std::string::npos, true);
  Answer none = send(ann_, "GET", "/api/ar/statement.pdf?key=nobody");
  EXPECT_EQ(none.status, 404);
  EXPECT_EQ(none.body, "This customer has no open invoices.\n");
}

// The part-paid folder is written while the program is running, so the test also needs the program
// to pick up changed data without a restart.
TEST_F(FieldAR, PartPaymentInCentsInTheListAndTheStatement) {
  receivables::testing::writePartPaidFolder(tmp_.path() / "data");
  Answer a = send(ann_, "GET", "/api/ar");
  ASSERT_EQ(a.status, 200) << a.body;
  receivables::testing::expectPartPaidAnswer(*json::parse(a.body), true);
  Answer pdf = send(ann_, "GET", std::string("/api/ar/statement.pdf?key=") + receivables::testing::kPartPaidKey);
  ASSERT_EQ(pdf.status, 200) << pdf.body;
  receivables::testing::expectPartPaidStatement(pdf.body);
}

// The base fixture leaves mail_ empty, so a request that passes the customer and address checks
// ends in the 409 for missing mail settings.
TEST_F(FieldAR, StatementEmailRefusals) {
  struct Case {
    std::string body;
    int status;
    std::string error;
  };
  // The 201-character key is one over the limit of 200, and the six addresses are one over five.
  // The third case names the customer by id, which the handler takes when key is empty. The last
  // one mixes semicolons and commas, and reaching 409 shows that its three addresses were
  // accepted.
  for (const Case& c : std::vector<Case>{
           {R"({"to":"a@x.com"})", 400, "bad customer"},
           {R"({"key":")" + std::string(201, 'k') + R"(","to":"a@x.com"})", 400, "bad customer"},
           {R"({"id":"sys-own","to":"a@x.com, bob"})", 400, "\"bob\" isn't an email address."},
           {R"({"key":"sys-own","to":"a@x.com;b@x.com;c@x.com;d@x.com;e@x.com;f@x.com"})", 400, "Up to 5 email addresses."},
           {R"({"key":"sys-own","to":""})", 400, "Enter the customer's email address."},
           {R"({"key":"sys-own","to":"a@x.com; b@x.com,c@x.com"})", 409,
            "Email isn't set up on the office PC yet. Ask the office to fill in Email for invoices on the Field "
            "Technician Setup page."}}) {
    Answer a = send(ann_, "POST", "/api/ar/statement/email", c.body);
    EXPECT_EQ(a.status, c.status) << c.body << a.body;
    EXPECT_EQ(error(a), c.error) << c.body;
  }
  EXPECT_NE(send(ann_, "POST", "/api/ar/statement/email", R"({"key":"sys-own","to":"a@x.com"})").body.find("\"code\":\"nomail\""),
            std::string::npos);
  EXPECT_EQ(send(ann_, "GET", "/api/ar/statement/email").status, 405);
}

// The real SMTP peer (aiosmtpd, STARTTLS with a test CA the program trusts through SSL_CERT_FILE):
// the statement reaches every address with its PDF.
class FieldARMail : public FieldAR {
 protected:
  // The base SetUp comes last: it writes mail_ into field.json and starts the program, so the
  // certificate, the peer's port and the environment must be in place by then.
  void SetUp() override {
    namespace fs = std::filesystem;
    ca_ = mail::testing::makeTestCA(peerDir_.path());
    fs::path out = peerDir_.path() / "peer";
    fs::create_directories(out);
    peer_ = std::make_unique<tessary::testing::Child>(
        "/usr/bin/python3",
        std::vector<std::string>{PEERS_SCRIPT, "aiosmtpd", "--cert", ca_.certFile.string(), "--key", ca_.keyFile.string(),
                                 "--tls", "starttls", "--mechs", "PLAIN,LOGIN", "--user", "office@shop.test",
                                 "--password", "app-pass-1", "--portfile", (out / "port").string(), "--out", out.string()},
        std::vector<std::string>{});
    std::string port = waitFor(out / "port");
    ASSERT_FALSE(port.empty()) << "the SMTP peer did not start";
    env_.set("SSL_CERT_FILE", ca_.caFile.string());
    // std::stoi drops what follows the digits in the port file, so 2525 with a line end still
    // gives a plain JSON number.
    mail_ = R"(, "mail": {"host":"localhost","port":)" + std::to_string(std::stoi(port)) +
            R"(,"user":"office@shop.test","pass":"app-pass-1","from":"office@shop.test"})";
    out_ = out;
    FieldAR::SetUp();
  }
  // Looks every 20 ms, at most 1500 times, so it gives up after about 30 seconds of sleep. A
  // timeout isn't reported here; callers test the text they get back.
  static std::string waitFor(const std::filesystem::path& p) {
    for (int i = 0; i < 1500 && !std::filesystem::exists(p); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return tessary::testing::readFile(p);
  }
  tessary::testing::TempDir peerDir_;
  mail::testing::TestCA ca_;
  tessary::testing::ScopedEnv env_;
  std::unique_ptr<tessary::testing::Child> peer_;
  std::filesystem::path out_;
};

TEST_F(FieldARMail, ReachesEveryAddressWithThePDF) {
  Answer a = send(ann_, "POST", "/api/ar/statement/email",
                  R"({"id":"sys-own","to":"a@x.com; b@x.com,c@x.com","note":"Checks to the PO box."})");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.body, "{\"ok\":true,\"to\":[\"a@x.com\",\"b@x.com\",\"c@x.com\"]}\n");
  // Read from the peer's own record, so the checks below cover what was delivered and not what the
  // handler answered.
  auto msg = json::parse(waitFor(out_ / "msg1.json"));
  ASSERT_TRUE(msg);
  std::vector<std::string> rcpts;
  for (const auto& r : (*msg)["rcpt_tos"].array()) rcpts.push_back(r.str());
  EXPECT_EQ(rcpts, (std::vector<std::string>{"a@x.com", "b@x.com", "c@x.com"}));
  const json::Value& parts = (*msg)["tree"]["parts"];
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts.at(0)["type"].str(), "text/plain");
  std::string text = codec::base64Decode(parts.at(0)["data"].str()).value_or("");
  // Mail lines end in CR LF; without the CR the searches below can use a plain newline.
  std::erase(text, '\r');
  EXPECT_NE(text.find("Attached are the 1 open invoices for "), std::string::npos) << text;
  // The 5000-cent invoice.
  EXPECT_NE(text.find("   Invoice 25-1042  -  March 10, 2025  -  $50.00"), std::string::npos) << text;
  EXPECT_NE(text.find("\nTotal owed: $50.00"), std::string::npos) << text;
  EXPECT_NE(text.find("Checks to the PO box.\n\nThank you for your business,"), std::string::npos) << text;
  EXPECT_EQ(parts.at(1)["type"].str(), "application/pdf");
  EXPECT_TRUE(parts.at(1)["filename"].str().starts_with("Open invoices - ")) << parts.at(1)["filename"].str();
  EXPECT_TRUE(codec::base64Decode(parts.at(1)["data"].str()).value_or("").starts_with("%PDF"));
}

}  // namespace
}  // namespace tessary::field
