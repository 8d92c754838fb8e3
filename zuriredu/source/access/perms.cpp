// The permission check of every API request: the route table of rights, the work order rule and
// the refusals.

#include "zuriredu/source/access/perms.h"

#include "shared/core/text.h"
#include "shared/store/coll.h"
#include "shared/store/records.h"
#include "zuriredu/source/access/state.h"

namespace tessary::zuriredu::access {
namespace {

using operators::Action;
using Match = PermRow::Match;

// The action and the empty section list are fillers here and in special(); dPermCheck reads them
// only for Need.
Rule allow() { return {Decision::Allow, Action::See, {}}; }
Rule next() { return {}; }
Rule see(std::vector<std::string_view> s) { return {Decision::Need, Action::See, std::move(s)}; }
Rule edit(std::vector<std::string_view> s) { return {Decision::Need, Action::Edit, std::move(s)}; }
Rule del(std::vector<std::string_view> s) { return {Decision::Need, Action::Del, std::move(s)}; }
Rule special(Decision d) { return {d, Action::See, {}}; }

PermRow both(Match m, std::vector<std::string_view> paths, Rule reading, Rule changing) {
  return PermRow{m, std::move(paths), std::move(reading), std::move(changing)};
}
// The changing side is Next, so a POST to a listed path goes on down the table: POST /api/costs
// passes the reads row by and ends at the changes row with edit on costs.
PermRow reads(Match m, std::vector<std::string_view> paths, Rule reading) {
  return PermRow{m, std::move(paths), std::move(reading), next()};
}
PermRow changes(std::vector<std::string_view> paths, Rule changing) {
  return PermRow{Match::Exact, std::move(paths), next(), std::move(changing)};
}

// The sections whose documents go out by mail.
const std::vector<std::string_view> kMailSections = {"board",   "call",   "customers", "sigcards",
                                                     "surveys", "quotes", "invoices",  "accounting"};

// Prefix and ARQuery look at front() alone, so their rows must hold a path. A prefix is plain
// text, not a path segment: /api/quote also accepts /api/quotes and /api/quote.pdf.
bool matches(const PermRow& row, std::string_view path, const std::string& rawQuery) {
  switch (row.match) {
    case Match::Exact:
      for (auto p : row.paths)
        if (path == p) return true;
      return false;
    case Match::Prefix:
      return path.starts_with(row.paths.front());
    case Match::ARQuery: {
      if (path != row.paths.front()) return false;
      // A bare Request lends its query lookup. An empty value counts as missing, so ?sys=s1
      // matches while ?sys= falls through to the stricter /api/ar row.
      web::Request q;
      q.rawQuery = rawQuery;
      return !q.query("sys").empty() || !q.query("name").empty();
    }
  }
  return false;
}

// Compared by exact case. Any other method, DELETE or an unknown word included, counts as changing
// and is left to admins when no row decides.
bool reading(std::string_view method) { return method == "GET" || method == "HEAD"; }

}  // namespace

json::Value canonValue(const json::Value& v) {
  switch (v.type()) {
    case json::Type::Number:
      if (auto d = v.asDouble()) return json::Value(*d);
      return v;
    // Elements keep their order, so two invoices with the same lines swapped compare as different.
    case json::Type::Array: {
      json::Array out;
      for (const auto& e : v.array()) out.push_back(canonValue(e));
      return out;
    }
    case json::Type::Object: {
      json::Object out;
      for (const auto& [k, e] : v.object()) out.emplace(k, canonValue(e));
      return out;
    }
    default:
      return v;
  }
}

// The order carries meaning: a narrow path must stand above the prefix that covers it.
// /api/operators/delete sits above /api/operators so that a change there needs del; placed below,
// the prefix would answer first with edit. In the same way the ARQuery row stands above the exact
// /api/ar row.
const std::vector<PermRow>& permTable() {
  // Built on the first call and kept from then on, so the returned reference stays valid. Building
  // copies kMailSections, which must be initialized by then.
  static const std::vector<PermRow> t = {
      // Rows that decide for both kinds of request.
      both(Match::Exact, {"/api/me/password"}, allow(), allow()),
      both(Match::Exact, {"/api/changelog"}, special(Decision::ChangeLog), special(Decision::ChangeLog)),
      both(Match::Exact, {"/api/operators/delete"}, see({"operators"}), del({"operators"})),
      both(Match::Prefix, {"/api/operators"}, see({"operators"}), edit({"operators"})),
      both(Match::Prefix, {"/api/portal"}, see({"customers", "call", "board"}), edit({"customers", "call"})),
      both(Match::Prefix, {"/api/receipt"}, see({"accounting"}), edit({"accounting"})),
      both(Match::Exact, {"/api/opcost"}, see({"accounting"}), edit({"accounting"})),
      both(Match::Exact, {"/api/ap", "/api/payroll", "/api/ap/file", "/api/ap/scanfile"}, see({"accounting"}),
           see({"accounting"})),
      both(Match::Exact, {"/api/ap/void", "/api/ap/unpay"}, del({"accounting"}), del({"accounting"})),
      both(Match::Prefix, {"/api/ap/"}, edit({"accounting"}), edit({"accounting"})),
      // The receivables of one customer are open to everyone who reads calls; changes are not.
      both(Match::ARQuery, {"/api/ar"}, allow(), next()),
      both(Match::Prefix, {"/api/proddocs"}, see({"quotes", "surveys"}), edit({"quotes", "surveys"})),
      both(Match::Exact, {"/api/remote"}, see({"settings"}), edit({"settings"})),
      both(Match::Exact, {"/api/ar/promise"}, see({"accounting", "invoices"}),
           edit({"accounting", "invoices"})),
      both(Match::Exact, {"/api/testkeys"}, edit({"customers", "call", "board"}),
           edit({"customers", "call", "board"})),
      both(Match::Exact, {"/api/emailtext"}, allow(), edit({"company"})),
      both(Match::Exact, {"/api/survey.pdf", "/api/survey/emailed"}, see({"surveys"}), see({"surveys"})),
      both(Match::Exact, {"/api/history.pdf"}, see({"customers"}), see({"customers"})),
      both(Match::Exact, {"/api/ar", "/api/ar/statement.pdf"}, see({"accounting", "invoices"}),
           see({"accounting", "invoices"})),
      both(Match::Exact, {"/api/timecard"}, see({"employees", "accounting"}),
           see({"employees", "accounting"})),

      // Reading requests: data that belongs to one section needs its see.
      reads(Match::Prefix, {"/api/stpay"}, see({"qb"})),
      reads(Match::Exact, {"/api/costs"}, see({"costs", "quotes"})),
      reads(Match::Exact, {"/api/staff"}, see({"employees", "accounting"})),
      reads(Match::Prefix, {"/api/invoice"}, see({"invoices", "accounting"})),
      reads(Match::Exact, {"/api/quotes", "/api/pos", "/api/po", "/api/po.pdf"}, see({"quotes"})),
      reads(Match::Prefix, {"/api/quote"}, see({"quotes"})),
      reads(Match::Prefix, {"/api/po/"}, see({"quotes"})),
      reads(Match::Prefix, {"/api/qb"}, see({"qb", "invoices"})),
      reads(Match::Exact, {"/api/vendors"}, see({"vendors", "povendors", "accounting"})),
      // Calls in progress carry the customer, the caller and the phone number.
      reads(Match::Exact, {"/api/calldraft", "/api/calldrafts"}, see({"call"})),

      // Changing requests by exact path.
      changes({"/api/order"}, special(Decision::Order)),
      changes({"/api/po", "/api/po/link", "/api/quote", "/api/quote/type", "/api/quote/link"}, edit({"quotes"})),
      changes({"/api/doc", "/api/image"}, edit({"sigcards", "customers"})),
      changes({"/api/system"}, edit({"customers", "sigcards"})),
      changes({"/api/gsa"}, edit({"operators", "call", "invoices"})),
      changes({"/api/staff"}, edit({"employees"})),
      changes({"/api/parts", "/api/customtasks/delete"}, edit({"parts"})),
      changes({"/api/costs"}, edit({"costs"})),
      changes({"/api/maint", "/api/emauth"}, edit({"call", "invoices"})),
      changes({"/api/nextno"}, edit({"call", "quotes", "invoices"})),
      changes({"/api/customtasks"}, edit({"call", "quotes", "invoices", "parts"})),
      changes({"/api/fphoto", "/api/fphoto/add", "/api/fsurvey", "/api/fsurvey/new", "/api/fsurvey/save"},
              edit({"surveys"})),
      changes({"/api/fphoto/del", "/api/fsurvey/delete"}, del({"surveys"})),
      changes({"/api/vendors"}, edit({"vendors", "povendors", "accounting"})),
      changes({"/api/company", "/api/company/logo"}, edit({"company"})),
      changes({"/api/datadir", "/api/dsettings"}, edit({"settings"})),
      changes({"/api/calldraft", "/api/calldrafts"}, edit({"call"})),
      changes({"/api/route/set"}, edit({"board"})),
      changes({"/api/routemap", "/api/routeplan"}, see({"board"})),
      // Mail sends a section's documents out of the shop: change rights on that section.
      changes({"/api/po/email", "/api/quote/email"}, edit({"quotes"})),
      changes({"/api/mail/send", "/api/mail/cancel"}, edit(kMailSections)),
      changes({"/api/invoice/paid"}, edit({"invoices", "accounting"})),
      changes({"/api/invoice/paid/undo"}, del({"invoices", "accounting"})),
      changes({"/api/order/delete"}, del({"board", "call"})),
      changes({"/api/timecard/punch", "/api/vacation/decide"}, edit({"employees", "accounting"})),
      changes({"/api/timecard/remove"}, del({"employees", "accounting"})),
      changes({"/api/stpay/check"}, see({"qb", "invoices"})),
      PermRow{Match::Prefix, {"/api/stpay"}, next(), edit({"qb"})},
      PermRow{Match::Prefix, {"/api/qb"}, next(), edit({"qb", "invoices"})},
  };
  return t;
}

// A row answers only if it decides for this kind of method and its path test holds. POST
// /api/ar?sys=s1 passes the ARQuery row by, since its changing side is Next, and stops at the
// exact /api/ar row, which asks for see on accounting or invoices.
Rule ruleFor(std::string_view method, std::string_view path, const std::string& rawQuery) {
  bool read = reading(method);
  for (const auto& row : permTable()) {
    const Rule& rule = read ? row.reading : row.changing;
    if (rule.decision == Decision::Next || !matches(row, path, rawQuery)) continue;
    return rule;
  }
  // A reading route with guarded data therefore needs a row of its own; without one it is open to
  // whoever is signed in.
  return read ? allow() : special(Decision::AdminOnly);
}

std::string needMessage(Action act, const std::vector<std::string_view>& sections) {
  std::string labels;
  for (auto s : sections) {
    if (!labels.empty()) labels += " / ";
    labels += operators::sectionLabel(s);
  }
  const char* verb = act == Action::See ? "see" : act == Action::Edit ? "change" : "delete";
  return "You don't have permission to " + std::string(verb) + " " + labels +
         ". Ask an admin to change it on \xE2\x9A\x99 Settings > \xF0\x9F\x94\x90 Operators.";
}

// An absent member and an explicit null both give "null" and compare as equal. Both sides of a
// comparison must be encoded with these same options, or equal values could differ as text.
std::string dCanon(const json::Value* raw) {
  if (raw == nullptr) return "null";
  return json::encode(canonValue(*raw), {.indent = 0, .escapeHtml = false});
}

// Adding a void also changes the invoice, so the void test has to come first; otherwise edit on
// invoices or call would be enough to void.
Rule orderRule(const json::Value& newData, const json::Value* stored) {
  const json::Value* newInv = newData.find("invoice");
  const json::Value* oldInv = stored != nullptr ? stored->find("invoice") : nullptr;
  // An invoice that is no object, or whose void is null, counts as not voided.
  auto hasVoid = [](const json::Value* inv) {
    if (inv == nullptr || !inv->isObject()) return false;
    const json::Value* v = inv->find("void");
    return v != nullptr && !v->isNull();
  };
  // Only the step from not voided to voided needs del. Saving an order that was voided before
  // falls through, and taking the void off is caught below as a changed invoice.
  if (hasVoid(newInv) && !hasVoid(oldInv)) return del({"invoices"});
  // A new order has nothing to compare, so its first invoice falls under the general need below.
  // An invoice added to a stored order without one compares "null" with its text and needs
  // invoices or call.
  if (stored != nullptr && dCanon(oldInv) != dCanon(newInv)) return edit({"invoices", "call"});
  return edit({"board", "call", "invoices"});
}

namespace {

// Writes the refusal and answers false when the operator lacks the need.
bool dNeed(web::ResponseWriter& w, const operators::Operator* op, const Rule& rule) {
  // One granted section is enough. A null operator or an empty list ends in the refusal.
  if (op != nullptr) {
    for (auto s : rule.sections)
      if (operators::granted(*op, rule.action, s)) return true;
  }
  permRefusal(w, needMessage(rule.action, rule.sections));
  return false;
}

bool dOrderCheck(Access& acc, web::ResponseWriter& w, web::Request& r, const operators::Operator& op) {
  // Admins leave before the body is touched, so there is nothing to put back for them.
  if (op.admin) return true;
  constexpr std::size_t kOrderBody = 20 * 1024 * 1024;
  // One byte past the order route's cap, so a longer body still reaches the route as too large.
  auto read = readUpTo(r, kOrderBody + 1);
  if (!read) {
    web::error(w, "bad request", 400);
    return false;
  }
  std::string body = std::move(*read);
  // A body that does not parse or has no data object is not refused here: data keeps its default
  // value and the check goes on with that.
  json::Value data;
  if (auto v = json::parse(body); v && v->isObject())
    if (const json::Value* d = json::findCI(*v, "data"); d != nullptr && d->isObject()) data = *d;
  // Reading used up the request's body, so the same bytes go back for the handler. data is a copy
  // and does not depend on body after the move.
  r.replaceBody(std::move(body));

  // Stays empty when the id is unusable or GetRev gives nothing, and the save is then judged as a
  // new order.
  std::optional<json::Value> stored;
  std::string id = r.query("id");
  if (text::recordIDOK(id)) {
    if (auto got = store::GetRev(acc.dataDir(), store::Orders, id)) {
      auto v = json::parse(got->first);
      // A stored record that is not a JSON object becomes an empty one, not an absent one, so a
      // save that carries an invoice counts as changing it.
      stored = v && v->isObject() ? std::move(*v) : json::Value::newObject();
    }
  }
  return dNeed(w, &op, orderRule(data, stored ? &*stored : nullptr));
}

}  // namespace

// True lets the request go on; false means the refusal has already been written and the caller
// must not answer again. The steps run from paths that need no session, to those that need only a
// session, to the table.
bool dPermCheck(Access& acc, web::ResponseWriter& w, web::Request& r) {
  const std::string& path = r.path;
  if (!path.starts_with("/api/")) return true;
  // Matched whole and before the session lookup, since signing in has to work without a session.
  // /api/me/password is not covered by /api/me and goes on to the table.
  static constexpr std::string_view kOpen[] = {"/api/me",    "/api/info",   "/api/quit",
                                               "/api/login", "/api/logout", "/api/heartbeat"};
  for (auto p : kOpen)
    if (path == p) return true;
  // The passkey routes check for themselves.
  if (path == "/api/bio" || path.starts_with("/api/bio/")) return true;

  auto su = acc.dSessUser(r);
  if (!su) {
    signInRefusal(w);
    return false;
  }
  // Needs a session but no right. In the table a POST to /api/addr/settings would match no row and
  // be left to admins.
  if (path.starts_with("/api/addr/") || path.starts_with("/api/maps/")) return true;

  const operators::Operator& op = su->op;
  Rule rule = ruleFor(r.method, path, r.rawQuery);
  switch (rule.decision) {
    case Decision::Next:
    case Decision::Allow:
      return true;
    case Decision::Need:
      return dNeed(w, &op, rule);
    case Decision::ChangeLog:
      if (op.admin) return true;
      permRefusal(w, "Only an admin can see the change log.");
      return false;
    case Decision::AdminOnly:
      if (op.admin) return true;
      permRefusal(w, "Only an admin can do that.");
      return false;
    // Only a changing request gets here; GET /api/order has no row that decides for reading and is
    // allowed. This is the one decision that reads the request's body.
    case Decision::Order:
      return dOrderCheck(acc, w, r, op);
  }
  return true;
}

}  // namespace tessary::zuriredu::access
