// A stand-in for the Sage 50 helper program, for tests: it speaks the helper's line protocol on
// its standard input and output. From its working folder it reads "standin.json", a script of how
// to answer the first requests ({"steps": [...], "ignoreEof": true}); each step may give the
// whole answer "line" as raw text, a "reply" object, an "extra" line written with the answer, or be
// "silent" or "exit" (before answering) or "thenExit"; with "noread" at the top it never
// reads its input. Requests past the script are answered by a small book kept in
// memory, like a Sage 50 company. Every request line is appended to "requests.log" there.
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <thread>

#include "shared/json/json.h"

using tessary::json::Value;

namespace {

// Text that doesn't parse becomes null instead of an error, so a missing or broken script acts
// like one without steps.
Value J(const std::string& text) { return tessary::json::parse(text).value_or(Value()); }

// Flushed each time, because output to a pipe is buffered and the client would otherwise wait for
// an answer still held in this process.
void say(const std::string& bytes) {
  std::cout << bytes << std::flush;
}

Value okData(Value data) {
  Value r = Value::newObject();
  r.set("ok", true);
  r.set("data", std::move(data));
  return r;
}

// The counter is shared by all the prefixes: a customer, an invoice and a payment added in that
// order get CUST-1, INV-2 and PAY-3. Ids in the expected request lines therefore depend on the
// order of the calls.
struct Book {
  int next = 1;
  std::map<std::string, Value> customers, vendors;  // by name
  std::vector<Value> invoices, bills;

  std::string id(const std::string& prefix) { return prefix + "-" + std::to_string(next++); }

  static Value ref(const std::string& id, const std::string& name) {
    Value r = Value::newObject();
    r.set("listID", id);
    r.set("fullName", name);
    return r;
  }

  // The pointer leads into the vector, so it must not be kept across a later push_back to the same
  // list.
  Value* byId(std::vector<Value>& list, const std::string& id) {
    for (auto& v : list) {
      if (v.memberText("id") == id) return &v;
    }
    return nullptr;
  }

  // Looks the operation up by its name and changes the book where it adds or pays. The refusal at
  // the end is the one answer that doesn't go through okData.
  Value answer(const std::string& op, const Value& a) {
    if (op == "open") return okData(J("{\"company\":" + tessary::json::encode(a["company"]) + "}"));
    if (op == "companies") return okData(J(R"(["Acme Locks","Beta Keys"])"));
    if (op == "findCustomer" || op == "findVendor") {
      auto& m = op == "findCustomer" ? customers : vendors;
      auto it = m.find(a.memberText("name"));
      // An unknown name gives a success with null data, which the client reads as "none found".
      // The match is exact, letter case included.
      return okData(it == m.end() ? Value() : it->second);
    }
    if (op == "addCustomer" || op == "addVendor") {
      bool cust = op == "addCustomer";
      // Adding a name a second time takes a new id and replaces the earlier entry under that name.
      Value r = ref(id(cust ? "CUST" : "VEND"), a.memberText("name"));
      (cust ? customers : vendors)[a.memberText("name")] = r;
      return okData(r);
    }
    if (op == "findInvoices" || op == "findBills") {
      Value list = Value::newArray();
      for (const auto& v : op == "findInvoices" ? invoices : bills) {
        // Only the reference number counts; the vendor and date that findBills also sends play no
        // part.
        if (v.memberText("refNumber") == a.memberText("refNumber")) list.push(v);
      }
      return okData(list);
    }
    if (op == "addInvoice") {
      Value inv = J(R"({"voided":false,"memo":"","payments":[]})");
      inv.set("id", id("INV"));
      inv.set("refNumber", a["refNumber"]);
      inv.set("date", a["txnDate"]);
      inv.set("customer", a["customer"]);
      for (const char* k : {"subtotal", "tax", "total"}) inv.set(k, a[k]);
      // A new invoice is wholly unpaid, so its balance starts at the total; addPayment lowers it
      // later.
      inv.set("balance", a["total"]);
      invoices.push_back(inv);
      return okData(inv);
    }
    if (op == "addBill") {
      // The bill's own fields sit one level down, beside "vendor" and "memo", while addInvoice has
      // its fields at the top of the arguments.
      const Value& b = a["bill"];
      Value bill = J(R"({"voided":false,"payments":[]})");
      bill.set("id", id("BILL"));
      bill.set("refNumber", b["refNumber"]);
      bill.set("date", b["txnDate"]);
      bill.set("vendor", a["vendor"]);
      bill.set("amount", b["amount"]);
      bill.set("open", b["amount"]);
      bill.set("memo", a["memo"]);
      bills.push_back(bill);
      return okData(bill);
    }
    if (op == "getInvoice" || op == "getBill") {
      Value* v = byId(op == "getInvoice" ? invoices : bills, a.memberText("id"));
      return okData(v ? *v : Value());
    }
    if (op == "addPayment" || op == "payBill") {
      bool inv = op == "addPayment";
      const Value& target = inv ? a["invoice"] : a["bill"];
      Value* doc = byId(inv ? invoices : bills, target.memberText("id"));
      // An invoice payment carries its amount inside "payment", a bill payment beside it. A
      // missing amount counts as 0.
      double amount = inv ? a["payment"]["amount"].asDouble().value_or(0) : a["amount"].asDouble().value_or(0);
      // Taken before the document is known to exist, so paying an unknown one still answers with
      // an id and uses up a number.
      std::string pid = id(inv ? "PAY" : "BP");
      if (doc) {
        const char* open = inv ? "balance" : "open";
        // There is no floor at zero: payments of 10.5 and then 1 on a total of 10.5 leave 0 and
        // then -1.
        doc->set(open, (*doc)[open].asDouble().value_or(0) - amount);
        Value pay = Value::newObject();
        pay.set("type", "Payment");
        pay.set("amount", amount);
        pay.set("date", a["payment"]["txnDate"]);
        pay.set("ref", pid);
        pay.set("id", pid);
        pay.set("memo", a["payment"]["memo"]);
        Value pays = (*doc)["payments"];
        pays.push(pay);
        doc->set("payments", pays);
      }
      return okData(pid);
    }
    if (op == "lists") {
      return okData(J(R"({
        "customers":[{"listID":"CUST-0","fullName":"Zeta Co","name":"Zeta Co","companyName":"Zeta Co","contact":"",
                      "phone":"555-0199","email":"z@example.com"}],
        "items":[{"listID":"ITEM-1","fullName":"Rekey","type":"Service"},
                 {"listID":"TAX-1","fullName":"State tax","type":"SalesTax","taxRate":6.5}],
        "taxCodes":[{"listID":"TAX","name":"Tax","taxable":true},{"listID":"NON","name":"Non","taxable":false}],
        "paymentMethods":[{"listID":"check","name":"Check","type":"Check"}],
        "accounts":[{"listID":"ACC-1","fullName":"Checking","number":"1000","type":"Bank"},
                    {"listID":"ACC-2","fullName":"Parts","number":"5000","type":"Expense"}],
        "deposit":[{"listID":"ACC-1","fullName":"Checking","number":"1000","type":"Bank"}],
        "undepositedFunds":{"listID":"ACC-9","fullName":"Undeposited Funds"}})"));
    }
    return J(R"({"ok":false,"error":"this helper doesn't know that request"})");
  }
};

}  // namespace

int main() {
  std::ifstream f("standin.json");
  Value script = J(std::string(std::istreambuf_iterator<char>(f), {}));
  const Value& steps = script["steps"];
  // Opened for appending, so several helper runs in one folder add to the same log until a test
  // deletes it.
  std::ofstream log("requests.log", std::ios::app);
  // Sleeping before the first read lets the pipe fill, so that a large request blocks the client
  // in its write.
  if (script.memberBool("noread")) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  Book book;
  std::string line;
  // n counts requests from 0, so step n answers request n; a silent step uses up its place too.
  // The loop ends when the client closes the input.
  for (std::size_t n = 0; std::getline(std::cin, line); ++n) {
    // Flushed before answering, so a test that has its answer finds the request in the log even if
    // this process is killed next.
    log << line << "\n" << std::flush;
    const Value step = steps.isArray() && n < steps.size() ? steps.at(n) : Value();
    if (step.memberBool("exit")) return 3;
    if (step.memberBool("silent")) continue;
    std::string out;
    if (step["line"].isString()) {
      // Written as it stands with no line feed added, which lets a script send an unfinished last
      // line.
      out = step["line"].str();
    } else if (step["reply"].isObject()) {
      out = tessary::json::encode(step["reply"]) + "\n";
    } else {
      Value req = J(line);
      out = tessary::json::encode(book.answer(req.memberText("op"), req["args"]), {.escapeHtml = false}) + "\n";
    }
    // Goes out in the same write as the answer, so it follows directly behind the line the client
    // reads.
    if (step["extra"].isString()) out += step["extra"].str();
    say(out);
    if (step.memberBool("thenExit")) return 3;
  }
  // Staying alive after the input has ended forces the client to use its close limit and then a
  // kill.
  if (script.memberBool("ignoreEof")) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  return 0;
}
