/*
 * Serves an order's invoice as a PDF and lists the files that can be appended to it. Both handlers
 * share one constant context made at mounting, and each checks the id before it loads the order.
 * The PDF handler adds the paid record or a pay link to the order in memory, draws it, appends the
 * picked files and then sends it. The content headers are set after the last step that can fail,
 * so an error still goes out with its own status.
 */
#include "shared/invoicepdf/routes.h"

#include "shared/company/company.h"
#include "shared/core/text.h"
#include "shared/invoicepdf/atts.h"
#include "shared/invoicepdf/invoicepdf.h"
#include "shared/mailtext/senders.h"
#include "shared/paid/paid.h"
#include "shared/paylink/paylink.h"
#include "shared/pdftext/pdftext.h"
#include "shared/store/coll.h"
#include "shared/store/records.h"

namespace tessary::invoicepdf {
namespace {

using web::Program;

struct Ctx {
  web::Host m;
  PayLink payLink;

  bool field() const { return m.program == Program::Field; }
  // The list route's errors: JSON on the phones, plain text in the office.
  void attsError(web::ResponseWriter& w, int status, std::string_view text) const {
    if (field()) return web::jsonError(w, status, text, m.form);
    web::error(w, text, status);
  }

  void pdf(web::ResponseWriter& w, web::Request& r) const {
    std::string dir = m.dir(r);
    if (std::string why = m.unreachableText(dir); !why.empty()) return web::error(w, why, 503);
    std::string id = r.query("id");
    if (!text::recordIDOK(id)) return web::error(w, "bad id", 400);
    auto order = store::GetMap(dir, store::Orders, id);
    if (!order) return web::error(w, "404 page not found", 404);
    json::Value customer;
    // Without a usable system id or a record behind it, customer stays null and the drawing bills
    // the order's own customer.
    if (std::string sys = order->memberText("systemId"); text::recordIDOK(sys)) {
      if (auto rec = store::GetMap(dir, store::Systems, sys)) customer = std::move(*rec);
    }
    std::string logo = company::companyPrintLogo(dir);
    // What the drawing needs beyond the record goes on this copy only, never into the store.
    if (auto rec = paid::readPaid(dir, id)) {
      order->set("_paid", std::move(*rec));
    } else if (r.query("pay") == "1" && payLink && m.program != Program::Field) {
      // The link is asked for only when there is no paid record. An error or an empty link is
      // passed over, so the invoice still goes out, just without the button.
      if (auto link = payLink(dir, id); link && !link->empty()) order->set("_payUrl", *link);
    }
    json::Value doc = mailtext::docFrom(*order, m.from(r));
    InvoiceLook look{.notes = m.program == Program::KeyShop};
    auto bytes = buildInvoicePDF(doc, customer, logo, company::companyInfo(dir), look);
    // The drawing's own error means the order has no invoice, hence 404.
    if (!bytes) return web::error(w, bytes.error().message(), 404);

    std::string out = std::move(*bytes);
    std::string att = r.query("att");
    if (m.program != Program::KeyShop && !att.empty()) {
      auto picked = invoiceAttPick(invoiceAtts(dir, id, *order), att);
      if (!picked.empty()) {
        // out still holds the bare invoice here and is replaced only once the merge has succeeded.
        // Files that could not be added are named in a header, since the body is the PDF itself.
        auto with = invoiceWithAtts(out, picked, "Invoice " + pdftext::pStr(&(*order)["invoice"], "no"));
        if (!with) return web::error(w, with.error().message(), 500);
        out = std::move(with->pdf);
        if (!with->left.empty()) w.header().set("X-Not-Included", invAttLeftHeader(with->left));
      }
    }
    w.header().set("Content-Type", "application/pdf");
    w.header().set("Content-Disposition", std::string(r.query("download") == "1" ? "attachment" : "inline") +
                                              "; filename=\"" + pdftext::invoicePDFName(*order) + "\"");
    w.writeHeader(200);
    (void)w.write(out);
  }

  void atts(web::ResponseWriter& w, web::Request& r) const {
    std::string dir = m.dir(r);
    // The office's list doesn't test the folder: a missing order answers for it.
    if (field())
      if (std::string why = m.unreachableText(dir); !why.empty()) return attsError(w, 503, why);
    std::string id = r.query("id");
    if (!text::recordIDOK(id)) return attsError(w, 400, "bad id");
    auto order = store::GetMap(dir, store::Orders, id);
    if (!order) return attsError(w, 404, field() ? "Work order not found." : "404 page not found");
    auto items = invoiceAtts(dir, id, *order);
    json::Writer out;
    out.beginObject().key("atts");
    // Only the office gets null for an empty list; the phones' answer goes through writeInvAtts
    // even then.
    if (items.empty() && !field()) {
      out.null();
    } else {
      writeInvAtts(out, items);
    }
    out.endObject();
    // The host's form is shared and constant, so noStore is set on a copy for this answer alone.
    web::JsonForm form = m.form;
    form.noStore = true;
    web::writeJsonText(w, 200, out.str(), form);
  }
};

}  // namespace

void invoiceRoutes(web::Router& router, const web::Host& host) { invoiceRoutes(router, host, paylink::payLink); }

void invoiceRoutes(web::Router& router, const web::Host& host, PayLink payLink) {
  // Each handler holds its own reference to the context, which keeps it alive after this function
  // has returned.
  auto ctx = std::make_shared<const Ctx>(Ctx{host, std::move(payLink)});
  host.add(router, "/api/invoice.pdf", "invoice", [ctx](web::ResponseWriter& w, web::Request& r) { ctx->pdf(w, r); });
  if (host.program == Program::KeyShop) return;
  host.add(router, "/api/invoice/atts", "invoice", [ctx](web::ResponseWriter& w, web::Request& r) { ctx->atts(w, r); });
}

}  // namespace tessary::invoicepdf
