/*
 * Sends a work order's invoice as a PDF by mail and then notes the sending on the order. The
 * request is checked first, then the order and its key system are read, the PDF is drawn from a
 * copy of the order, and the text and the chosen attachments are put together. A refusal up to and
 * including the send leaves the order as it was. Only after the mail has gone is the order
 * changed, under writeMu().
 */
#include "field/source/invoicemail.h"

#include <cstdio>
#include <mutex>

#include "field/source/appstate.h"
#include "field/source/config.h"
#include "field/source/datadir.h"
#include "field/source/feed.h"
#include "field/source/invmailtext.h"
#include "field/source/mailcfg.h"
#include "field/source/orderrec.h"
#include "field/source/records.h"
#include "field/source/requestguard.h"
#include "field/source/signin.h"
#include "shared/company/company.h"
#include "shared/core/text.h"
#include "shared/core/utf8.h"
#include "shared/invoicepdf/atts.h"
#include "shared/invoicepdf/invoicepdf.h"
#include "shared/mail/send.h"
#include "shared/mailtext/mailtext.h"
#include "shared/mailtext/senders.h"
#include "shared/paid/paid.h"
#include "shared/paylink/paylink.h"
#include "shared/pdftext/pdftext.h"
#include "shared/receivables/statementmail.h"
#include "shared/store/blobs.h"
#include "shared/store/records.h"

namespace tessary::field {
namespace {

using json::Value;

constexpr std::size_t kBodyMax = 16384;
constexpr std::size_t kNoteMax = 2000;
// 20 * 1024 * 1024 bytes, the 20 MB named in the refusal below.
constexpr std::int64_t kMailRoom = 20971520;

void refuse(web::ResponseWriter& w, int status, std::string_view text) { web::jsonError(w, status, text, kJsonForm); }

// The content type of a file sent beside the PDF, by its extension.
std::string attType(std::string_view ext) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"txt", "text/plain"},
      {"pdf", "application/pdf"},
      {"png", "image/png"},
      {"gif", "image/gif"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"doc", "application/msword"},
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"xls", "application/vnd.ms-excel"},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"msg", "application/vnd.ms-outlook"},
      {"eml", "message/rfc822"},
  };
  // The match is exact, lower case and without the dot, so "PDF" or ".pdf" gets the general type.
  for (const auto& [e, t] : kTypes)
    if (e == ext) return std::string(t);
  return "application/octet-stream";
}

std::string joined(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += (out.empty() ? "" : ", ") + s;
  return out;
}

// A null paid means unpaid. The value of "paid note" starts with its own blank and is empty while
// unpaid, so a text can put it right after a sentence in both cases.
mailtext::Values invoiceValues(const std::string& dir, const Value& order, const Value* sys, const Value* paid,
                               const std::string& note, const std::string& techEmail) {
  const Value& inv = order["invoice"];
  return {
      {"invoice title", paid != nullptr ? "Paid invoice" : "Invoice"},
      {"invoice words", paid != nullptr ? "your paid invoice" : "invoice"},
      {"paid note", paid != nullptr ? " Paid in full by " + paid::paidText(*paid) + " on " + paid::paidDay(*paid) + " - thank you!" : ""},
      {"first name", firstNameOf(invContact(order, sys))},
      {"customer", invCustomer(order, sys)},
      {"invoice #", inv.memberText("no")},
      {"total", pdftext::pMoney(pdftext::pNum(&inv, "total"))},
      {"work order #", orderNo(order)},
      {"PO #", order.memberText("po")},
      {"note", note},
      {"company", company::companyName(company::companyInfo(dir))},
      {"signature", mailtext::mailSignatureAs(dir, techEmail)},
  };
}

}  // namespace

void handleInvoiceEmail(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  // A body that isn't JSON leaves every member empty.
  Value in;
  // JSON that isn't an object, such as a list, is passed over as well.
  if (auto raw = web::readUpTo(r, kBodyMax))
    if (auto v = json::parse(*raw); v && v->isObject()) in = std::move(*v);
  std::string dir = dataDir();
  if (!reachable(dir)) return refuse(w, 503, kOfficeUnreachable);
  std::string id = in.memberText("id");
  if (!text::recordIDOK(id)) return refuse(w, 400, "bad id");
  // Each address is checked before the count, and both before the mail settings.
  auto to = receivables::arStatementTo(in.memberText("to"));
  if (!to) return refuse(w, 400, to.error().message());
  mail::Settings ms = mailCfg();
  if (!ms.ready()) return answerNoMail(w);
  auto stored = store::GetMapExact(dir, store::Orders, id);
  if (!stored || !stored->isObject()) return refuse(w, 404, "Work order not found.");
  Value order = std::move(*stored);
  Value sysRec;
  // A missing or unreadable key system isn't an error: sys stays null, and the greeting and the
  // customer's name come from the order's cust.
  if (std::string sid = order.memberText("systemId"); text::recordIDOK(sid)) {
    if (auto rec = store::GetMapExact(dir, store::Systems, sid)) sysRec = std::move(*rec);
  }
  // Points into sysRec, which therefore must not change from here on.
  const Value* sys = sysRec.isObject() ? &sysRec : nullptr;

  // What the drawing needs beyond the record goes on a copy, never into the store.
  std::string logo = company::companyPrintLogo(dir);
  auto paidRec = paid::readPaid(dir, id);
  std::string payUrl;
  // A paid invoice gets no payment link, neither on the copy for the PDF nor in the text.
  if (!paidRec) {
    if (auto link = paylink::payLink(dir, id); link) payUrl = *link;
  }
  std::string techEmail = reqFromEmail(r);
  Value doc = mailtext::docFrom(order, techEmail);
  if (paidRec) doc.set("_paid", *paidRec);
  if (!payUrl.empty()) doc.set("_payUrl", payUrl);
  auto pdf = invoicepdf::buildInvoicePDF(doc, sysRec, logo, company::companyInfo(dir));
  if (!pdf) return refuse(w, 404, pdf.error().message());
  const Value& inv = order["invoice"];
  std::string no = inv.memberText("no");
  // This test runs after the drawing, so an order whose invoice can't be drawn has already been
  // answered with 404.
  if (inv["void"].isObject()) return refuse(w, 409, "Invoice " + no + " was cancelled by the office - it can't be emailed.");

  std::string note(text::cutBytes(text::trimSpace(in.memberText("note")), kNoteMax));
  mailtext::Text words =
      mailtext::mailText(dir, "invoice", invoiceValues(dir, order, sys, paidRec ? &*paidRec : nullptr, note, techEmail));
  std::string body = words.body;
  // The payment lines are added behind the finished text, so they are there whatever the mail text
  // says.
  if (!paidRec && !payUrl.empty()) {
    std::int64_t owed = paylink::payOwedFor(dir, id);
    char money[48];
    // %02lld keeps the leading zero of the cents: 1205 becomes $12.05.
    std::snprintf(money, sizeof money, "$%lld.%02lld", static_cast<long long>(owed / 100), static_cast<long long>(owed % 100));
    body += "\n\nPay online by card: " + payUrl + "\n(Secure online checkout - " + money + ")";
  }

  std::vector<mail::File> files{{.name = pdftext::invoicePDFName(order), .type = "application/pdf", .data = std::move(*pdf)}};
  auto picked = invoicepdf::invoiceAttPick(invoicepdf::invoiceAtts(dir, id, order), in.memberText("att"));
  if (!picked.empty()) {
    // What can be merged goes into the invoice PDF, which replaces the data of files[0]; the rest
    // comes back in left and is sent as files of its own.
    auto merged = invoicepdf::invoiceWithAtts(files[0].data, picked, "Invoice " + no);
    if (!merged) return refuse(w, 500, merged.error().message());
    files[0].data = std::move(merged->pdf);
    std::int64_t total = static_cast<std::int64_t>(files[0].data.size());
    for (const auto& left : merged->left) {
      auto bytes = store::GetBlob(left.dir, left.coll, left.blob);
      if (!bytes) continue;  // an unreadable file is left out without a word
      total += static_cast<std::int64_t>(bytes->size());
      files.push_back({.name = left.name, .type = attType(left.ext), .data = std::move(*bytes)});
    }
    if (total > kMailRoom)
      return refuse(w, 413, "With these photos and documents the email would be too big to send (over 20 MB). Leave some out and try again.");
  }

  if (auto sent = mail::sendMailAlt(ms, *to, words.subject, body, "", files); !sent)
    return refuse(w, 502, sent.error().message());

  // The mail has gone: a failed record doesn't undo it, the answer carries no order.
  const std::string who = sessionTech(r);
  // Declared outside the block so that the answer is written after the lock is released.
  Result<store::Written> saved;
  {
    // Taken only now, so that a slow mail server holds up nobody waiting for writeMu().
    std::lock_guard held(writeMu());
    // The change is made on the record Update passes in, not on order, which was read before the
    // mail was sent and may be out of date by now.
    saved = store::Update(dir, store::Orders, id, "Work order not found.", kWriterTag, [&](Value& o) -> Status {
      invSetSent(o, who, "email", *to);
      histNote(o, who, "Invoice " + o["invoice"].memberText("no") + " emailed to " + joined(*to));
      o.set("updated", nowISO());
      return {};
    });
  }
  json::Writer out;
  out.beginObject().member("ok", true).key("to").beginArray();
  for (const auto& a : *to) out.value(a);
  out.endArray().key("order");
  // The saved data is JSON already and goes in unquoted; ok stays true even when order is null.
  if (saved) out.raw(saved->data);
  else out.null();
  out.endObject();
  jsonOutText(w, 200, out.str());
}

}  // namespace tessary::field
