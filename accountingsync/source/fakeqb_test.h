/*
 * Plays the QuickBooks side of a qbXML exchange: it takes a request document as text and returns
 * the answer document, keeping a small company between calls. The method answer parses the
 * document, logs each message and passes it to one, which reads or changes the company's vectors
 * and builds the XML with helpers such as invRet and billRet. Tests fill the vectors and the
 * scripted failures first, call answer, and then look at the vectors or at sent. Records made by
 * one message are there for the next, even within the same document.
 */
#pragma once
// An in-memory QuickBooks company answering qbXML requests, for the tests of the Web Connector
// check-ins. It reads the requests with another XML library than the program's.
#include <cstdio>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tessary::acctsync::fakeqb {

// Each character is looked at once, so an ampersand in the data is escaped even when it already
// starts an entity. The double quote matters because rs puts messages into a quoted attribute.
inline std::string esc(std::string_view t) {
  std::string out;
  for (char c : t) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Five decimals, then trimmed: 12.5 goes from 12.50000 to 12.5, and 100 from 100.00000 to 100. The
// zeros must go before the point, and the point is what stops the loop from eating the zeros of
// 100 itself.
inline std::string num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.5f", v);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

struct FakeQB {
  struct Cust {
    std::string listID, name;
  };
  struct Linked {
    std::string txnID, type, date, ref, memo;
    double amount = 0;
  };
  struct Inv {
    std::string txnID, ref, custListID, custName, date, memo;
    double subtotal = 0, tax = 0, balance = 0;
    bool isPaid = false;
    bool noBalance = false;  // answered without BalanceRemaining
    std::vector<Linked> linked;
  };
  struct Vendor {
    std::string listID, name;
  };
  struct Bill {
    std::string txnID, vendorListID, ref, date, memo;
    double amountDue = 0, open = 0;
    bool isPaid = false;
    bool noOpen = false;  // answered without OpenAmount
    std::vector<Linked> linked;
  };
  std::vector<Cust> customers;
  std::vector<Inv> invoices;
  std::vector<Vendor> vendors;
  std::vector<Bill> bills;
  double addTax = 0;  // sales tax QuickBooks puts on each invoice it adds
  std::string items, taxCodes, methods, accounts;  // the lists' records as qbXML
  // Scripted per request ("CustomerAddRq", "AccountQueryRq", "CustomerQueryRq:<name>"): an error
  // code and message, an answer lost after the work was done, or an hresult instead of an answer.
  std::map<std::string, std::pair<std::string, std::string>> errors;
  // Matched on the bare request name, as are hresults; only errors also knows the form with a name
  // after the colon.
  std::set<std::string> lose;
  std::map<std::string, std::pair<std::string, std::string>> hresults;
  std::vector<std::string> requests;  // each message as sent
  int next = 1;

  // One counter serves every prefix, so no two ids made here share a number: a first customer is
  // 80001-1 and an invoice after it 1A2-1.
  std::string id(const char* prefix) { return std::string(prefix) + std::to_string(next++) + "-1"; }
  static std::string rs(const std::string& name, const std::string& rid, const std::string& code,
                        const std::string& msg, const std::string& body) {
    return "<" + name + " requestID=\"" + rid + "\" statusCode=\"" + code + "\" statusSeverity=\"" +
           (code == "0" ? "Info" : "Error") + "\" statusMessage=\"" + esc(msg) + "\">" + body + "</" + name + ">";
  }
  static std::string custRet(const Cust& c) {
    return "<CustomerRet><ListID>" + c.listID + "</ListID><Name>" + esc(c.name) + "</Name><FullName>" + esc(c.name) +
           "</FullName></CustomerRet>";
  }
  // Linked transactions as QuickBooks lists them: without their memos.
  static std::string linkedXML(const std::vector<Linked>& ls) {
    // The memo is reached only through a payment query by TxnID, which one answers from the same
    // records.
    std::string out;
    for (const auto& l : ls) {
      out += "<LinkedTxn><TxnID>" + l.txnID + "</TxnID><TxnType>" + l.type + "</TxnType><TxnDate>" + l.date +
             "</TxnDate><RefNumber>" + esc(l.ref) + "</RefNumber><Amount>" +
             num(l.amount) + "</Amount></LinkedTxn>";
    }
    return out;
  }
  static std::string invRet(const Inv& i, bool linked) {
    return "<InvoiceRet><TxnID>" + i.txnID + "</TxnID><TxnDate>" + i.date + "</TxnDate><RefNumber>" + esc(i.ref) +
           "</RefNumber><CustomerRef><ListID>" + i.custListID + "</ListID><FullName>" + esc(i.custName) +
           "</FullName></CustomerRef><Memo>" + esc(i.memo) + "</Memo><Subtotal>" + num(i.subtotal) +
           "</Subtotal><SalesTaxTotal>" + num(i.tax) + "</SalesTaxTotal>" +
           (i.noBalance ? "" : "<BalanceRemaining>" + num(i.balance) + "</BalanceRemaining>") + "<IsPaid>" + (i.isPaid ? "true" : "false") + "</IsPaid>" +
           (linked ? linkedXML(i.linked) : "") + "</InvoiceRet>";
  }
  std::string billRet(const Bill& b, bool linked) const {
    // A bill keeps just its vendor's ListID, so the name is looked up for each answer and is empty
    // when the vendor isn't there.
    std::string vname;
    for (const auto& v : vendors) {
      if (v.listID == b.vendorListID) vname = v.name;
    }
    return "<BillRet><TxnID>" + b.txnID + "</TxnID><VendorRef><ListID>" + b.vendorListID + "</ListID><FullName>" +
           esc(vname) + "</FullName></VendorRef><TxnDate>" + b.date + "</TxnDate><RefNumber>" + esc(b.ref) +
           "</RefNumber><Memo>" + esc(b.memo) + "</Memo><AmountDue>" + num(b.amountDue) + "</AmountDue>" +
           (b.noOpen ? "" : "<OpenAmount>" + num(b.open) + "</OpenAmount>") + "<IsPaid>" + (b.isPaid ? "true" : "false") + "</IsPaid>" +
           (linked ? linkedXML(b.linked) : "") + "</BillRet>";
  }
  // A path that isn't there gives an empty string here, and 0 in amount, so missing elements need
  // no check.
  static std::string text(pugi::xml_node n, const char* path) { return n.first_element_by_path(path).text().as_string(); }
  static double amount(pugi::xml_node n, const char* path) { return n.first_element_by_path(path).text().as_double(); }

  // One message's answer body ("" when nothing fits: the caller's default).
  std::string one(pugi::xml_node msg) {
    std::string name = msg.name();
    std::string rid = msg.attribute("requestID").as_string();
    // CustomerAddRq becomes CustomerAddRs.
    std::string rsName = name.substr(0, name.size() - 2) + "Rs";
    std::string full = text(msg, "FullName");
    std::string key = !full.empty() ? name + ":" + full : name;
    auto ok = [&](const std::string& body) { return rs(rsName, rid, "0", "Status OK", body); };
    auto none = [&] { return rs(rsName, rid, "1", "A query request did not find a matching object in QuickBooks", ""); };
    // Scripted errors come before any work, so the company is unchanged. The key with the full
    // name is tried first: CustomerQueryRq:Acme fails that one lookup, while CustomerQueryRq fails
    // them all.
    if (auto it = errors.find(key); it != errors.end()) return rs(rsName, rid, it->second.first, it->second.second, "");
    if (auto e = errors.find(name); e != errors.end()) return rs(rsName, rid, e->second.first, e->second.second, "");
    bool linked = std::string(text(msg, "IncludeLinkedTxns")) == "true";
    if (name == "CustomerQueryRq" && !full.empty()) {
      for (const auto& c : customers) {
        if (c.name == full) return ok(custRet(c));
      }
      return none();
    }
    if (name == "CustomerQueryRq") {
      std::string all;
      for (const auto& c : customers) all += custRet(c);
      return rs(rsName, rid, customers.empty() ? "1" : "0", "", all);
    }
    if (name == "CustomerAddRq") {
      Cust c{id("8000"), text(msg, "CustomerAdd/Name")};
      customers.push_back(c);
      return ok(custRet(c));
    }
    if (name == "InvoiceQueryRq") {
      std::string txn = text(msg, "TxnID"), ref = text(msg, "RefNumber"), all;
      for (const auto& i : invoices) {
        // A TxnID decides alone; RefNumber counts only without one, and may match several
        // invoices.
        if ((!txn.empty() && i.txnID == txn) || (txn.empty() && i.ref == ref)) all += invRet(i, linked);
      }
      // A TxnID without a match is an error, 500, while a reference number without one is only the
      // empty result, 1.
      if (all.empty()) return txn.empty() ? none() : rs(rsName, rid, "500", "The invoice was not found.", "");
      return ok(all);
    }
    if (name == "InvoiceAddRq") {
      pugi::xml_node a = msg.child("InvoiceAdd");
      Inv i{.txnID = id("1A"), .ref = text(a, "RefNumber"), .custListID = text(a, "CustomerRef/ListID"),
            .custName = text(a, "CustomerRef/FullName"), .date = text(a, "TxnDate"), .memo = text(a, "Memo")};
      // The customer may come by ListID or by name; either way the invoice ends up with both. An
      // unknown customer stays as sent.
      for (const auto& c : customers) {
        if (c.listID == i.custListID || c.name == i.custName) i.custListID = c.listID, i.custName = c.name;
      }
      for (pugi::xml_node l : a.children("InvoiceLineAdd")) i.subtotal += l.child("Amount").text().as_double();
      i.tax = addTax;
      // Lines of 30 and 20 with addTax 4 give subtotal 50, tax 4 and balance 54.
      i.balance = i.subtotal + i.tax;
      invoices.push_back(i);
      return ok(invRet(i, false));
    }
    if (name == "ReceivePaymentAddRq") {
      pugi::xml_node a = msg.child("ReceivePaymentAdd");
      std::string to = text(a, "AppliedToTxnAdd/TxnID");
      for (auto& i : invoices) {
        if (i.txnID != to) continue;
        // The amount is stored negative: 20 paid on a balance of 54 is linked as -20 and leaves
        // 34.
        Linked l{id("P"), "ReceivePayment", text(a, "TxnDate"), text(a, "RefNumber"), text(a, "Memo"),
                 -amount(a, "AppliedToTxnAdd/PaymentAmount")};
        i.linked.push_back(l);
        i.balance += l.amount;
        return ok("<ReceivePaymentRet><TxnID>" + l.txnID + "</TxnID></ReceivePaymentRet>");
      }
      return rs(rsName, rid, "3120", "Object \"" + to + "\" specified in the request cannot be found.", "");
    }
    if (name == "ReceivePaymentQueryRq" || name == "BillPaymentCheckQueryRq" || name == "BillPaymentCreditCardQueryRq") {
      // Cuts the 7 letters of QueryRq: ReceivePaymentQueryRq gives ReceivePaymentRet.
      std::string ret = name.substr(0, name.size() - 7) + "Ret", all;
      // One query may name several TxnIDs. Each is looked for in invoices and bills alike, by id
      // alone, whatever the request's type; ids not found are left out, and only none at all gives
      // status 1.
      for (pugi::xml_node t : msg.children("TxnID")) {
        auto look = [&](const std::vector<Linked>& ls) {
          for (const auto& l : ls) {
            if (l.txnID == t.text().as_string()) {
              all += "<" + ret + "><TxnID>" + l.txnID + "</TxnID><RefNumber>" + esc(l.ref) + "</RefNumber><Memo>" +
                     esc(l.memo) + "</Memo></" + ret + ">";
            }
          }
        };
        for (const auto& i : invoices) look(i.linked);
        for (const auto& b : bills) look(b.linked);
      }
      return all.empty() ? none() : ok(all);
    }
    if (name == "VendorQueryRq") {
      for (const auto& v : vendors) {
        if (v.name == full) return ok("<VendorRet><ListID>" + v.listID + "</ListID><Name>" + esc(v.name) + "</Name></VendorRet>");
      }
      return none();
    }
    if (name == "VendorAddRq") {
      Vendor v{id("V"), text(msg, "VendorAdd/Name")};
      vendors.push_back(v);
      return ok("<VendorRet><ListID>" + v.listID + "</ListID><Name>" + esc(v.name) + "</Name></VendorRet>");
    }
    if (name == "BillQueryRq") {
      std::string txn = text(msg, "TxnID"), vendor = text(msg, "EntityFilter/ListID"),
                  ref = text(msg, "RefNumberFilter/RefNumber"), from = text(msg, "TxnDateRangeFilter/FromTxnDate");
      std::string all;
      for (const auto& b : bills) {
        // Three ways to ask: by TxnID alone, by vendor and reference number, or by vendor and
        // date. For the date just the start of the range is read, and a bill must fall on that
        // very day.
        bool hit = !txn.empty() ? b.txnID == txn
                                : b.vendorListID == vendor && (!ref.empty() ? b.ref == ref : b.date == from);
        if (hit) all += billRet(b, linked);
      }
      if (all.empty()) return txn.empty() ? none() : rs(rsName, rid, "500", "The bill was not found.", "");
      return ok(all);
    }
    if (name == "BillAddRq") {
      pugi::xml_node a = msg.child("BillAdd");
      // The first expense line gives the amount, which is both due and open at the start.
      double amt = amount(a, "ExpenseLineAdd/Amount");
      Bill b{.txnID = id("B"), .vendorListID = text(a, "VendorRef/ListID"), .ref = text(a, "RefNumber"),
             .date = text(a, "TxnDate"), .memo = text(a, "Memo"), .amountDue = amt, .open = amt};
      bills.push_back(b);
      return ok(billRet(b, false));
    }
    if (name == "BillPaymentCheckAddRq" || name == "BillPaymentCreditCardAddRq") {
      pugi::xml_node a = msg.first_child();
      std::string to = text(a, "AppliedToTxnAdd/TxnID");
      for (auto& b : bills) {
        if (b.txnID != to) continue;
        Linked l{id("BP"), name == "BillPaymentCheckAddRq" ? "BillPaymentCheck" : "BillPaymentCreditCard",
                 text(a, "TxnDate"), text(a, "RefNumber"), text(a, "Memo"), -amount(a, "AppliedToTxnAdd/PaymentAmount")};
        b.linked.push_back(l);
        b.open += l.amount;
        // Half a cent of slack, since repeated subtraction of doubles may leave a trace instead of
        // exactly 0.
        if (b.open < 0.005) b.isPaid = true;
        std::string ret = name.substr(0, name.size() - 5) + "Ret";
        return ok("<" + ret + "><TxnID>" + l.txnID + "</TxnID></" + ret + ">");
      }
      return rs(rsName, rid, "3120", "Object \"" + to + "\" specified in the request cannot be found.", "");
    }
    // What no branch above has taken is answered as a list query. Three names are matched here and
    // any other gets accounts, so a request type without its own branch is answered with the
    // account list.
    const std::string& list = name == "ItemQueryRq"           ? items
                              : name == "SalesTaxCodeQueryRq" ? taxCodes
                              : name == "PaymentMethodQueryRq" ? methods
                                                               : accounts;
    return rs(rsName, rid, list.empty() ? "1" : "0", "", list);
  }

  // The answer document, or an hresult (first) with its message.
  std::pair<std::string, std::pair<std::string, std::string>> answer(const std::string& req) {
    // On success the document is first and the inner pair is empty; otherwise first is empty and
    // the pair holds code and message.
    pugi::xml_document doc;
    if (!doc.load_string(req.c_str())) return {"", {"0x80040400", "fake: the request didn't parse"}};
    std::string body;
    for (pugi::xml_node msg : doc.child("QBXML").child("QBXMLMsgsRq").children()) {
      std::string name = msg.name();
      std::ostringstream raw;
      msg.print(raw, "", pugi::format_raw);
      // Logged before any scripted failure, so sent shows refused and lost requests too. Raw
      // format adds no line breaks or indents, which keeps the text fit for prefix matching.
      requests.push_back(raw.str());
      // Stops the whole document: messages before this one have done their work, but their answers
      // go unsent.
      if (auto it = hresults.find(name); it != hresults.end()) return {"", it->second};
      // The work is done before lose is looked at, so a lost CustomerAddRq has still added its
      // customer.
      std::string part = one(msg);
      if (!lose.contains(name)) body += part;
    }
    return {R"(<?xml version="1.0" ?><QBXML><QBXMLMsgsRs>)" + body + "</QBXMLMsgsRs></QBXML>", {}};
  }
  // The messages sent whose text begins with prefix.
  std::vector<std::string> sent(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const auto& r : requests) {
      if (r.starts_with(prefix)) out.push_back(r);
    }
    return out;
  }
};

}  // namespace tessary::acctsync::fakeqb
