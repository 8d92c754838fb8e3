/*
 * Carries queued jobs from the outbox folder into the ledger, one handler per kind of job. Each
 * handler reads its job, asks the ledger for a record that already answers it, adds one only when
 * there is none, and ends in doneOutbox, directly or through failJob. An offline error skips that
 * end, so the job file stays and a later run repeats the same look-ups. Handlers share the
 * counters and the ledger connection in PassCtx. A bill's payment depends on the result file its
 * bill job wrote, so the bill has to be finished first.
 */
#include "accountingsync/source/posting.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "accountingsync/source/frame.h"
#include "accountingsync/source/payref.h"
#include "shared/core/text.h"

namespace tessary::acctsync {
namespace {

using exchange::nowISO;

// std::tolower is undefined for negative values other than EOF, so each char passes through
// unsigned char first.
std::string lower(std::string s) {
  for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

std::string money2(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

bool readJob(const PassCtx& p, std::string_view kind, const std::string& id, json::Value& job) {
  // False covers both a job that can't be read and one that isn't a JSON object. The handlers
  // answer it with plain success and write no result, so the file is left as it was.
  return p.x.read("outbox/" + std::string(kind) + "-" + id + ".json", job) && job.isObject();
}

json::Value result(std::string_view status) {
  json::Value r = json::Value::newObject();
  r.set("status", status);
  r.set("at", nowISO());
  return r;
}

// Failing a job: a failed result with the sentence, unless the ledger is offline (the job then
// stays queued without result); the error goes back either way.
Status failJob(const PassCtx& p, std::string_view kind, const std::string& id, const Error& err,
               json::Value r = json::Value::newObject()) {
  // This comes before anything is written: a result file would finish the job, while an offline
  // ledger says nothing about the job itself. Otherwise r may arrive with fields of its own, such
  // as the zero totals of a failed invoice, and is completed here.
  if (isOffline(err)) return fail(err);
  r.set("status", "failed");
  r.set("error", err.message());
  r.set("at", nowISO());
  doneOutbox(p.x, kind, id, r);
  return fail(err);
}

void bump(PassCtx& p, const std::string& name) { ++p.counts[name]; }

void dropStatusKey(const PassCtx& p, std::string_view key) {
  (void)p.x.status([&](json::Value& st) { st.erase(key); });
}

// The payment's amount, lowered to what is still open.
json::Value lowered(const json::Value& payment, double open) {
  // Works on a copy, so the job keeps the amount it asked for. A payment of 120.00 against 80.00
  // still open goes out as 80.00; one of 50.00 stays 50.00.
  json::Value pay = payment;
  if (moneyMore(numberOf(payment, "amount"), open)) pay.set("amount", open);
  return pay;
}

// The payment as it goes out: carrying the job's reference in its memo.
json::Value referenced(json::Value payment, const std::string& ref) {
  payment.set("memo", memoWithRef(payment.memberText("memo"), ref));
  return payment;
}

// The result of a payment an earlier attempt of the job posted already.
json::Value postedEarlier(const LinkedPay& earlier) {
  // A linked payment without an ID still counts as posted, so a posted result may lack txnID.
  json::Value r = result("posted");
  if (!earlier.ID.empty()) r.set("txnID", earlier.ID);
  return r;
}

// What is still owed on the invoice or open on the bill. An answer that left it out is not
// "nothing owed": the record is read once more, and none comes back when that doesn't say either.
Result<std::optional<double>> balanceOf(PassCtx& p, const InvInfo& inv) {
  // Tests whether a balance was given, not its value: a balance of 0 is an answer and comes back
  // without a second read.
  if (inv.Balance) return inv.Balance;
  auto again = p.acct.GetInvoice(inv.ID);
  if (!again) return fail(again.error());
  // An invoice that is gone on the second read also gives no balance, which callers must keep
  // apart from the error returned above.
  return *again ? (*again)->Balance : std::nullopt;
}
Result<std::optional<double>> openOf(PassCtx& p, const BillInfo& bill) {
  if (bill.Open) return bill.Open;
  auto again = p.acct.GetBill(bill.ID);
  if (!again) return fail(again.error());
  return *again ? (*again)->Open : std::nullopt;
}

Error unknownBalance(const PassCtx& p, const std::string& invoiceRef) {
  return Error::msg(p.provName + " didn't say how much is still owed on invoice #" + invoiceRef +
                    ", so the payment wasn't posted.");
}

json::Value failedInvoice() {
  json::Value r = json::Value::newObject();
  r.set("qbTotal", 0);
  r.set("qbTax", 0);
  r.set("total", 0);
  return r;
}

json::Value failedBill() {
  json::Value r = json::Value::newObject();
  r.set("qbAmount", 0);
  return r;
}

}  // namespace

std::optional<QbRef> depositFor(const exchange::store& x, const Config& c) {
  // The configured account counts only with a listID. The fallback from items.json is looser and
  // is taken with either an ID or a full name.
  if (auto it = c.deposit.find(c.provider); it != c.deposit.end() && !it->second.listID.empty()) return it->second;
  json::Value items;
  if (x.read("items.json", items) && items["undepositedFunds"].isObject()) {
    QbRef r = refFrom(items["undepositedFunds"]);
    if (!r.listID.empty() || !r.fullName.empty()) return r;
  }
  return std::nullopt;
}

// Looks at each closed tag in the memo, since a foreign one may follow the job's own: for tag "[WD
// bill-7]", the memo "[WD bill-7] [WD bill-9]" gives true.
bool otherTag(const std::string& memo, const std::string& tag) {
  for (size_t at = memo.find("[WD "); at != std::string::npos; at = memo.find("[WD ", at + 1)) {
    size_t end = memo.find(']', at);
    if (end == std::string::npos) break;
    // In "[WD ]" the bracket closes at at + 4, so a tag without an id is passed over. The
    // comparison takes in both brackets, which keeps "[WD bill-70]" from passing as "[WD bill-7]".
    if (end > at + 4 && memo.compare(at, end - at + 1, tag) != 0) return true;
  }
  return false;
}

bool jobsBill(const std::string& memo, double billAmount, const std::string& tag, double jobAmount) {
  // An empty tag would be found in every memo and claim any bill, so it is left to the amount
  // test. A bill with the job's tag is accepted whatever its amount.
  if (!tag.empty() && memo.find(tag) != std::string::npos) return true;
  return moneyEq(billAmount, jobAmount) && !otherTag(memo, tag);
}

bool sameCust(const QbRef& a, const QbRef& b) {
  // IDs decide only when both sides have one. If either is missing, the names are compared without
  // outer blanks or case, so " Acme" and "ACME" are the same customer.
  if (!a.listID.empty() && !b.listID.empty()) return a.listID == b.listID;
  return lower(std::string(text::trimAscii(a.fullName))) == lower(std::string(text::trimAscii(b.fullName)));
}

json::Value invRes(const InvInfo& inv, const json::Value& job) {
  json::Value r = result("posted");
  double qbTotal = dollarsToTheCent(inv.Total);
  double total = numberOf(job, "total");
  r.set("txnID", inv.ID);
  r.set("qbRefNumber", inv.RefNumber);
  r.set("qbTotal", qbTotal);
  r.set("qbTax", inv.Tax);
  r.set("total", total);
  r.set("customer", refJson(inv.Customer));
  // The ledger's total is rounded to the cent but the job's is not, hence the half-cent margin:
  // 108.25 against 108.2499 passes, 108.25 against 108.24 is marked.
  if (std::fabs(qbTotal - total) >= 0.005) r.set("totalDiffers", true);
  return r;
}

void doneOutbox(const exchange::store& x, std::string_view kind, const std::string& id, const json::Value& result) {
  std::string name = std::string(kind) + "-" + id + ".json";
  // The result must be on disk before the outbox file goes. In the other order, a failed write
  // would leave neither the job nor any trace of what the ledger took.
  if (auto st = x.write("results/" + name, result); !st) {
    logf("result " + name + " couldn't be written (the job stays queued): " + st.error().message());
    return;
  }
  if (auto st = exchange::takeBack(x, kind, id); !st) {
    logf("outbox " + name + " couldn't be removed: " + st.error().message());
  }
}

Status doCustomer(PassCtx& p, const std::string& id) {
  json::Value job;
  if (!readJob(p, exchange::kCustomer, id, job)) return {};
  json::Value base = json::Value::newObject();
  // Kept in base so that the created, name-in-use and failed results all carry it back.
  if (job["keySystemId"].isString()) base.set("keySystemId", job["keySystemId"]);
  auto found = p.acct.FindCustomer(job.memberText("name"));
  if (!found) return failJob(p, exchange::kCustomer, id, found.error(), base);
  json::Value r = base;
  // A name already taken finishes the job with a result of its own and returns success. Nothing is
  // added and customersAdded doesn't move.
  if (*found) {
    r.set("status", "name-in-use");
    r.set("listID", (*found)->listID);
    r.set("fullName", (*found)->fullName);
    r.set("error", "\"" + (*found)->fullName + "\" is already a customer in " + p.provName + ".");
    r.set("at", nowISO());
    doneOutbox(p.x, exchange::kCustomer, id, r);
    return {};
  }
  auto added = p.acct.AddCustomer(job);
  if (!added) return failJob(p, exchange::kCustomer, id, added.error(), base);
  r.set("status", "created");
  r.set("listID", added->listID);
  r.set("fullName", added->fullName);
  r.set("at", nowISO());
  doneOutbox(p.x, exchange::kCustomer, id, r);
  bump(p, "customersAdded");
  return {};
}

Status doInvoice(PassCtx& p, const std::string& id) {
  json::Value job;
  if (!readJob(p, exchange::kInvoice, id, job)) return {};
  // Only a real failure is counted, because an offline one leaves the job queued to be tried
  // again.
  auto failed = [&](const Error& e) {
    if (!isOffline(e)) bump(p, "invoicesFailed");
    return failJob(p, exchange::kInvoice, id, e, failedInvoice());
  };
  std::string ref = job.memberText("refNumber");
  auto found = p.acct.FindInvoices(ref);
  if (!found) return failed(found.error());
  QbRef cust = refFrom(job["customer"]);
  std::optional<InvInfo> inv;
  bool already = false;
  for (const auto& f : *found) {
    // Customer and subtotal must both agree before an invoice found under the number is taken as
    // this job's. With the same customer but 90.00 against the job's 100.00, it falls through to
    // the refusal below.
    if (sameCust(f.Customer, cust) && moneyEq(f.Subtotal, numberOf(job, "subtotal"))) {
      inv = f;
      already = true;
      break;
    }
  }
  // The number is in use and no match was found, so the job fails here instead of adding a second
  // invoice under it.
  if (!inv && !found->empty()) {
    const InvInfo& first = found->front();
    return failed(Error::msg("Invoice #" + ref + " is already used in " + p.provName + " by another invoice (" +
                             first.Customer.fullName + ", " + first.Date + "). It was not posted."));
  }
  if (!inv) {
    auto added = p.acct.AddInvoice(job);
    if (!added) return failed(added.error());
    inv = *added;
  }
  json::Value r = invRes(*inv, job);
  if (already) r.set("alreadyInQB", true);
  bool paid = false;
  if (job["payment"].isObject()) {
    json::Value pr;
    std::string payTag = payRef(exchange::kInvoice, id);
    // Asked before the balance: if the earlier payment settled the invoice, the balance alone
    // would report alreadyPaid and lose its txnID.
    if (const LinkedPay* earlier = paymentWithRef(inv->Payments, payTag)) {
      pr = postedEarlier(*earlier);
      paid = true;
    } else if (auto open = balanceOf(p, *inv); !open || !*open) {
      // Two cases meet here: the read failed (open holds an error), or it worked and gave no
      // balance. Offline returns without a result, so the whole invoice job runs again and finds
      // its invoice through the loop above.
      if (!open && isOffline(open.error())) return fail(open.error());
      pr = result("failed");
      pr.set("error", open ? unknownBalance(p, inv->RefNumber).message() : open.error().message());
    } else if (nothingOwed(**open)) {
      // paid stays false, as this job posted no payment, so paymentsPosted isn't raised for it.
      pr = result("posted");
      pr.set("alreadyPaid", true);
    } else {
      inv->Balance = *open;  // as the ledger said it on reading again
      auto txn = p.acct.AddPayment(inv->Customer, *inv, referenced(lowered(job["payment"], **open), payTag), p.deposit);
      // The invoice is in the ledger by now but the job stays queued. The next run finds the
      // invoice again, and the payment by payTag if the ledger took it after all.
      if (!txn && isOffline(txn.error())) return fail(txn.error());
      if (txn) {
        pr = result("posted");
        pr.set("txnID", *txn);
        paid = true;
      } else {
        // A refused payment doesn't undo the invoice: the job's result is still "posted", with the
        // failure kept in its payment member.
        pr = result("failed");
        pr.set("error", txn.error().message());
      }
    }
    r.set("payment", pr);
  }
  doneOutbox(p.x, exchange::kInvoice, id, r);
  bump(p, "invoicesPosted");
  if (paid) {
    bump(p, "paymentsPosted");
    dropStatusKey(p, "lastPaymentCheck");
  }
  return {};
}

Status doPayment(PassCtx& p, const std::string& id) {
  json::Value job;
  if (!readJob(p, exchange::kPayment, id, job)) return {};
  auto inv = p.acct.GetInvoice(job.memberText("invoiceTxnID"));
  if (!inv) return failJob(p, exchange::kPayment, id, inv.error());
  // The call worked but the ledger has no such invoice, which ends the job as failed, unlike an
  // offline error.
  if (!*inv) {
    return failJob(p, exchange::kPayment, id,
                   Error::msg("Invoice #" + job.memberText("invoiceRef") + " isn't in " + p.provName +
                              " any more (deleted?) - the payment wasn't posted."));
  }
  std::string tag = payRef(exchange::kPayment, id);
  const LinkedPay* earlier = paymentWithRef((*inv)->Payments, tag);
  json::Value r;
  if (earlier) {
    r = postedEarlier(*earlier);
  } else {
    auto open = balanceOf(p, **inv);
    if (!open) return failJob(p, exchange::kPayment, id, open.error());
    if (!*open) return failJob(p, exchange::kPayment, id, unknownBalance(p, job.memberText("invoiceRef")));
    // Returns before the counter and the status key at the end, since no payment was made by this
    // job.
    if (nothingOwed(**open)) {
      r = result("posted");
      r.set("alreadyPaid", true);
      doneOutbox(p.x, exchange::kPayment, id, r);
      return {};
    }
    (*inv)->Balance = *open;
    // The customer comes from the job here, whereas doInvoice uses the one on the ledger's
    // invoice. The amount is lowered first and the reference added to that copy.
    auto txn = p.acct.AddPayment(refFrom(job["customer"]), **inv, referenced(lowered(job["payment"], **open), tag),
                                 p.deposit);
    if (!txn) return failJob(p, exchange::kPayment, id, txn.error());
    r = result("posted");
    r.set("txnID", *txn);
  }
  doneOutbox(p.x, exchange::kPayment, id, r);
  bump(p, "paymentsPosted");
  dropStatusKey(p, "lastPaymentCheck");
  return {};
}

Status doBill(PassCtx& p, const std::string& id) {
  json::Value job;
  if (!readJob(p, exchange::kBill, id, job)) return {};
  auto failed = [&](const Error& e) {
    if (!isOffline(e)) bump(p, "billsFailed");
    return failJob(p, exchange::kBill, id, e, failedBill());
  };
  const json::Value& vendorJob = job["vendor"];
  std::string vendorName = vendorJob.memberText("name");
  auto found = p.acct.FindVendor(vendorName);
  if (!found) return failed(found.error());
  QbRef vendor;
  bool created = false;
  if (*found) {
    vendor = **found;
  } else {
    auto added = p.acct.AddVendor(vendorJob);
    // Offline is tested on the ledger's own error, before it is reworded into a new one built from
    // text alone.
    if (!added && isOffline(added.error())) return fail(added.error());
    if (!added) {
      return failed(Error::msg("The vendor " + vendorName + " couldn't be added to " + p.provName + ": " +
                               added.error().message()));
    }
    vendor = *added;
    created = true;
  }
  std::string ref = job.memberText("refNumber");
  // Without a bill number the job's date narrows the search instead.
  auto bills = p.acct.FindBills(vendor, ref, ref.empty() ? job.memberText("txnDate") : "");
  if (!bills) return failed(bills.error());
  std::string tag = job.memberText("tag");
  double amount = numberOf(job, "amount");
  auto posted = [&](const BillInfo& b) {
    json::Value r = result("posted");
    r.set("txnID", b.ID);
    r.set("vendor", refJson(vendor));
    if (created) r.set("vendorCreated", true);
    r.set("qbAmount", b.Amount);
    return r;
  };
  for (const auto& b : *bills) {
    // Finds the bill of an attempt that was cut short after the ledger took it, by the tag that
    // AddBill is given in the memo below.
    if (jobsBill(b.Memo, b.Amount, tag, amount)) {
      json::Value r = posted(b);
      r.set("alreadyInQB", true);
      doneOutbox(p.x, exchange::kBill, id, r);
      bump(p, "billsPosted");
      return {};
    }
  }
  // Only a numbered bill is refused. Without a number, other bills of that date are no conflict
  // and the job goes on to add its own.
  if (!ref.empty() && !bills->empty()) {
    const BillInfo& first = bills->front();
    return failed(Error::msg(vendorName + " bill #" + ref + " is already in " + p.provName + " (" + first.Date + ", " +
                             money2(first.Amount) + ") for a different amount. It was not posted - check it in " +
                             p.provName + "."));
  }
  // Trimming removes the blank left over when the memo or the tag is empty.
  auto added = p.acct.AddBill(job, vendor, std::string(text::trimAscii(job.memberText("memo") + " " + tag)));
  if (!added) {
    const Error& e = added.error();
    // The hint is added when the ledger's message mentions "account" in any case; other messages
    // go out unchanged.
    if (!isOffline(e) && lower(e.message()).find("account") != std::string::npos) {
      return failed(Error::msg(e.message() +
                               " - check the account picked for this category in Zuriredu > Settings > Accounting > Bills."));
    }
    return failed(e);
  }
  doneOutbox(p.x, exchange::kBill, id, posted(*added));
  bump(p, "billsPosted");
  dropStatusKey(p, "lastBillCheck");
  return {};
}

Status doBillPay(PassCtx& p, const std::string& id) {
  json::Value job;
  if (!readJob(p, exchange::kBillPay, id, job)) return {};
  // The bill is still queued (it came after this pass listed the bills, or its result couldn't be
  // written yet): its payment waits for the bill's own result.
  if (p.x.exists("outbox/" + std::string(exchange::kBill) + "-" + id + ".json")) return {};
  json::Value billRes;
  std::string billPath = "results/bill-" + id + ".json";
  bool read = p.x.read(billPath, billRes) && billRes.isObject();
  if (!read && p.x.exists(billPath)) {
    // There but unreadable now (a read error or a half-written copy): the bill may well have
    // posted, so the payment waits for the next pass rather than failing.
    return {};
  }
  // By now the bill job has left the outbox and its result is either readable or absent, so
  // waiting would bring nothing new and the payment fails for good.
  if (!read || billRes.memberText("status") != "posted" || billRes.memberText("txnID").empty()) {
    return failJob(p, exchange::kBillPay, id,
                   Error::msg("The bill isn't in " + p.provName + " (it didn't post), so the payment wasn't posted."));
  }
  auto bill = p.acct.GetBill(billRes.memberText("txnID"));
  if (!bill) return failJob(p, exchange::kBillPay, id, bill.error());
  if (!*bill) {
    return failJob(p, exchange::kBillPay, id,
                   Error::msg("The bill isn't in " + p.provName + " any more (deleted?) - the payment wasn't posted."));
  }
  // A copy, so that the balance and vendor can be filled in before PayBill gets it.
  BillInfo b = **bill;
  std::string tag = payRef(exchange::kBillPay, id);
  // As for invoices, the earlier payment is looked for before the open amount, so that its txnID
  // is kept.
  if (const LinkedPay* earlier = paymentWithRef(b.Payments, tag)) {
    doneOutbox(p.x, exchange::kBillPay, id, postedEarlier(*earlier));
    bump(p, "billPaymentsPosted");
    dropStatusKey(p, "lastBillCheck");
    return {};
  }
  auto open = openOf(p, b);
  if (!open) return failJob(p, exchange::kBillPay, id, open.error());
  if (!*open) {
    return failJob(p, exchange::kBillPay, id,
                   Error::msg(p.provName + " didn't say how much of the bill is still open, so the payment wasn't posted."));
  }
  if (nothingOwed(**open)) {
    json::Value r = result("posted");
    r.set("alreadyPaid", true);
    doneOutbox(p.x, exchange::kBillPay, id, r);
    return {};
  }
  b.Open = *open;
  // When the ledger's bill names no vendor, the one doBill stored in its result is used.
  if (b.Vendor.listID.empty() && b.Vendor.fullName.empty()) b.Vendor = refFrom(billRes["vendor"]);
  double amount = numberOf(job, "amount");
  // PayBill takes the amount separately, so the limit is applied here and not through lowered:
  // 120.00 against 80.00 open pays 80.00.
  if (moneyMore(amount, **open)) amount = **open;
  auto txn = p.acct.PayBill(b, referenced(job, tag), amount);
  if (!txn) {
    // Offline has to leave before the settings hint is added, so the job stays queued and the
    // caller gets the original error.
    if (isOffline(txn.error())) return fail(txn.error());
    return failJob(p, exchange::kBillPay, id,
                   Error::msg(txn.error().message() +
                              " - check the account the bill was paid from in Zuriredu > Settings > Accounting > Bills."));
  }
  json::Value r = result("posted");
  r.set("txnID", *txn);
  doneOutbox(p.x, exchange::kBillPay, id, r);
  bump(p, "billPaymentsPosted");
  dropStatusKey(p, "lastBillCheck");
  return {};
}

}  // namespace tessary::acctsync
