// New customers through QuickBooks Desktop: a look-up by name, then an add only when QuickBooks
// has none by that name. A customer QuickBooks already holds is never changed.
#include <memory>

#include "accountingsync/source/posting.h"
#include "accountingsync/source/session.h"
#include "shared/core/text.h"

namespace tessary::acctsync {
namespace {

// Shared by the check and the add step of one customer. Once result is set the matter is decided:
// a later build sends nothing, and the add step's after files the result.
struct CustJob {
  std::string id;
  json::Value job;
  std::optional<json::Value> result;  // none until a step decides
};

json::Value custResult(const CustJob& c, std::string_view status) {
  json::Value r = json::Value::newObject();
  r.set("status", status);
  if (std::string k = c.job.memberText("keySystemId"); !k.empty()) r.set("keySystemId", k);
  r.set("at", exchange::nowISO());
  return r;
}

// The customer of the first CustomerRet of the answer into the result.
void setCustomer(json::Value& r, const rs& a) {
  // Without a CustomerRet the result is left as it is, and an empty ListID or FullName sets no
  // key.
  const xnode* ret = a.n.find("CustomerRet");
  if (ret == nullptr) return;
  if (std::string v = ret->s({"ListID"}); !v.empty()) r.set("listID", v);
  if (std::string v = ret->s({"FullName"}); !v.empty()) r.set("fullName", v);
}

// The refusal is kept as the job's result and the step itself reports success, so the session can
// go on with its other steps.
Status failed(CustJob& c, const rs& a) {
  json::Value r = custResult(c, "failed");
  r.set("error", a.err());
  c.result = r;
  return {};
}

std::string addMessage(const json::Value& j) {
  std::string m = "<CustomerAddRq requestID=\"1\"><CustomerAdd>";
  // The name is cut to 41 here and in the look-up alike, so the name that was checked is the one
  // added.
  m += el("Name", cut(j.memberText("name"), 41));
  m += el("CompanyName", cut(j.memberText("companyName"), 41));
  m += el("FirstName", cut(j.memberText("firstName"), 25));
  m += el("LastName", cut(j.memberText("lastName"), 25));
  m += addrXML(j["billTo"], "BillAddress");
  m += el("Phone", cut(j.memberText("phone"), 21));
  m += el("AltPhone", cut(j.memberText("altPhone"), 21));
  m += el("Email", cut(j.memberText("email"), 1023));
  m += el("Contact", cut(j.memberText("contact"), 41));
  if (std::string tax = j.memberText("taxCode"); !tax.empty()) {
    m += "<SalesTaxCodeRef><FullName>" + xesc(tax) + "</FullName></SalesTaxCodeRef>";
  }
  return m + "</CustomerAdd></CustomerAddRq>";
}

}  // namespace

Steps customerSteps(const exchange::store& x, const std::string& id) {
  auto c = std::make_shared<CustJob>();
  c->id = id;
  // A job that can't be read, or that isn't an object, gives no steps and leaves no result.
  if (!x.read("outbox/" + std::string(exchange::kCustomer) + "-" + id + ".json", c->job) || !c->job.isObject()) {
    return {};
  }
  if (cut(c->job.memberText("name"), 41).empty()) {
    // A query without a name would match every customer: decided here, nothing is asked.
    c->result = custResult(*c, "failed");
    c->result->set("error", "A customer without a name can't be added to QuickBooks.");
  }
  step check{
      .name = "customer check " + id,
      .build =
          [c] {
            // With a result already set there is nothing to ask, and the empty text stands for no
            // request.
            if (c->result) return std::string();
            return qbDoc("<CustomerQueryRq requestID=\"1\">" + el("FullName", cut(c->job.memberText("name"), 41)) +
                         "</CustomerQueryRq>");
          },
      .handle = [c](const std::vector<rs>& got) -> Status {
        // An empty answer is an error of the step. No result is set, so after leaves the job in
        // the outbox.
        if (got.empty()) return failMsg("no answer");
        const rs& a = got.front();
        if (a.ok()) {
          json::Value r = custResult(*c, "name-in-use");
          setCustomer(r, a);
          r.set("error", text::quoted(r.memberText("fullName")) + " is already a customer in QuickBooks.");
          c->result = r;
          return {};
        }
        // Leaving result empty is what lets the add step send its request.
        if (a.notFound()) return {};
        return failed(*c, a);
      },
      .after = nullptr,
  };
  step add{
      .name = "customer add " + id,
      .build = [c] { return c->result ? std::string() : qbDoc(addMessage(c->job)); },
      .handle = [c](const std::vector<rs>& got) -> Status {
        if (got.empty()) return failMsg("no answer");
        const rs& a = got.front();
        if (!a.ok()) return failed(*c, a);
        json::Value r = custResult(*c, "created");
        setCustomer(r, a);
        c->result = r;
        return {};
      },
      .after =
          [c, x] {
            // Reached without a result when the session ended before an answer came. The outbox is
            // then left alone.
            if (!c->result) return;
            doneOutbox(x, exchange::kCustomer, c->id, *c->result);
            // Names in use and failures are filed as well, but only a customer really added
            // counts.
            if (c->result->memberText("status") == "created") countCurrent("customersAdded");
          },
  };
  return {std::move(check), std::move(add)};
}

}  // namespace tessary::acctsync
