// The office's pick lists from QuickBooks Desktop: five whole-list reads in one session, written
// to customers.json and items.json only when all five answered.
#include <cmath>
#include <memory>
#include <set>

#include "accountingsync/source/checks.h"
#include "accountingsync/source/session.h"

namespace tessary::acctsync {
namespace {

// Shared by the five handlers and the closing step. Group members and rates are kept apart from
// the items because a group may arrive before the tax items it points to, so its rate can't be
// summed until the whole item list is in.
struct listsBuf {
  ListsOut out;
  std::map<std::string, std::vector<std::string>> groupRefs;  // group ListID -> member ListIDs
  std::map<std::string, double> rates;                         // sales tax item ListID -> rate
  // Raised once for each step whose answer was read; afterLists compares it with five, so a new
  // step in listSteps means changing that number too.
  int okParts = 0;
};

using Reader = void (*)(listsBuf&, const xnode&);

json::Value entry(const xnode& r, std::initializer_list<std::pair<const char*, const char*>> keys) {
  json::Value e = json::Value::newObject();
  for (const auto& [key, elem] : keys) e.set(key, r.s({elem}));
  return e;
}

void readCustomers(listsBuf& b, const xnode& n) {
  for (const auto& r : n.Kids) {
    if (r.Name != "CustomerRet") continue;
    json::Value e = entry(r, {{"listID", "ListID"}, {"fullName", "FullName"}, {"name", "Name"},
                              {"companyName", "CompanyName"}, {"contact", "Contact"}, {"phone", "Phone"},
                              {"email", "Email"}});
    // The first BillAddress is used and the loop stops there; a customer without one gets no
    // billTo member.
    for (const auto& k : r.Kids) {
      if (k.Name != "BillAddress") continue;
      e.set("billTo", entry(k, {{"addr1", "Addr1"}, {"addr2", "Addr2"}, {"city", "City"}, {"state", "State"},
                                {"postalCode", "PostalCode"}}));
      break;
    }
    b.out.Customers.push_back(std::move(e));
  }
}

void readItems(listsBuf& b, const xnode& n) {
  for (const auto& r : n.Kids) {
    // The type is what stands between "Item" and "Ret": ItemServiceRet has 14 characters, so
    // substr(4, 7) gives Service. The size test keeps that subtraction from going below zero.
    if (r.Name.size() < 7 || !r.Name.starts_with("Item") || !r.Name.ends_with("Ret")) continue;
    std::string type = r.Name.substr(4, r.Name.size() - 7);
    json::Value e = entry(r, {{"listID", "ListID"}, {"fullName", "FullName"}});
    e.set("type", type);
    std::string id = r.s({"ListID"});
    if (type == "SalesTax") {
      double rate = r.f({"TaxRate"});
      // The rate is kept as a double for the group sums, while the item itself gets the number
      // parsed from the text, and the double only when that text is no number.
      b.rates[id] = rate;
      // As QuickBooks sent it: only group rates are computed (and rounded).
      auto exact = json::Value::number(r.s({"TaxRate"}));
      e.set("taxRate", exact ? *exact : json::Value(rate));
    } else if (type == "SalesTaxGroup") {
      // Indexing creates the member list even for a group that names no tax items, which then sums
      // to 0.
      auto& members = b.groupRefs[id];
      for (const auto& k : r.Kids) {
        if (k.Name == "ItemSalesTaxRef") members.push_back(k.s({"ListID"}));
      }
      // A placeholder that afterLists overwrites with the summed rate.
      e.set("taxRate", 0);
    }
    b.out.Items.push_back(std::move(e));
  }
}

void readTaxCodes(listsBuf& b, const xnode& n) {
  for (const auto& r : n.Kids) {
    if (r.Name != "SalesTaxCodeRet") continue;
    json::Value e = entry(r, {{"listID", "ListID"}, {"name", "Name"}});
    e.set("taxable", r.s({"IsTaxable"}) == "true");
    b.out.TaxCodes.push_back(std::move(e));
  }
}

void readMethods(listsBuf& b, const xnode& n) {
  for (const auto& r : n.Kids) {
    if (r.Name == "PaymentMethodRet") {
      b.out.Methods.push_back(entry(r, {{"listID", "ListID"}, {"name", "Name"}, {"type", "PaymentMethodType"}}));
    }
  }
}

void readAccounts(listsBuf& b, const xnode& n) {
  static const std::set<std::string> kKept = {"Expense",          "OtherExpense", "CostOfGoodsSold", "FixedAsset",
                                              "OtherCurrentAsset", "Bank",         "CreditCard"};
  for (const auto& r : n.Kids) {
    if (r.Name != "AccountRet") continue;
    // Tested before the type filter, so Undeposited Funds goes to Undep and stays out of Accounts
    // whatever its type.
    if (r.s({"SpecialAccountType"}) == "UndepositedFunds") {
      b.out.Undep = QbRef{r.s({"ListID"}), r.s({"FullName"})};
      continue;
    }
    if (!kKept.contains(r.s({"AccountType"}))) continue;
    b.out.Accounts.push_back(entry(
        r, {{"listID", "ListID"}, {"fullName", "FullName"}, {"type", "AccountType"}, {"number", "AccountNumber"}}));
  }
}

// Five decimals, halves away from zero.
double fiveDecimals(double v) { return std::round(v * 100000) / 100000; }

// Runs after the last step. A group holding items of 6.25 and 1.5 becomes 7.75, and rounding
// removes binary noise such as 0.1 + 0.2 giving 0.30000000000000004. A member ID with no rate in
// the map adds nothing.
void afterLists(listsBuf& b, const exchange::store& x) {
  if (b.okParts < 5) return;
  for (auto& item : b.out.Items) {
    if (item.memberText("type") != "SalesTaxGroup") continue;
    double sum = 0;
    for (const auto& member : b.groupRefs[item.memberText("listID")]) {
      if (auto it = b.rates.find(member); it != b.rates.end()) sum += it->second;
    }
    item.set("taxRate", fiveDecimals(sum));
  }
  std::map<std::string, int> counted;
  // The refresh is counted only when writeLists reports success.
  if (writeLists(x, b.out, counted, loadConfig(), true)) countCurrent("listsRefreshed");
}

}  // namespace

// Each call makes its own buffer, so okParts starts at 0 for every session. The steps share it
// through the shared_ptr, which keeps it alive after this function returns.
Steps listSteps(const exchange::store& x) {
  auto buf = std::make_shared<listsBuf>();
  // make captures by reference, but the closures it returns copy doc, buf and read, because they
  // run after its locals are gone.
  auto make = [&](const char* name, const char* query, Reader read) {
    std::string doc = qbDoc(std::string("<") + query + " requestID=\"1\"><ActiveStatus>ActiveOnly</ActiveStatus></" +
                            query + ">");
    return step{
        .name = name,
        .build = [doc] { return doc; },
        .handle = [buf, read](const std::vector<rs>& got) -> Status {
          if (got.empty()) return failMsg("no answer");
          const rs& a = got.front();
          // "Not found" means an empty list and still counts as answered; otherwise an office with
          // no payment methods would never get its lists.
          if (!a.ok() && !a.notFound()) return failMsg(a.err());
          read(*buf, a.n);
          ++buf->okParts;
          return {};
        },
        .after = nullptr,
    };
  };
  Steps out{make("customers", "CustomerQueryRq", readCustomers), make("items", "ItemQueryRq", readItems),
            make("tax codes", "SalesTaxCodeQueryRq", readTaxCodes),
            make("payment methods", "PaymentMethodQueryRq", readMethods),
            make("accounts", "AccountQueryRq", readAccounts)};
  // Hung on the last step so that it sees what all the handlers gathered. The store is copied into
  // the closure, so the caller's reference need not outlive this call.
  out.back().after = [buf, x] { afterLists(*buf, x); };
  return out;
}

}  // namespace tessary::acctsync
