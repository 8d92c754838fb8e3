/*
 * Works out which section and action a request needs; comparing that with what a person has been
 * granted is left to the caller. Need takes its read exceptions first, then the first matching row
 * of kRules, and fills an empty action from the method. NeedRovarin has path checks of its own and
 * doesn't consult kRules, so a change to the table doesn't reach it. The tables are constants, and
 * the spans and pointers handed out refer straight into them.
 */
#include "shared/bwperm/bwperm.h"

#include <array>

namespace tessary::bwperm {
namespace {

constexpr Perm kSeeEdit{.See = true, .Edit = true};
constexpr Perm kSee{.See = true};

// The Open flag at the end of a row has to agree with openToRead, which names the same sections
// itself. The array size is written out too: a row too many doesn't compile, while a row too few
// leaves an empty section at the end.
const std::array<Section, 9> kSections{{
    {"systems", "Customers & key systems (Key Info too)", true, true,
     "Change: customers, systems, keying, bitting, key records. Delete: a customer or system", kSeeEdit,
     false},
    {"orders", "Calls / key orders", true, false, "Change: take calls and key orders", kSeeEdit, false},
    {"sigcards", "Signature cards & documents", true, true,
     "Change: signature card pictures, documents. Delete: one of them", kSeeEdit, false},
    {"capp", "Customer app", true, true,
     "Messages, requests and documents from the customers' app. Delete: a document", kSeeEdit, false},
    {"invoices", "Invoices", true, true,
     "Change: make invoices, \xF0\x9F\x92\xB5 Invoice paid. Delete: take a payment off", kSeeEdit, false},
    {"quotes", "Quotes / Surveys", true, true, "Change: quotes and surveys. Delete: a survey or a photo",
     kSeeEdit, false},
    {"pos", "Purchase orders", true, false, "Change: purchase orders and vendors", kSeeEdit, false},
    {"pricing", "Settings > Pricing & Specs", true, false,
     "Key prices, parts and platform specs (everyone can read them)", kSee, true},
    {"settings", "Settings > General & Company", true, false,
     "Company info and logo, email messages, this computer's data folder, Bitwell Mobile", kSee, true},
}};

// Tried in order; the first match decides, so the narrow rules stand before the prefixes that
// would cover them.
const std::array<Rule, 42> kRules{{
    {"/api/data", false, "", "any"},
    {"/api/revs", false, "", "any"},
    {"/api/info", false, "", "any"},
    {"/api/heartbeat", false, "", "any"},
    {"/api/nextno", false, "", "any"},
    {"/api/addr/suggest", false, "", "any"},
    {"/api/addr/place", false, "", "any"},
    {"/api/mail/", true, "", "any"},
    {"/api/bw/", true, "", "any"},
    {"/api/quit", false, "", "any"},
    {"/api/system", false, "systems", ""},
    {"/api/deleted", false, "systems", ""},
    {"/api/image", false, "sigcards", ""},
    {"/api/doc", false, "sigcards", ""},
    {"/api/order", false, "orders", ""},
    {"/api/invoice/paid/undo", false, "invoices", "del"},
    {"/api/invoice/", true, "invoices", ""},
    {"/api/invoice.pdf", false, "invoices", ""},
    {"/api/ar", false, "invoices", ""},
    {"/api/fsurvey/delete", false, "quotes", "del"},
    {"/api/fphoto/del", false, "quotes", "del"},
    {"/api/quote", true, "quotes", ""},
    {"/api/fsurvey", true, "quotes", ""},
    {"/api/fphoto", true, "quotes", ""},
    {"/api/survey", true, "quotes", ""},
    // The customer app's paths also begin with "/api/po": their rules go first, or purchase-order
    // rights would decide over the customer app.
    {"/api/portal/docs/del", false, "capp", "del"},
    {"/api/portal", true, "capp", ""},
    {"/api/po", true, "pos", ""},
    {"/api/vendors", false, "pos", ""},
    {"/api/parts", false, "pricing", ""},
    {"/api/keytypes", false, "pricing", ""},
    {"/api/specs", false, "pricing", ""},
    {"/api/customtasks", false, "pricing", ""},
    {"/api/fieldparts", false, "pricing", ""},
    {"/api/scanlayouts", false, "pricing", ""},
    {"/api/company", true, "settings", ""},
    {"/api/dsettings", false, "settings", ""},
    {"/api/datadir", false, "settings", ""},
    {"/api/emailtext", false, "settings", ""},
    {"/api/docemail", false, "settings", ""},
    {"/api/addr/settings", false, "settings", ""},
    {"/api/mobile", false, "settings", ""},
}};

// Methods are compared as written, so "get" on /api/system needs edit, not see.
bool isRead(std::string_view method) { return method == "GET" || method == "HEAD"; }

}  // namespace

json::Value toJSON(const Perm& p) {
  json::Value v = json::Value(json::Object{});
  if (p.See) v.set("see", true);
  if (p.Edit) v.set("edit", true);
  if (p.Del) v.set("del", true);
  return v;
}

Perm permFromJSON(const json::Value& v) {
  auto flag = [&](std::string_view k) {
    // A value that isn't an object gives no rights, and a member holding text such as "yes" counts
    // as false.
    const json::Value* m = v.isObject() ? v.find(k) : nullptr;
    return m != nullptr && m->asBool();
  };
  return {.See = flag("see"), .Edit = flag("edit"), .Del = flag("del")};
}

std::span<const Section> Sections() { return kSections; }

std::string sectionsJSON() {
  json::Writer out;
  out.beginArray();
  for (const auto& s : kSections) {
    out.beginObject()
        .member("key", s.Key)
        .member("label", s.Label)
        .member("edit", s.Edit)
        .member("del", s.Del)
        .member("help", s.Help)
        .key("def")
        .beginObject();
    // Written member by member, which puts see before del; encoding the value from toJSON gives
    // del before see.
    if (s.Def.See) out.member("see", true);
    if (s.Def.Edit) out.member("edit", true);
    if (s.Def.Del) out.member("del", true);
    out.endObject();
    if (s.Open) out.member("readOpen", true);
    out.endObject();
  }
  out.endArray();
  return out.take();
}

std::span<const Rule> rules() { return kRules; }

bool openToRead(std::string_view area) { return area == "pricing" || area == "settings"; }

const Rule* ruleFor(std::string_view path) {
  for (const auto& rule : kRules) {
    // Without prefix the path has to match to the last character: "/api/order/x" matches no row.
    // With it plain text decides, so "/api/po" also covers "/api/pos".
    if (path == rule.path || (rule.prefix && path.starts_with(rule.path))) return &rule;
  }
  return nullptr;
}

Needed Need(std::string_view method, std::string_view path, std::string_view sys, std::string_view name) {
  // These reads have to be let through before the table is asked: the "/api/invoice/" and
  // "/api/po" rows would demand see on invoices or pos. Other methods on the same paths go on to
  // the table.
  if (isRead(method)) {
    // Paid marks and order states show on every screen; one customer's receivables show inside
    // that customer's pages.
    if (path == "/api/invoice/paidall" || path == "/api/invoice/paid" || path == "/api/po/wostatus") {
      return {"", "any"};
    }
    // With neither value given, the read goes on to the "/api/ar" row and needs see on invoices.
    if (path == "/api/ar" && (!sys.empty() || !name.empty())) return {"", "any"};
  }
  const Rule* rule = ruleFor(path);
  // A new path without a row in kRules is readable by everyone, but changes through it need an
  // administrator.
  if (rule == nullptr) return isRead(method) ? Needed{"", "any"} : Needed{"", "admin"};
  if (rule->act == "any") return {"", "any"};
  std::string act(rule->act);
  // An act fixed by the rule stays whatever the method, so POST to /api/invoice/paid/undo needs
  // del. An empty one comes from the method: DELETE gives del, while PUT, POST and PATCH give
  // edit.
  if (act.empty()) act = isRead(method) ? "see" : method == "DELETE" ? "del" : "edit";
  // Has to come after act is settled: GET /api/company is open, but PUT needs edit on settings.
  if (act == "see" && openToRead(rule->area)) return {"", "any"};
  return {std::string(rule->area), act};
}

Needed Need(const web::Request& r) { return Need(r.method, r.path, r.query("sys"), r.query("name")); }

Needed NeedRovarin(std::string_view method, std::string_view path) {
  auto byMethod = [&] {
    return method == "GET" || method == "HEAD" ? "see" : method == "DELETE" ? "del" : "edit";
  };
  if (path == "/api/survey/photo/del") return {"quotes", "del"};
  bool quoteish = false;
  for (std::string_view p : {"/api/quote", "/api/survey", "/api/fsurvey", "/api/fphoto"})
    quoteish = quoteish || path.starts_with(p);
  if (quoteish) {
    // The ending decides over the method: POST to /api/fphoto/del needs del, POST to /api/fphoto
    // needs edit.
    if (path.ends_with("/delete") || path.ends_with("/del")) return {"quotes", "del"};
    return {"quotes", byMethod()};
  }
  // Stands before the "/api/po" prefix, which would otherwise ask for rights on pos.
  if (path == "/api/po/wostatus") return {"", "any"};
  if (path.starts_with("/api/po") || path == "/api/vendors") return {"pos", byMethod()};
  return {"", "any"};
}

Needed NeedRovarin(const web::Request& r) { return NeedRovarin(r.method, r.path); }

}  // namespace tessary::bwperm
