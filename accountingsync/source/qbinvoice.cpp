// Invoices and payments through QuickBooks Desktop. An invoice is looked up by its number first:
// one of the same customer and subtotal is this job's, posted by an earlier session, and a payment
// carrying the job's reference among its linked transactions was received already. Nothing is
// added on a lost look-up; a lost payment answer leaves the job queued, so the next session's
// look-up finds what QuickBooks took instead of receiving it twice.
#include <cctype>
#include <cmath>
#include <memory>

#include "accountingsync/source/frame.h"
#include "accountingsync/source/payref.h"
#include "accountingsync/source/posting.h"
#include "accountingsync/source/qbsteps.h"
#include "accountingsync/source/session.h"
#include "shared/core/text.h"

namespace tessary::acctsync {
namespace {

// Trims, then folds byte by byte: " rosa DIAZ " and "Rosa Diaz" both become "rosa diaz". The cast
// to unsigned char is needed because std::tolower is undefined for negative char values.
std::string lowerText(std::string_view v) {
  std::string s(text::trimAscii(v));
  for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

// Kind "invoice" with id "i1" gives "outbox/invoice-i1.json".
std::string jobPath(std::string_view kind, const std::string& id) {
  return "outbox/" + std::string(kind) + "-" + id + ".json";
}

// The invoice as the direct pass's records hold it, for the result both share.
InvInfo invInfoOf(const xnode& ret) {
  InvInfo i;
  i.ID = ret.s({"TxnID"});
  i.RefNumber = ret.s({"RefNumber"});
  i.Date = ret.s({"TxnDate"});
  // Stays null when the answer names no customer; refOf turns that into an empty reference.
  const xnode* cust = nullptr;
  for (const auto& k : ret.Kids) {
    if (k.Name == "CustomerRef") {
      cust = &k;
      break;
    }
  }
  i.Customer = refOf(cust);
  i.Subtotal = ret.f({"Subtotal"});
  i.Tax = ret.f({"SalesTaxTotal"});
  // The total is summed here, not read from the answer: a subtotal of 100 with 0.01 tax gives
  // 100.01.
  i.Total = i.Subtotal + i.Tax;
  // num keeps a missing balance apart from a balance of 0, which f would not show.
  i.Balance = ret.num({"BalanceRemaining"});
  i.Memo = ret.s({"Memo"});
  i.Payments = linkedPays(ret);
  return i;
}

// A ListID in the job decides alone: with a different ListID the invoice is another customer's,
// even under an equal name. Names are compared only when the job has no ListID.
bool sameCustomer(const QbRef& job, const xnode& ret) {
  if (!job.listID.empty()) return job.listID == ret.s({"CustomerRef", "ListID"});
  return lowerText(job.fullName) == lowerText(ret.s({"CustomerRef", "FullName"}));
}

// A failed invoice still carries its three money members, as zeros.
json::Value failedInvoice(std::string_view error) {
  json::Value r = failedWith(error);
  r.set("qbTotal", 0);
  r.set("qbTax", 0);
  r.set("total", 0);
  return r;
}

// Without a transaction ID the member is left out rather than set empty.
json::Value postedPay(std::string_view txn) {
  json::Value r = stamped("posted");
  if (!txn.empty()) r.set("txnID", txn);
  return r;
}

// An answer without BalanceRemaining says nothing of what is owed: never read as paid.
json::Value unknownBalance(const std::string& invoiceRef) {
  return failedWith("QuickBooks didn't say how much is still owed on invoice #" + invoiceRef +
                    ", so the payment wasn't posted.");
}

// Counts as posted for the callers: the job is finished and paymentsPosted goes up, though nothing
// was sent. The flag is what tells it from a payment QuickBooks took.
json::Value alreadyPaid() {
  json::Value r = stamped("posted");
  r.set("alreadyPaid", true);
  return r;
}

// The payment as it goes out: its memo carrying the job's reference.
json::Value referenced(json::Value payment, const std::string& ref) {
  // The payment is taken by value, so the memo is changed on a copy and the job's own payment
  // keeps its text.
  payment.set("memo", memoWithRef(payment.memberText("memo"), ref));
  return payment;
}

// The request receiving the payment against the invoice.
std::string receivePayment(const exchange::store& x, const QbRef& customer, const std::string& invoiceTxn,
                           const json::Value& payment) {
  return qbDoc("<ReceivePaymentAddRq requestID=\"1\">" + paymentAddXML(x, customer, invoiceTxn, payment) +
               "</ReceivePaymentAddRq>");
}

// The payment's result from the add's answer. A lost answer sets none: QuickBooks may have taken
// the payment, so the job stays queued and the next look-up finds it by its reference.
Status paymentAnswer(const std::vector<rs>& got, std::optional<json::Value>& result) {
  // Returning before result is set is what keeps the job queued: the after hooks finish a payment
  // only once it has a result.
  if (got.empty()) return failMsg("no answer");
  const rs& a = got.front();
  if (a.ok()) {
    const xnode* ret = firstRet(a, "ReceivePaymentRet");
    // An ok answer without a ReceivePaymentRet is still a posted payment, just without its txnID.
    result = postedPay(ret != nullptr ? ret->s({"TxnID"}) : "");
  } else {
    // An error answer, unlike a lost one, settles the payment as failed.
    result = failedWith(a.err());
  }
  return {};
}

void paymentPosted() {
  countCurrent("paymentsPosted");
}

// The outcome of the status write is dropped on purpose: the payment is posted whether or not the
// mark could be erased.
void dropPaymentCheck(const exchange::store& x) {
  (void)x.status([](json::Value& s) { s.erase("lastPaymentCheck"); });
}

// The state the four invoice steps share. The check either finds the invoice, refuses the job, or
// marks it absent; the add runs only on absent; the look-up fills the memos in linked; the payment
// step settles pay and writes the result. With neither decided nor absent set, the look-up was
// lost and the job waits.
struct InvJob {
  std::string id;
  json::Value job;
  json::Value res = json::Value::newObject();  // no status until decided
  bool decided = false;
  bool absent = false;  // the look-up answered that QuickBooks has no invoice under the number
  std::optional<double> balance;  // none until an answer said it
  // memoStep holds the same object, so its pays are assigned in place; putting a new object here
  // would cut the look-up off from the payment step.
  std::shared_ptr<MemoLookup> linked = std::make_shared<MemoLookup>();
  // Empty until the payment is settled, whether posted, failed or already paid.
  std::optional<json::Value> pay;
};

// Used for a found invoice and for a freshly added one, so the payment step needn't know which it
// was. It replaces the whole result, so extra members such as alreadyInQB must be set after it.
void takeInvoice(InvJob& j, const xnode& ret) {
  fillInvResult(j.res, ret, j.job);
  j.balance = ret.num({"BalanceRemaining"});
  j.linked->pays = linkedPays(ret);
}

// Sorts the answer to the number look-up. A failure status leaves both flags unset, so nothing is
// added and the job stays queued; an error from QuickBooks settles the job as failed.
Status checkAnswer(InvJob& j, const std::vector<rs>& got) {
  if (got.empty()) return failMsg("no answer");
  const rs& a = got.front();
  if (a.notFound()) {
    j.absent = true;
    return {};
  }
  if (!a.ok()) {
    j.res = failedInvoice(a.err());
    j.decided = true;
    return {};
  }
  QbRef cust = refFrom(j.job["customer"]);
  const xnode* first = nullptr;
  for (const auto& ret : a.n.Kids) {
    if (ret.Name != "InvoiceRet") continue;
    // Several invoices may share a number, so all are tried before refusing; the first is kept
    // only to name it in the message.
    if (first == nullptr) first = &ret;
    // The tax is not part of the match. With a job subtotal of 100, an invoice of 100.004 is the
    // same and one of 100.005 is not.
    if (sameCustomer(cust, ret) && moneyEq(ret.f({"Subtotal"}), numberOf(j.job, "subtotal"))) {
      takeInvoice(j, ret);
      j.res.set("alreadyInQB", true);
      j.decided = true;
      return {};
    }
  }
  // "ok" without any invoice says nothing for sure: nothing is added on it.
  if (first == nullptr) return failMsg("no invoice in the answer");
  j.res = failedInvoice("Invoice #" + j.job.memberText("refNumber") + " is already used in QuickBooks by another invoice (" +
                        first->s({"CustomerRef", "FullName"}) + ", " + first->s({"TxnDate"}) + "). It was not posted.");
  j.decided = true;
  return {};
}

// Runs after the payment step, also when that step sent nothing. It writes the result and closes
// the job, or returns early and leaves it in the outbox.
void invoiceAfter(InvJob& j, const exchange::store& x) {
  std::string status = j.res.memberText("status");
  if (status.empty()) return;
  // The invoice is in QuickBooks but its payment is still open. No result is written; the next
  // session finds the invoice by number and takes up the payment from there. A failed invoice
  // doesn't wait for its payment.
  if (j.job["payment"].isObject() && status == "posted" && !j.pay) return;
  // Must come before doneOutbox, or the result would be written without the payment's outcome.
  if (j.pay) j.res.set("payment", *j.pay);
  doneOutbox(x, exchange::kInvoice, j.id, j.res);
  countCurrent(status == "posted" ? "invoicesPosted" : "invoicesFailed");
  if (j.pay && j.pay->memberText("status") == "posted") {
    paymentPosted();
    dropPaymentCheck(x);
  }
}

}  // namespace

std::vector<LinkedPay> linkedPays(const xnode& ret) {
  std::vector<LinkedPay> out;
  for (const auto& k : ret.Kids) {
    // Linked transactions of other kinds than payments are kept too, with their type; memoStep
    // picks by type later. One without a type is dropped.
    if (k.Name != "LinkedTxn" || k.s({"TxnType"}).empty()) continue;
    out.push_back({.Type = k.s({"TxnType"}),
                   .Amount = k.f({"Amount"}),
                   .Date = k.s({"TxnDate"}),
                   .Ref = k.s({"RefNumber"}),
                   .ID = k.s({"TxnID"}),
                   .Memo = k.s({"Memo"})});
  }
  return out;
}

// Fetches the memos of the linked transactions with queries of their own and writes them into
// m->pays, where paymentWithRef can then look for a job's reference. Two linked payments P1 and P2
// of one type make a single query with two TxnIDs, so asked is 1. An empty string from build means
// nothing is sent.
step memoStep(std::string name, std::shared_ptr<MemoLookup> m, PayQueries queries, std::function<bool()> skip) {
  return step{
      .name = std::move(name),
      .build =
          [m, queries, skip] {
            // Reset before the skip, so a skipped build doesn't leave an older count behind for
            // handle to compare with.
            m->asked = 0;
            if (skip()) return std::string();
            std::string msg;
            for (const auto& [type, query] : queries) {
              std::string ids;
              for (const auto& p : m->pays) {
                if (p.Type == type) ids += el("TxnID", p.ID);
              }
              // A type with no linked transactions gets no query, as one without IDs would not be
              // limited to this invoice.
              if (ids.empty()) continue;
              // The counter doubles as the request ID: 0 for the first query, 1 for the next.
              msg += "<" + query + " requestID=\"" + std::to_string(m->asked++) + "\">" + ids + "</" + query + ">";
            }
            return msg.empty() ? std::string() : qbDoc(msg);
          },
      .handle = [m](const std::vector<rs>& got) -> Status {
        // Fewer answers than requests means some memos are missing, even if those that came are
        // all ok.
        bool whole = got.size() >= m->asked;
        for (const rs& a : got) {
          if (!a.ok()) {
            whole = false;
            continue;
          }
          for (const auto& ret : a.n.Kids) {
            std::string id = ret.s({"TxnID"});
            for (auto& p : m->pays) {
              // The check for an empty ID keeps an answer without TxnID from matching a linked
              // entry that has none either.
              if (!id.empty() && p.ID == id) p.Memo = ret.s({"Memo"});
            }
          }
        }
        if (!whole) {
          // Later steps read this flag and send no payment: one of the unread memos could carry
          // the job's reference.
          m->known = false;
          return failMsg("the linked payments couldn't be read");
        }
        return {};
      },
      .after = nullptr,
  };
}

json::Value stamped(std::string_view status) {
  json::Value r = json::Value::newObject();
  r.set("status", status);
  r.set("at", exchange::nowISO());
  return r;
}

json::Value failedWith(std::string_view error) {
  json::Value r = stamped("failed");
  r.set("error", error);
  return r;
}

// The pointer leads into the answer itself, so it must not be kept after the handler returns.
const xnode* firstRet(const rs& a, std::string_view name) {
  for (const auto& k : a.n.Kids) {
    if (k.Name == name) return &k;
  }
  return nullptr;
}

QbRef refOf(const xnode* ref) {
  if (ref == nullptr) return {};
  return {.listID = ref->s({"ListID"}), .fullName = ref->s({"FullName"})};
}

// Assigns a new value to r; whatever was set on it before is lost.
void fillInvResult(json::Value& r, const xnode& ret, const json::Value& job) { r = invRes(invInfoOf(ret), job); }

// qbXML expects child elements in a fixed order, so these lines can't be rearranged freely.
std::string invoiceAddXML(const json::Value& job) {
  std::string m = "<InvoiceAdd>";
  m += refXML(refFrom(job["customer"]), "CustomerRef");
  m += el("TxnDate", job.memberText("txnDate"));
  // Must cut to the same length as the look-up in invoiceSteps: "INV-2026-000123" is both asked
  // and added as "INV-2026-00".
  m += el("RefNumber", cut(job.memberText("refNumber"), 11));
  m += addrXML(job["billTo"], "BillAddress");
  m += el("PONumber", cut(job.memberText("poNumber"), 25));
  m += refXML(refFrom(job["salesTaxItem"]), "ItemSalesTaxRef");
  m += el("Memo", cut(job.memberText("memo"), 4095));
  if (std::string tax = job.memberText("customerTaxCode"); !tax.empty()) {
    m += "<CustomerSalesTaxCodeRef><FullName>" + xesc(tax) + "</FullName></CustomerSalesTaxCodeRef>";
  }
  if (job["lines"].isArray()) {
    for (const auto& line : job["lines"].array()) {
      m += "<InvoiceLineAdd>";
      m += refXML(refFrom(line["item"]), "ItemRef");
      m += el("Desc", cut(line.memberText("desc"), 4095));
      // Written even when it is zero: 1.5 gives "1.5", 2.0 gives "2" and 0 gives "0".
      m += "<Quantity>" + qtyStr(numberOf(line, "qty")) + "</Quantity>";
      m += el("Rate", moneyStr(numberOf(line, "rate")));
      // Sent beside the rate, not left to be worked out from it: a rate of 40.005 goes out as
      // 40.01 while the amount stays 40.00.
      m += el("Amount", moneyStr(numberOf(line, "amount")));
      m += std::string("<SalesTaxCodeRef><FullName>") + (line["taxable"].asBool() ? "Tax" : "Non") +
           "</FullName></SalesTaxCodeRef>";
      m += "</InvoiceLineAdd>";
    }
  }
  return m + "</InvoiceAdd>";
}

std::string paymentAddXML(const exchange::store& x, const QbRef& customer, const std::string& invoiceTxn,
                          const json::Value& payment) {
  // The default account by name. items.json replaces it only when its entry has a ListID or a
  // name; an entry with an empty ListID alone leaves the default.
  QbRef deposit{.listID = "", .fullName = "Undeposited Funds"};
  json::Value items;
  if (x.read("items.json", items) && items["undepositedFunds"].isObject()) {
    QbRef r = refFrom(items["undepositedFunds"]);
    if (!r.listID.empty() || !r.fullName.empty()) deposit = r;
  }
  // One string serves as the total and as the amount applied, so the two can't differ by rounding
  // and the whole payment goes to this invoice.
  std::string amount = moneyStr(numberOf(payment, "amount"));
  std::string m = "<ReceivePaymentAdd>";
  m += refXML(customer, "CustomerRef");
  m += el("TxnDate", payment.memberText("txnDate"));
  m += el("RefNumber", cut(payment.memberText("refNumber"), 20));
  m += el("TotalAmount", amount);
  m += refXML(refFrom(payment["methodRef"]), "PaymentMethodRef");
  m += el("Memo", withRefWithin(payment.memberText("memo"), payment.memberText("memo"), kQbdMemo));
  m += refXML(deposit, "DepositToAccountRef");
  m += "<AppliedToTxnAdd>" + el("TxnID", invoiceTxn) + el("PaymentAmount", amount) + "</AppliedToTxnAdd>";
  return m + "</ReceivePaymentAdd>";
}

// Builds the steps for one queued invoice: check, add, memo look-up, payment. They share one
// InvJob and decide in their build functions, when earlier answers are known. A job file that
// can't be read, or isn't an object, gives no steps.
Steps invoiceSteps(const exchange::store& x, const std::string& id) {
  auto j = std::make_shared<InvJob>();
  j->id = id;
  if (!x.read(jobPath(exchange::kInvoice, id), j->job) || !j->job.isObject()) return {};
  std::string ref = j->job.memberText("refNumber");
  // Asked under the number the add sends: QuickBooks keeps only its first 11 characters, so a
  // longer one asked whole would never be found and would be added again.
  std::string asked = cut(ref, 11);
  if (asked.empty()) {
    // A query without a number would list every invoice: decided here, nothing is asked.
    j->res = failedInvoice("An invoice without a number can't be posted to QuickBooks.");
    j->decided = true;
  }
  step check{
      .name = "invoice check " + ref,
      .build =
          [j, asked] {
            if (j->decided) return std::string();
            return qbDoc("<InvoiceQueryRq requestID=\"1\">" + el("RefNumber", asked) +
                         "<IncludeLinkedTxns>true</IncludeLinkedTxns></InvoiceQueryRq>");
          },
      .handle = [j](const std::vector<rs>& got) { return checkAnswer(*j, got); },
      .after = nullptr,
  };
  step add{
      .name = "invoice add " + ref,
      .build =
          [j] {
            // Only after QuickBooks said it has none: a lost look-up adds nothing.
            if (j->decided || !j->absent) return std::string();
            return qbDoc("<InvoiceAddRq requestID=\"1\">" + invoiceAddXML(j->job) + "</InvoiceAddRq>");
          },
      .handle = [j](const std::vector<rs>& got) -> Status {
        // Set even when the answer is lost: the job then ends as failed rather than staying
        // queued. Queued again, it is looked up by number first.
        j->decided = true;
        if (got.empty()) {
          j->res = failedInvoice("QuickBooks didn't answer");
          return {};
        }
        const rs& a = got.front();
        const xnode* ret = a.ok() ? firstRet(a, "InvoiceRet") : nullptr;
        if (ret != nullptr) {
          // Gives the payment step the balance and links of the new invoice.
          takeInvoice(*j, *ret);
        } else {
          j->res = failedInvoice(a.ok() ? "QuickBooks sent back no invoice" : a.err());
        }
        return {};
      },
      .after = nullptr,
  };
  // The store is captured by copy, since these functions run after invoiceSteps has returned.
  step pay{
      .name = "invoice payment " + ref,
      .build =
          [j, x] {
            if (!j->job["payment"].isObject() || j->res.memberText("status") != "posted" || j->pay) return std::string();
            if (!j->linked->known) return std::string();
            std::string tag = payRef(exchange::kInvoice, j->id);
            // Looked for before the balance: this job's own earlier payment may have brought the
            // balance to 0, and the result should then carry its txnID instead of alreadyPaid.
            if (const LinkedPay* earlier = paymentWithRef(j->linked->pays, tag)) {
              j->pay = postedPay(earlier->ID);
              return std::string();
            }
            if (!j->balance) {
              j->pay = unknownBalance(j->job.memberText("refNumber"));
              return std::string();
            }
            if (nothingOwed(*j->balance)) {
              j->pay = alreadyPaid();
              return std::string();
            }
            // The customer comes from the invoice's result, not from the job. The amount goes out
            // as the job has it, without the cap that paymentSteps applies.
            return receivePayment(x, refFrom(j->res["customer"]), j->res.memberText("txnID"),
                                  referenced(j->job["payment"], tag));
          },
      .handle = [j](const std::vector<rs>& got) { return paymentAnswer(got, j->pay); },
      .after = [j, x] { invoiceAfter(*j, x); },
  };
  // The skip condition is evaluated when the step is built into a request, so it sees the status
  // the check or the add has set.
  step memos = memoStep("invoice payment look-up " + ref, j->linked, {{"ReceivePayment", "ReceivePaymentQueryRq"}},
                        [j] { return !j->job["payment"].isObject() || j->res.memberText("status") != "posted"; });
  // The order matters: the look-up needs the links from the check or the add, and the payment
  // needs the memos.
  return {std::move(check), std::move(add), std::move(memos), std::move(pay)};
}

namespace {

// The state of a payment queued by itself for an invoice posted earlier. An empty res means
// undecided, and the job then stays in the outbox.
struct PayJob {
  std::string id;
  json::Value job;
  std::optional<json::Value> res;
  bool read = false;               // QuickBooks answered with the invoice
  std::optional<double> balance;  // its BalanceRemaining, when the answer said it
  std::shared_ptr<MemoLookup> linked = std::make_shared<MemoLookup>();
};

}  // namespace

// Asks for the invoice by its TxnID, not its number, so no matching of customer or subtotal is
// needed. The number only serves names and messages.
Steps paymentSteps(const exchange::store& x, const std::string& id) {
  auto j = std::make_shared<PayJob>();
  j->id = id;
  if (!x.read(jobPath(exchange::kPayment, id), j->job) || !j->job.isObject()) return {};
  std::string ref = j->job.memberText("invoiceRef");
  step check{
      .name = "payment check " + ref,
      .build =
          [j] {
            // The linked transactions show a payment an earlier session received for this job.
            return qbDoc("<InvoiceQueryRq requestID=\"1\">" + el("TxnID", j->job.memberText("invoiceTxnID")) +
                         "<IncludeLinkedTxns>true</IncludeLinkedTxns></InvoiceQueryRq>");
          },
      .handle = [j, ref](const std::vector<rs>& got) -> Status {
        if (got.empty()) return failMsg("no answer");
        const rs& a = got.front();
        if (a.notFound()) {
          // A deleted invoice won't come back under its TxnID, so this settles the job instead of
          // retrying.
          j->res = failedWith("Invoice #" + ref + " isn't in QuickBooks any more (deleted?) - the payment wasn't posted.");
          return {};
        }
        if (!a.ok()) {
          j->res = failedWith(a.err());
          return {};
        }
        const xnode* ret = firstRet(a, "InvoiceRet");
        if (ret == nullptr) return failMsg("no invoice in the answer");
        j->linked->pays = linkedPays(*ret);
        // Tells an invoice without links from one that was never read; without it, an empty list
        // could pass for no earlier payment.
        j->read = true;
        j->balance = ret->num({"BalanceRemaining"});
        return {};
      },
      .after = nullptr,
  };
  step add{
      .name = "payment add " + ref,
      .build =
          [j, x, ref] {
            // Sends nothing when the job is settled, the invoice wasn't read, or the memos are
            // incomplete. In the last two cases res stays empty and the job waits.
            if (j->res || !j->read || !j->linked->known) return std::string();
            if (const LinkedPay* earlier = paymentWithRef(j->linked->pays, payRef(exchange::kPayment, j->id))) {
              j->res = postedPay(earlier->ID);
              return std::string();
            }
            if (!j->balance) {
              j->res = unknownBalance(ref);
              return std::string();
            }
            if (nothingOwed(*j->balance)) {
              j->res = alreadyPaid();
              return std::string();
            }
            json::Value payment = j->job["payment"];
            // Caps the payment at what is owed: 120 against a balance of 100 is sent as 100. It
            // changes a copy, so the job keeps its amount.
            if (moneyMore(numberOf(payment, "amount"), *j->balance)) payment.set("amount", *j->balance);
            return receivePayment(x, refFrom(j->job["customer"]), j->job.memberText("invoiceTxnID"),
                                  referenced(payment, payRef(exchange::kPayment, j->id)));
          },
      .handle = [j](const std::vector<rs>& got) { return paymentAnswer(got, j->res); },
      .after =
          [j, x] {
            if (!j->res) return;
            doneOutbox(x, exchange::kPayment, j->id, *j->res);
            if (j->res->memberText("status") == "posted") {
              paymentPosted();
              dropPaymentCheck(x);
            }
          },
  };
  step memos = memoStep("payment look-up " + ref, j->linked, {{"ReceivePayment", "ReceivePaymentQueryRq"}},
                        [j] { return j->res || !j->read; });
  // The look-up goes between the check and the add, though it is built last.
  return {std::move(check), std::move(memos), std::move(add)};
}

}  // namespace tessary::acctsync
