/*
 * Picks the names for invoice mails, preferring the key system's record and falling back to the
 * order's cust; a null sys, or one that isn't an object, leaves the order alone to decide.
 */
#include "field/source/invmailtext.h"

#include "shared/core/utf8.h"

namespace tessary::field {
namespace {
std::string trimmed(std::string_view s) { return std::string(text::trimSpace(s)); }
}  // namespace

std::string invContact(const json::Value& order, const json::Value* sys) {
  std::string name;
  if (sys != nullptr && sys->isObject()) {
    name = (*sys)["sigCard"]["contact"].memberText("name");
    const json::Value& bill = (*sys)["billTo"];
    const json::Value& third = (*sys)["thirdParty"];
    // An attn that is blank here doesn't bring the signature-card name back: the next test then
    // goes straight to the order's cust.contact.
    if (bill.isObject() && third.isBool() && third.asBool() && !trimmed(bill.memberText("name")).empty())
      name = bill.memberText("attn");
  }
  if (trimmed(name).empty()) name = order["cust"].memberText("contact");
  return trimmed(name);
}

std::string invCustomer(const json::Value& order, const json::Value* sys) {
  bool has = sys != nullptr && sys->isObject();
  std::string customer = has ? sys->memberText("customer") : "";
  if (trimmed(customer).empty()) customer = order["cust"].memberText("name");
  if (has && !trimmed(sys->memberText("site")).empty()) customer += " - " + sys->memberText("site");
  return customer;
}

std::string firstNameOf(std::string_view name) {
  name = text::trimSpace(name);
  // With no blank in the name find_first_of gives npos, and substr then keeps the whole name.
  return std::string(name.substr(0, name.find_first_of(" \t\r\n")));
}

}  // namespace tessary::field
