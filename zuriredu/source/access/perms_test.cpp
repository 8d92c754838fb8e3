/*
 * Sends requests by made-up operators through the permission step and compares the verdict, and
 * for refusals the text, with needs written out by hand. The needs are not taken from permTable(),
 * so a change on one side alone makes a test fail. check() plants the operator as the request's
 * session and reports 0 when the request may go on. One test walks the routes the program
 * registers, one goes through pairs of method and path, and two cover the special refusals and
 * work order saves, which need order files in place first.
 */
#include "zuriredu/source/access/perms.h"

#include "zuriredu/source/access/testsupport.h"
#include "tests/support/routetable.h"
#include "zuriredu/source/routes.h"

namespace tessary::zuriredu::access::testing {
namespace {

using operators::Action;
using operators::Operator;

// The tail that needMessage puts after the labels, starting with the full stop. It is compared
// byte for byte, so a change of wording there must be made here as well.
constexpr const char* kAsk =
    ". Ask an admin to change it on \xE2\x9A\x99 Settings > \xF0\x9F\x94\x90 Operators.";

class Perms : public AccessEnv {
 protected:
  // The permission step's answer for one request by op: 0 when it lets the request go on.
  std::pair<int, std::string> check(const std::string& method, const std::string& target, const Operator& op,
                                    const std::string& body = "") {
    web::Request r = web::Request::make(method, target, body);
    // Stored under the session key, the operator counts as signed in without a login. Each call
    // builds its own request and session, so cases cannot affect one another through them.
    auto su = std::make_shared<SessionUser>();
    su->op = op;
    r.setValue(kSessionKey, std::shared_ptr<const SessionUser>(su));
    web::Recorder rec;
    // 0 is no HTTP status, so it cannot be mistaken for an answer. On a pass the second member is
    // the body still left in the request, which lets a test see that the permission step has put
    // it back; on a refusal it is the text of the answer.
    if (permissionStep(acc_)(rec, r)) return {0, r.readAll().value_or("")};
    return {rec.status(), rec.body()};
  }

  // Sets exactly one of the three rights in one section. With an empty section the right is built
  // but not stored, which gives an operator who holds nothing; the tests use that as their
  // starting point.
  static Operator withRight(Action act, std::string_view section) {
    Operator op;
    op.id = "u1";
    op.name = "Pat";
    op.user = "pat";
    operators::Perm p;
    (act == Action::See ? p.see : act == Action::Edit ? p.edit : p.del) = true;
    if (!section.empty()) op.perm[std::string(section)] = p;
    return op;
  }
};

// Every reading route the program serves, against the permission table: a route whose data belongs
// to a section refuses an operator with every right but that section's; the rest are the shell's
// own reads (or check for themselves). A route added without a line here fails the test.
TEST_F(Perms, EveryReadingRouteOfTheProgram) {
  using Sections = std::vector<std::string>;
  // For routes with no section to leave out. The loop then sends the request as an operator with
  // full rights in the program's sections and expects it to go on.
  const Sections kOpen;
  // Each list names the sections that can open the route, and the whole list is left out at once:
  // for /api/costs an operator who kept quotes would pass. The first section is also tried on its
  // own. The word admin on /api/changelog is a mark for the loop, not a section to grant. Paths
  // are sent without a query, so /api/ar meets its stricter row.
  const std::map<std::string, Sections> need = {
      {"/api/calldraft", {"call"}},
      {"/api/calldrafts", {"call"}},
      {"/api/invoice.pdf", {"invoices", "accounting"}},
      {"/api/ar", {"accounting", "invoices"}},
      {"/api/ar/promise", {"accounting", "invoices"}},
      {"/api/ar/statement.pdf", {"accounting", "invoices"}},
      {"/api/history.pdf", {"customers"}},
      {"/api/invoice/atts", {"invoices", "accounting"}},
      {"/api/operators", {"operators"}},
      {"/api/operators/delete", {"operators"}},
      {"/api/operators/email", {"operators"}},
      {"/api/operators/save", {"operators"}},
      {"/api/quote", {"quotes"}},
      {"/api/quote/type", {"quotes"}},
      {"/api/quote/link", {"quotes"}},
      {"/api/quote/email", {"quotes"}},
      {"/api/quotes", {"quotes"}},
      {"/api/proddocs", {"quotes", "surveys"}},
      {"/api/proddocs/del", {"quotes", "surveys"}},
      {"/api/proddocs/edit", {"quotes", "surveys"}},
      {"/api/proddocs/file", {"quotes", "surveys"}},
      {"/api/proddocs/of", {"quotes", "surveys"}},
      {"/api/proddocs/attach", {"quotes", "surveys"}},
      {"/api/proddocs/up", {"quotes", "surveys"}},
      {"/api/quote.pdf", {"quotes"}},
      {"/api/survey.pdf", {"surveys"}},
      {"/api/survey/emailed", {"surveys"}},
      {"/api/remote", {"settings"}},
      {"/api/staff", {"employees", "accounting"}},
      {"/api/qb", {"qb", "invoices"}},
      {"/api/qb/customer", {"qb", "invoices"}},
      {"/api/qb/link", {"qb", "invoices"}},
      {"/api/qb/post", {"qb", "invoices"}},
      {"/api/qb/postpay", {"qb", "invoices"}},
      {"/api/qb/request", {"qb", "invoices"}},
      {"/api/qb/settings", {"qb", "invoices"}},
      {"/api/qb/unqueue", {"qb", "invoices"}},
      {"/api/qb/unqueuepay", {"qb", "invoices"}},
      {"/api/stpay", {"qb"}},
      {"/api/stpay/check", {"qb"}},
      {"/api/stpay/connect", {"qb"}},
      {"/api/testkeys", {"customers", "call", "board"}},
      {"/api/timecard", {"employees", "accounting"}},
      {"/api/changelog", {"admin"}},
      {"/api/costs", {"costs", "quotes"}},
      {"/api/opcost", {"accounting"}},
      {"/api/po", {"quotes"}},
      {"/api/po.pdf", {"quotes"}},
      {"/api/pos", {"quotes"}}, {"/api/po/link", {"quotes"}}, {"/api/po/stockjob", {"quotes"}},
      {"/api/po/wostatus", {"quotes"}}, {"/api/ap/linkpo", {"accounting"}},
      {"/api/receipt", {"accounting"}}, {"/api/receipt/upload", {"accounting"}}, {"/api/receipt/lists", {"accounting"}},
      {"/api/receipts", {"accounting"}}, {"/api/receipt/file", {"accounting"}}, {"/api/receipt/resubmit", {"accounting"}},
      {"/api/receipt/scan", {"accounting"}}, {"/api/receipt/done", {"accounting"}},
      {"/api/receipt/return", {"accounting"}}, {"/api/receipt/reopen", {"accounting"}},
      {"/api/vendors", {"vendors", "povendors", "accounting"}},
      {"/api/ap/scan", {"accounting"}}, {"/api/ap/file", {"accounting"}}, {"/api/ap/scanfile", {"accounting"}},
      {"/api/ap", {"accounting"}}, {"/api/ap/bill", {"accounting"}}, {"/api/ap/category", {"accounting"}},
      {"/api/ap/pay", {"accounting"}}, {"/api/ap/unpay", {"accounting"}}, {"/api/ap/void", {"accounting"}},
      {"/api/payroll", {"accounting"}}, {"/api/ap/qb", {"accounting"}}, {"/api/ap/qb/settings", {"accounting"}},
      {"/api/ap/qb/post", {"accounting"}}, {"/api/ap/qb/unqueue", {"accounting"}}, {"/api/ap/qb/postpay", {"accounting"}},
      {"/api/ap/qb/sync", {"accounting"}},
      // The price list and the typed-in names are read by every screen that prices a line.
      {"/api/parts", kOpen}, {"/api/fieldparts", kOpen}, {"/api/customtasks", kOpen},
      {"/api/customtasks/delete", kOpen},
      // Open to every signed-in operator: the shell's own reads, what every screen draws from
      // (the data and revisions, settings, key systems, orders, routes, pictures, the company and
      // mail texts), sign-in itself and the program's own upkeep.
      {"/api/bio", kOpen}, {"/api/bio/clear", kOpen}, {"/api/bio/login", kOpen}, {"/api/bio/opts", kOpen},
      {"/api/bio/register", kOpen}, {"/api/bio/regopts", kOpen}, {"/api/bio/remove", kOpen},
      {"/api/company", kOpen}, {"/api/company/logo", kOpen}, {"/api/data", kOpen}, {"/api/datadir", kOpen},
      {"/api/doc", kOpen}, {"/api/dsettings", kOpen}, {"/api/emailtext", kOpen}, {"/api/heartbeat", kOpen},
      {"/api/image", kOpen}, {"/api/info", kOpen}, {"/api/invoice/checkphoto", kOpen},
      {"/api/invoice/paid", kOpen}, {"/api/invoice/paid/undo", kOpen}, {"/api/invoice/paidall", kOpen}, {"/api/jobphoto", kOpen}, {"/api/jobphotos", kOpen},
      {"/api/login", kOpen}, {"/api/logout", kOpen}, {"/api/addr/place", kOpen}, {"/api/addr/settings", kOpen},
      {"/api/addr/suggest", kOpen}, {"/api/maps/check", kOpen}, {"/api/maps/settings", kOpen},
      {"/api/me", kOpen}, {"/api/me/password", kOpen}, {"/api/nextno", kOpen}, {"/api/order", kOpen},
      {"/api/order/delete", kOpen}, {"/api/quit", kOpen}, {"/api/revs", kOpen}, {"/api/route/set", kOpen},
      {"/api/routes", kOpen}, {"/api/routemap", kOpen}, {"/api/routeplan", kOpen}, {"/api/system", kOpen}, {"/api/timecard/punch", kOpen},
      {"/api/timecard/remove", kOpen}, {"/api/vacation/decide", kOpen},
      // Surveys are read by every operator; their changes need the surveys section.
      {"/api/fsurveys", kOpen}, {"/api/fsurvey", kOpen}, {"/api/fphoto", kOpen}, {"/api/fsurvey/save", kOpen},
      {"/api/fsurvey/new", kOpen}, {"/api/fsurvey/delete", kOpen}, {"/api/fphoto/add", kOpen},
      {"/api/fphoto/del", kOpen},
      // Reading the sender's readiness and a job's state is open; queuing and cancelling need rights.
      {"/api/mail/ready", kOpen}, {"/api/mail/status", kOpen}, {"/api/mail/send", kOpen}, {"/api/mail/cancel", kOpen},
      {"/api/po/email", kOpen},
      // The customers' app: read on customers, call or board.
      {"/api/portal", {"customers", "call", "board"}}, {"/api/portal/account", {"customers", "call", "board"}},
      {"/api/portal/device", {"customers", "call", "board"}}, {"/api/portal/msgs", {"customers", "call", "board"}},
      {"/api/portal/read", {"customers", "call", "board"}}, {"/api/portal/msg", {"customers", "call", "board"}},
      {"/api/portal/agreement", {"customers", "call", "board"}}, {"/api/portal/keylog", {"customers", "call", "board"}},
      {"/api/portal/photo", {"customers", "call", "board"}}, {"/api/portal/docs", {"customers", "call", "board"}},
      {"/api/portal/docs/summary", {"customers", "call", "board"}}, {"/api/portal/docs/file", {"customers", "call", "board"}},
      {"/api/portal/docs/up", {"customers", "call", "board"}}, {"/api/portal/docs/del", {"customers", "call", "board"}},
      {"/api/portal/inbox", {"customers", "call", "board"}}, {"/api/portal/inbox/set", {"customers", "call", "board"}},
      {"/api/portal/inbox/replies", {"customers", "call", "board"}},
      {"/api/portal/inbox/settings", {"customers", "call", "board"}},
      // Maintenance reports and GSA numbers are read by every operator; saving needs rights.
      {"/api/maint", kOpen}, {"/api/maint.pdf", kOpen}, {"/api/gsa", kOpen},
      {"/api/emauth", kOpen}, {"/api/emauth.pdf", kOpen},
  };
  // An operator with every right in every section but the given ones.
  auto allBut = [](const Sections& without) {
    // The admin flag stays off, since an admin would pass and hide the refusals. Sections come
    // from the program's own list, so a section added there is granted here without a change to
    // the test.
    Operator op = withRight(Action::See, "");
    for (const auto& s : operators::opSections())
      if (std::find(without.begin(), without.end(), s.key) == without.end())
        op.perm[std::string(s.key)] = {true, true, true};
    return op;
  };
  auto program = buildRoutes();
  addAccessRoutes(*program, acc_);
  int checked = 0;
  tessary::testing::forEachApiRoute(*program, need, [&](const std::string& path, const Sections& sections) {
    // The request is a GET even for routes that serve changes, because the table judges by method.
    // Some still need more than see: GET /api/testkeys needs edit and GET /api/ap/void needs del.
    // Leaving out all three rights of a section covers these too.
    auto [status, body] = check("GET", path, allBut(sections));
    if (sections.empty()) {
      EXPECT_EQ(status, 0) << body;
      return;
    }
    EXPECT_EQ(status, 403) << body;
    // The change log looks at the admin flag alone, so no section right could open it and the
    // second half is skipped.
    if (sections.front() != "admin") {
      // Holds all three rights in the first section and nothing else, so a pass shows that the
      // other sections are not needed as well. RouteTable tries its listed sections one by one,
      // with just the right that is asked for.
      Operator one = withRight(Action::See, "");
      one.perm[sections.front()] = {true, true, true};
      EXPECT_EQ(check("GET", path, one).first, 0) << "one of the sections is enough";
    }
    checked++;
  });
  // The number of lines in the map above whose list is not empty, the change log included. It
  // fails when the walk visits fewer routes, and a new guarded route must raise it along with its
  // line in the map.
  EXPECT_EQ(checked, 98);
}

// Every row of the route rights: who passes and what everybody else is told.
TEST_F(Perms, RouteTable) {
  struct Case {
    const char* method;
    const char* target;
    const char* verb;  // null: open to every signed-in operator
    // In the order of the rule's own list, because the refusal names the labels in that order.
    std::vector<const char*> sections;
  };
  // Several cases pin the order of the table. POST /api/operators/save needs change while
  // /api/operators/delete needs delete, which holds only with the exact row above the prefix. GET
  // /api/ar?sys=s1 is open, ?sys= counts as no customer, and a POST with sys=s1 passes the query
  // row by and needs see. For GET /api/ap/unpay the verb is delete although the request only
  // reads, as its row has del on both sides.
  const Case cases[] = {
      {"POST", "/api/me/password", nullptr, {}},
      {"GET", "/api/operators", "see", {"operators"}},
      {"POST", "/api/operators/save", "change", {"operators"}},
      {"POST", "/api/operators/email", "change", {"operators"}},
      {"POST", "/api/operators/delete", "delete", {"operators"}},
      {"GET", "/api/portal/msgs", "see", {"customers", "call", "board"}},
      {"POST", "/api/portal/msg", "change", {"customers", "call"}},
      {"GET", "/api/receipts", "see", {"accounting"}},
      {"POST", "/api/receipt/done", "change", {"accounting"}},
      {"GET", "/api/opcost", "see", {"accounting"}},
      {"PUT", "/api/opcost", "change", {"accounting"}},
      {"GET", "/api/ap", "see", {"accounting"}},
      {"POST", "/api/payroll", "see", {"accounting"}},
      {"GET", "/api/ap/file", "see", {"accounting"}},
      {"GET", "/api/ap/scanfile", "see", {"accounting"}},
      {"POST", "/api/ap/void", "delete", {"accounting"}},
      {"GET", "/api/ap/unpay", "delete", {"accounting"}},
      {"GET", "/api/ap/bill", "change", {"accounting"}},
      {"POST", "/api/ap/qb/post", "change", {"accounting"}},
      {"GET", "/api/ar?sys=s1", nullptr, {}},
      {"GET", "/api/ar?name=Acme", nullptr, {}},
      {"POST", "/api/ar?sys=s1", "see", {"accounting", "invoices"}},
      {"GET", "/api/ar?sys=", "see", {"accounting", "invoices"}},
      {"GET", "/api/proddocs/file", "see", {"quotes", "surveys"}},
      {"POST", "/api/proddocs/up", "change", {"quotes", "surveys"}},
      {"GET", "/api/remote", "see", {"settings"}},
      {"POST", "/api/remote", "change", {"settings"}},
      {"GET", "/api/ar/promise", "see", {"accounting", "invoices"}},
      {"POST", "/api/ar/promise", "change", {"accounting", "invoices"}},
      {"GET", "/api/testkeys", "change", {"customers", "call", "board"}},
      {"POST", "/api/testkeys", "change", {"customers", "call", "board"}},
      {"GET", "/api/emailtext", nullptr, {}},
      {"PUT", "/api/emailtext", "change", {"company"}},
      {"GET", "/api/survey.pdf", "see", {"surveys"}},
      {"POST", "/api/survey/emailed", "see", {"surveys"}},
      {"GET", "/api/history.pdf", "see", {"customers"}},
      {"GET", "/api/ar", "see", {"accounting", "invoices"}},
      {"GET", "/api/ar/statement.pdf", "see", {"accounting", "invoices"}},
      {"GET", "/api/timecard", "see", {"employees", "accounting"}},
      {"POST", "/api/timecard", "see", {"employees", "accounting"}},
      // Reading requests no row above names.
      {"GET", "/api/stpay", "see", {"qb"}},
      {"HEAD", "/api/stpay/connect", "see", {"qb"}},
      {"GET", "/api/costs", "see", {"costs", "quotes"}},
      {"GET", "/api/data", nullptr, {}},
      {"GET", "/api/revs", nullptr, {}},
      {"GET", "/api/order", nullptr, {}},
      {"GET", "/api/parts", nullptr, {}},
      // Reading requests whose data belongs to one section.
      {"GET", "/api/staff", "see", {"employees", "accounting"}},
      {"GET", "/api/invoice.pdf", "see", {"invoices", "accounting"}},
      {"GET", "/api/invoice/atts", "see", {"invoices", "accounting"}},
      {"GET", "/api/quotes", "see", {"quotes"}},
      {"GET", "/api/quote.pdf", "see", {"quotes"}},
      {"GET", "/api/pos", "see", {"quotes"}},
      {"GET", "/api/po.pdf", "see", {"quotes"}},
      {"GET", "/api/qb/settings", "see", {"qb", "invoices"}},
      {"GET", "/api/vendors", "see", {"vendors", "povendors", "accounting"}},
      // Changing requests by exact path.
      {"POST", "/api/po", "change", {"quotes"}},
      {"POST", "/api/po/link", "change", {"quotes"}},
      {"PUT", "/api/quote", "change", {"quotes"}},
      {"POST", "/api/quote/type", "change", {"quotes"}},
      {"PUT", "/api/doc", "change", {"sigcards", "customers"}},
      {"PUT", "/api/image", "change", {"sigcards", "customers"}},
      {"PUT", "/api/system", "change", {"customers", "sigcards"}},
      {"POST", "/api/gsa", "change", {"operators", "call", "invoices"}},
      {"POST", "/api/staff", "change", {"employees"}},
      {"PUT", "/api/parts", "change", {"parts"}},
      {"POST", "/api/customtasks/delete", "change", {"parts"}},
      {"PUT", "/api/costs", "change", {"costs"}},
      {"POST", "/api/maint", "change", {"call", "invoices"}},
      {"POST", "/api/emauth", "change", {"call", "invoices"}},
      {"POST", "/api/nextno", "change", {"call", "quotes", "invoices"}},
      {"POST", "/api/customtasks", "change", {"call", "quotes", "invoices", "parts"}},
      {"POST", "/api/fphoto", "change", {"surveys"}},
      {"POST", "/api/fphoto/add", "change", {"surveys"}},
      {"POST", "/api/fsurvey", "change", {"surveys"}},
      {"POST", "/api/fsurvey/new", "change", {"surveys"}},
      {"POST", "/api/fsurvey/save", "change", {"surveys"}},
      {"POST", "/api/fphoto/del", "delete", {"surveys"}},
      {"POST", "/api/fsurvey/delete", "delete", {"surveys"}},
      {"PUT", "/api/vendors", "change", {"vendors", "povendors", "accounting"}},
      {"PUT", "/api/company", "change", {"company"}},
      {"POST", "/api/company/logo", "change", {"company"}},
      {"POST", "/api/datadir", "change", {"settings"}},
      {"PUT", "/api/dsettings", "change", {"settings"}},
      {"POST", "/api/calldraft", "change", {"call"}},
      {"DELETE", "/api/calldrafts", "change", {"call"}},
      {"POST", "/api/route/set", "change", {"board"}},
      {"POST", "/api/routemap", "see", {"board"}},
      {"POST", "/api/routeplan", "see", {"board"}},
      {"POST", "/api/po/email", "change", {"quotes"}},
      {"POST", "/api/quote/email", "change", {"quotes"}},
      {"POST",
       "/api/mail/send",
       "change",
       {"board", "call", "customers", "sigcards", "surveys", "quotes", "invoices", "accounting"}},
      {"POST",
       "/api/mail/cancel",
       "change",
       {"board", "call", "customers", "sigcards", "surveys", "quotes", "invoices", "accounting"}},
      {"POST", "/api/invoice/paid", "change", {"invoices", "accounting"}},
      {"POST", "/api/invoice/paid/undo", "delete", {"invoices", "accounting"}},
      {"POST", "/api/order/delete", "delete", {"board", "call"}},
      {"POST", "/api/timecard/punch", "change", {"employees", "accounting"}},
      {"POST", "/api/vacation/decide", "change", {"employees", "accounting"}},
      {"POST", "/api/timecard/remove", "delete", {"employees", "accounting"}},
      // Changing requests that still matched nothing.
      {"POST", "/api/stpay/check", "see", {"qb", "invoices"}},
      {"POST", "/api/stpay/connect", "change", {"qb"}},
      {"POST", "/api/qb/post", "change", {"qb", "invoices"}},
  };
  // The two operators differ in the admin flag alone and hold no section right, so where nobody is
  // refused, admin passes by that flag.
  Operator nobody = withRight(Action::See, "");
  Operator admin = nobody;
  admin.admin = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    EXPECT_EQ(check(c.method, c.target, admin).first, 0);
    auto refused = check(c.method, c.target, nobody);
    if (c.verb == nullptr) {
      EXPECT_EQ(refused.first, 0);
      continue;
    }
    std::string labels;
    // Labels are taken from sectionLabel, so this loop checks their order and the separator but
    // not their wording; the work order test has the labels of board, call and invoices written
    // out.
    for (const char* s : c.sections)
      labels += (labels.empty() ? "" : " / ") + std::string(operators::sectionLabel(s));
    // Members are written in the order of the real answer because the comparison is on the whole
    // text, not on parsed JSON. The answer also ends with a newline, which is added in the
    // comparison.
    json::Writer want;
    want.beginObject()
        .member("error", "You don't have permission to " + std::string(c.verb) + " " + labels + kAsk)
        .member("perm", true)
        .endObject();
    EXPECT_EQ(refused.first, 403);
    EXPECT_EQ(refused.second, want.str() + "\n");
    // The need is met by the action in any one of the listed sections.
    Action act = std::string(c.verb) == "see"      ? Action::See
                 : std::string(c.verb) == "change" ? Action::Edit
                                                   : Action::Del;
    // Each section is tried with the one right the verb names and nothing else. For POST
    // /api/portal/msg that means edit in customers, then edit in call; board is not listed because
    // it helps only with reading there.
    for (const char* s : c.sections) EXPECT_EQ(check(c.method, c.target, withRight(act, s)).first, 0) << s;
  }
}

TEST_F(Perms, SpecialRulesAndSeeByAnyRight) {
  // The clerk holds edit in call and del in accounting, with the see flag off in both. A pass on a
  // route that asks for see must therefore come from the other rights.
  Operator clerk = withRight(Action::Edit, "call");
  clerk.perm["accounting"] = operators::Perm{false, false, true};
  struct Case {
    const char* method;
    const char* target;
    // A reference, so both operators are declared before the table and must outlive it.
    const Operator& op;
    int status;
    std::string body;
  };
  Operator admin = clerk;
  admin.admin = true;
  // /api/somethingnew has no row and falls to the admin-only default for changes. The addr and
  // maps paths pass without a right because dPermCheck lets them through before it looks at the
  // table.
  const Case cases[] = {
      {"GET", "/api/portal", clerk, 0, ""},  // edit in call gives see in call
      {"GET", "/api/ap", clerk, 0, ""},      // del in accounting gives see too
      {"GET", "/api/changelog", clerk, 403,
       R"({"error":"Only an admin can see the change log.","perm":true})"},
      {"GET", "/api/changelog", admin, 0, ""},
      {"POST", "/api/somethingnew", clerk, 403, R"({"error":"Only an admin can do that.","perm":true})"},
      {"POST", "/api/somethingnew", admin, 0, ""},
      {"POST", "/api/addr/settings", clerk, 0, ""},
      {"GET", "/api/maps/check", clerk, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    auto got = check(c.method, c.target, c.op);
    EXPECT_EQ(got.first, c.status);
    if (c.status != 0) {
      EXPECT_EQ(got.second, c.body + "\n");
    }
  }

  // Without a session: open paths go on, the rest is asked to sign in.
  for (const char* open : {"/api/me", "/api/login", "/api/logout", "/api/info", "/api/quit", "/api/heartbeat",
                           "/api/bio/opts", "/app.js"})
    EXPECT_EQ(call({.method = "POST", .target = open}).body().find("\"signin\""), std::string::npos) << open;
  // The addr and maps paths are here because their free pass comes after the session lookup. The
  // whole answer is compared this time; the open paths above are only checked for the absence of
  // the sign-in mark, whatever else their handlers answer.
  for (const char* closed : {"/api/addr/suggest", "/api/data", "/api/maps/settings"}) {
    auto rec = call({.target = closed});
    EXPECT_EQ(rec.status(), 401) << closed;
    EXPECT_EQ(rec.body(), "{\"error\":\"Sign in to Tessary Zuriredu.\",\"signin\":true}\n");
  }
}

TEST_F(Perms, WorkOrderSavesAreJudgedByWhatTheyChange) {
  // Order files go where the permission step's record lookup finds them, with the id as file name.
  // Each ofstream is a temporary that closes at the end of its statement, so the text is written
  // out before the first check.
  fs::create_directories(root_ / "data/zuriredu/orders");
  std::ofstream(root_ / "data/zuriredu/orders/o-plain.json") << R"({"no":"1001","status":"open"})";
  // qty is 1.0 here and 1 in the save below, which must still compare as the same invoice.
  std::ofstream(root_ / "data/zuriredu/orders/o-inv.json")
      << R"({"no":"1002","invoice":{"no":"25-1","lines":[{"qty":1.0,"d":"x"}]}})";
  std::ofstream(root_ / "data/zuriredu/orders/o-void.json")
      << R"({"invoice":{"no":"25-2","void":{"at":"t"}}})";
  // Full texts with the real labels. "Call / order" is one label, so this text names three
  // sections: board, call and invoices. The order of the names follows the lists in orderRule.
  const std::string board = "You don't have permission to change Zuriredu board / Call / order / Invoices";
  const std::string invoice = "You don't have permission to change Invoices / Call / order";
  const std::string voiding = "You don't have permission to delete Invoices";
  struct Case {
    const char* id;
    const char* data;
    std::string need;
  };
  // The first o-inv save has its members in another order and 1 for 1.0; both sides encode alike,
  // so the invoice counts as untouched. Emptying the lines or dropping the invoice makes the texts
  // differ. o-void already has its void, so saving it again is no voiding. o-new has no file and
  // bad/id is no usable id, so both are judged as new orders: an invoice there falls under the
  // general need, while a void still needs delete.
  const Case cases[] = {
      {"o-plain", R"({"no":"1001","invoice":{"void":{"at":"now"}}})", voiding},
      {"o-inv", R"({"invoice":{"lines":[{"d":"x","qty":1}],"no":"25-1"},"no":"1002"})", board},
      {"o-inv", R"({"invoice":{"no":"25-1","lines":[]}})", invoice},
      {"o-inv", R"({"no":"1002"})", invoice},
      {"o-void", R"({"invoice":{"no":"25-2","void":{"at":"t"}}})", board},
      {"o-new", R"({"invoice":{"no":"25-9"}})", board},
      {"o-new", R"({"invoice":{"void":{"at":"t"}}})", voiding},
      {"bad/id", R"({"invoice":{"no":"25-9"}})", board},
  };
  // See in board meets none of the needs, which ask for edit or del, so each case is refused and
  // the refusal tells which rule was chosen.
  Operator none = withRight(Action::See, "board");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + c.data);
    // Data is spelled with a capital here and in lower case in the last save; dOrderCheck finds
    // the member either way.
    std::string body = std::string(R"({"rev":"","Data":)") + c.data + "}";
    auto refused = check("PUT", std::string("/api/order?id=") + c.id, none, body);
    EXPECT_EQ(refused.first, 403);
    auto v = json::parse(refused.second);
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)["error"].str(), c.need + kAsk);
    EXPECT_TRUE((*v)["perm"].asBool());
  }
  // Allowed saves hand the handler exactly the bytes that were read.
  std::string body = R"({"rev":"x","data":{"no":"1001","status":"done"}})";
  // Neither side has an invoice, so both compare as null and the general need applies, for which
  // edit in call is enough.
  auto allowed = check("PUT", "/api/order?id=o-plain", withRight(Action::Edit, "call"), body);
  EXPECT_EQ(allowed.first, 0);
  EXPECT_EQ(allowed.second, body);
}

}  // namespace
}  // namespace tessary::zuriredu::access::testing
