/*
 * Carries ledger operations over HTTP between a caller and a FakeBook held by the test. On the
 * caller's side RemoteLedger packs the arguments into a JSON object, posts it to a path named
 * after the operation and turns the answer back into the type that operation returns. On the other
 * side ServedLedger::open sets up a handler that parses the body and passes it to call, which runs
 * the same operation on a FakeLedger under the lock and wraps the outcome as value or error.
 * Argument names are plain strings on both sides, so the two must change together.
 */
#include "accountingsync/source/fakeledger_served.h"

#include <cstdlib>
#include <thread>

#include "shared/web/client.h"
#include "shared/web/server.h"

namespace tessary::acctsync {
namespace {

template <class T, class F>
json::Value listJson(const std::vector<T>& list, F to) {
  json::Value a = json::Value::newArray();
  for (const auto& e : list) a.push(to(e));
  return a;
}

// Null means no reference: a lookup without a match, or a payment sent without a deposit.
std::optional<QbRef> optRef(const json::Value& v) {
  if (v.isNull()) return std::nullopt;
  return refFrom(v);
}

json::Value optJson(const std::optional<QbRef>& r) { return r ? refJson(*r) : json::Value(); }

// Picks the operations that write to the book; the others are answered without the delay. A new
// operation that writes must match here, or its answer comes at once.
bool isChange(const std::string& op) { return op.starts_with("Add") || op == "PayBill"; }

class RemoteLedger final : public Acct {
 public:
  explicit RemoteLedger(std::string url) : url_(std::move(url)) {}

  Result<BillInfo> AddBill(const json::Value& bill, const QbRef& vendor, const std::string& memo) override {
    return ask("AddBill", args({{"bill", bill}, {"vendor", refJson(vendor)}, {"memo", memo}}), billFrom);
  }
  Result<QbRef> AddCustomer(const json::Value& customer) override {
    return ask("AddCustomer", args({{"customer", customer}}), refFrom);
  }
  Result<InvInfo> AddInvoice(const json::Value& invoice) override {
    return ask("AddInvoice", args({{"invoice", invoice}}), invFrom);
  }
  Result<std::string> AddPayment(const QbRef& customer, const InvInfo& inv, const json::Value& payment,
                                 const std::optional<QbRef>& deposit) override {
    return ask("AddPayment",
               args({{"customer", refJson(customer)},
                     {"invoice", toJson(inv)},
                     {"payment", payment},
                     {"deposit", optJson(deposit)}}),
               [](const json::Value& v) { return v.str(); });
  }
  Result<QbRef> AddVendor(const json::Value& vendor) override {
    return ask("AddVendor", args({{"vendor", vendor}}), refFrom);
  }
  Result<std::pair<std::string, std::string>> Company() override {
    return ask("Company", args({}), [](const json::Value& v) {
      return std::pair<std::string, std::string>{v.memberText("company"), v.memberText("product")};
    });
  }
  Result<std::vector<BillInfo>> FindBills(const QbRef& vendor, const std::string& refNumber,
                                          const std::string& date) override {
    return ask("FindBills", args({{"vendor", refJson(vendor)}, {"refNumber", refNumber}, {"date", date}}),
               [](const json::Value& v) { return eachOf<BillInfo>(v, billFrom); });
  }
  Result<std::optional<QbRef>> FindCustomer(const std::string& name) override {
    return ask("FindCustomer", args({{"name", name}}), optRef);
  }
  Result<std::vector<InvInfo>> FindInvoices(const std::string& refNumber) override {
    return ask("FindInvoices", args({{"refNumber", refNumber}}),
               [](const json::Value& v) { return eachOf<InvInfo>(v, invFrom); });
  }
  Result<std::optional<QbRef>> FindVendor(const std::string& name) override {
    return ask("FindVendor", args({{"name", name}}), optRef);
  }
  Result<std::optional<BillInfo>> GetBill(const std::string& id) override {
    return ask("GetBill", args({{"id", id}}), [](const json::Value& v) {
      return v.isNull() ? std::optional<BillInfo>() : std::optional<BillInfo>(billFrom(v));
    });
  }
  Result<std::optional<InvInfo>> GetInvoice(const std::string& id) override {
    return ask("GetInvoice", args({{"id", id}}), [](const json::Value& v) {
      return v.isNull() ? std::optional<InvInfo>() : std::optional<InvInfo>(invFrom(v));
    });
  }
  Result<ListsOut> Lists() override { return ask("Lists", args({}), listsFrom); }
  Result<std::string> PayBill(const BillInfo& bill, const json::Value& billPay, double amount) override {
    return ask("PayBill", args({{"bill", toJson(bill)}, {"billPay", billPay}, {"amount", amount}}),
               [](const json::Value& v) { return v.str(); });
  }

 private:
  static json::Value args(std::initializer_list<std::pair<const char*, json::Value>> members) {
    json::Value o = json::Value::newObject();
    for (const auto& [k, v] : members) o.set(k, v);
    return o;
  }

  // The result type follows from what the converter returns, so each method picks it that way:
  // optRef gives an optional reference, billFrom a bill. Failures fall into two kinds. No answer,
  // a bad status or a body that is no object is offline, as is an error marked offline; any other
  // error keeps its text as a plain failure, as a scripted fails entry does.
  template <class F>
  auto ask(const std::string& op, const json::Value& a, F from) -> Result<decltype(from(json::Value()))> {
    auto offline = [&](const std::string& why) {
      return fail(Error::wrap(op, Error(ErrOffline, "QuickBooks Online can't be reached (" + why + ")")));
    };
    web::Client::Request req;
    req.method = "POST";
    req.url = url_ + "/" + op;
    // With a server delay above this, the caller sees offline although the change was made.
    req.timeout = std::chrono::seconds(20);
    auto res = client_.postJson(req, a);
    if (!res) return offline(res.error().message());
    if (!res->ok() || !res->body.isObject()) return offline("answer " + std::to_string(res->status));
    const json::Value& body = res->body;
    if (const json::Value* e = body.find("error")) {
      if (body.memberBool("offline")) return offline(e->str());
      return failMsg(e->str());
    }
    // A null value gets here as a success, and the converters for optional results turn it into an
    // empty one.
    return from(body["value"]);
  }

  std::string url_;
  web::Client client_;
};

}  // namespace

ServedLedger::ServedLedger(std::shared_ptr<FakeBook> book, std::chrono::milliseconds answerAfterChange)
    : book_(std::move(book)), delay_(answerAfterChange) {
  // Port 0 lets the system choose a free port; open stores the number for url and restart.
  open(0);
}

ServedLedger::~ServedLedger() {
  // The handler uses this object's members, so the server is closed while they still exist.
  if (server_) server_->close();
}

std::string ServedLedger::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

// The handler captures this, so the object must outlive the server and stay at one address.
void ServedLedger::open(int port) {
  server_ = std::make_unique<web::Server>([this](web::ResponseWriter& w, web::Request& r) {
    auto bytes = r.readAll();
    auto a = json::parse(bytes ? *bytes : "");
    // Drops the leading slash: /AddBill becomes AddBill.
    std::string op = r.path.substr(r.path.empty() ? 0 : 1);
    // Null means bad JSON, a body that is no object or an operation that call doesn't know; all
    // get a 400.
    json::Value out = a && a->isObject() ? call(op, *a) : json::Value();
    if (out.isNull()) {
      w.writeHeader(400);
      return;
    }
    // The change is made: the answer comes later, as a ledger's does over the network.
    if (isChange(op) && out.find("value") != nullptr) std::this_thread::sleep_for(delay_);
    w.header().set("Content-Type", "application/json");
    w.writeHeader(200);
    (void)w.write(json::encode(out));
  });
  // Right after a restart the port may still be held for a moment.
  for (int tries = 0;; ++tries) {
    auto id = server_->listen("127.0.0.1:" + std::to_string(port));
    if (id) {
      port_ = server_->port(*id);
      if (!server_->serve(*id)) std::abort();
      return;
    }
    // A hundred waits of 50 ms give the port about 5 seconds; after that the whole test process is
    // stopped.
    if (tries == 100) std::abort();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void ServedLedger::restart() {
  server_->close();
  server_.reset();
  // port_ still holds the old number, so a RemoteLedger made earlier reaches the new server at its
  // url.
  open(port_);
}

json::Value ServedLedger::call(const std::string& op, const json::Value& a) {
  // Held for this one operation and free again before the handler's delay, so other calls get in
  // while a change waits to be answered. onCall hooks run under it too and must not call withBook,
  // which would lock mu_ a second time.
  std::lock_guard lock(mu_);
  // A fresh ledger per call loses nothing, as all state is in the book.
  FakeLedger l(book_);
  json::Value out = json::Value::newObject();
  // Fills out with either value or error, and offline only beside an error; the second argument
  // shapes a success into JSON.
  auto put = [&](auto r, auto to) {
    if (r) {
      out.set("value", to(*r));
      return;
    }
    out.set("error", r.error().message());
    if (isOffline(r.error())) out.set("offline", true);
  };
  auto same = [](const auto& v) { return json::Value(v); };
  auto bill = [](const BillInfo& b) { return toJson(b); };
  auto inv = [](const InvInfo& i) { return toJson(i); };
  if (op == "AddBill") {
    put(l.AddBill(a["bill"], refFrom(a["vendor"]), a.memberText("memo")), bill);
  } else if (op == "AddCustomer") {
    put(l.AddCustomer(a["customer"]), refJson);
  } else if (op == "AddInvoice") {
    put(l.AddInvoice(a["invoice"]), inv);
  } else if (op == "AddPayment") {
    put(l.AddPayment(refFrom(a["customer"]), invFrom(a["invoice"]), a["payment"], optRef(a["deposit"])),
        same);
  } else if (op == "AddVendor") {
    put(l.AddVendor(a["vendor"]), refJson);
  } else if (op == "Company") {
    put(l.Company(), [](const std::pair<std::string, std::string>& c) {
      json::Value v = json::Value::newObject();
      v.set("company", c.first);
      v.set("product", c.second);
      return v;
    });
  } else if (op == "FindBills") {
    put(l.FindBills(refFrom(a["vendor"]), a.memberText("refNumber"), a.memberText("date")),
        [&](const std::vector<BillInfo>& v) { return listJson(v, bill); });
  } else if (op == "FindCustomer") {
    put(l.FindCustomer(a.memberText("name")), optJson);
  } else if (op == "FindInvoices") {
    put(l.FindInvoices(a.memberText("refNumber")),
        [&](const std::vector<InvInfo>& v) { return listJson(v, inv); });
  } else if (op == "FindVendor") {
    put(l.FindVendor(a.memberText("name")), optJson);
  } else if (op == "GetBill") {
    put(l.GetBill(a.memberText("id")),
        [&](const std::optional<BillInfo>& b) { return b ? bill(*b) : json::Value(); });
  } else if (op == "GetInvoice") {
    put(l.GetInvoice(a.memberText("id")),
        [&](const std::optional<InvInfo>& i) { return i ? inv(*i) : json::Value(); });
  } else if (op == "Lists") {
    put(l.Lists(), [](const ListsOut& lists) { return toJson(lists); });
  } else if (op == "PayBill") {
    put(l.PayBill(billFrom(a["bill"]), a["billPay"], numberOf(a, "amount")), same);
  } else {
    return json::Value();
  }
  return out;
}

std::unique_ptr<Acct> remoteLedger(const std::string& url) { return std::make_unique<RemoteLedger>(url); }

}  // namespace tessary::acctsync
