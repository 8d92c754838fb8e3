#pragma once
// Invoices for the customer: the account's work orders, whether each invoice counts as paid, what
// is still owed and when it is due, the shop's PDF, and the card pay link.

#include <optional>
#include <string>
#include <vector>

#include "portal/source/session.h"
#include "shared/json/json.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::portal {

// Every work order of one of the account's key systems, in file-name order.
std::vector<json::Value> accountOrders(const std::string& dir, const portalfolder::Account& a);
// payments.json of the accounting exchange folder; an empty object when missing or undecodable.
json::Value acctPayments(const std::string& dir);

struct InvoiceContext {
  std::string site;
  std::string terms;
  const json::Value* payments = nullptr;
  bool full = false;
};
// The invoice as the customer sees it; none for no invoice or a voided one.
std::optional<json::Value> invoiceOut(const std::string& dir, const json::Value& order, const InvoiceContext& c);
// The due day: the invoice moment's day in the shop's zone plus the term's days; "" when the
// date isn't a moment.
std::string dueDay(std::string_view invoiceDate, std::string_view terms);
std::string termsLabel(std::string_view terms);

void handleInvoices(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s);
void handleInvoicePDF(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s);
void handlePay(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s);

}  // namespace tessary::portal
