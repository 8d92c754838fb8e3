#include "field/source/maintmail.h"

#include "field/source/formmail.h"
#include "field/source/mailcfg.h"
#include "field/source/requestguard.h"
#include "field/source/signin.h"
#include "shared/company/company.h"
#include "shared/jobforms/maint.h"
#include "shared/jobforms/pdf.h"
#include "shared/mailtext/senders.h"
#include "shared/web/jsonio.h"

namespace tessary::field {
namespace {

void fail(web::ResponseWriter& w, int status, std::string_view text) { web::jsonError(w, status, text, kJsonForm); }

}  // namespace

void handleMaintEmail(web::ResponseWriter& w, web::Request& r) {
  auto m = formMailStart(w, r, {});
  if (!m) return;
  auto found = jobforms::maintFind(m->dir, m->id);
  if (!found) return fail(w, 500, found.error().message());
  if (!*found) return fail(w, 404, "Save the report first.");
  const jobforms::MaintReport& rep = **found;
  auto mo = jobforms::maintOrder(m->dir, m->id);
  if (!mo) return fail(w, 404, mo.error().message());
  json::Value info = mailtext::docFrom(mo->info, reqFromEmail(r));
  auto pdf = jobforms::buildMaintPDF(m->dir, rep, mo->order, mo->system, info, company::companyPrintLogo(m->dir));
  if (!pdf) return fail(w, 500, pdf.error().message());

  std::string shop = company::companyName(company::companyInfo(m->dir));
  std::string opening = "Hello,\n\nAttached is the maintenance report for the work we did" +
                        (rep.invoiceNo.empty() ? std::string() : " (invoice " + rep.invoiceNo + ")") + ".\n\n";
  formMailSend(w, *m, formMailSubject(m->in, "Maintenance report - " + shop), formMailBody(m->in, opening, shop),
               jobforms::maintPDFName(rep), *pdf, "maintenance report",
               [&] { return jobforms::maintEmailed(m->dir, m->id, m->to, sessionTech(r)); });
}

}  // namespace tessary::field
