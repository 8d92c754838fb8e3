/*
 * Carries ledger operations out as one JSON request line to a helper process and one answer line
 * back. The operations build an argument object and go through ask, which holds the adapter's lock
 * for the whole exchange and sorts failures into offline and plain ones. They then check the shape
 * of the data it hands out before turning it into ledger records. startSage50 has to start the
 * helper first; once Close has ended it, ask reports offline. The time limits are process-wide,
 * behind a lock of their own, and are read afresh for each exchange and each close.
 */
#include "accountingsync/source/sage50.h"

#include <filesystem>

#include "accountingsync/source/frame.h"
#include "accountingsync/source/keys.h"
#include "accountingsync/source/providers.h"
#include "shared/core/text.h"

namespace tessary::acctsync {
namespace {

namespace fs = std::filesystem;

std::mutex gLimitsMu;
std::optional<Sage50Limits> gLimits;

// Returns a copy, so the lock is held only for the read and not while a caller waits on the
// helper. With nothing set, the struct's own defaults apply.
Sage50Limits limits() {
  std::lock_guard lock(gLimitsMu);
  return gLimits.value_or(Sage50Limits{});
}

constexpr const char* kUnexpected = "Sage 50: the Sage 50 helper sent back something unexpected";
// Fixed wording: a shortened limit, such as the 300 ms a test sets, gives the same text.
constexpr const char* kNoAnswer = "Sage 50 didn't answer within 5 minutes";

json::Value obj(std::initializer_list<std::pair<const char*, json::Value>> members) {
  json::Value v = json::Value::newObject();
  for (const auto& [k, m] : members) v.set(k, m);
  return v;
}

// A member of the answer, its name matched without regard to letter case.
const json::Value* member(const json::Value& v, std::string_view name) {
  for (const auto& [k, m] : v.object()) {
    // The sizes are compared first because this form of std::equal takes no end for name and would
    // read past it if k were longer.
    if (k.size() == name.size() &&
        std::equal(k.begin(), k.end(), name.begin(), [](char a, char b) {
          // std::tolower is undefined for negative values, which bytes above 0x7F are where char
          // is signed, hence the casts.
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        })) {
      return &m;
    }
  }
  return nullptr;
}

struct Reply {
  bool ok = false, offline = false;
  std::string error;
  json::Value data;
};

// The answer line as a reply; none when it isn't one.
std::optional<Reply> replyOf(std::string_view line) {
  auto v = json::parse(text::trimAscii(line));
  if (!v || !v->isObject()) return std::nullopt;
  Reply r;
  // A flag that is missing or null counts as false, but a number or a string in its place voids
  // the whole answer. An answer without "ok" is thus a refusal, not a success.
  for (auto [name, flag] : {std::pair{"ok", &r.ok}, std::pair{"offline", &r.offline}}) {
    const json::Value* m = member(*v, name);
    if (m && !m->isNull() && !m->isBool()) return std::nullopt;
    *flag = m && m->asBool();
  }
  if (const json::Value* e = member(*v, "error"); e && !e->isNull()) {
    if (!e->isString()) return std::nullopt;
    r.error = e->str();
  }
  // Without a "data" member r.data keeps its default, which the operations treat like an explicit
  // null.
  if (const json::Value* d = member(*v, "data")) r.data = *d;
  return r;
}

// A plain error rather than ErrOffline: the helper did answer, only with data of the wrong shape.
Error badData(const std::string& op) {
  return Error::msg("Sage 50: the answer to \"" + op + "\" doesn't read as what was asked for");
}

// A list of records from the answer's data; empty for null.
template <class T, class From>
Result<std::vector<T>> listOf(const std::string& op, const json::Value& data, From from) {
  std::vector<T> out;
  if (data.isNull()) return out;
  if (!data.isArray()) return fail(badData(op));
  for (const auto& e : data.array()) {
    // One element that isn't an object fails the whole list, so a caller doesn't take a partial
    // list for the full one.
    if (!e.isObject()) return fail(badData(op));
    out.push_back(from(e));
  }
  return out;
}

// Null becomes an empty string and a success, so the caller can't tell a null answer from an empty
// text.
Result<std::string> textOf(const std::string& op, const json::Value& data) {
  if (data.isNull()) return std::string();
  if (!data.isString()) return fail(badData(op));
  return data.str();
}

}  // namespace

std::string sage50HelperPath() { return (fs::path(exeDir()) / kSage50Helper).string(); }

// Takes effect at the next call of limits(); an exchange already under way keeps the deadline it
// worked out at its start.
void setSage50LimitsForTest(std::optional<Sage50Limits> l) {
  std::lock_guard lock(gLimitsMu);
  gLimits = l;
}

Sage50Acct::Sage50Acct(std::unique_ptr<platform::PipedChild> child, std::string company)
    : child_(std::move(child)), co_(std::move(company)) {}

pid_t Sage50Acct::helperPid() const { return child_ ? child_->pid() : -1; }

// The lock covers the request and its answer together. If two threads could interleave here, each
// might read the other's answer line. out is written only on success, so after a failure it holds
// what the caller put there.
Status Sage50Acct::ask(const std::string& op, const json::Value& args, json::Value* out) {
  std::lock_guard lock(mu_);
  if (!child_) return fail(ErrOffline, "the Sage 50 helper stopped (it was closed)");
  // Every request reads exactly one answer line: output waiting before a request was asked for
  // would shift each later answer onto the wrong request, so this helper can't be trusted any more.
  if (child_->outputWaiting()) {
    // child_ stays set after a kill here and below; resetting it is left to Close.
    child_->kill();
    return fail(ErrOffline, kUnexpected);
  }
  // JSON escapes a line feed inside a string, so the one added here is the one that ends the
  // request.
  std::string line = json::encode(obj({{"args", args}, {"op", op}}), {.escapeHtml = false}) + "\n";
  // One deadline serves both the write and the read: if writing takes 1 of 5 minutes, 4 are left
  // for the answer.
  auto deadline = std::chrono::steady_clock::now() + limits().answer;
  if (auto st = child_->write(line, deadline); !st) {
    child_->kill();
    // A write that runs out of time gets the same message as a late answer; other write failures
    // carry their own reason. Both are offline.
    if (st.error().is(platform::ErrTimedOut)) return fail(ErrOffline, kNoAnswer);
    return fail(ErrOffline, "the Sage 50 helper stopped (" + st.error().message() + ")");
  }
  auto got = child_->readLine(deadline);
  if (!got) {
    if (got.error().is(platform::ErrTimedOut)) {
      child_->kill();
      return fail(ErrOffline, kNoAnswer);
    }
    // The helper's output ended before a full line came. A last line without its line feed ends up
    // here too and isn't used, even if it would parse.
    return fail(ErrOffline, "Sage 50: the Sage 50 helper stopped");
  }
  auto r = replyOf(*got);
  // The helper is kept running in this case: one line was read for one request, so the next answer
  // still belongs to the next request.
  if (!r) return failMsg(kUnexpected);
  if (!r->ok) {
    std::string msg = "Sage 50: " + r->error;
    // "offline" matters only in a refusal; next to a true "ok" it is ignored.
    return r->offline ? fail(ErrOffline, msg) : failMsg(msg);
  }
  if (out) *out = r->data;
  return ok();
}

Result<std::optional<QbRef>> Sage50Acct::refOrNil(const std::string& op, const json::Value& args) {
  json::Value data;
  if (auto st = ask(op, args, &data); !st) return fail(st.error());
  if (data.isNull()) return std::optional<QbRef>();
  if (!data.isObject()) return fail(badData(op));
  QbRef r = refFrom(data);
  // One filled field is enough for a reference: an empty listID with the fullName "Acme" is still
  // returned.
  if (r.listID.empty() && r.fullName.empty()) return std::optional<QbRef>();
  return std::optional<QbRef>(r);
}

// The input is closed first because its end is what tells the helper to finish; a helper still
// waiting for requests would otherwise use up the whole close limit. Resetting child_ makes a
// second call return at once, which the destructor relies on after an explicit Close.
void Sage50Acct::Close() {
  if (!child_) return;
  child_->closeInput();
  child_->waitOrKill(limits().close);
  child_.reset();
}

// Answered from the name given at construction, without an exchange, so it works after Close as
// well.
Result<std::pair<std::string, std::string>> Sage50Acct::Company() {
  return std::pair{co_, std::string("Sage 50 U.S. Edition")};
}

Result<std::optional<QbRef>> Sage50Acct::FindCustomer(const std::string& name) {
  return refOrNil("findCustomer", obj({{"name", name}}));
}

Result<QbRef> Sage50Acct::AddCustomer(const json::Value& customer) {
  auto r = refOrNil("addCustomer", customer);
  if (!r) return fail(r.error());
  // r holds two layers: a failed exchange was returned above, and an empty reference inside a
  // success is an error here, since an add has to yield the new record.
  if (!*r) return failMsg("Sage 50 didn't send the customer back");
  return **r;
}

Result<std::vector<InvInfo>> Sage50Acct::FindInvoices(const std::string& refNumber) {
  json::Value data;
  if (auto st = ask("findInvoices", obj({{"refNumber", refNumber}}), &data); !st) return fail(st.error());
  return listOf<InvInfo>("findInvoices", data, invFrom);
}

Result<InvInfo> Sage50Acct::AddInvoice(const json::Value& invoice) {
  json::Value data;
  if (auto st = ask("addInvoice", invoice, &data); !st) return fail(st.error());
  // Null is an error here, while GetInvoice reads the same answer as "no such invoice".
  if (data.isNull()) return failMsg("Sage 50 didn't send the invoice back");
  if (!data.isObject()) return fail(badData("addInvoice"));
  return invFrom(data);
}

Result<std::optional<InvInfo>> Sage50Acct::GetInvoice(const std::string& id) {
  json::Value data;
  if (auto st = ask("getInvoice", obj({{"id", id}}), &data); !st) return fail(st.error());
  // A success without an invoice, so a caller can tell a deleted one from a failed exchange.
  if (data.isNull()) return std::optional<InvInfo>();
  if (!data.isObject()) return fail(badData("getInvoice"));
  return std::optional<InvInfo>(invFrom(data));
}

Result<std::string> Sage50Acct::AddPayment(const QbRef& customer, const InvInfo& inv, const json::Value& payment,
                                           const std::optional<QbRef>& deposit) {
  json::Value data;
  // Without a deposit account the member is sent as null rather than left out, so the request has
  // the same four members either way.
  json::Value args = obj({{"customer", refJson(customer)},
                          {"deposit", deposit ? refJson(*deposit) : json::Value()},
                          {"invoice", toJson(inv)},
                          {"payment", payment}});
  if (auto st = ask("addPayment", args, &data); !st) return fail(st.error());
  return textOf("addPayment", data);
}

Result<std::optional<QbRef>> Sage50Acct::FindVendor(const std::string& name) {
  return refOrNil("findVendor", obj({{"name", name}}));
}

Result<QbRef> Sage50Acct::AddVendor(const json::Value& vendor) {
  auto r = refOrNil("addVendor", vendor);
  if (!r) return fail(r.error());
  if (!*r) return failMsg("Sage 50 didn't send the vendor back");
  return **r;
}

Result<std::vector<BillInfo>> Sage50Acct::FindBills(const QbRef& vendor, const std::string& refNumber,
                                                    const std::string& date) {
  json::Value data;
  json::Value args = obj({{"date", date}, {"refNumber", refNumber}, {"vendor", refJson(vendor)}});
  if (auto st = ask("findBills", args, &data); !st) return fail(st.error());
  return listOf<BillInfo>("findBills", data, billFrom);
}

Result<BillInfo> Sage50Acct::AddBill(const json::Value& bill, const QbRef& vendor, const std::string& memo) {
  json::Value data;
  if (auto st = ask("addBill", obj({{"bill", bill}, {"memo", memo}, {"vendor", refJson(vendor)}}), &data); !st) {
    return fail(st.error());
  }
  if (data.isNull()) return failMsg("Sage 50 didn't send the bill back");
  if (!data.isObject()) return fail(badData("addBill"));
  return billFrom(data);
}

Result<std::optional<BillInfo>> Sage50Acct::GetBill(const std::string& id) {
  json::Value data;
  if (auto st = ask("getBill", obj({{"id", id}}), &data); !st) return fail(st.error());
  if (data.isNull()) return std::optional<BillInfo>();
  if (!data.isObject()) return fail(badData("getBill"));
  return std::optional<BillInfo>(billFrom(data));
}

Result<std::string> Sage50Acct::PayBill(const BillInfo& bill, const json::Value& billPay, double amount) {
  json::Value data;
  json::Value args = obj({{"amount", amount}, {"bill", toJson(bill)}, {"payment", billPay}});
  if (auto st = ask("payBill", args, &data); !st) return fail(st.error());
  return textOf("payBill", data);
}

Result<ListsOut> Sage50Acct::Lists() {
  json::Value data;
  if (auto st = ask("lists", json::Value(), &data); !st) return fail(st.error());
  // Null fails here as well, unlike in the lookups: there is no "none" for the lists.
  if (!data.isObject()) return fail(badData("lists"));
  return listsFrom(data);
}

Result<std::unique_ptr<Sage50Acct>> startSage50(const std::string& company) {
  std::string path = sage50HelperPath();
  std::error_code ec;
  // Checked before the start, so that a missing helper gets a message that says what to do instead
  // of a bare start failure.
  if (fs::status(path, ec).type() == fs::file_type::not_found || ec) {
    return failMsg(std::string(kSage50Helper) + " is missing from the " + kName + " folder - copy the whole folder again");
  }
  auto child = platform::PipedChild::start({path}, exeDir());
  if (!child) return failMsg("the Sage 50 helper couldn't start: " + child.error().message());
  auto a = std::make_unique<Sage50Acct>(std::move(*child), company);
  // With an empty name the helper runs without an "open" request, which sage50Companies needs
  // because no company is chosen yet at that point.
  if (!company.empty()) {
    if (auto st = a->ask("open", obj({{"appId", loadKeys().sage50AppId}, {"company", company}}), nullptr); !st) {
      a->Close();
      return fail(st.error());
    }
  }
  return a;
}

Result<std::unique_ptr<Acct>> newSage50(const Config& c) {
  // Trimming serves only this check: a name with spaces around it goes to the helper as it was
  // entered.
  if (text::trimAscii(c.sage50Company).empty()) {
    return fail(ErrOffline, std::string("pick the Sage 50 company on the ") + kName + " page");
  }
  auto a = startSage50(c.sage50Company);
  if (!a) return fail(a.error());
  return std::unique_ptr<Acct>(std::move(*a));
}

void registerSage50() { setAcctOpener("sage50", newSage50); }

Result<std::vector<std::string>> sage50Companies() {
  auto a = startSage50("");
  if (!a) return fail(a.error());
  json::Value data;
  // The status is kept until after Close, so the helper is ended whether or not the request
  // worked.
  Status st = (*a)->ask("companies", obj({{"appId", loadKeys().sage50AppId}}), &data);
  (*a)->Close();
  if (!st) return fail(st.error());
  std::vector<std::string> names;
  if (data.isNull()) return names;
  if (!data.isArray()) return fail(badData("companies"));
  for (const auto& n : data.array()) {
    if (!n.isString()) return fail(badData("companies"));
    names.push_back(n.str());
  }
  return names;
}

}  // namespace tessary::acctsync
