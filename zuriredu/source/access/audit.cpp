// The change-log step: for a changing request that one of the rules names, the watched files are
// read before and after the handler, and a successful change is written to the change log with
// the signed-in operator. Also the admins' view of the log.

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "shared/changelog/changelog.h"
#include "shared/core/utf8.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "zuriredu/source/access/perms.h"
#include "zuriredu/source/access/state.h"

namespace tessary::zuriredu::access {
namespace {

struct AuditRule {
  bool prefix;
  std::vector<std::string_view> paths;  // exact: any of them; prefix: the one prefix
  std::string_view area;
  std::string_view action;                 // "" = "changed"
  std::vector<std::string_view> watched;   // paths under the data folder
  std::vector<std::string_view> targetOf;  // body members that name the target
};

const std::vector<AuditRule>& auditRules() {
  static const std::vector<AuditRule> t = {
      {false, {"/api/operators/delete"}, "Operators", "removed a person", {"zuriredu/operators.json"}, {}},
      {true, {"/api/operators"}, "Operators (sign-ins and permissions)", "", {"zuriredu/operators.json"}, {}},
      {false, {"/api/staff"}, "Employees", "", {"zuriredu/employees.json"}, {}},
      {false,
       {"/api/vacation/decide"},
       "Employees - time off",
       "",
       {"zuriredu/vacation.json"},
       {"name", "who", "id"}},
      {true, {"/api/timecard/"}, "Time cards", "edited a time card", {}, {"name", "emp", "who", "id"}},
      {false, {"/api/dsettings"}, "General settings", "", {"zuriredu/settings.json"}, {}},
      {true, {"/api/company"}, "Company info", "", {"company/company.json"}, {}},
      {false, {"/api/emailtext"}, "Email messages", "", {"zuriredu/emailtext.json"}, {}},
      {false, {"/api/parts"}, "Pricing", "", {"zuriredu/parts.json"}, {}},
      {false, {"/api/costs"}, "Our cost", "", {"zuriredu/costs.json"}, {}},
      {true, {"/api/customtasks"}, "Pricing - added from the field", "", {"rovarin/tasks.json"}, {}},
      {false, {"/api/vendors"}, "Vendors", "", {"zuriredu/vendors.json"}, {}},
      {false, {"/api/stpay"}, "Tessary Payments (Stripe)", "", {"zuriredu/stripe/settings.json"}, {}},
      {false,
       {"/api/qb/settings"},
       "Integration (accounting)",
       "",
       {"zuriredu/quickbooks/settings.json"},
       {}},
      {false, {"/api/maps/settings"}, "Maps and routing", "", {"zuriredu/mapsprov.json"}, {}},
      {false, {"/api/addr/settings"}, "Address look-up", "", {"zuriredu/maps.json"}, {}},
      {false, {"/api/order/delete"}, "Work orders", "deleted a work order", {}, {"no", "id", "order"}},
      {false,
       {"/api/invoice/paid/undo"},
       "Invoices",
       "took a payment off an invoice",
       {},
       {"invoice", "no", "id", "order"}},
  };
  return t;
}

const AuditRule* ruleFor(std::string_view path) {
  for (const auto& rule : auditRules()) {
    if (rule.prefix ? path.starts_with(rule.paths.front()) : rule.paths.front() == path) return &rule;
  }
  return nullptr;
}

// Remembers the status the handler answered with.
class StatusWriter : public web::ForwardingWriter {
 public:
  using ForwardingWriter::ForwardingWriter;
  void writeHeader(int status) override {
    if (code == 0) code = status;
    inner_.writeHeader(status);
  }
  Status write(std::string_view bytes) override {
    if (code == 0) code = 200;
    return inner_.write(bytes);
  }
  Status writeFile(int fd, int64_t offset, size_t len) override {
    if (code == 0) code = 200;
    return inner_.writeFile(fd, offset, len);
  }
  int code = 0;
};

// The first member (in the given order) that is present, not null and not blank once its JSON
// text is stripped of surrounding quote characters. Numbers are written as plain decimals
// (1001.0 and 1.001e3 as 1001).
std::string bodyField(const json::Value& body, const std::vector<std::string_view>& names) {
  for (auto name : names) {
    const json::Value* v = body.find(name);
    if (v == nullptr || v->isNull()) continue;
    // A text is shown as the text itself; anything else as plain JSON, never escaped for HTML
    // (the page puts it in as text).
    std::string text = v->isString() ? v->str() : json::encode(canonValue(*v), {.escapeHtml = false});
    if (text::trimSpace(text).empty()) continue;
    return text;
  }
  return "";
}

std::string hostName() {
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

std::string readWatched(const std::string& path) {
  auto data = store::Read(path);
  return data ? std::move(*data) : std::string();
}

}  // namespace

void auditServe(Access& acc, const web::Handler& routes, web::ResponseWriter& w, web::Request& r) {
  std::string dir = acc.dataDir();
  if (r.method == "GET" || r.method == "HEAD" || dir.empty()) return routes(w, r);
  const AuditRule* rule = ruleFor(r.path);
  if (rule == nullptr) return routes(w, r);

  std::optional<json::Value> body;
  if (!rule->targetOf.empty() && r.hasBody()) {
    // One byte past the step's 1 MiB, so the route still sees a longer body as too large.
    auto bytes = readUpTo(r, (1 << 20) + 1);
    if (!bytes) return web::error(w, "bad request", 400);
    if (bytes->size() <= (1 << 20))
      if (auto v = json::parse(*bytes); v && v->isObject()) body = std::move(*v);
    r.replaceBody(std::move(*bytes));
  }

  std::lock_guard g(acc.auditMu());
  std::vector<std::string> before;
  for (auto rel : rule->watched) before.push_back(readWatched(dir + "/" + std::string(rel)));

  StatusWriter sw(w);
  routes(sw, r);
  // Only a change that succeeded is logged: a handler that wrote nothing answered 200.
  const int status = sw.code == 0 ? 200 : sw.code;
  if (status < 200 || status >= 300) return;

  changelog::Entry e;
  e.program = "Tessary Zuriredu";
  e.area = rule->area;
  e.action = rule->action.empty() ? "changed" : rule->action;
  if (const operators::Operator* op = signedInOperator(r)) {
    e.who = op->name;
    e.user = op->user;
  }
  if (r.tls) {
    std::string_view addr = r.remoteAddr;
    if (auto colon = addr.rfind(':'); colon != std::string_view::npos && colon > 0) {
      std::string_view host = addr.substr(0, colon);
      if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
      e.computer = "a device at " + std::string(host) + " (through " + hostName() + ")";
    }
  }
  if (body) e.target = bodyField(*body, rule->targetOf);
  if (!rule->watched.empty()) {
    for (std::size_t i = 0; i < rule->watched.size(); ++i) {
      auto changes = changelog::Diff(before[i], readWatched(dir + "/" + std::string(rule->watched[i])));
      e.changes.insert(e.changes.end(), changes.begin(), changes.end());
    }
    if (e.changes.empty()) return;
  }
  if (auto st = changelog::Write(dir, e); !st)
    std::fprintf(stderr, "change log: %s\n", st.error().message().c_str());
}

void handleChangeLog(Access& acc, web::ResponseWriter& w, web::Request& r) {
  // The permission check already refuses others; this route never answers without it.
  const operators::Operator* op = signedInOperator(r);
  if (op == nullptr) {
    auto su = acc.dSessUser(r);
    if (!su) return signInRefusal(w);
    op = &su->op;
  }
  if (!op->admin) return permRefusal(w, "Only an admin can see the change log.");

  std::string dir = acc.dataDir();
  // The month list hides a folder it can't read; a log that is there but can't be listed is an
  // error here, not "no months".
  if (!dir.empty())
    if (auto listed = store::ReadDir(dir + "/changelog"); !listed && !listed.error().is(ErrNotFound))
      return jsonError(w, 500, listed.error().message());
  auto months = changelog::Months(dir);
  auto entries = changelog::List(dir, r.query("month"));
  if (!entries) return jsonError(w, 500, entries.error().message());
  json::Writer out;
  out.beginObject().key("months");
  if (months.empty()) {
    out.null();
  } else {
    out.beginArray();
    for (const auto& m : months) out.value(m);
    out.endArray();
  }
  out.key("entries").beginArray();
  for (const auto& e : *entries) changelog::writeEntry(out, e);
  out.endArray().endObject();
  jsonOutText(w, 200, out.str());
}

}  // namespace tessary::zuriredu::access
