/*
 * Turns a request to send into a composed message and one delivery. sendMail and sendMailFiles
 * only shape their arguments for sendMailAlt, which checks settings and addresses, picks the
 * display name, composes and then delivers. The hooks are the only state shared between calls and
 * are guarded by a mutex.
 */
#include "shared/mail/send.h"

#include <mutex>

#include "shared/core/utf8.h"
#include "shared/mail/address.h"

namespace tessary::mail {
namespace {

std::mutex& hooksMu() {
  static std::mutex mu;
  return mu;
}
Hooks& hooks() {
  static Hooks h;
  return h;
}

}  // namespace

void setHooks(Hooks h) {
  std::lock_guard lock(hooksMu());
  hooks() = std::move(h);
}

Status sendMailAlt(const Settings& ms, const std::vector<std::string>& to, const std::string& subject,
                   const std::string& body, const std::string& htmlBody, const std::vector<File>& files) {
  if (ms.host.empty() || !ms.ready()) return failMsg(std::string(kNotSetUp));
  Hooks h;
  {
    // The hooks are copied and the lock released before they are used, so a slow delivery or a
    // hook that calls setHooks doesn't block on it.
    std::lock_guard lock(hooksMu());
    h = hooks();
  }

  Message m;
  m.fromAddr = ms.fromAddr();
  // A sender typed with a display name still gives only its bare address to MAIL FROM and From.
  if (auto bare = validEmail(m.fromAddr)) m.fromAddr = *bare;
  for (const auto& a : to) {
    auto bare = validEmail(a);
    if (!bare) {
      // Reported apart, so that control characters aren't repeated in the message to the user.
      if (hasControl(a))
        return failMsg("An email address holds a line break or control character, so the email wasn't sent.");
      return failMsg("\"" + std::string(text::trimSpace(a)) + "\" isn't an email address.");
    }
    m.to.push_back(*bare);
  }
  // Copied before the office copy is added: that address goes to deliver as a recipient but never
  // into the To header.
  std::vector<std::string> rcpts = m.to;
  std::string bcc(text::trimSpace(ms.bcc));
  if (hasControl(bcc))
    return failMsg(
        "The office copy address holds a line break or control character, so the email wasn't sent.");
  if (!bcc.empty()) {
    if (auto bare = validEmail(bcc)) rcpts.push_back(*bare);
  }
  std::string name(text::trimSpace(ms.fromName));
  if (name.empty()) {
    if (h.companyName) name = std::string(text::trimSpace(h.companyName()));
    if (name.empty()) name = "Your Company Name";
  } else {
    // Trimming only decides whether a name was given; one that was goes on as typed.
    name = ms.fromName;
  }
  m.fromName = name;
  m.subject = subject;
  m.body = body;
  m.html = htmlBody;
  m.files = files;
  // Composed whole before connecting, so the session's time covers only the SMTP exchange.
  auto msg = compose(m);
  if (!msg) return std::unexpected(msg.error());
  return deliver(ms, m.fromAddr, rcpts, *msg, h.accessToken);
}

Status sendMail(const Settings& ms, const std::vector<std::string>& to, const std::string& subject,
                const std::string& body, const std::string& attName, const std::string& att) {
  std::vector<File> files;
  // An empty att means no attachment, so attName is then ignored.
  if (!att.empty()) files.push_back({.name = attName, .type = "application/pdf", .data = att});
  return sendMailAlt(ms, to, subject, body, "", files);
}

Status sendMailFiles(const Settings& ms, const std::vector<std::string>& to, const std::string& subject,
                     const std::string& body, const std::vector<File>& files) {
  return sendMailAlt(ms, to, subject, body, "", files);
}

}  // namespace tessary::mail
