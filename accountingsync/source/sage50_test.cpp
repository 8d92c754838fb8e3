// The Sage 50 client against a real child process: a stand-in helper of ours, put where the
// helper lives beside the program, plays a script per request. Its failure table, the request
// line of every operation, the out-of-step answer, the time limits (shortened), the company list
// and a whole direct pass.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>

#include "accountingsync/source/goldenpass_test.h"
#include "accountingsync/source/onlinefixture.h"
#include "accountingsync/source/providers.h"
#include "accountingsync/source/sage50.h"

namespace tessary::acctsync {
namespace {

using std::chrono::milliseconds;

// Dereferences without a check, so the text must be valid JSON.
json::Value J(std::string_view text) { return *json::parse(text); }

// Signal 0 sends nothing and only asks whether the process exists. A child that has ended but
// wasn't waited for still exists, so ESRCH also shows that it was reaped. The test for a positive
// pid keeps out 0 and -1, which kill takes for groups of processes.
bool gone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

class Sage50 : public OnlineHome, protected GoldenPass {
 protected:
  void SetUp() override {
    OnlineHome::SetUp();
    // Well under the standard limits, so a hanging helper fails a test in seconds.
    setSage50LimitsForTest(Sage50Limits{.answer = milliseconds(5000), .close = milliseconds(5000)});
  }
  // The limits are global to the process and would otherwise carry over into the next test.
  void TearDown() override { setSage50LimitsForTest(std::nullopt); }
  fs::path home() const { return tmp_.path() / "home"; }
  void install(std::string_view script = "{}") {
    fs::copy_file(SAGE50_STANDIN, home() / kSage50Helper, fs::copy_options::overwrite_existing);
    writeFile(home() / "standin.json", std::string(script));
  }
  // A log that doesn't exist reads as an empty list, which is how a test sees that no request
  // arrived.
  std::vector<std::string> requests() const {
    std::ifstream f(home() / "requests.log");
    std::vector<std::string> out;
    for (std::string l; std::getline(f, l);) out.push_back(l);
    return out;
  }
  // Starts with no company, so no "open" is sent: step 0 of the script and the first log line
  // belong to the test's own first operation.
  std::unique_ptr<Sage50Acct> started() {
    auto a = startSage50("");
    EXPECT_TRUE(a) << a.error().message();
    return a ? std::move(*a) : nullptr;
  }
};

// One scripted failure or odd answer, and what the client should make of it. offline is compared
// only in rows that expect an error.
struct Row {
  const char* name;
  std::string script;
  std::function<Status(Sage50Acct&)> op;
  std::string error;  // "" : no error
  bool offline = false;
  // Whether the helper must have ended by the time the operation returns, before Close has had a
  // part in it.
  bool helperGone = false;
  milliseconds limit{20000};  // the answer's; short only where the row waits it out
};

// Success here means that the lookup worked and found nothing; a customer that does come back is
// turned into an error.
Status findCustomerNone(Sage50Acct& a) {
  auto r = a.FindCustomer("Nobody");
  if (!r) return fail(r.error());
  if (*r) return failMsg("found " + (*r)->listID);
  return ok();
}

TEST_F(Sage50, FailureTable) {
  const std::string big(256 * 1024, 'n');  // more than a pipe holds
  const std::vector<Row> rows = {
      {"offline refusal", R"({"steps":[{"reply":{"ok":false,"offline":true,"error":"Sage 50 isn't running"}}]})",
       findCustomerNone, "Sage 50: Sage 50 isn't running", true},
      {"plain refusal", R"({"steps":[{"reply":{"OK":false,"Error":"that name is in use"}}]})", findCustomerNone,
       "Sage 50: that name is in use", false},
      {"answer ending in CR LF",
       R"({"steps":[{"line":"{\"ok\":true,\"data\":{\"listID\":\"C9\",\"fullName\":\"Crlf\"}}\r\n"}]})",
       [](Sage50Acct& a) -> Status {
         auto r = a.FindCustomer("Crlf");
         if (!r) return fail(r.error());
         return *r && (*r)->listID == "C9" ? ok() : failMsg("not read");
       },
       ""},
      {"an answer longer than the read buffer",
       R"({"steps":[{"reply":{"ok":true,"data":{"listID":"C1","fullName":")" + std::string(3 << 20, 'x') + R"("}}}]})",
       [](Sage50Acct& a) -> Status {
         auto r = a.FindCustomer("Long");
         if (!r) return fail(r.error());
         // 3 << 20 is 3,145,728 characters; the full count coming back shows that the line was put
         // together from many reads without loss.
         return *r && (*r)->fullName.size() == (3u << 20) ? ok() : failMsg("cut");
       },
       ""},
      {"not JSON", R"({"steps":[{"line":"Sage 50 says hello\n"}]})", findCustomerNone,
       "Sage 50: the Sage 50 helper sent back something unexpected", false},
      {"exits mid-exchange", R"({"steps":[{"exit":true}]})", findCustomerNone, "Sage 50: the Sage 50 helper stopped",
       true},
      {"a last line without its line feed", R"({"steps":[{"line":"{\"ok\":true}","thenExit":true}]})", findCustomerNone,
       "Sage 50: the Sage 50 helper stopped", true},
      {"silent past the limit", R"({"steps":[{"silent":true}]})", findCustomerNone,
       "Sage 50 didn't answer within 5 minutes", true, true, milliseconds(300)},
      {"not reading its input", R"({"noread":true})",
       [&](Sage50Acct& a) -> Status {
         // big is captured by reference, which works because it is declared before the rows and
         // outlives them.
         auto r = a.FindCustomer(big);
         return r ? ok() : Status(fail(r.error()));
       },
       "Sage 50 didn't answer within 5 minutes", true, true, milliseconds(300)},
      {"found nothing: null", R"({"steps":[{"reply":{"ok":true,"data":null}}]})", findCustomerNone, ""},
      {"found nothing: an empty reference", R"({"steps":[{"reply":{"ok":true,"data":{"listID":"","fullName":""}}}]})",
       findCustomerNone, ""},
      {"added customer not sent back", R"({"steps":[{"reply":{"ok":true,"data":null}}]})",
       [](Sage50Acct& a) -> Status {
         auto r = a.AddCustomer(J(R"({"name":"Acme"})"));
         return r ? ok() : Status(fail(r.error()));
       },
       "Sage 50 didn't send the customer back"},
      {"added vendor not sent back", R"({"steps":[{"reply":{"ok":true}}]})",
       [](Sage50Acct& a) -> Status {
         // This reply has no "data" at all, where the customer row sends an explicit null; both
         // must give the same kind of error.
         auto r = a.AddVendor(J(R"({"name":"Lock Supply"})"));
         return r ? ok() : Status(fail(r.error()));
       },
       "Sage 50 didn't send the vendor back"},
      {"added invoice not sent back", R"({"steps":[{"reply":{"ok":true}}]})",
       [](Sage50Acct& a) -> Status {
         auto r = a.AddInvoice(J(R"({"refNumber":"1"})"));
         return r ? ok() : Status(fail(r.error()));
       },
       "Sage 50 didn't send the invoice back"},
      {"deleted invoice", R"({"steps":[{"reply":{"ok":true,"data":null}}]})",
       [](Sage50Acct& a) -> Status {
         auto r = a.GetInvoice("INV-1");
         if (!r) return fail(r.error());
         return *r ? failMsg("an invoice came back") : ok();
       },
       ""},
      {"an extra line stops the helper", R"({"steps":[{"extra":"{\"ok\":true,\"data\":\"late\"}\n"}]})",
       [](Sage50Acct& a) -> Status {
         // The book answers this first request and the extra line follows it. That line is a
         // well-formed success holding a text, so without the check for waiting output AddPayment
         // would return "late" as the id of its payment.
         auto first = a.FindCustomer("One");
         if (!first) return failMsg("the first exchange failed: " + first.error().message());
         auto second = a.AddPayment({}, {}, J(R"({"amount":1})"), std::nullopt);
         return second ? ok() : Status(fail(second.error()));
       },
       "Sage 50: the Sage 50 helper sent back something unexpected", true, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Set before the helper starts, so both the operation and the Close of this row use it.
    setSage50LimitsForTest(Sage50Limits{.answer = row.limit, .close = std::chrono::seconds(20)});
    // Removed for each row, so the count after the loop covers the last row alone: its first
    // request was logged and its second wasn't.
    fs::remove(home() / "requests.log");
    install(row.script);
    auto a = started();
    ASSERT_TRUE(a);
    // Noted now because helperPid gives -1 once Close has run.
    pid_t pid = a->helperPid();
    Status st = row.op(*a);
    if (row.error.empty()) {
      EXPECT_TRUE(st) << st.error().message();
    } else {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().message(), row.error);
      EXPECT_EQ(isOffline(st.error()), row.offline);
    }
    if (row.helperGone) {
      // Checked ahead of Close to show that the failing exchange itself ended the helper.
      EXPECT_TRUE(gone(pid));
    }
    a->Close();
    EXPECT_TRUE(gone(pid));
  }
  // The out-of-step helper was stopped before the second request went out.
  EXPECT_EQ(requests().size(), 1u);
}

TEST_F(Sage50, OpeningTable) {
  Config c;
  c.sage50Company = "Acme Locks";
  // No helper: nothing started.
  auto a = newSage50(c);
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error().message(),
            "Tessary_Sage50_Helper is missing from the Tessary_Accounting_Sync folder - copy the whole folder again");
  EXPECT_FALSE(isOffline(a.error()));
  // With no helper file the company list fails in the same way, as it starts through the same
  // function.
  EXPECT_FALSE(sage50Companies());

  // A blank company: offline, nothing started.
  install();
  c.sage50Company = "  ";
  a = newSage50(c);
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error().message(), "pick the Sage 50 company on the Tessary_Accounting_Sync page");
  EXPECT_TRUE(isOffline(a.error()));
  // The helper is installed by now, so the empty log shows that the blank name was caught before a
  // start.
  EXPECT_TRUE(requests().empty());

  // Opened on the company with the application id, in the helper's own folder.
  keys(R"({"sage50":{"appId":"APP-50"}})");
  c.sage50Company = "Acme Locks";
  a = newSage50(c);
  ASSERT_TRUE(a) << a.error().message();
  auto co = (*a)->Company();
  ASSERT_TRUE(co);
  EXPECT_EQ(co->first, "Acme Locks");
  EXPECT_EQ(co->second, "Sage 50 U.S. Edition");
  (*a)->Close();
  // One line only: Company was answered without asking the helper.
  EXPECT_EQ(requests(), std::vector<std::string>{R"({"args":{"appId":"APP-50","company":"Acme Locks"},"op":"open"})"});

  // "open" refused: that error, and the helper stopped.
  fs::remove(home() / "requests.log");
  install(R"({"steps":[{"reply":{"ok":false,"offline":true,"error":"the company is open elsewhere"}}],"ignoreEof":true})");
  setSage50LimitsForTest(Sage50Limits{.answer = milliseconds(5000), .close = milliseconds(300)});
  a = newSage50(c);
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error().message(), "Sage 50: the company is open elsewhere");
  EXPECT_TRUE(isOffline(a.error()));
  ASSERT_EQ(requests().size(), 1u);

  // A helper file that can't be run.
  ::chmod((home() / kSage50Helper).c_str(), 0600);
  // The file exists but has lost its execute permission, so the check for a missing helper passes
  // and the start itself fails. The log keeps its one line from the step before.
  a = newSage50(c);
  ASSERT_FALSE(a);
  EXPECT_TRUE(a.error().message().starts_with("the Sage 50 helper couldn't start: ")) << a.error().message();
  EXPECT_FALSE(isOffline(a.error()));
  EXPECT_EQ(requests().size(), 1u);
}

TEST_F(Sage50, EveryRequestLine) {
  // The calls below must stay in the order of the golden file's lines, since both the lines and
  // the ids in them follow from it.
  install();
  auto a = started();
  ASSERT_TRUE(a);
  QbRef vendor{"VEND-1", "Lock Supply"};
  // The quotes show how a name with special characters is escaped in the request line.
  EXPECT_TRUE(a->FindCustomer("O'Brien \"Keys\""));
  EXPECT_TRUE(a->AddCustomer(J(R"({"name":"Acme","phone":"555"})")));
  EXPECT_TRUE(a->FindInvoices("1001"));
  auto inv = a->AddInvoice(J(R"({"refNumber":"1001","txnDate":"2026-03-01","customer":{"listID":"CUST-1"},"total":10.5})"));
  // Stops the test here on failure, because the later calls use this invoice and its id.
  ASSERT_TRUE(inv);
  EXPECT_TRUE(a->GetInvoice(inv->ID));
  EXPECT_TRUE(a->AddPayment({"CUST-1", "Acme"}, *inv, J(R"({"amount":10.5,"txnDate":"2026-03-02"})"),
                            QbRef{"ACC-1", "Checking"}));
  // Without a deposit account, to pin the null that the request line then carries.
  EXPECT_TRUE(a->AddPayment({"CUST-1", "Acme"}, *inv, J(R"({"amount":1})"), std::nullopt));
  EXPECT_TRUE(a->FindVendor("Lock Supply"));
  EXPECT_TRUE(a->AddVendor(J(R"({"name":"Lock Supply"})")));
  // No bill has been added yet, so this covers an empty list as a success as well as the request
  // with an empty reference number.
  EXPECT_TRUE(a->FindBills(vendor, "", "2026-03-01"));
  auto bill = a->AddBill(J(R"({"refNumber":"INV-9","amount":80})"), vendor, "pins [WD b260301090512k3x9qz]");
  ASSERT_TRUE(bill);
  EXPECT_TRUE(a->GetBill(bill->ID));
  EXPECT_TRUE(a->PayBill(*bill, J(R"({"kind":"check"})"), 79.99));
  auto lists = a->Lists();
  ASSERT_TRUE(lists);
  EXPECT_EQ(lists->Accounts.size(), 2u);
  a->Close();
  std::ifstream f(std::string(ACCTSYNC_TESTDATA) + "/sage50-requests.golden");
  std::vector<std::string> want;
  for (std::string l; std::getline(f, l);) want.push_back(l);
  auto got = requests();
  std::string shown;
  for (const auto& l : got) shown += l + "\n";
  // The lines sent are printed on a mismatch, so they can be compared with the golden file.
  EXPECT_EQ(got, want) << "the helper was sent:\n" << shown;
}

TEST_F(Sage50, CloseWaitsForTheHelperThenKillsIt) {
  install(R"({"ignoreEof":true})");
  setSage50LimitsForTest(Sage50Limits{.answer = milliseconds(5000), .close = milliseconds(300)});
  auto a = started();
  ASSERT_TRUE(a);
  pid_t pid = a->helperPid();
  auto t0 = std::chrono::steady_clock::now();
  a->Close();
  // A lower bound: an earlier return would mean that the helper was killed without being given its
  // time.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, milliseconds(300));
  EXPECT_TRUE(gone(pid));

  // One that ends at its input's end is not waited for to the limit.
  install();
  setSage50LimitsForTest(Sage50Limits{.answer = milliseconds(5000), .close = std::chrono::seconds(60)});
  // Replacing the first adapter runs its destructor, whose Close returns at once as that helper
  // has already been ended.
  a = started();
  ASSERT_TRUE(a);
  pid = a->helperPid();
  t0 = std::chrono::steady_clock::now();
  a->Close();
  // Far below the 60 second limit, so waiting it out can't pass, yet with room for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
  EXPECT_TRUE(gone(pid));
}

TEST_F(Sage50, CompanyListStopsItsHelper) {
  install();
  keys(R"({"sage50":{"appId":"APP-50"}})");
  auto names = sage50Companies();
  ASSERT_TRUE(names) << names.error().message();
  EXPECT_EQ(*names, (std::vector<std::string>{"Acme Locks", "Beta Keys"}));
  // The one request is the list itself, with the application id and no "open" before it.
  EXPECT_EQ(requests(), std::vector<std::string>{R"({"args":{"appId":"APP-50"},"op":"companies"})"});
  install(R"({"steps":[{"reply":{"ok":false,"error":"no companies"}}],"ignoreEof":true})");
  setSage50LimitsForTest(Sage50Limits{.answer = milliseconds(5000), .close = milliseconds(300)});
  auto t0 = std::chrono::steady_clock::now();
  names = sage50Companies();
  ASSERT_FALSE(names);
  EXPECT_EQ(names.error().message(), "Sage 50: no companies");
  // Stopped on the way out: the helper that ignored its input's end was waited for, then killed.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, milliseconds(300));
}

TEST_F(Sage50, DirectPass) {
  install();
  registerSage50();
  // "sage50" has to be the name that registerSage50 has just registered, or the pass would have no
  // opener for it.
  setUpPass(tmp_.path() / "data", "sage50", [](Config& c) { c.sage50Company = "Acme Locks"; });
  queueEveryKind({"CUST-0", "Zeta Co", "ITEM-1", "ACC-2", "ACC-1"});
  expectGolden("sage50-pass.golden.json");
}

}  // namespace
}  // namespace tessary::acctsync
