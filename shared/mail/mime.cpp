/*
 * Builds a complete e-mail as one string. compose first checks the parts that go into headers
 * unchanged, then draws the boundaries and the id, sorts the files into inline and attached, and
 * appends headers and parts to a single buffer in their final order. Text from the user reaches a
 * header through a helper that quotes, encodes or folds it, or after a check; bodies and files go
 * through wrap64. No state is kept between calls, but the result depends on the current clock,
 * zone and random source.
 */
#include "shared/mail/mime.h"

#include <fmt/format.h>

#include "shared/core/base64.h"
#include "shared/core/random.h"
#include "shared/core/timefmt.h"
#include "shared/core/utf8.h"
#include "shared/mail/address.h"

namespace tessary::mail {
namespace {

// The limit counts the marks around the text: 75 less 10 for the opening and 2 for the closing
// leaves 63 characters for content.
constexpr size_t kWordMax = 75;
constexpr std::string_view kWordOpen = "=?utf-8?q?";
constexpr std::string_view kWordClose = "?=";

bool printableAscii(std::string_view s, bool tabs) {
  for (unsigned char c : s) {
    if (c == '\t' && tabs) continue;
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

// Letters, digits and the few marks that may stand unencoded in a word anywhere (a phrase too).
bool plainInWord(unsigned char c) {
  // '=', '?' and '_' must stay out of this list, since they have a meaning inside an encoded word:
  // a literal '_' left as it is would be decoded as a blank, so it is written =5F.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '!' || c == '*' ||
         c == '+' || c == '-' || c == '/';
}

std::string quotedString(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A display name: a quoted string when printable ASCII, otherwise encoded words.
std::string phrase(std::string_view name) {
  return printableAscii(name, false) ? quotedString(name) : qEncode(name);
}

// A file name parameter (`filename` or `name`) with its value: quoted when printable ASCII, else
// in the RFC 2231 form (`filename*=utf-8''` and the bytes percent-encoded).
std::string fileParam(std::string_view param, std::string_view name) {
  // Cleaning comes first, so no quote or backslash is left for quotedString to escape. A 0x7f byte
  // passes mailFileName but isn't printable, and ends up as %7F in the second form.
  std::string n = mailFileName(name);
  if (printableAscii(n, false)) return std::string(param) + "=" + quotedString(n);
  std::string out = std::string(param) + "*=utf-8''";
  for (unsigned char c : n) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                 c == '_' || c == '~';
    if (plain) out += static_cast<char>(c);
    else out += fmt::format("%{:02X}", c);
  }
  return out;
}

// The domain of the sender's address, for the message's id; a name of letters, digits, dots and
// dashes only, else a fixed one.
std::string idDomain(std::string_view addr) {
  // The last '@' counts, as a quoted local part may hold one too. Without any '@' the domain is
  // empty and the fixed name is used.
  size_t at = addr.rfind('@');
  std::string_view d = at == std::string_view::npos ? std::string_view() : addr.substr(at + 1);
  bool ok = !d.empty() && d.size() <= 253 && d.front() != '.' && d.back() != '.';
  for (unsigned char c : d) ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-');
  return ok ? std::string(d) : std::string("tessary-rovarin.invalid");
}

// Each run of control characters becomes one blank: "A\r\nB" gives "A B". Blanks already in the
// text aren't merged with it.
std::string foldControls(std::string_view s) {
  std::string out;
  bool inRun = false;
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      if (!inRun) out += ' ';
      inRun = true;
    } else {
      out += c;
      inRun = false;
    }
  }
  return out;
}

// The boundary must start a line, so out has to end with CR LF on entry. wrap64 keeps that true
// for the next part, even when data is empty.
void base64Part(std::string& out, const std::string& boundary, std::string_view type, std::string_view data) {
  out += "--" + boundary + "\r\n";
  out += "Content-Type: ";
  out += type;
  out += "\r\nContent-Transfer-Encoding: base64\r\n\r\n";
  wrap64(out, data);
}

void filePart(std::string& out, const std::string& boundary, const File& f, bool inlined) {
  out += "--" + boundary + "\r\n";
  out += "Content-Type: " + f.type + "; " + fileParam("name", f.name) + "\r\n";
  if (inlined) out += "Content-ID: <" + f.cid + ">\r\n";
  out += std::string("Content-Disposition: ") + (inlined ? "inline" : "attachment") +
         "; " + fileParam("filename", f.name) + "\r\n";
  out += "Content-Transfer-Encoding: base64\r\n\r\n";
  wrap64(out, f.data);
}

// Expects bare line feeds, since a CR is put before every LF without a look at the byte before it.
std::string crlf(std::string_view body) {
  std::string out;
  out.reserve(body.size() + body.size() / 32);
  for (char c : body) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

Error refused(std::string what) {
  return Error::msg(what + " holds a line break or control character, so the email wasn't sent.");
}

}  // namespace

void wrap64(std::string& w, std::string_view b) {
  std::string enc = codec::base64Encode(b);
  if (enc.empty()) {
    w += "\r\n";
    return;
  }
  w.reserve(w.size() + enc.size() + enc.size() / 38 + 2);
  // append stops at the end of enc, so the last line may be shorter. Empty input is handled above
  // because this loop would write no line at all.
  for (size_t i = 0; i < enc.size(); i += 76) {
    w.append(enc, i, 76);
    w += "\r\n";
  }
}

std::string mailFileName(std::string_view n) {
  if (n.empty()) return "attachment";
  std::string out(n);
  for (char& c : out) {
    // The cast keeps UTF-8 names whole: where char is signed, bytes above 0x7f are negative and
    // would count as below 32.
    if (static_cast<unsigned char>(c) < 32 || c == '"' || c == '/' || c == '\\') c = '_';
  }
  return out;
}

std::string qEncode(std::string_view s) {
  std::string out;
  std::string word(kWordOpen);
  const size_t room = kWordMax - kWordOpen.size() - kWordClose.size();
  size_t used = 0;
  for (size_t i = 0; i < s.size();) {
    text::Rune r = text::decodeRune(s, i);
    // At least one byte is taken each time, so the loop moves on even when the decoder reports a
    // length of 0.
    size_t len = r.len == 0 ? 1 : r.len;
    std::string enc;
    for (size_t k = i; k < i + len; ++k) {
      unsigned char c = static_cast<unsigned char>(s[k]);
      if (c == ' ') {
        enc += '_';
      } else if (plainInWord(c)) {
        enc += static_cast<char>(c);
      } else {
        enc += fmt::format("={:02X}", c);
      }
    }
    // A character is never split across two words.
    if (used + enc.size() > room && used > 0) {
      out += word + std::string(kWordClose) + " ";
      word = std::string(kWordOpen);
      used = 0;
    }
    word += enc;
    used += enc.size();
    i += len;
  }
  out += word + std::string(kWordClose);
  return out;
}

std::string mailDate(TimePoint t) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  timefmt::CivilTime c = timefmt::civil(t, timefmt::Zone::local());
  // The weekday comes from the local date, which can differ from the UTC one near midnight.
  // c_encoding counts from Sunday as 0, matching kDays.
  auto days = std::chrono::sys_days(std::chrono::year(c.year) / c.month / c.day);
  unsigned wd = std::chrono::weekday(days).c_encoding();
  int off = c.offset / 60;
  // The sign is taken before off is made positive: an offset of -21600 seconds is -360 minutes,
  // written as -0600.
  char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} {}{:02}{:02}", kDays[wd], c.day,
                     kMonths[c.month - 1], c.year, c.hour, c.minute, c.second, sign, off / 60, off % 60);
}

Result<std::string> compose(const Message& m) {
  // Header injection is refused before anything is built.
  if (hasControl(m.fromAddr)) return fail(refused("The sender address"));
  // An address that still holds angle brackets outside quotes would break the header.
  if (!validEmail(m.fromAddr) && m.fromAddr.find_first_of("<>") != std::string::npos)
    return fail(Error::msg("The sender address isn't an email address, so the email wasn't sent."));
  for (const auto& to : m.to) {
    if (hasControl(to)) return fail(refused("An email address"));
  }
  // A tab is let through here, and printableAscii accepts it below with its second argument true.
  // File names aren't checked, because fileParam makes them fit for a header.
  for (unsigned char c : m.subject) {
    if ((c < 0x20 && c != '\t') || c == 0x7f) return fail(refused("The subject"));
  }
  for (const auto& f : m.files) {
    if (hasControl(f.type) || hasControl(f.cid) || f.cid.find_first_of("<>") != std::string::npos)
      return fail(refused("An attached file's type or id"));
  }

  // All four values are drawn on every call, whichever parts are written later. The order is
  // fixed, and the tests rely on it.
  std::string mixed = "wrv-" + crypto::randomHex(12);
  std::string alt = "wrv-alt-" + crypto::randomHex(12);
  std::string rel = "wrv-rel-" + crypto::randomHex(12);
  std::string id = crypto::randomHex(16) + "@" + idDomain(m.fromAddr);

  std::vector<const File*> inlined, attached;
  // The lists point into m.files, which stays unchanged for the whole call.
  for (const auto& f : m.files) (!f.cid.empty() && !m.html.empty() ? inlined : attached).push_back(&f);

  std::string out;
  size_t guess = m.body.size() * 4 / 3 + m.html.size() * 4 / 3 + 2048;
  for (const auto& f : m.files) guess += f.data.size() * 4 / 3 + f.data.size() / 38 + 512;
  out.reserve(guess);

  out += "From: " + phrase(foldControls(m.fromName)) + " <" + m.fromAddr + ">\r\n";
  out += "To: ";
  for (size_t i = 0; i < m.to.size(); ++i) out += (i ? ", " : "") + m.to[i];
  out += "\r\n";
  out += "Subject: " + (printableAscii(m.subject, true) ? m.subject : qEncode(m.subject)) + "\r\n";
  out += "Date: " + mailDate(now()) + "\r\n";
  out += "Message-ID: <" + id + ">\r\n";
  out += "MIME-Version: 1.0\r\n";
  out += "Content-Type: multipart/mixed; boundary=\"" + mixed + "\"\r\n\r\n";

  std::string text = crlf(m.body);
  if (m.html.empty()) {
    base64Part(out, mixed, "text/plain; charset=utf-8", text);
  } else {
    std::string altPart;
    base64Part(altPart, alt, "text/plain; charset=utf-8", text);
    // The HTML follows the plain text because readers prefer the last alternative they can show.
    base64Part(altPart, alt, "text/html; charset=utf-8", m.html);
    altPart += "--" + alt + "--\r\n";
    // With inline pictures the levels are mixed, related, alternative, and the pictures sit beside
    // the alternative part; without them the alternative part stands directly in mixed.
    const std::string& outer = inlined.empty() ? mixed : rel;
    if (!inlined.empty()) {
      out += "--" + mixed + "\r\n";
      out +=
          "Content-Type: multipart/related; type=\"multipart/alternative\"; boundary=\"" + rel + "\"\r\n\r\n";
    }
    out += "--" + outer + "\r\n";
    out += "Content-Type: multipart/alternative; boundary=\"" + alt + "\"\r\n\r\n";
    out += altPart;
    if (!inlined.empty()) {
      for (const File* f : inlined) filePart(out, rel, *f, true);
      out += "--" + rel + "--\r\n";
    }
  }
  for (const File* f : attached) filePart(out, mixed, *f, false);
  out += "--" + mixed + "--\r\n";
  return out;
}

}  // namespace tessary::mail
