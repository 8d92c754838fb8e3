// Vendor bills and their payments through QuickBooks Desktop. A bill is looked up by its vendor
// and number (or date) before it is added; one carrying the job's tag, or of the same amount and no
// other job's tag, is this job's. A bill payment is looked up among the bill's linked transactions
// by its reference before it is made. Lost look-ups add nothing; the job waits for the next session.
#include <cctype>
#include <memory>

#include "accountingsync/source/frame.h"
#include "accountingsync/source/payref.h"
#include "accountingsync/source/posting.h"
#include "accountingsync/source/qbsteps.h"
#include "accountingsync/source/session.h"
#include "shared/core/text.h"

namespace tessary::acctsync {
namespace {

// Works byte by byte. The cast to unsigned char is needed because std::tolower is undefined for
// negative values, which plain char can give for bytes above 127.
std::string lowerText(std::string s) {
  for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

// Run after a bill or a payment is posted. The outcome of the status write is ignored, so a
// failure here doesn't change the posted result.
void dropBillCheck(const exchange::store& x) {
  (void)x.status([](json::Value& s) { s.erase("lastBillCheck"); });
}

// What the four steps of one bill share. Each handler records what QuickBooks answered, and the
// next step's build reads these fields to choose between asking and staying silent. When neither a
// decision nor a definite "absent" was recorded, nothing is added.
struct BillJob {
  std::string id;
  json::Value job;
  json::Value res = json::Value::newObject();  // no status until decided
  std::optional<QbRef> vendor;
  bool vendorAbsent = false;  // the vendor look-up answered that QuickBooks has none
  bool billAbsent = false;    // the bill look-up answered and found none of this job's
  bool created = false;
  bool decided = false;

  // Replaces the whole result, so anything set on it earlier is gone; the fields that must survive
  // are added in billAfter.
  void failWith(const std::string& msg) {
    res = failedWith(msg);
    res.set("qbAmount", 0);
    decided = true;
  }
  // Needs vendor to be set. Both callers handle answers to requests that are built only with a
  // vendor. The amount is taken from QuickBooks' bill, not from the job.
  void posted(const xnode& ret) {
    res = stamped("posted");
    res.set("txnID", ret.s({"TxnID"}));
    res.set("vendor", refJson(*vendor));
    res.set("qbAmount", billAmount(ret));
    decided = true;
  }
};

// Cuts each text to a fixed length. The name is cut at 41 just as in the vendor look-up, so a
// vendor added under a shortened name is found under it the next time. An empty company falls back
// to the name.
std::string vendorAddXML(const json::Value& v) {
  std::string name = cut(v.memberText("name"), 41);
  std::string company = cut(v.memberText("company"), 41);
  std::string m = "<VendorAddRq requestID=\"1\"><VendorAdd>";
  m += el("Name", name);
  m += el("CompanyName", company.empty() ? name : company);
  m += addrXML(v["address"], "VendorAddress");
  m += el("Phone", cut(v.memberText("phone"), 21));
  m += el("Email", cut(v.memberText("email"), 1023));
  m += el("Contact", cut(v.memberText("contact"), 41));
  m += el("AccountNumber", cut(v.memberText("account"), 99));
  return m + "</VendorAdd></VendorAddRq>";
}

// With a number, the date plays no part: a bill with the same number on another day is found too.
// Without one, the range runs from the bill's date to the same date, so that vendor's bills of
// that single day come back. The filters stand in the order qbXML's schema demands.
std::string billQueryXML(const BillJob& b) {
  std::string ref = cut(b.job.memberText("refNumber"), 20);
  std::string entity = "<EntityFilter>" + el("ListID", b.vendor->listID) + "</EntityFilter>";
  if (!ref.empty()) {
    return "<BillQueryRq requestID=\"1\">" + entity + "<RefNumberFilter><MatchCriterion>Equals</MatchCriterion>" +
           el("RefNumber", ref) + "</RefNumberFilter></BillQueryRq>";
  }
  std::string date = b.job.memberText("txnDate");
  return "<BillQueryRq requestID=\"1\"><TxnDateRangeFilter>" + el("FromTxnDate", date) + el("ToTxnDate", date) +
         "</TxnDateRangeFilter>" + entity + "</BillQueryRq>";
}

std::string billAddXML(const BillJob& b) {
  const json::Value& j = b.job;
  std::string m = "<BillAddRq requestID=\"1\"><BillAdd>";
  m += refXML(*b.vendor, "VendorRef");
  m += el("TxnDate", j.memberText("txnDate"));
  m += el("DueDate", j.memberText("dueDate"));
  m += el("RefNumber", cut(j.memberText("refNumber"), 20));
  // The tag travels in the memo, because the memo is what billCheckAnswer gives to jobsBill to
  // recognise this job's bill. "Blanks" with the tag "[WD b1]" becomes "Blanks [WD b1]".
  std::string memo = j.memberText("memo") + " " + j.memberText("tag");
  m += el("Memo", withRefWithin(memo, memo, kQbdMemo));
  m += "<ExpenseLineAdd>";
  m += refXML(refFrom(j["account"]), "AccountRef");
  m += el("Amount", moneyStr(numberOf(j, "amount")));
  m += el("Memo", cut(j.memberText("lineMemo"), 4095));
  return m + "</ExpenseLineAdd></BillAdd></BillAddRq>";
}

// Ends in one of three ways: the job is decided, billAbsent is set and the add may go ahead, or an
// error is returned with neither set. In the last case the add step builds nothing and the job
// stays queued.
Status billCheckAnswer(BillJob& b, const std::vector<rs>& got) {
  if (got.empty()) return failMsg("no answer");
  const rs& a = got.front();
  if (a.notFound()) {
    b.billAbsent = true;
    return {};
  }
  if (!a.ok()) {
    b.failWith(a.err());
    return {};
  }
  std::string tag = b.job.memberText("tag");
  double amount = numberOf(b.job, "amount");
  const xnode* first = nullptr;
  for (const auto& ret : a.n.Kids) {
    if (ret.Name != "BillRet") continue;
    if (first == nullptr) first = &ret;
    // The whole list is searched before the first bill is held against the job, as this job's bill
    // may come later. A job for 99 whose tag is on a bill of 120 counts as posted, with a qbAmount
    // of 120.
    if (jobsBill(ret.s({"Memo"}), billAmount(ret), tag, amount)) {
      b.posted(ret);
      b.res.set("alreadyInQB", true);
      return {};
    }
  }
  // "ok" without any bill says nothing for sure: nothing is added on it.
  if (first == nullptr) return failMsg("no bill in the answer");
  std::string ref = b.job.memberText("refNumber");
  // Under the same number, a bill that isn't this job's blocks the add, and the message quotes the
  // first one found. Without a number, the bills found are just others from that day, so the add
  // may go ahead.
  if (!ref.empty()) {
    b.failWith(b.job["vendor"].memberText("name") + " bill #" + ref + " is already in QuickBooks (" +
               first->s({"TxnDate"}) + ", " + moneyStr(billAmount(*first)) +
               ") for a different amount. It was not posted - check it in QuickBooks.");
    return {};
  }
  b.billAbsent = true;
  return {};
}

// Runs once the steps are through. An empty status means nothing was decided: no result is
// written, no counter moves, and the job stays in the outbox for another session.
void billAfter(BillJob& b, const exchange::store& x) {
  std::string status = b.res.memberText("status");
  if (status.empty()) return;
  // Set only here, because failWith and posted both replace the result. It is also kept when the
  // vendor was added but the bill then failed.
  if (b.created) b.res.set("vendorCreated", true);
  doneOutbox(x, exchange::kBill, b.id, b.res);
  if (status == "posted") {
    countCurrent("billsPosted");
    dropBillCheck(x);
  } else {
    countCurrent("billsFailed");
  }
}

}  // namespace

// Plans vendor look-up, vendor add, bill check and bill add, in that order, since each relies on
// what the ones before stored in the shared job. An unreadable job file gives no steps. A step
// whose build returns an empty string sends nothing.
Steps billSteps(const exchange::store& x, const std::string& id) {
  auto b = std::make_shared<BillJob>();
  b->id = id;
  if (!x.read("outbox/" + std::string(exchange::kBill) + "-" + id + ".json", b->job) || !b->job.isObject()) return {};
  std::string name = b->job["vendor"].memberText("name");
  // A look-up without a name would list every vendor: decided here, nothing is asked.
  if (cut(name, 41).empty()) b->failWith("A bill without a vendor name can't be posted to QuickBooks.");
  step vendor{
      .name = "vendor " + name,
      .build =
          [b, name] {
            if (b->decided) return std::string();
            return qbDoc("<VendorQueryRq requestID=\"1\">" + el("FullName", cut(name, 41)) + "</VendorQueryRq>");
          },
      .handle = [b](const std::vector<rs>& got) -> Status {
        // Leaves both vendor and vendorAbsent unset, so the later steps build nothing and the job
        // waits.
        if (got.empty()) return failMsg("no answer");
        const rs& a = got.front();
        // Only a definite "not found" allows a vendor to be added. An answer that is ok but holds
        // no VendorRet sets nothing, and the job waits as after a lost answer.
        if (a.notFound()) {
          b->vendorAbsent = true;
        } else if (!a.ok()) {
          b->failWith(a.err());
        } else if (const xnode* ret = firstRet(a, "VendorRet")) {
          b->vendor = QbRef{.listID = ret->s({"ListID"}), .fullName = ret->s({"Name"})};
        }
        return {};
      },
      .after = nullptr,
  };
  step vendorAdd{
      .name = "vendor add " + name,
      .build =
          [b] {
            if (b->decided || b->vendor || !b->vendorAbsent) return std::string();
            return qbDoc(vendorAddXML(b->job["vendor"]));
          },
      .handle = [b, name](const std::vector<rs>& got) -> Status {
        // Unlike a lost look-up, a lost answer to the add decides the job as failed.
        if (got.empty()) {
          b->failWith("QuickBooks didn't answer");
          return {};
        }
        const rs& a = got.front();
        const xnode* ret = a.ok() ? firstRet(a, "VendorRet") : nullptr;
        if (ret == nullptr) {
          b->failWith("The vendor " + name + " couldn't be added to QuickBooks: " + a.err());
          return {};
        }
        // The ListID from the answer is used at once: the bill check and the bill add that follow
        // refer to the vendor by it.
        b->vendor = QbRef{.listID = ret->s({"ListID"}), .fullName = ret->s({"Name"})};
        b->created = true;
        return {};
      },
      .after = nullptr,
  };
  // Also asked for a vendor added a moment ago, because billAbsent, which the add needs, is set
  // only by this answer.
  step check{
      .name = "bill check " + id,
      .build = [b] { return b->decided || !b->vendor ? std::string() : qbDoc(billQueryXML(*b)); },
      .handle = [b](const std::vector<rs>& got) { return billCheckAnswer(*b, got); },
      .after = nullptr,
  };
  step add{
      .name = "bill add " + id,
      .build = [b] { return b->decided || !b->vendor || !b->billAbsent ? std::string() : qbDoc(billAddXML(*b)); },
      .handle = [b](const std::vector<rs>& got) -> Status {
        if (got.empty()) {
          b->failWith("QuickBooks didn't answer");
          return {};
        }
        const rs& a = got.front();
        const xnode* ret = a.ok() ? firstRet(a, "BillRet") : nullptr;
        if (ret != nullptr) {
          b->posted(*ret);
          return {};
        }
        std::string msg = a.err();
        // The wording decides, not the error code: "The AccountRef is missing." gets the hint
        // about settings, "Busy." doesn't.
        if (msg.find("AccountRef") != std::string::npos || lowerText(msg).find("account") != std::string::npos) {
          msg += " - check the account picked for this category in Zuriredu > Settings > Accounting > Bills.";
        }
        b->failWith(msg);
        return {};
      },
      .after = [b, x] { billAfter(*b, x); },
  };
  return {std::move(vendor), std::move(vendorAdd), std::move(check), std::move(add)};
}

// A failed bill counts as ready too: its payment has to run in order to be failed in turn. Only an
// absent, unreadable or status-less result holds it back.
bool billPayReady(const exchange::store& x, const std::string& id) {
  json::Value r;
  return x.read("results/" + std::string(exchange::kBill) + "-" + id + ".json", r) && r.isObject() &&
         !r.memberText("status").empty();
}

namespace {

// Shared by the three payment steps. An empty res means undecided, and the job then stays queued.
// linked is held by its own pointer because the memo look-up step works on it directly.
struct BillPayJob {
  std::string id;
  json::Value job;
  json::Value br;  // the bill's own result
  std::optional<json::Value> res;
  bool read = false;           // QuickBooks answered with the bill
  std::optional<double> open;  // its OpenAmount, when the answer said it
  bool isPaid = false;
  std::shared_ptr<MemoLookup> linked = std::make_shared<MemoLookup>();
};

// Needs open to be set, which the add step checks before calling.
std::string billPayXML(const BillPayJob& p) {
  const json::Value& j = p.job;
  double amount = numberOf(j, "amount");
  // Pays no more than is still open: a payment of 500 on a bill with 320 open goes out as 320.00.
  if (moneyMore(amount, *p.open)) amount = *p.open;
  std::string applied = "<AppliedToTxnAdd>" + el("TxnID", p.br.memberText("txnID")) +
                        el("PaymentAmount", moneyStr(amount)) + "</AppliedToTxnAdd>";
  // This reference, as in "May [WD billpay-c1]", is what paymentWithRef later searches for, so
  // changing its form would hide payments already made.
  std::string full = memoWithRef(j.memberText("memo"), payRef(exchange::kBillPay, p.id));
  std::string memo = el("Memo", withRefWithin(full, full, kQbdMemo));
  QbRef vendor = refFrom(p.br["vendor"]);
  if (j.memberText("kind") == "card") {
    return "<BillPaymentCreditCardAddRq requestID=\"1\"><BillPaymentCreditCardAdd>" +
           refXML(vendor, "PayeeEntityRef") + el("TxnDate", j.memberText("txnDate")) +
           refXML(refFrom(j["account"]), "CreditCardAccountRef") + el("RefNumber", cut(j.memberText("refNumber"), 20)) +
           memo + applied + "</BillPaymentCreditCardAdd></BillPaymentCreditCardAddRq>";
  }
  // A check number is cut at 11 characters, a card's reference at 20, so "123456789012345" becomes
  // "12345678901" on a check only. Without a number the check is marked as not to be printed.
  std::string ref = cut(j.memberText("refNumber"), 11);
  return "<BillPaymentCheckAddRq requestID=\"1\"><BillPaymentCheckAdd>" + refXML(vendor, "PayeeEntityRef") +
         el("TxnDate", j.memberText("txnDate")) + refXML(refFrom(j["account"]), "BankAccountRef") +
         (ref.empty() ? std::string("<IsToBePrinted>false</IsToBePrinted>") : el("RefNumber", ref)) + memo + applied +
         "</BillPaymentCheckAdd></BillPaymentCheckAddRq>";
}

json::Value postedTxn(std::string_view txn) {
  json::Value r = stamped("posted");
  if (!txn.empty()) r.set("txnID", txn);
  return r;
}

// Records what the bill looks like now and leaves the choice to the add step. An error or a
// missing bill fails the payment; no answer, or one without a bill, leaves read false, so nothing
// is paid in this session.
Status billPayCheckAnswer(BillPayJob& p, const std::vector<rs>& got) {
  if (got.empty()) return failMsg("no answer");
  const rs& a = got.front();
  if (a.notFound()) {
    p.res = failedWith("The bill isn't in QuickBooks any more (deleted?) - the payment wasn't posted.");
    return {};
  }
  if (!a.ok()) {
    p.res = failedWith(a.err());
    return {};
  }
  const xnode* ret = firstRet(a, "BillRet");
  if (ret == nullptr) return failMsg("no bill in the answer");
  p.linked->pays = linkedPays(*ret);
  p.read = true;
  p.open = ret->num({"OpenAmount"});
  p.isPaid = ret->s({"IsPaid"}) == "true";
  return {};
}

}  // namespace

// Plans the bill check, the memo look-up of its linked payments, and the add. The outcome is
// written after the add step, including one set while a build was deciding not to ask.
Steps billPaySteps(const exchange::store& x, const std::string& id) {
  auto p = std::make_shared<BillPayJob>();
  p->id = id;
  if (!x.read("outbox/" + std::string(exchange::kBillPay) + "-" + id + ".json", p->job) || !p->job.isObject()) {
    return {};
  }
  step check{
      .name = "bill payment check " + id,
      .build =
          [p, x] {
            // The bill still queued (or its result written only at this session's end): the payment waits.
            if (x.exists("outbox/" + std::string(exchange::kBill) + "-" + p->id + ".json")) return std::string();
            std::string path = "results/" + std::string(exchange::kBill) + "-" + p->id + ".json";
            json::Value br;
            if (!x.read(path, br) || !br.isObject()) {
              // Unreadable now: the bill may have posted, so only a missing result fails the payment.
              if (!x.exists(path)) {
                p->res = failedWith("The bill isn't in QuickBooks (it didn't post), so the payment wasn't posted.");
              }
              return std::string();
            }
            std::string status = br.memberText("status");
            if (status.empty()) return std::string();
            if (status != "posted" || br.memberText("txnID").empty()) {
              p->res = failedWith("The bill isn't in QuickBooks (it didn't post), so the payment wasn't posted.");
              return std::string();
            }
            p->br = br;
            // QuickBooks lists linked transactions only when asked to. Without this flag an
            // earlier payment of this job would go unseen and could be made again.
            return qbDoc("<BillQueryRq requestID=\"1\">" + el("TxnID", br.memberText("txnID")) +
                         "<IncludeLinkedTxns>true</IncludeLinkedTxns></BillQueryRq>");
          },
      .handle = [p](const std::vector<rs>& got) { return billPayCheckAnswer(*p, got); },
      .after = nullptr,
  };
  step add{
      .name = "bill payment add " + id,
      .build =
          [p] {
            // known stays false when the memo look-up was lost. Paying then could repeat a payment
            // whose reference simply wasn't read.
            if (p->res || !p->read || !p->linked->known) return std::string();
            // Comes before the paid test: when this job's own payment closed the bill, the result
            // should carry that payment's TxnID and not say alreadyPaid.
            if (const LinkedPay* earlier = paymentWithRef(p->linked->pays, payRef(exchange::kBillPay, p->id))) {
              p->res = postedTxn(earlier->ID);
              return std::string();
            }
            if (p->isPaid || (p->open && nothingOwed(*p->open))) {
              p->res = stamped("posted");
              p->res->set("alreadyPaid", true);
              return std::string();
            }
            // An answer without OpenAmount says nothing of what is open: never read as paid.
            if (!p->open) {
              p->res = failedWith("QuickBooks didn't say how much of the bill is still open, so the payment wasn't posted.");
              return std::string();
            }
            return qbDoc(billPayXML(*p));
          },
      .handle = [p](const std::vector<rs>& got) -> Status {
        // Lost: QuickBooks may have made it; the job stays queued and the next look-up tells.
        if (got.empty()) return failMsg("no answer");
        const rs& a = got.front();
        if (!a.ok()) {
          p->res = failedWith(a.err() +
                              " - check the account the bill was paid from in Zuriredu > Settings > Accounting > Bills.");
          return {};
        }
        std::string txn;
        // The check and the card answer name their record differently, so the first child with a
        // TxnID is taken whatever its name. Without one the payment still counts as posted, with
        // no txnID in the result.
        for (const auto& k : a.n.Kids) {
          if (txn = k.s({"TxnID"}); !txn.empty()) break;
        }
        p->res = postedTxn(txn);
        return {};
      },
      .after =
          [p, x] {
            if (!p->res) return;
            doneOutbox(x, exchange::kBillPay, p->id, *p->res);
            if (p->res->memberText("status") == "posted") {
              countCurrent("billPaymentsPosted");
              dropBillCheck(x);
            }
          },
  };
  // A bill's linked transactions come without their memos, so the payments are queried for them
  // here. The last argument skips the step when the job is decided or the bill wasn't read.
  step memos = memoStep("bill payment look-up " + id, p->linked,
                        {{"BillPaymentCheck", "BillPaymentCheckQueryRq"},
                         {"BillPaymentCreditCard", "BillPaymentCreditCardQueryRq"}},
                        [p] { return p->res || !p->read; });
  // The memo step must stand between the other two: it needs the links from the check, and the add
  // needs its memos.
  return {std::move(check), std::move(memos), std::move(add)};
}

}  // namespace tessary::acctsync
