// The Web Connector service of Tessary_Accounting_Sync as a process on an offset port: its SOAP
// edges, and whole check-ins driven by a scripted Web Connector against a fake QuickBooks that reads
// the requests with another XML library and answers from an in-memory company.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <functional>
#include <map>
#include <pugixml.hpp>
#include <set>

#include "accountingsync/source/fakeqb_test.h"
#include "shared/core/crypto.h"
#include "shared/core/hex.h"
#include "shared/exchange/exchange.h"
#include "shared/json/json.h"
#include "tests/support/files.h"
#include "tests/support/program.h"
#include "tests/support/tempdir.h"

namespace tessary::acctsync {
namespace {

namespace fs = std::filesystem;
using tessary::testing::AccountingSync;
using tessary::testing::Answer;
using tessary::testing::readFile;
using tessary::testing::TempDir;
using tessary::testing::writeFile;

constexpr const char* kName = "Tessary_Accounting_Sync";
constexpr const char* kSalt = "00112233445566778899aabb";
constexpr const char* kPassword = "long-enough-pass";

using fakeqb::esc;
using fakeqb::FakeQB;

// The Web Connector's side of the SOAP calls.
struct Connector {
  const AccountingSync& p;

  Answer call(const std::string& method, const std::vector<std::pair<std::string, std::string>>& params) const {
    std::string body = R"(<?xml version="1.0" encoding="utf-8"?><soap:Envelope )"
                       R"(xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body><)" +
                       method + R"( xmlns="http://developer.intuit.com/">)";
    for (const auto& [k, v] : params) body += "<" + k + ">" + esc(v) + "</" + k + ">";
    body += "</" + method + "></soap:Body></soap:Envelope>";
    return p.call({.method = "POST",
                   .target = "/qbwc",
                   .headers = {{"Content-Type", "text/xml; charset=utf-8"},
                               {"SOAPAction", "\"http://developer.intuit.com/" + method + "\""}},
                   .body = body});
  }
  // The result's text, read with pugixml.
  std::string result(const std::string& method, const std::vector<std::pair<std::string, std::string>>& params) const {
    Answer a = call(method, params);
    EXPECT_EQ(a.status, 200) << method << ": " << a.body;
    EXPECT_EQ(a.header("content-type"), "text/xml; charset=utf-8");
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(a.body.c_str())) << a.body;
    pugi::xml_node resp = doc.child("soap:Envelope").child("soap:Body").child((method + "Response").c_str());
    EXPECT_STREQ(resp.attribute("xmlns").value(), "http://developer.intuit.com/") << a.body;
    return resp.child((method + "Result").c_str()).text().as_string();
  }
  std::pair<std::string, std::string> authenticate(const std::string& user, const std::string& pw) const {
    Answer a = call("authenticate", {{"strUserName", user}, {"strPassword", pw}});
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(a.body.c_str())) << a.body;
    pugi::xml_node r = doc.child("soap:Envelope").child("soap:Body").child("authenticateResponse").child("authenticateResult");
    pugi::xml_node first = r.child("string");
    return {first.text().as_string(), first.next_sibling("string").text().as_string()};
  }

  struct Run {
    std::string verdict;
    std::vector<int> percents;
    std::string lastError;  // from getLastError, when it was asked
  };
  // One check-in: sign in, then send and receive until done, an error, or stopAfter answers.
  Run checkIn(FakeQB& qb, int stopAfter = -1) const {
    Run run;
    auto [ticket, verdict] = authenticate("dozezi", kPassword);
    run.verdict = verdict;
    if (verdict == "nvu" || verdict == "none") return run;
    bool first = true;
    for (int n = 0; stopAfter < 0 || n < stopAfter; ++n) {
      std::string req = result(
          "sendRequestXML",
          {{"ticket", ticket},
           {"strHCPResponse", first ? "<QBXML><QBXMLMsgsRs><HostQueryRs><HostRet><ProductName> QuickBooks Pro 2024 "
                                      "</ProductName></HostRet></HostQueryRs><CompanyQueryRs><CompanyRet><CompanyName>"
                                      "Key Shop Ltd</CompanyName></CompanyRet></CompanyQueryRs></QBXMLMsgsRs></QBXML>"
                                    : ""},
           {"strCompanyFileName", "C:\\Books\\Shop.QBW"},
           {"qbXMLCountry", "US"},
           {"qbXMLMajorVers", "13"},
           {"qbXMLMinorVers", "0"}});
      first = false;
      if (req.empty()) {
        run.lastError = result("getLastError", {{"ticket", ticket}});
        break;
      }
      auto [resp, hr] = qb.answer(req);
      int pct = std::stoi(result("receiveResponseXML",
                                 {{"ticket", ticket}, {"response", resp}, {"hresult", hr.first}, {"message", hr.second}}));
      run.percents.push_back(pct);
      if (pct < 0) {
        run.lastError = result("getLastError", {{"ticket", ticket}});
        break;
      }
      if (pct == 100) break;
    }
    EXPECT_EQ(result("closeConnection", {{"ticket", ticket}}), "OK - Tessary_Accounting_Sync is done for now.");
    return run;
  }
};

class QbwcProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    offset_ = tessary::testing::freeOffset(web::baseport::kAccountingSync);
    fs::create_directories(tmp_ / "data" / "zuriredu");
    x_.dir = exchange::folderOf((tmp_ / "data").string());
    settings("qbd", true);
  }
  void settings(const std::string& provider, bool pbkdf2) {
    std::string hash = pbkdf2 ? codec::hexEncode(crypto::pbkdf2(kPassword, kSalt, 210000, 32).value())
                              : crypto::sha256Hex(std::string(kSalt) + "|" + kPassword);
    fs::create_directories(tmp_ / "home");
    writeFile(tmp_ / "home" / (std::string(kName) + ".json"),
              R"({"dataDir":")" + (tmp_ / "data").string() + R"(","passHash":")" + hash + R"(","salt":")" + kSalt +
                  R"(",)" + (pbkdf2 ? R"("passKdf":"pbkdf2",)" : "") +
                  R"("ownerID":"{A}","fileID":"{B}","provider":")" + provider + R"("})");
  }
  void queue(const std::string& id, const std::string& job) {
    ASSERT_TRUE(exchange::queueJob(x_, exchange::kCustomer, id, json::parse(job).value()));
  }
  json::Value file(const std::string& rel) const {
    json::Value v;
    x_.read(rel, v);
    return v;
  }
  std::string log() const { return readFile(tmp_ / "home" / (std::string(kName) + ".log")); }
  static size_t count(const std::string& text, std::string_view part) {
    size_t n = 0;
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
    return n;
  }
  TempDir tmp_;
  int offset_ = 0;
  exchange::store x_;
};

TEST_F(QbwcProcess, SoapEdges) {
  AccountingSync p(tmp_.path(), offset_);
  ASSERT_TRUE(p.waitReady()) << p.why();
  Connector wc{p};
  Answer get = p.get("/qbwc");
  EXPECT_EQ(get.status, 200);
  EXPECT_EQ(get.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(get.body, "Tessary_Accounting_Sync 3.1.3 - QuickBooks Web Connector service. Set up at http://localhost:" +
                          std::to_string(p.port()) + "/\n");

  std::string big = "<soap:Envelope><soap:Body><serverVersion>" + std::string(70 << 20, ' ') +
                    "</serverVersion></soap:Body></soap:Envelope>";
  struct Case {
    const char* what;
    std::string body;
    int status;
    std::string text;
  } cases[] = {
      {"70 MiB", big, 400, "bad request\n"},
      {"no XML", "<<<", 400, "bad request\n"},
      {"no Body", "<soap:Envelope><soap:Header/></soap:Envelope>", 400, "bad request\n"},
      {"an empty Body", "<soap:Envelope><soap:Body>  </soap:Body></soap:Envelope>", 400, "bad request\n"},
      {"unknown", "<soap:Envelope><soap:Body><fooBar/></soap:Body></soap:Envelope>", 400, "unknown call fooBar\n"},
  };
  for (const auto& c : cases) {
    Answer a = p.call({.method = "POST", .target = "/qbwc", .body = c.body});
    EXPECT_EQ(a.status, c.status) << c.what;
    EXPECT_EQ(a.body, c.text) << c.what;
  }
  EXPECT_EQ(wc.result("serverVersion", {}), "3.1.3");
  EXPECT_EQ(wc.result("clientVersion", {{"strVersion", "2.3.0.215"}}), "");
  EXPECT_EQ(wc.result("receiveResponseXML", {{"ticket", "nope"}, {"response", "<x/>"}}), "-1");
  EXPECT_EQ(wc.result("getLastError", {{"ticket", "nope"}}), "No error");
  EXPECT_EQ(wc.result("sendRequestXML", {{"ticket", "nope"}}), "");
  EXPECT_EQ(wc.result("connectionError", {{"ticket", "nope"}, {"hresult", "0x1"}, {"message", "m"}}), "done");
  // The page guard still covers the service: a relayed call is refused.
  EXPECT_EQ(p.call({.target = "/qbwc", .headers = {{"X-Forwarded-For", "203.0.113.9"}}}).status, 403);

  // Sign-in: the old hash form too, the user name in capitals; sync-now with an empty outbox gives
  // the five list reads.
  EXPECT_EQ(wc.authenticate("dozezi", "wrong").second, "nvu");
  ASSERT_TRUE(exchange::putRequest(x_, exchange::kSyncNow));
  auto [ticket, verdict] = wc.authenticate("DOZEZI", kPassword);
  EXPECT_EQ(verdict, "");
  EXPECT_EQ(ticket.size(), 32u);
  EXPECT_NE(log().find("authenticate: 5 step(s) to do"), std::string::npos) << log();
}

TEST_F(QbwcProcess, CheckInPostsCustomersAndRefreshesLists) {
  std::string long45 = "Northside Property Management Associates West";  // 45 characters
  long45 = long45.substr(0, 45);
  queue("c1", R"({"name":"Rosa Diaz","companyName":"Diaz Locks","firstName":"Rosa","lastName":"Diaz",)"
              R"("phone":"555-0101","email":"rosa@example.com","taxCode":"Tax",)"
              R"("billTo":{"addr1":"1 Main St","city":"Springfield","state":"IL","postalCode":"62701"},"keySystemId":"ks-1"})");
  queue("c2", R"({"name":"Acme Ltd","keySystemId":"ks-2"})");
  queue("c3", R"({"name":")" + long45 + R"("})");
  queue("c4", R"({"name":"Broken Name"})");
  queue("c5", R"({"name":"   ","keySystemId":"ks-5"})");
  ASSERT_TRUE(exchange::putRequest(x_, exchange::kRefreshLists));
  FakeQB qb;
  qb.customers = {{"800-AC", "Acme Ltd"}};
  qb.errors["CustomerQueryRq:Broken Name"] = {"3100", "The name \"Broken Name\" of the list element is already in use."};
  qb.items = "<ItemServiceRet><ListID>I1</ListID><FullName> Rekey </FullName></ItemServiceRet>"
             "<ItemSalesTaxRet><ListID>T1</ListID><FullName>State</FullName><TaxRate>6.25</TaxRate></ItemSalesTaxRet>"
             "<ItemSalesTaxRet><ListID>T2</ListID><FullName>City</FullName><TaxRate>2</TaxRate></ItemSalesTaxRet>"
             "<ItemSalesTaxRet><ListID>T3</ListID><FullName>Tiny</FullName><TaxRate>0.333333333</TaxRate></ItemSalesTaxRet>"
             "<ItemSalesTaxGroupRet><ListID>G1</ListID><FullName>Local</FullName>"
             "<ItemSalesTaxRef><ListID>T1</ListID></ItemSalesTaxRef><ItemSalesTaxRef><ListID>T2</ListID></ItemSalesTaxRef>"
             "</ItemSalesTaxGroupRet>"
             "<ItemSalesTaxGroupRet><ListID>G2</ListID><FullName>Odd</FullName>"
             "<ItemSalesTaxRef><ListID>T3</ListID></ItemSalesTaxRef><ItemSalesTaxRef><ListID>GONE</ListID></ItemSalesTaxRef>"
             "</ItemSalesTaxGroupRet>";
  qb.taxCodes = "<SalesTaxCodeRet><ListID>S1</ListID><Name>Tax</Name><IsTaxable>true</IsTaxable></SalesTaxCodeRet>"
                "<SalesTaxCodeRet><ListID>S2</ListID><Name>Non</Name><IsTaxable>false</IsTaxable></SalesTaxCodeRet>";
  qb.methods = "<PaymentMethodRet><ListID>M1</ListID><Name>Check</Name><PaymentMethodType>Check</PaymentMethodType></PaymentMethodRet>";
  qb.accounts = "<AccountRet><ListID>A1</ListID><FullName>Checking</FullName><AccountType>Bank</AccountType>"
                "<AccountNumber>1000</AccountNumber></AccountRet>"
                "<AccountRet><ListID>A2</ListID><FullName>Sales</FullName><AccountType>Income</AccountType></AccountRet>"
                "<AccountRet><ListID>A3</ListID><FullName>Undeposited Funds</FullName>"
                "<AccountType>OtherCurrentAsset</AccountType><SpecialAccountType>UndepositedFunds</SpecialAccountType></AccountRet>";

  AccountingSync p(tmp_.path(), offset_);
  ASSERT_TRUE(p.waitReady()) << p.why();
  Connector wc{p};
  Connector::Run run = wc.checkIn(qb);
  EXPECT_EQ(run.verdict, "");
  ASSERT_FALSE(run.percents.empty());
  EXPECT_EQ(run.percents.back(), 100);

  // c1 added with its address and tax code; c2 found, no add; c3 looked up and added under 41
  // characters; c4's check failed, no add.
  std::vector<std::string> adds;
  for (const auto& r : qb.requests) {
    if (r.starts_with("<CustomerAddRq")) adds.push_back(r);
  }
  ASSERT_EQ(adds.size(), 2u) << ::testing::PrintToString(qb.requests);
  EXPECT_EQ(adds[0],
            "<CustomerAddRq requestID=\"1\"><CustomerAdd><Name>Rosa Diaz</Name><CompanyName>Diaz Locks</CompanyName>"
            "<FirstName>Rosa</FirstName><LastName>Diaz</LastName><BillAddress><Addr1>1 Main St</Addr1>"
            "<City>Springfield</City><State>IL</State><PostalCode>62701</PostalCode></BillAddress>"
            "<Phone>555-0101</Phone><Email>rosa@example.com</Email><SalesTaxCodeRef><FullName>Tax</FullName>"
            "</SalesTaxCodeRef></CustomerAdd></CustomerAddRq>");
  EXPECT_EQ(adds[1], "<CustomerAddRq requestID=\"1\"><CustomerAdd><Name>" + long45.substr(0, 41) +
                         "</Name></CustomerAdd></CustomerAddRq>");
  EXPECT_NE(std::find(qb.requests.begin(), qb.requests.end(),
                      "<CustomerQueryRq requestID=\"1\"><FullName>" + long45.substr(0, 41) + "</FullName></CustomerQueryRq>"),
            qb.requests.end());

  json::Value r1 = file("results/customer-c1.json"), r2 = file("results/customer-c2.json"),
              r3 = file("results/customer-c3.json"), r4 = file("results/customer-c4.json");
  EXPECT_EQ(r1["status"].str(), "created");
  EXPECT_EQ(r1["keySystemId"].str(), "ks-1");
  EXPECT_EQ(r1["listID"].str(), "80001-1");
  EXPECT_EQ(r1["fullName"].str(), "Rosa Diaz");
  EXPECT_EQ(r2["status"].str(), "name-in-use");
  EXPECT_EQ(r2["listID"].str(), "800-AC");
  EXPECT_EQ(r2["error"].str(), "\"Acme Ltd\" is already a customer in QuickBooks.");
  EXPECT_EQ(r3["status"].str(), "created");
  EXPECT_EQ(r3.find("keySystemId"), nullptr);
  EXPECT_EQ(r4["status"].str(), "failed");
  EXPECT_EQ(r4["error"].str(), "The name \"Broken Name\" of the list element is already in use. (QuickBooks error 3100)");
  EXPECT_EQ(r4.find("listID"), nullptr);
  size_t queries = std::count_if(qb.requests.begin(), qb.requests.end(),
                                 [](const std::string& r) { return r.starts_with("<CustomerQueryRq"); });
  EXPECT_EQ(queries, 5u) << "four checks and the list read; the nameless job asks nothing";
  json::Value r5 = file("results/customer-c5.json");
  EXPECT_EQ(r5["status"].str(), "failed");
  EXPECT_EQ(r5["error"].str(), "A customer without a name can't be added to QuickBooks.");
  EXPECT_EQ(r5["keySystemId"].str(), "ks-5");
  EXPECT_TRUE(x_.outbox(exchange::kCustomer).empty());

  json::Value items = file("items.json"), customers = file("customers.json");
  ASSERT_TRUE(items.isObject()) << readFile(x_.path("items.json"));
  std::map<std::string, std::string> rates;
  for (const auto& it : items["items"].array()) {
    if (const json::Value* r = it.find("taxRate")) rates[it.memberText("listID")] = r->numberText();
  }
  EXPECT_EQ(rates, (std::map<std::string, std::string>{
                       {"T1", "6.25"}, {"T2", "2"}, {"T3", "0.333333333"}, {"G1", "8.25"}, {"G2", "0.33333"}}));
  EXPECT_EQ(items["items"].at(0)["fullName"].str(), "Rekey");
  EXPECT_EQ(items["items"].at(0)["type"].str(), "Service");
  EXPECT_EQ(items["taxCodes"].at(0)["taxable"].asBool(), true);
  EXPECT_EQ(items["taxCodes"].at(1)["taxable"].asBool(), false);
  EXPECT_EQ(items["paymentMethods"].at(0)["type"].str(), "Check");
  ASSERT_EQ(items["accounts"].size(), 1u) << "no income account, no undeposited funds";
  EXPECT_EQ(items["accounts"].at(0)["number"].str(), "1000");
  EXPECT_EQ(items["undepositedFunds"]["listID"].str(), "A3");
  ASSERT_EQ(customers["customers"].size(), 3u);
  EXPECT_EQ(customers["customers"].at(0)["listID"].str(), "800-AC");
  EXPECT_EQ(customers["customers"].at(0).find("billTo"), nullptr);
  json::Value st = file("status.json");
  EXPECT_EQ(st["lastListRefresh"].str(), items["at"].str());
  EXPECT_EQ(st["lastListRefresh"].str(), customers["at"].str());
  EXPECT_FALSE(x_.request(exchange::kRefreshLists));
  EXPECT_EQ(st["lastSession"]["customersAdded"].numberText(), "2");
  EXPECT_EQ(st["lastSession"]["listsRefreshed"].numberText(), "1");
  EXPECT_EQ(st["pendingCustomers"].numberText(), "0");
  EXPECT_EQ(st["company"].str(), "Key Shop Ltd");
  EXPECT_EQ(st["product"].str(), "QuickBooks Pro 2024");
  EXPECT_EQ(st["companyFile"].str(), "C:\\Books\\Shop.QBW");
  EXPECT_EQ(st.find("lastErrorHint"), nullptr);
  EXPECT_NE(log().find("session done: map[customersAdded:2 listsRefreshed:1] \r\n"), std::string::npos) << log();
  EXPECT_EQ(count(log(), "session done:"), 1u) << "closeConnection after 100 ends nothing again";

  // A company without customers writes null.
  qb.customers.clear();
  ASSERT_TRUE(exchange::putRequest(x_, exchange::kRefreshLists));
  EXPECT_EQ(wc.checkIn(qb).percents.back(), 100);
  EXPECT_TRUE(file("customers.json")["customers"].isNull()) << readFile(x_.path("customers.json"));
}

TEST_F(QbwcProcess, LostAnswersPartialListsAndQuickBooksFailures) {
  queue("c1", R"({"name":"Rosa Diaz"})");
  ASSERT_TRUE(exchange::putRequest(x_, exchange::kRefreshLists));
  FakeQB qb;
  qb.lose = {"CustomerAddRq"};
  qb.errors["AccountQueryRq"] = {"9000", "The accounts couldn't be read."};
  AccountingSync p(tmp_.path(), offset_);
  ASSERT_TRUE(p.waitReady()) << p.why();
  Connector wc{p};
  EXPECT_EQ(wc.checkIn(qb).percents.back(), 100);
  ASSERT_EQ(qb.customers.size(), 1u) << "the add went through in QuickBooks";
  EXPECT_FALSE(x_.exists("results/customer-c1.json"));
  EXPECT_EQ(x_.outbox(exchange::kCustomer), std::vector<std::string>{"c1"});
  EXPECT_FALSE(x_.exists("items.json"));
  EXPECT_FALSE(x_.exists("customers.json"));
  EXPECT_TRUE(x_.request(exchange::kRefreshLists));
  EXPECT_NE(log().find("customer add c1: no answer"), std::string::npos) << log();
  EXPECT_NE(log().find("accounts: The accounts couldn't be read. (QuickBooks error 9000)"), std::string::npos) << log();

  // The next check-in finds the customer the lost answer made; a session cut before the accounts
  // read writes no list file either.
  qb.lose.clear();
  qb.errors.clear();
  Connector::Run cut = wc.checkIn(qb, 4);
  EXPECT_EQ(cut.percents, (std::vector<int>{28, 42, 57, 71})) << ::testing::PrintToString(cut.percents);
  json::Value r = file("results/customer-c1.json");
  EXPECT_EQ(r["status"].str(), "name-in-use");
  EXPECT_EQ(r["listID"].str(), qb.customers[0].listID);
  EXPECT_EQ(qb.customers.size(), 1u);
  EXPECT_FALSE(x_.exists("items.json"));
  EXPECT_TRUE(x_.request(exchange::kRefreshLists));

  // QuickBooks busy: -101, the error for the Web Connector, the advice in the status.
  qb.hresults["CustomerQueryRq"] = {"0x80040410", "QuickBooks is busy."};
  Connector::Run busy = wc.checkIn(qb);
  EXPECT_EQ(busy.percents, std::vector<int>{-101});
  EXPECT_EQ(busy.lastError, "0x80040410 QuickBooks is busy.");
  json::Value st = file("status.json");
  EXPECT_EQ(st["lastSession"]["error"].str(), "QuickBooks is busy. (0x80040410)");
  EXPECT_EQ(st["lastErrorHint"].str(),
            "QuickBooks is busy or open in a mode that blocks other programs (e.g. single-user with a dialog open). It "
            "tries again at the next check-in.");
  EXPECT_TRUE(x_.request(exchange::kRefreshLists));
}

TEST_F(QbwcProcess, DataFolderGone) {
  settings("qbd", false);
  fs::remove_all(tmp_ / "data");
  AccountingSync p(tmp_.path(), offset_);
  ASSERT_TRUE(p.waitReady()) << p.why();
  Connector wc{p};
  FakeQB qb;
  Connector::Run down = wc.checkIn(qb);
  EXPECT_EQ(down.verdict, "");
  EXPECT_TRUE(down.percents.empty());
  EXPECT_NE(down.lastError.find("can't open the data folder " + (tmp_ / "data").string()), std::string::npos)
      << down.lastError;
  EXPECT_FALSE(fs::exists(tmp_ / "data"));
  EXPECT_TRUE(qb.requests.empty());
}

TEST_F(QbwcProcess, InvoicesBillsAndTheirPaymentsOverCheckIns) {
  auto put = [&](std::string_view kind, const std::string& id, const std::string& job) {
    ASSERT_TRUE(exchange::queueJob(x_, kind, id, json::parse(job).value()));
  };
  put(exchange::kInvoice, "o1",
      R"({"refNumber":"1001","txnDate":"2026-03-04","customer":{"listID":"800-RD"},"subtotal":80,"total":80,)"
      R"("lines":[{"item":{"listID":"I1"},"qty":1,"rate":80,"amount":80,"taxable":false}],)"
      R"("payment":{"txnDate":"2026-03-04","amount":50,"memo":"deposit"}})");
  put(exchange::kBill, "b1",
      R"({"tag":"[WD b1]","vendor":{"name":"Lockco"},"refNumber":"L-9","txnDate":"2026-03-01",)"
      R"("account":{"listID":"EXP-1"},"amount":120})");
  put(exchange::kBillPay, "b1", R"({"kind":"check","account":{"listID":"BANK-1"},"txnDate":"2026-03-09","amount":500})");
  FakeQB qb;
  qb.customers = {{"800-RD", "Rosa Diaz"}};
  // The payment's answer is lost after QuickBooks took it.
  qb.lose = {"ReceivePaymentAddRq"};
  AccountingSync p(tmp_.path(), offset_);
  ASSERT_TRUE(p.waitReady()) << p.why();
  Connector wc{p};
  EXPECT_EQ(wc.checkIn(qb).percents.back(), 100);
  EXPECT_EQ(x_.outbox(exchange::kInvoice), std::vector<std::string>{"o1"});
  EXPECT_EQ(file("results/bill-b1.json")["status"].str(), "posted");
  EXPECT_TRUE(qb.sent("<BillPayment").empty()) << "the bill's result is written at the session's end";
  EXPECT_EQ(file("status.json")["pendingBillPayments"].numberText(), "1");

  qb.lose.clear();
  EXPECT_EQ(wc.checkIn(qb).percents.back(), 100);
  json::Value inv = file("results/invoice-o1.json");
  EXPECT_EQ(inv["status"].str(), "posted");
  EXPECT_EQ(inv["payment"]["txnID"].str(), qb.invoices.at(0).linked.at(0).txnID);
  EXPECT_EQ(qb.sent("<ReceivePaymentAddRq").size(), 1u) << "found by its reference, not received twice";
  EXPECT_EQ(qb.invoices[0].balance, 30);
  // 500 on a bill of 120: 120 paid, without a check number not to be printed.
  auto pays = qb.sent("<BillPaymentCheckAddRq");
  ASSERT_EQ(pays.size(), 1u);
  EXPECT_NE(pays[0].find("<IsToBePrinted>false</IsToBePrinted><Memo>[WD billpay-b1]</Memo>"), std::string::npos) << pays[0];
  EXPECT_NE(pays[0].find("<PaymentAmount>120.00</PaymentAmount>"), std::string::npos) << pays[0];
  EXPECT_EQ(file("results/billpay-b1.json")["status"].str(), "posted");
  json::Value st = file("status.json");
  EXPECT_EQ(st["lastSession"]["invoicesPosted"].numberText(), "1");
  EXPECT_EQ(st["lastSession"]["billPaymentsPosted"].numberText(), "1");
  EXPECT_EQ(st["pendingBillPayments"].numberText(), "0");
  EXPECT_TRUE(x_.outbox(exchange::kInvoice).empty());
}

}  // namespace
}  // namespace tessary::acctsync
