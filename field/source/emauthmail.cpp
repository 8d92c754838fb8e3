/*
 * Checks that a work order belongs to the signed-in technician and e-mails its saved authorization
 * form as a PDF. The handler runs in a fixed order: the shared form mail checks, the saved form,
 * the order's facts, the PDF, then the send. Each step that fails answers the request and ends it,
 * so nothing is sent unless the PDF was made.
 */
#include "field/source/emauthmail.h"

#include "field/source/formmail.h"
#include "field/source/jobphotos.h"
#include "field/source/mailcfg.h"
#include "field/source/requestguard.h"
#include "field/source/signin.h"
#include "shared/company/company.h"
#include "shared/jobforms/emauth.h"
#include "shared/jobforms/maint.h"
#include "shared/mailtext/mailtext.h"
#include "shared/mailtext/senders.h"
#include "shared/web/jsonio.h"

namespace tessary::field {
namespace {

void fail(web::ResponseWriter& w, int status, std::string_view text) { web::jsonError(w, status, text, kJsonForm); }

}  // namespace

// The form holds the customer's driver's license: a phone sees only its technician's orders.
std::string emAuthForTech(const web::Request& r, const std::string& dir, const std::string& id) {
  auto order = jobOrderForTech(dir, id, sessionTech(r));
  return order ? "" : order.error().message();
}

void handleEmAuthEmail(web::ResponseWriter& w, web::Request& r) {
  // The check runs inside formMailStart, on the folder and id it hands over. When it returns
  // nothing the refusal is already written, so the handler just leaves.
  auto m = formMailStart(w, r, [&](const std::string& dir, const std::string& id) { return emAuthForTech(r, dir, id); });
  if (!m) return;
  auto found = jobforms::emAuthFind(m->dir, m->id);
  // Two layers: an error means the form couldn't be read (500), an empty result that none is saved
  // (404).
  if (!found) return fail(w, 500, found.error().message());
  if (!*found) return fail(w, 404, "Save the form first.");
  // Refers into found, which has to outlive the building of the PDF.
  const jobforms::EmAuth& a = **found;
  auto info = jobforms::emAuthInfo(m->dir, m->id);
  if (!info) return fail(w, 404, info.error().message());
  // Used for the PDF's facts and the signature below, so both name the same sender.
  std::string from = reqFromEmail(r);
  json::Value facts = mailtext::docFrom(*info, jobforms::emAuthFrom(m->dir, a, *info, from));
  auto pdf = jobforms::buildEmAuthPDF(m->dir, a, facts, company::companyPrintLogo(m->dir));
  if (!pdf) return fail(w, 500, pdf.error().message());

  std::string no = info->memberText("orderNo");
  std::string opening = "Hello,\n\nAttached is the signed Authorization for Emergency Locksmith Service for work order #" + no + ".\n\n";
  // The last argument notes the sending on the form; it is a callback because a failed send must
  // leave no note.
  formMailSend(w, *m, formMailSubject(m->in, "Authorization for Emergency Locksmith Service - work order #" + no),
               formMailBody(m->in, opening, mailtext::mailSignatureAs(m->dir, from)), jobforms::emAuthPDFName(no), *pdf,
               "authorization form", [&] { return jobforms::emAuthEmailed(m->dir, m->id, m->to, sessionTech(r)); });
}

}  // namespace tessary::field
