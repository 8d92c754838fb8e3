/*
 * Answers the mail requests of the office programs by turning each into a job in the outbox, which
 * a separate sender picks up. The three queuing handlers check the request, the data folder, the
 * addresses and the sender, then make every PDF or attachment, and only then write the job. Status
 * and cancel work on a job's id afterwards, and cancel competes with the sender for a claim file.
 * The host object supplies the folder, the person and the program, which decides the job's label
 * and, for plain mail, its JSON layout.
 */
#include "shared/mailqueue/routes.h"

#include <fcntl.h>
#include <fmt/format.h>

#include <string>
#include <vector>

#include "shared/company/company.h"
#include "shared/core/clock.h"
#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/core/utf8.h"
#include "shared/mailqueue/mailqueue.h"
#include "shared/mailqueue/pomail.h"
#include "shared/mailqueue/quotequeue.h"
#include "shared/mailtext/senders.h"
#include "shared/paylink/paylink.h"
#include "shared/purchasing/popdf.h"
#include "shared/purchasing/porecord.h"
#include "shared/quotedoc/html.h"
#include "shared/quotedoc/pdf.h"
#include "shared/quotes/quote.h"
#include "shared/quotes/quotemail.h"
#include "shared/quotes/respond.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "shared/store/records.h"
#include "shared/web/jsonio.h"

namespace tessary::mailqueue {
namespace {

// Request bodies are limited to 1 MiB, or 4 KiB for a cancel, which carries just an id. The
// message limit counts bytes, not characters.
constexpr std::size_t kBodyMax = 1 << 20;
constexpr std::size_t kCancelMax = 4096;
constexpr std::size_t kMessageMax = 20000;
constexpr std::size_t kAttachMax = 12;
constexpr const char* kBadRequest = "Bad request.";
constexpr const char* kUnreachable = "The data folder can't be reached right now.";

bool keyShop(const web::Host& h) { return h.program == web::Program::KeyShop; }
std::string appLabel(const web::Host& h) { return keyShop(h) ? "Tessary Bitwell 3.40" : "Tessary Zuriredu 3.102"; }
// The signed-in person's name on the job; the key shop's jobs name nobody.
std::string byOf(const web::Host& h, const web::Request& r) {
  // Empty as well when the host has no way to name a person.
  if (keyShop(h) || !h.person) return "";
  std::string person = h.person(r);
  // A name equal to what the host gives as the actor adds nothing and is left empty.
  return h.actor && person == h.actor(r) ? std::string() : person;
}
// Local time with its offset, such as 2026-12-28T16:00:00-06:00, so the moment stays clear in
// another zone.
std::string nowText() { return timefmt::formatRfc3339(now(), timefmt::Zone::local()); }

// The texts of a request body; false when the body is no object or a member has another type.
struct Body {
  json::Value doc;
  // A missing member gives empty text and true. Callers that need a value have to check for it
  // themselves, as the id checks do.
  bool text(std::string_view key, std::string& out) const {
    auto v = json::optString(doc, key);
    if (!v) return false;
    out = v->value_or("");
    return true;
  }
};
// Fails alike for a body that can't be read, isn't JSON or isn't an object. The handlers answer
// each of these with their own 400 text.
Result<Body> readRequest(web::Request& r, std::size_t max) {
  auto raw = web::readBody(r, max);
  if (!raw) return std::unexpected(raw.error());
  auto doc = json::parse(*raw);
  if (!doc || !doc->isObject()) return failMsg(kBadRequest);
  return Body{std::move(*doc)};
}

// The sender check every queuing route makes before it writes anything.
bool senderThere(const web::Host& h, web::ResponseWriter& w, const std::string& dir, mailout::SenderStatus& rv) {
  // Filled in on both outcomes: the refusal shows it, and the handlers reuse it in their answer,
  // the quote mail also for its respond address.
  rv = mailout::rvMailState(dir);
  std::string why = senderRefusal(rv);
  if (why.empty()) return true;
  json::Writer out;
  // The state is already JSON text, so it goes in raw; as a member it would be quoted as a string.
  // After this 503 the caller must return without answering again.
  out.beginObject().member("error", why).key("rv").raw(rvJSON(rv)).endObject();
  web::writeJsonText(w, 503, out.str(), h.form);
  return false;
}

// An empty list still writes "files": [], so the key is there in a job without attachments.
void writeFiles(json::Writer& out, const std::vector<mailout::JobFile>& files) {
  out.key("files").beginArray();
  for (const auto& f : files) out.beginObject().member("name", f.name).member("type", f.type).member("file", f.file).endObject();
  out.endArray();
}

// The office writes its mail job in the order the sender's readers know it.
std::string officeJob(const mailout::Job& j) {
  // Members come out in the order of these calls, so moving a line changes the file. The HTML body
  // isn't part of this layout.
  json::Writer out({.indent = 2});
  out.beginObject().member("id", j.id).member("kind", j.kind);
  out.key("to").beginArray();
  for (const auto& a : j.to) out.value(a);
  out.endArray();
  out.member("subject", j.subject).member("body", j.body);
  writeFiles(out, j.files);
  out.member("by", j.by).member("at", j.at).member("app", j.app).member("note", j.note);
  // These four appear only when set, unlike the note, which is written even when empty.
  if (!j.order.empty()) out.member("order", j.order);
  if (j.invoice) out.member("invoice", true);
  if (!j.quote.empty()) out.member("quote", j.quote);
  if (!j.po.empty()) out.member("po", j.po);
  out.endObject();
  return out.take();
}

// The key shop's job: its members in alphabetical order.
std::string keyShopJob(const mailout::Job& j) {
  // Carries the same members as the office layout under the same conditions, so a member added to
  // one has to be added to the other.
  json::Value doc = json::Value::newObject();
  json::Value to = json::Value::newArray();
  for (const auto& a : j.to) to.push(a);
  json::Value files = json::Value::newArray();
  for (const auto& f : j.files) {
    json::Value e = json::Value::newObject();
    e.set("name", f.name);
    e.set("type", f.type);
    e.set("file", f.file);
    files.push(std::move(e));
  }
  // The pairs hold pointers into the job, so choosing the eight plain texts by key copies none of
  // them until set is called.
  for (auto [k, v] : {std::pair{"app", &j.app}, {"at", &j.at}, {"body", &j.body}, {"by", &j.by}, {"id", &j.id},
                      {"kind", &j.kind}, {"note", &j.note}, {"subject", &j.subject}})
    doc.set(k, *v);
  doc.set("files", std::move(files));
  doc.set("to", std::move(to));
  if (!j.order.empty()) doc.set("order", j.order);
  if (j.invoice) doc.set("invoice", true);
  if (!j.quote.empty()) doc.set("quote", j.quote);
  if (!j.po.empty()) doc.set("po", j.po);
  return json::encode(doc, {.indent = 2});
}

void answerQueued(const web::Host& h, web::ResponseWriter& w, const std::string& id, const mailout::SenderStatus& rv,
                  const std::string* payError) {
  json::Writer out;
  out.beginObject().member("mail", id).key("rv").raw(rvJSON(rv));
  // Null leaves the key out; empty text writes it empty. Plain mail passes a pointer, so its page
  // finds the key even when no pay link failed.
  if (payError != nullptr) out.member("payError", *payError);
  out.endObject();
  web::writeJsonText(w, 200, out.str(), h.form);
}

// Queues a mail written in the dialog. The steps go from cheap checks to work with effects: the
// sender is checked before any pay link is asked for, and all attachments are fetched before the
// job is queued.
void handleSend(const web::Host& h, web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  auto body = readRequest(r, kBodyMax);
  std::string to, subject, message, order, quote, po, note;
  std::vector<std::string> attach;
  // The chain stops at the first failure, so the body is looked into only when it was read.
  bool ok = body && body->text("to", to) && body->text("subject", subject) && body->text("body", message) &&
            body->text("order", order) && body->text("quote", quote) && body->text("po", po) && body->text("note", note);
  if (ok) {
    // No list, or a null one, means no attachments. Anything but an array of strings refuses the
    // whole request, so no attachment is dropped silently.
    const json::Value* list = json::findCI(body->doc, "attach");
    if (list != nullptr && !list->isNull()) {
      ok = list->isArray();
      for (size_t i = 0; ok && i < list->array().size(); ++i) {
        ok = list->array()[i].isString();
        if (ok) attach.push_back(list->array()[i].str());
      }
    }
  }
  // Twelve attachments pass, thirteen don't.
  if (!ok || attach.size() > kAttachMax) return web::jsonError(w, 400, kBadRequest, h.form);

  std::string dir = h.dir(r);
  if (!h.unreachableText(dir).empty()) return web::jsonError(w, 503, kUnreachable, h.form);
  auto addrs = mailAddrs(to, kTypeAddress);
  if (!addrs) return web::jsonError(w, 400, addrs.error().message(), h.form);
  // A subject is a mail header, where a line break would end the line. One made only of blanks
  // comes back empty and gets the default below.
  subject = oneLineSubject(std::move(subject));
  if (subject.empty()) subject = "From " + company::companyName(company::companyInfo(dir));
  mailout::SenderStatus rv;
  if (!senderThere(h, w, dir, rv)) return;
  if (auto made = store::MkdirAll(mailout::outboxOf(dir)); !made)
    return web::jsonError(w, 500, made.error().message(), h.form);
  std::string id = mailout::mailNewID();
  // Cut before the pay links are added, so a long message can't cost a link its end. The finished
  // text may therefore be longer than the limit.
  message = std::string(text::cutBytes(message, kMessageMax));

  // Unpaid invoices go out with a card pay link printed on them and named in the message.
  std::string payError;
  // Taken by reference: the "&pay=1" added below has to reach the list the attachments are fetched
  // from, or the PDF would lack the link the message names.
  for (std::string& a : attach) {
    // An address that already has a "pay=" is left as the page wrote it, and gets no link in the
    // message either.
    if (!a.starts_with("/api/invoice.pdf?") || a.find("pay=") != std::string::npos) continue;
    auto link = paylink::payLink(dir, queryOrderID(a));
    if (!link) {
      // A failed link doesn't stop the mail. The invoice goes without one and the answer carries
      // the error; with several failures, the last.
      payError = link.error().message();
      continue;
    }
    // An empty link is no error: there is nothing to pay by card here, so PDF and message stay as
    // they are.
    if (link->empty()) continue;
    a += "&pay=1";
    // The amount is in cents: 12305 gives 123 and 05, and the padding to two digits keeps it from
    // reading $123.5.
    std::int64_t owed = paylink::payOwedFor(dir, queryOrderID(a));
    message += fmt::format("\n\nPay online by card: {}\n(Secure online checkout - ${}.{:02})", *link, owed / 100,
                           owed % 100);
  }

  // Every attachment is made before anything is written, so a refused one leaves no file.
  std::vector<mailout::Attachment> atts;
  for (const std::string& a : attach) {
    auto got = mailAttachment(h, r, a);
    if (!got) return web::jsonError(w, 400, got.error().message(), h.form);
    std::string type = got->type;
    // Only the bare type goes on the job: "application/pdf; x=1" becomes "application/pdf". A type
    // that starts with the semicolon is kept whole, so it isn't cut to nothing.
    if (size_t semi = type.find(';'); semi != std::string::npos && semi > 0)
      type = std::string(text::trimAscii(type.substr(0, semi)));
    atts.push_back({.name = got->name, .type = type, .ext = attachExt(got->name), .data = std::move(got->bytes)});
  }

  mailout::Job job{.id = id, .kind = "mail", .to = std::move(*addrs), .subject = subject, .body = message};
  // Trimmed first, so leading blanks don't use up the 120 bytes.
  job.note = std::string(text::cutBytes(text::trimAscii(note), 120));
  // An order, quote or PO id of the wrong form is left off the job and doesn't refuse the mail;
  // these ids only link the job to a record.
  if (text::recordIDOK(order)) {
    job.order = order;
    // The invoice's own id, not a longer one that starts with it: the sender marks that invoice sent.
    for (const std::string& a : attach)
      if (a.starts_with("/api/invoice.pdf?") && queryOrderID(a) == order) job.invoice = true;
  }
  if (quotes::quoteID(quote)) job.quote = quote;
  if (purchasing::poID(po)) job.po = po;
  job.by = byOf(h, r);
  job.at = nowText();
  job.app = appLabel(h);
  // The layout is handed over as a function, so the job is turned into text inside queueJob, with
  // the attachments it is given alongside.
  auto queued = mailout::queueJob(dir, std::move(job), atts, std::string(h.id()), keyShop(h) ? keyShopJob : officeJob);
  if (!queued) return web::jsonError(w, 500, queued.error().message(), h.form);
  answerQueued(h, w, *queued, rv, &payError);
}

// Reports the sender's state with a 200 even when a send would be refused; the page reads the
// state itself.
void handleReady(const web::Host& h, web::ResponseWriter& w, web::Request& r) {
  std::string rv = rvJSON(mailout::rvMailState(h.dir(r)));
  web::writeJsonText(w, 200, "{\"rv\":" + rv + "}", h.form);
}

void handleStatus(const web::Host& h, web::ResponseWriter& w, web::Request& r) {
  std::string id = r.query("id");
  // Checked before the id is used to look up a job in the outbox.
  if (!mailout::mailID(id)) return web::jsonError(w, 400, "bad id", h.form);
  std::string dir = h.dir(r);
  auto rv = mailout::rvMailState(dir);
  mailout::JobState s = mailout::jobState(mailout::outboxOf(dir), id);
  json::Writer out;
  out.beginObject().key("rv").raw(rvJSON(rv)).member("state", s.state);
  // Only a finished job has an outcome to report; in the other states these keys are missing.
  if (s.state == "sent" || s.state == "failed") out.member("error", s.error).member("at", s.at).member("from", s.from);
  out.endObject();
  web::writeJsonText(w, 200, out.str(), h.form);
}

// Stops a queued job by making its claim file before the sender does, then records the outcome as
// a result file.
void handleCancel(const web::Host& h, web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  auto body = readRequest(r, kCancelMax);
  std::string id;
  // The id becomes part of two file names below, so its form is checked before a path is built.
  if (!body || !body->text("id", id) || !mailout::mailID(id)) return web::jsonError(w, 400, "bad id", h.form);
  std::string outbox = mailout::outboxOf(h.dir(r));
  // The sender claims a job the same way before it sends: whoever makes the claim first has it.
  auto claim = store::OpenFile(outbox + "/" + mailout::claimName(id), O_WRONLY | O_CREAT | O_EXCL, 0600);
  // O_EXCL makes the open fail when the file exists, so of two programs trying at once just one
  // gets the claim. A second cancel of the same job ends here too.
  if (!claim) return web::jsonError(w, 409, "Too late - Field Technician is already sending it.", h.form);
  (void)(*claim)->WriteString("cancelled by dispatch");
  (void)(*claim)->Close();
  // Recorded as a mail that didn't go, with "Cancelled." as its reason and the time.
  json::Writer result;
  result.beginObject().member("ok", false).member("error", "Cancelled.").member("at", nowText()).endObject();
  // The claim stays either way, so the job is never sent; the person learns it wasn't recorded.
  if (auto st = store::WriteAtomic(outbox + "/" + mailout::resultName(id), result.str(), std::string(h.id())); !st)
    return web::jsonError(w, 500, "It won't be sent, but the outbox couldn't record that: " + st.error().message(),
                          h.form);
  web::writeJsonText(w, 200, "{\"ok\":true}", h.form);
}

// Mails a saved purchase order to its vendor. The page sends only the id and the texts of the
// mail; the PDF is drawn from the stored record.
void handlePOEmail(const web::Host& h, web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  auto body = readRequest(r, kBodyMax);
  std::string id, to, subject, message;
  if (!body || !body->text("id", id) || !body->text("to", to) || !body->text("subject", subject) ||
      !body->text("body", message) || !purchasing::poID(id))
    return web::jsonError(w, 400, kBadRequest, h.form);
  std::string dir = h.dir(r);
  if (!h.unreachableText(dir).empty()) return web::jsonError(w, 503, kUnreachable, h.form);
  auto addrs = mailAddrs(to, kTypeVendorAddress);
  if (!addrs) return web::jsonError(w, 400, addrs.error().message(), h.form);
  subject = oneLineSubject(std::move(subject));
  if (subject.empty()) subject = "Purchase order " + id;
  mailout::SenderStatus rv;
  if (!senderThere(h, w, dir, rv)) return;

  // Read from the store, so changes on the page that weren't saved don't reach the vendor.
  auto rec = store::GetMap(dir, store::POs, id);
  if (!rec) return web::jsonError(w, 404, "Purchase order " + id + " wasn't found - save it first.", h.form);
  if (rec->memberText("status") == "cancel") return web::jsonError(w, 400, "This purchase order is cancelled.", h.form);
  purchasing::VendorFile vendors = purchasing::poVendorsLoad(dir);
  auto pdf = purchasing::buildPOPDF(mailtext::docFrom(*rec, h.from(r)), vendors.find(rec->memberText("vendorId")),
                                    company::companyInfo(dir), company::companyPrintLogo(dir));
  // Nothing has been queued up to here, so a PDF that fails leaves no job behind.
  if (!pdf) return web::jsonError(w, 500, "The PDF couldn't be made: " + pdf.error().message(), h.form);

  mailout::Job job{.id = mailout::mailNewID(), .kind = "po", .po = id, .to = std::move(*addrs), .subject = subject,
                   .body = std::string(text::cutBytes(message, kMessageMax))};
  job.by = byOf(h, r);
  job.at = nowText();
  job.app = appLabel(h);
  std::vector<mailout::Attachment> atts{
      {.name = purchasing::poPDFName(*rec), .type = "application/pdf", .ext = ".pdf", .data = std::move(*pdf)}};
  // Purchase orders have one layout, whichever program asks, where plain mail picks between two.
  auto queued = mailout::queueJob(dir, std::move(job), atts, std::string(h.id()), poJobText);
  if (!queued) return web::jsonError(w, 500, queued.error().message(), h.form);
  answerQueued(h, w, *queued, rv, nullptr);
}

// Shared by GET and POST, so the check and the send word a missing quote alike.
std::string quoteMissing(const std::string& id) { return "Quote " + id + " wasn't found - save it first."; }

// GET: the dialog's check of the sender and of the buttons. POST: the quote queued for the sender.
void handleQuoteEmail(const web::Host& h, web::ResponseWriter& w, web::Request& r) {
  std::string dir = h.dir(r);
  // Comes before the method is looked at, since both methods need the folder.
  if (!h.unreachableText(dir).empty()) return web::jsonError(w, 503, kUnreachable, h.form);
  if (r.method == "GET") {
    std::string id = r.query("id");
    if (!quotes::quoteID(id)) return web::jsonError(w, 400, "bad id", h.form);
    auto rec = store::GetMap(dir, store::Quotes, id);
    if (!rec || !rec->isObject()) return web::jsonError(w, 404, quoteMissing(id), h.form);
    mailout::SenderStatus rv = mailout::rvMailState(dir);
    // The same test decides in POST whether a link is made, so the dialog announces what the mail
    // will do as long as the record and the sender's state don't change. An empty reason means the
    // buttons will be there.
    std::string why = quotes::quoteButtonsWhy(*rec, rv.respondUrl);
    json::Writer out;
    out.beginObject().key("rv").raw(rvJSON(rv)).member("buttons", why.empty()).member("why", why).endObject();
    return web::writeJsonText(w, 200, out.str(), h.form);
  }
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  auto body = readRequest(r, kBodyMax);
  std::string id, to, subject, message;
  if (!body || !body->text("id", id) || !body->text("to", to) || !body->text("subject", subject) ||
      !body->text("body", message) || !quotes::quoteID(id))
    return web::jsonError(w, 400, kBadRequest, h.form);
  auto addrs = mailAddrs(to, kTypeCustomerAddress);
  if (!addrs) return web::jsonError(w, 400, addrs.error().message(), h.form);
  // Read once, so the subject, the PDF and the HTML name the company from the same profile.
  json::Value profile = company::companyInfo(dir);
  subject = oneLineSubject(std::move(subject));
  if (subject.empty()) subject = "Quote " + id + " from " + company::companyName(profile);
  message = std::string(text::cutBytes(message, kMessageMax));
  mailout::SenderStatus rv;
  if (!senderThere(h, w, dir, rv)) return;

  auto rec = store::GetMap(dir, store::Quotes, id);
  if (!rec || !rec->isObject()) return web::jsonError(w, 404, quoteMissing(id), h.form);
  if (rec->memberText("status") == "cancel") return web::jsonError(w, 400, "This quote is cancelled.", h.form);
  // Stays empty when the buttons can't work, and the quote then goes out without them. Every later
  // step reads this one text to decide.
  std::string link;
  if (quotes::quoteButtonsWhy(*rec, rv.respondUrl).empty()) {
    auto key = quotes::quoteRespondKey(dir, id);
    // Once buttons are due, a missing key stops the mail; sending it without them would contradict
    // what the dialog said.
    if (!key)
      return web::jsonError(w, 500, "The Accept / Decline link couldn't be made: " + key.error().message(), h.form);
    link = quotes::quoteRespondURL(rv.respondUrl, id, *key);
  }
  json::Value doc = mailtext::docFrom(*rec, h.from(r));
  // A copy, so the extra member reaches only the PDF. The HTML is built from the plain document
  // and gets the link as its own argument, and the stored record isn't touched.
  json::Value pdfDoc = doc;
  if (!link.empty()) pdfDoc.set("_respondLink", link);
  auto sys = quotes::quoteSystem(dir, rec->memberText("systemId"));
  std::string logo = company::companyPrintLogo(dir);
  // A quote whose system isn't found is drawn with a null one, not refused.
  auto pdf = quotedoc::buildQuotePDF(profile, pdfDoc, sys ? &*sys : nullptr, logo);
  if (!pdf) return web::jsonError(w, 500, "The PDF couldn't be made: " + pdf.error().message(), h.form);
  // Made here because queueQuoteJob writes straight into the folder, and only after the PDF has
  // worked.
  if (auto made = store::MkdirAll(mailout::outboxOf(dir)); !made)
    return web::jsonError(w, 500, made.error().message(), h.form);

  // Without a logo both sizes are 0, in step with queueQuoteJob, which then writes no logo file.
  auto [logoW, logoH] = logo.empty() ? std::pair{0, 0} : quotedoc::quoteMailLogoPx(logo);
  mailout::Job job{.id = mailout::mailNewID(), .kind = "quote", .to = std::move(*addrs), .subject = subject,
                   .body = quotes::quoteMailText(message, link)};
  job.quote = id;
  job.html = quotes::quoteMailHTML(message, doc, link,
                                   {.name = company::companyName(profile), .logoW = logoW, .logoH = logoH});
  job.by = byOf(h, r);
  job.at = nowText();
  job.app = appLabel(h);
  // The job goes by reference and gets its file list there. The raw record is passed, since it
  // names the PDF and lists the product documents.
  if (auto queued = queueQuoteJob(dir, job, *rec, *pdf, logo, std::string(h.id())); !queued)
    return web::jsonError(w, 500, queued.error().message(), h.form);
  json::Writer out;
  // True exactly when a link was made, so the page can tell whether the customer got the buttons.
  out.beginObject().member("mail", job.id).key("rv").raw(rvJSON(rv)).member("buttons", !link.empty()).endObject();
  web::writeJsonText(w, 200, out.str(), h.form);
}

// Both public functions register through here, so a route added to this list appears in either
// program.
void watchRoutes(web::Router& router, const web::Host& host) {
  host.add(router, "/api/mail/send", "mail", handleSend);
  host.add(router, "/api/mail/ready", "mail", handleReady);
  host.add(router, "/api/mail/status", "mail", handleStatus);
  host.add(router, "/api/mail/cancel", "mail", handleCancel);
}

}  // namespace

void mailRoutes(web::Router& router, const web::Host& host) {
  watchRoutes(router, host);
  host.add(router, "/api/po/email", "po.email", handlePOEmail);
  host.add(router, "/api/quote/email", "quote.email", handleQuoteEmail);
}

void sendMailRoutes(web::Router& router, const web::Host& host) { watchRoutes(router, host); }

}  // namespace tessary::mailqueue
