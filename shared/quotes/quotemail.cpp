/*
 * Builds the plain and the HTML body of a quote e-mail from one typed message. Both split the
 * message with quoteSignOff and put their additions between the two halves. The HTML is put
 * together as one string from top to bottom, with small helpers for paragraphs, fact rows and
 * buttons. Text from the message or the quote is escaped before markup is put around it.
 */
#include "shared/quotes/quotemail.h"

#include "shared/core/text.h"
#include "shared/core/utf8.h"
#include "shared/pdftext/pdftext.h"

namespace tessary::quotes {
namespace {

// The leading line break ties a match to the start of a line, which also rules out the first line
// of the message. The order is a ranking: a later phrase is tried only if the earlier ones occur
// nowhere.
constexpr std::string_view kPhrases[] = {"\nthank you", "\nthanks", "\nsincerely", "\nregards"};
constexpr std::size_t kForMax = 120;
// Leaves room for the three dots, so a shortened name is 120 characters again.
constexpr std::size_t kForKeep = 117;
// Left without its closing ">" so that each user can add a style attribute or close the tag.
constexpr const char* kTable = R"(<table role="presentation" cellpadding="0" cellspacing="0")";

// Changes ASCII letters only, so the length in bytes stays the same and a position found in the
// result is valid in the original.
std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string noCR(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // Drops a CR only when an LF follows; a lone CR stays.
  for (std::size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
  return out;
}

std::string esc(std::string_view s) { return text::escapeHtml(s); }

// Paragraphs at every blank line, each line break a <br>.
std::string paragraphs(std::string_view textIn) {
  std::string_view t = text::trimSpace(textIn);
  std::string out;
  while (!t.empty()) {
    std::size_t at = t.find("\n\n");
    // Trimming takes care of longer gaps: "a", three line breaks and "b" leave a break in front of
    // "b", which goes here.
    std::string_view part = text::trimSpace(t.substr(0, at));
    t = at == std::string_view::npos ? std::string_view() : t.substr(at + 2);
    if (part.empty()) continue;
    // Escaped before the breaks are added, otherwise the <br> tags would be escaped as well.
    std::string html = esc(part);
    std::string lines;
    for (char c : html) lines += c == '\n' ? std::string("<br>") : std::string(1, c);
    out += "<p style=\"margin:0 0 14px\">" + lines + "</p>\n";
  }
  return out;
}

// Both arguments go in as they are, so the caller must escape the value first.
std::string row(std::string_view label, const std::string& valueHTML) {
  return "<tr><td style=\"padding:3px 14px 3px 0;color:#6b7280;white-space:nowrap;vertical-align:top\">" +
         std::string(label) + "</td><td style=\"padding:3px 0\">" + valueHTML + "</td></tr>\n";
}

std::string forName(const json::Value& quote) {
  std::string name(text::trimSpace(quote.memberText("name")));
  if (name.empty()) {
    std::string title = quote.memberText("title");
    // A title without a line break is taken whole, since find then gives npos.
    name = std::string(text::trimSpace(std::string_view(title).substr(0, title.find('\n'))));
  }
  if (text::runeCount(name) > kForMax) name = std::string(text::cutRunes(name, kForKeep)) + "...";
  return name;
}

// Only href is escaped. The caption goes in raw because the callers pass HTML entities in it.
std::string button(const std::string& href, std::string_view bg, std::string_view border, std::string_view color,
                   std::string_view caption) {
  return "<td style=\"padding:0 12px 10px 0\">" + std::string(kTable) + "><tr><td align=\"center\" bgcolor=\"" +
         std::string(bg) + "\" style=\"border-radius:6px;border:2px solid " + std::string(border) + "\"><a href=\"" +
         esc(href) +
         "\" target=\"_blank\" style=\"display:inline-block;padding:12px 26px;font-family:Arial,Helvetica,"
         "sans-serif;font-size:16px;font-weight:bold;color:" +
         std::string(color) + ";text-decoration:none;border-radius:6px\">" + std::string(caption) +
         "</a></td></tr></table></td>\n";
}

}  // namespace

std::pair<std::string, std::string> quoteSignOff(std::string_view message) {
  std::string m = noCR(message);
  std::string lower = asciiLower(m);
  auto tidyEnd = [](std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
  };
  for (std::string_view phrase : kPhrases) {
    // The last occurrence counts, but the phrase ranking comes first: "Hi", "Thank you for
    // asking.", "Regards, Ann" on three lines splits before "Thank you", so the regards line stays
    // within the sign-off.
    std::size_t at = lower.rfind(phrase);
    if (at == std::string::npos) continue;
    std::string sign = m.substr(at);
    sign.erase(0, sign.find_first_not_of('\n'));
    return {tidyEnd(m.substr(0, at)), sign};
  }
  return {tidyEnd(m), ""};
}

std::string quoteMailText(std::string_view message, std::string_view address) {
  // Returned untouched here, so CR LF line ends survive; with an address they become LF.
  if (address.empty()) return std::string(message);
  auto [body, sign] = quoteSignOff(message);
  std::string a(address);
  std::string out = body + "\n\nAccept or decline this quote online:\n  Accept:  " + a + "?a=accept\n  Decline: " + a +
                    "?a=decline\n";
  if (!sign.empty()) out += "\n" + sign;
  return out;
}

std::string quoteMailHTML(std::string_view message, const json::Value& quote, std::string_view address,
                          const QuoteMailShop& shop) {
  auto [body, sign] = quoteSignOff(message);
  std::string h =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
      "content=\"width=device-width\"></head>\n<body style=\"margin:0;padding:0\">\n<div "
      "style=\"max-width:640px;padding:16px;font-family:Arial,Helvetica,sans-serif;font-size:15px;line-height:1.5;"
      "color:#1f2937\">\n";
  if (shop.logoH > 0) {
    int w = shop.logoW, hgt = shop.logoH;
    if (hgt > 60) {
      // Scales the width before the height is overwritten, as it needs the old height: 200 x 120
      // becomes 100 x 60. The integer division rounds down.
      w = w * 60 / hgt;
      hgt = 60;
    }
    h += "<div style=\"margin:0 0 14px\"><img src=\"cid:quotelogo\" width=\"" + std::to_string(w) + "\" height=\"" +
         std::to_string(hgt) + "\" alt=\"" + esc(shop.name) + "\" style=\"display:block;border:0\"></div>\n";
  }
  h += paragraphs(body);
  h += std::string(kTable) +
       " style=\"margin:4px 0 18px;border:1px solid #e5e7eb;border-radius:6px;padding:10px 14px;font-size:15px\">\n";
  h += row("Quote", "<b>" + esc(quote.memberText("no")) + "</b>");
  if (std::string name = forName(quote); !name.empty()) h += row("For", esc(name));
  h += row("Total", "<b>" + esc(pdftext::pMoney(pdftext::pNum(&quote, "total"))) + "</b>");
  if (std::string until = quote.memberText("validUntil"); !until.empty())
    h += row("Good until", esc(pdftext::qDay(until)));
  h += "</table>\n";
  if (!address.empty()) {
    std::string a(address);
    h += std::string(kTable) + " style=\"margin:0 0 4px\"><tr>\n";
    h += button(a + "?a=accept", "#15803d", "#15803d", "#ffffff", "&#10004; Accept quote");
    h += button(a + "?a=decline", "#ffffff", "#b91c1c", "#b91c1c", "&#10006; Decline");
    h += "</tr></table>\n<p style=\"margin:0 0 18px;font-size:12px;color:#6b7280\">Each button opens a secure page "
         "where you can look over the quote and confirm.</p>\n";
  }
  h += "<p style=\"margin:0 0 18px;font-size:14px\">📎 <b>The full quote is attached as a PDF.</b></p>\n";
  // Without a sign-off this adds nothing, as paragraphs gives "" for empty text.
  h += paragraphs(sign);
  h += "</div>\n</body></html>\n";
  return h;
}

}  // namespace tessary::quotes
