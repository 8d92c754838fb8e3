#include "field/source/poemail.h"

#include <fcntl.h>

#include "field/source/appstate.h"
#include "field/source/config.h"
#include "field/source/datadir.h"
#include "field/source/dmailout.h"
#include "field/source/features.h"
#include "field/source/mailcfg.h"
#include "field/source/requestguard.h"
#include "field/source/signin.h"
#include "shared/company/company.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/core/timetext.h"
#include "shared/core/utf8.h"
#include "shared/mailqueue/mailqueue.h"
#include "shared/mailqueue/pomail.h"
#include "shared/mailtext/mailtext.h"
#include "shared/mailtext/senders.h"
#include "shared/purchasing/popdf.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "shared/store/records.h"
#include "shared/web/jsonio.h"

namespace tessary::field {
namespace {

constexpr size_t kBodyMax = 1 << 20;
constexpr size_t kMessageMax = 20000;
constexpr const char* kBadRequest = "Bad request.";

void refuse(web::ResponseWriter& w, int status, std::string_view text) { web::jsonError(w, status, text, kJsonForm); }
std::string stamp() { return timefmt::rfc3339Local(tessary::now()); }

void send(web::ResponseWriter& w, web::Request& r) {
  auto raw = web::readBody(r, kBodyMax);
  auto doc = raw ? json::parse(*raw) : Result<json::Value>(std::unexpected(raw.error()));
  if (!doc || !doc->isObject()) return refuse(w, 400, kBadRequest);
  auto idIn = json::optString(*doc, "id"), toIn = json::optString(*doc, "to");
  auto subjectIn = json::optString(*doc, "subject"), bodyIn = json::optString(*doc, "body");
  if (!idIn || !toIn || !subjectIn || !bodyIn) return refuse(w, 400, kBadRequest);
  std::string id = idIn->value_or("");
  if (!purchasing::poID(id)) return refuse(w, 400, kBadRequest);

  const std::string dir = dataDir();
  if (!reachable(dir + "/zuriredu")) return refuse(w, 503, "The data folder can't be reached right now.");
  auto addrs = mailqueue::mailAddrs(toIn->value_or(""), mailqueue::kTypeVendorAddress, mailqueue::kTypeVendorAddress);
  if (!addrs) return refuse(w, 400, addrs.error().message());
  const mail::Settings ms = mailCfg();
  if (!ms.ready()) return refuse(w, 503, kPOMailNotSetUp);
  auto rec = store::GetMap(dir, store::POs, id);
  if (!rec) return refuse(w, 404, "Purchase order " + id + " wasn't found - save it first.");
  if (rec->memberText("status") == "cancel") return refuse(w, 400, "This purchase order is cancelled.");
  std::string subject = mailqueue::oneLineSubject(subjectIn->value_or(""));
  if (subject.empty()) subject = "Purchase order " + id;

  purchasing::VendorFile vendors = purchasing::poVendorsLoad(dir);
  auto pdf = purchasing::buildPOPDF(mailtext::docFrom(*rec, reqFromEmail(r)), vendors.find(rec->memberText("vendorId")),
                                    company::companyInfo(dir), company::companyPrintLogo(dir));
  if (!pdf) return refuse(w, 500, "The PDF couldn't be made: " + pdf.error().message());

  const std::string outbox = mailout::outboxOf(dir);
  if (auto made = store::MkdirAll(outbox); !made) return refuse(w, 500, made.error().message());
  mailout::Job job{.id = mailout::mailNewID(), .kind = "po", .po = id, .to = *addrs, .subject = subject,
                   .body = std::string(text::cutBytes(bodyIn->value_or(""), kMessageMax))};
  job.files = {{.name = purchasing::poPDFName(*rec), .type = "application/pdf", .file = job.id + "-1.pdf"}};
  job.markOrdered = true;
  job.by = sessionTech(r);
  job.at = stamp();
  job.app = std::string("Tessary Rovarin ") + kVersion;
  if (auto put = store::WriteAtomic(outbox + "/" + job.files[0].file, *pdf, kWriterTag); !put)
    return refuse(w, 500, put.error().message());
  // The claim comes before the job file, so no sender loop (of this or another program) takes it.
  auto claim = store::OpenFile(outbox + "/" + mailout::claimName(job.id), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (!claim) return refuse(w, 500, claim.error().message());
  (void)(*claim)->WriteString(job.app + " (phone) " + stamp());
  (void)(*claim)->Close();
  if (auto put = store::WriteAtomic(outbox + "/" + mailout::jobName(job.id), mailqueue::poJobText(job), kWriterTag);
      !put)
    return refuse(w, 500, put.error().message());

  MailSendOutcome sent = zurireduMailSendNoted(dir, outbox, job.id, ms);
  if (!sent.error.empty()) return refuse(w, 502, "Not sent: " + sent.error);
  json::Value list = json::Value::newArray();
  for (const auto& a : *addrs) list.push(a);
  json::Value out = json::Value::newObject();
  out.set("ok", true);
  out.set("from", ms.fromAddr());
  out.set("to", std::move(list));
  jsonOut(w, 200, out);
}

}  // namespace

void poEmailDraft(web::ResponseWriter& w, web::Request& r) {
  std::string id = r.query("id");
  if (!purchasing::poID(id)) return refuse(w, 400, kBadRequest);
  const std::string dir = dataDir();
  auto rec = store::GetMap(dir, store::POs, id);
  if (!rec) return refuse(w, 404, "Purchase order " + id + " wasn't found.");
  purchasing::VendorFile vendors = purchasing::poVendorsLoad(dir);
  const purchasing::Vendor* v = vendors.find(rec->memberText("vendorId"));
  mailtext::Values values =
      mailqueue::poMailValues(*rec, v, company::companyName(company::companyInfo(dir)),
                              mailtext::mailSignatureAs(dir, reqFromEmail(r)));
  mailtext::Text t = mailtext::mailText(dir, "po", values);
  const mail::Settings ms = mailCfg();
  json::Value out = json::Value::newObject();
  out.set("to", v != nullptr ? std::string(text::trimSpace(v->email)) : std::string());
  out.set("vendor", v != nullptr ? v->name : std::string());
  out.set("subject", t.subject);
  out.set("body", t.body);
  out.set("from", ms.fromAddr());
  out.set("ready", ms.ready());
  jsonOut(w, 200, out);
}

void handlePOEmail(web::ResponseWriter& w, web::Request& r) {
  if (!poMailAllowed(r)) {
    json::Value e = json::Value::newObject();
    e.set("error", kPOMailOff);
    e.set("perm", true);
    return jsonOut(w, 403, e);
  }
  if (r.method == "GET") return poEmailDraft(w, r);
  if (r.method == "POST") return send(w, r);
  web::error(w, "method not allowed", 405);
}

}  // namespace tessary::field
