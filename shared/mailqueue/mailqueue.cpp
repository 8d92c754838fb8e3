/*
 * Turns what a person typed and picked into the parts of a mail job, and puts the sender's status
 * into words. Recipients are split and checked by mailAddrs; an attachment is fetched by
 * mailAttachment, which runs the program's own route in-process under the person's own cookies and
 * permissions. attachExt then gives an extension that the outbox accepts, and queryOrderID finds
 * the order an address is about. Nothing is queued here and no state is kept: failures come back
 * as sentences meant for the person.
 */
#include "shared/mailqueue/mailqueue.h"

#include <algorithm>
#include <array>

#include "shared/core/text.h"
#include "shared/json/json.h"
#include "shared/mail/address.h"
#include "shared/web/recorder.h"

namespace tessary::mailqueue {
namespace {

// Each prefix ends in "?", so it stands for one whole route: "/api/doc?" doesn't let
// "/api/docs?x=1" through.
constexpr std::array<std::string_view, 11> kOffice = {
    "/api/invoice.pdf?", "/api/ar/statement.pdf?", "/api/history.pdf?", "/api/quote.pdf?",
    "/api/po.pdf?",      "/api/doc?",              "/api/maint.pdf?",   "/api/emauth.pdf?",
    "/api/survey.pdf?",  "/api/fphoto?",           "/api/proddocs/file?"};
// The office list without the history, maintenance, emauth and product document routes.
constexpr std::array<std::string_view, 7> kKeyShop = {"/api/invoice.pdf?", "/api/ar/statement.pdf?",
                                                      "/api/quote.pdf?",   "/api/po.pdf?",
                                                      "/api/doc?",         "/api/survey.pdf?",
                                                      "/api/fphoto?"};

// A carriage return isn't a separator: it stays in its piece, which mailAddrs then refuses.
bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == ',' || c == ';'; }

// The filename parameter of a Content-Disposition value, quoted or not; "" when it has none.
std::string dispositionName(std::string_view v) {
  // The search starts at the first semicolon, which skips the disposition type itself.
  size_t at = 0;
  while ((at = v.find(';', at)) != std::string_view::npos) {
    ++at;
    std::string_view rest = text::trimAscii(v.substr(at));
    // 9 is the length of "filename=". The extended form "filename*=" has a "*" in ninth place and
    // so doesn't match.
    if (rest.size() < 9) continue;
    std::string key(rest.substr(0, 9));
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    if (key != "filename=") continue;
    rest.remove_prefix(9);
    if (!rest.starts_with('"')) return std::string(text::trimAscii(rest.substr(0, rest.find(';'))));
    std::string out;
    for (size_t i = 1; i < rest.size(); ++i) {
      // A backslash stands for the character after it: "a\"b.pdf" between quotes gives a"b.pdf,
      // and the escaped quote doesn't end the name.
      if (rest[i] == '\\' && i + 1 < rest.size()) {
        out += rest[++i];
      } else if (rest[i] == '"') {
        return out;
      } else {
        out += rest[i];
      }
    }
    return "";  // no closing quote: the header doesn't parse
  }
  return "";
}

}  // namespace

// The first bad piece ends the work with its own sentence. The count is checked only after the
// loop, so a bad address among eleven is reported before there being too many.
Result<std::vector<std::string>> mailAddrs(std::string_view text, std::string_view noneText,
                                           std::string_view tooManyText) {
  std::vector<std::string> out;
  size_t pieces = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (isSeparator(text[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && !isSeparator(text[end])) ++end;
    std::string_view piece = text.substr(i, end - i);
    i = end;
    ++pieces;
    // A piece holding a control character (a CR left by a line break) is no address.
    auto addr = mail::hasControl(piece) ? std::nullopt : mail::validEmail(piece);
    if (!addr) return failMsg("\"" + std::string(piece) + "\" isn't an email address.");
    out.push_back(std::move(*addr));
  }
  if (pieces == 0) return failMsg(std::string(noneText));
  if (out.size() > 10) return failMsg(std::string(tooManyText));
  return out;
}

// The span points into constants that live as long as the program, so callers may keep it. A
// program other than the key shop gets the office list.
std::span<const std::string_view> mailAttachOK(web::Program program) {
  if (program == web::Program::KeyShop) return kKeyShop;
  return kOffice;
}

std::string attachExt(std::string_view name) {
  size_t dot = name.rfind('.');
  // A slash or backslash after the last dot means that the dot belongs to a folder: "v1.2/notes"
  // has no extension.
  if (dot == std::string_view::npos || name.find_first_of("/\\", dot) != std::string_view::npos) return ".bin";
  std::string ext(name.substr(dot));
  // The size counts the dot, so 2 to 6 means one to five characters, within the six that queueJob
  // takes.
  if (ext.size() < 2 || ext.size() > 6) return ".bin";
  for (size_t k = 1; k < ext.size(); ++k) {
    char c = ext[k];
    // Lower-cased because queueJob refuses capitals: "Photo.JPEG" becomes ".jpeg".
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return ".bin";
    ext[k] = c;
  }
  return ext;
}

std::string queryOrderID(std::string_view addr) {
  for (size_t at = addr.find("id="); at != std::string_view::npos; at = addr.find("id=", at + 1)) {
    // "id=" must start a parameter, so the one inside "oid=" is passed over.
    if (at == 0 || (addr[at - 1] != '?' && addr[at - 1] != '&')) continue;
    std::string_view value = addr.substr(at + 3);
    value = value.substr(0, value.find('&'));
    // The value is taken as it stands, without decoding, so "o26-1%20" is refused. The search then
    // goes on: "id=ab&id=abc" gives "abc".
    if (text::recordIDOK(value)) return std::string(value);
  }
  return "";
}

Result<Fetched> mailAttachment(const web::Host& host, const web::Request& r, std::string_view addr) {
  constexpr const char* kCant = "That attachment can't be emailed.";
  auto prefixes = mailAttachOK(host.program);
  bool allowed = std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) { return addr.starts_with(p); });
  const web::Router* routes = host.ownRoutes ? host.ownRoutes() : nullptr;
  // A host without routes or without a permission step can't attach anything. Line breaks and "#"
  // are refused before a request is built from the address.
  if (!allowed || routes == nullptr || !host.ownPermits || addr.find_first_of("\r\n#") != std::string_view::npos)
    return failMsg(kCant);

  // A fresh GET carries over only what is set here; other headers of r don't reach the route.
  web::Request get = web::Request::make("GET", addr);
  for (const std::string& c : r.headers.values("Cookie")) get.headers.add("Cookie", c);
  get.host = r.host;
  get.headers.set("Host", r.host);
  get.peer = r.peer;
  get.peerPort = r.peerPort;
  get.remoteAddr = r.remoteAddr;
  get.tls = r.tls;
  get.serverName = r.serverName;
  get.localPort = r.localPort;
  // The handler is called directly below, so the permission step has to be run here, on the
  // finished request.
  if (!host.ownPermits(get)) return failMsg("You aren't allowed to send that.");
  web::Recorder rec = web::serveInProcess(routes->handler(), get);

  std::string type = rec.headers().get("Content-Type");
  // These two routes may answer with a file of another type; the rest must give a PDF, so a page
  // sent with status 200 isn't mailed as a document.
  bool anyType = addr.starts_with("/api/doc?") || addr.starts_with("/api/proddocs/file?");
  if (rec.status() != 200 || (!anyType && !type.starts_with("application/pdf"))) {
    std::string_view said = text::trimAscii(rec.body());
    return failMsg("The attachment couldn't be made: " +
                   (said.size() >= 1 && said.size() <= 200 ? std::string(said) : std::string("it couldn't be made")));
  }
  Fetched f{.bytes = rec.body(), .name = dispositionName(rec.headers().get("Content-Disposition")), .type = type};
  if (f.name.empty()) f.name = "document.pdf";
  if (f.type.empty()) f.type = "application/octet-stream";
  return f;
}

std::string rvJSON(const mailout::SenderStatus& s) {
  json::Writer out;
  out.beginObject().member("at", s.at).member("ready", s.ready).member("from", s.from).member("version", s.version);
  // problem and respondUrl are left out when empty, while the other members are written even then.
  if (!s.problem.empty()) out.member("problem", s.problem);
  if (!s.respondUrl.empty()) out.member("respondUrl", s.respondUrl);
  out.member("alive", s.alive).endObject();
  return out.take();
}

std::string senderRefusal(const mailout::SenderStatus& s) {
  // The order decides the sentence: alive but not ready is a matter of setup, a known last time
  // means it has stopped, and no time at all means that no readable status was found.
  if (s.canQueue()) return "";
  if (s.alive) {
    std::string t = "Email isn't set up in Tessary Rovarin on the office PC (Setup page > Email for invoices).";
    if (!s.problem.empty()) t += " " + s.problem;
    return t;
  }
  if (!s.at.empty())
    return "Tessary Rovarin on the office PC hasn't checked in since " + s.at +
           " - it may be closed or the PC asleep. Start it there.";
  return "Tessary Rovarin 1.91 or later isn't running on the office PC, so it can't send the email. Install / start it "
         "there.";
}

}  // namespace tessary::mailqueue
