#include "field/source/plainmail.h"

#include "field/source/config.h"
#include "field/source/mailcfg.h"
#include "field/source/requestguard.h"
#include "shared/core/utf8.h"
#include "shared/mail/address.h"
#include "shared/mail/send.h"
#include "shared/web/jsonio.h"

namespace tessary::field {
namespace {

constexpr size_t kBodyCap = 262144;
constexpr size_t kMaxRecipients = 10;
constexpr size_t kSubjectRunes = 250;
constexpr size_t kMessageBytes = 20000;

void refuse(web::ResponseWriter& w, int status, std::string_view text) { web::jsonError(w, status, text, kJsonForm); }

std::vector<std::string> splitAddresses(std::string_view to) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= to.size()) {
    size_t cut = to.find_first_of(" ,;\n", at);
    if (cut == std::string_view::npos) cut = to.size();
    std::string_view piece = text::trimSpace(to.substr(at, cut - at));
    if (!piece.empty()) out.emplace_back(piece);
    at = cut + 1;
  }
  return out;
}

}  // namespace

void handleMailCompose(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  auto raw = web::readBody(r, kBodyCap);
  auto doc = raw ? json::parse(*raw) : Result<json::Value>(std::unexpected(raw.error()));
  if (!doc || !doc->isObject()) return refuse(w, 400, "Bad request.");
  auto toIn = json::optString(*doc, "to");
  auto subjectIn = json::optString(*doc, "subject");
  auto messageIn = json::optString(*doc, "body");
  if (!toIn || !subjectIn || !messageIn) return refuse(w, 400, "Bad request.");
  std::string to = toIn->value_or(""), subject = subjectIn->value_or(""), message = messageIn->value_or("");

  std::vector<std::string> addresses = splitAddresses(to);
  for (const auto& a : addresses)
    if (!mail::validEmail(a)) return refuse(w, 400, "\"" + a + "\" isn't an email address.");
  if (addresses.empty()) return refuse(w, 400, "Type the email address.");
  if (addresses.size() > kMaxRecipients) return refuse(w, 400, "Ten addresses at most.");

  for (char& c : subject)
    if (c == '\r' || c == '\n') c = ' ';
  subject = std::string(text::trimSpace(subject));
  if (subject.empty()) subject = "From " + shopName();
  subject = std::string(text::cutRunes(subject, kSubjectRunes));
  message = std::string(text::cutBytes(message, kMessageBytes));
  if (text::trimSpace(message).empty()) return refuse(w, 400, "Type a message.");

  mail::Settings ms = mailCfg();
  if (!ms.ready()) return answerNoMail(w, kComposeNoMail);
  if (auto sent = mail::sendMailAlt(ms, addresses, subject, message, "", {}); !sent)
    return refuse(w, 502, sent.error().message());
  json::Value out = mailSentAnswer(addresses);
  out.set("from", ms.fromAddr());
  jsonOut(w, 200, out);
}

}  // namespace tessary::field
