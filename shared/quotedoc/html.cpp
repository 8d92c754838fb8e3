#include "shared/quotedoc/html.h"

#include <cmath>

#include "shared/company/company.h"
#include "shared/core/text.h"
#include "shared/core/utf8.h"
#include "shared/pdftext/pdftext.h"
#include "shared/quotedoc/parts.h"

namespace tessary::quotedoc {
namespace {

using pdftext::pStr;

constexpr const char* kCaption = "font-size:11px;font-weight:bold;color:#6e6e6e;letter-spacing:0.3px;margin-bottom:3px";
constexpr const char* kBody = "font-size:13px;color:#1e1e1e;line-height:1.45";

std::string esc(std::string_view s) { return text::escapeHtml(s); }

// Escaped, with each line feed as a line break.
std::string escLines(std::string_view s) {
  std::string out;
  for (char c : esc(s)) {
    if (c == '\n') {
      out += "<br>";
    } else {
      out += c;
    }
  }
  return out;
}

std::string trim(std::string_view s) { return std::string(text::trimSpace(s)); }

std::string div(std::string_view style, std::string_view inner) {
  return "<div style=\"" + std::string(style) + "\">" + std::string(inner) + "</div>";
}

std::string caption(std::string_view label) { return div(kCaption, esc(label)); }

class Html {
 public:
  Html(const json::Value& profile, const json::Value& quote, const json::Value* system)
      : profile_(profile), q_(quote), system_(system) {}

  std::string build(std::string_view logoSrc, int logoW, int logoH) {
    out_ =
        "<table role=\"presentation\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" "
        "style=\"width:100%;border-collapse:collapse;font-family:Arial, Helvetica, sans-serif;color:#1e1e1e;"
        "-webkit-print-color-adjust:exact;print-color-adjust:exact\"><tr><td>";
    header(logoSrc, logoW, logoH);
    out_ += "<div style=\"height:0;border-top:2px solid #13233a;margin:16px 0 14px 0\"></div>";
    parties();
    lines();
    totals();
    std::string notes = trim(pStr(&q_, "notes"));
    if (!notes.empty()) out_ += div("margin-top:18px", caption("NOTES") + div(kBody, escLines(notes)));
    closing();
    out_ += div("margin-top:22px;font-size:13px;font-style:italic;color:#3c3c3c", kThanks);
    out_ += "</td></tr></table>";
    return std::move(out_);
  }

 private:
  void header(std::string_view logoSrc, int logoW, int logoH) {
    out_ +=
        "<table role=\"presentation\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" "
        "style=\"width:100%;border-collapse:collapse\"><tr><td valign=\"top\" "
        "style=\"vertical-align:top;padding-right:10px\">";
    if (!logoSrc.empty()) {
      int h = logoH < 1 ? 83 : logoH;
      out_ += "<img src=\"" + esc(logoSrc) + "\" alt=\"\"";
      if (logoW > 0) out_ += " width=\"" + std::to_string(logoW) + "\"";
      out_ += " height=\"" + std::to_string(h) +
              "\" style=\"display:block;border:0;max-width:100%;height:auto;max-height:" + std::to_string(h) +
              "px;margin-bottom:4px\">";
    }
    out_ += div("font-size:14px;font-weight:bold;color:#282828", esc(company::companyName(profile_)));
    for (const std::string& line : company::companyLinesFor(profile_, q_))
      out_ += div("font-size:12px;color:#5a5a5a;line-height:1.4", esc(line));
    out_ +=
        "</td><td valign=\"top\" align=\"right\" style=\"vertical-align:top;text-align:right\">" +
        div("font-size:30px;font-weight:bold;color:#13233a;line-height:1.2", "QUOTE");
    std::string mark = statusMark(q_);
    if (!mark.empty()) {
      const char* color = mark == "ACCEPTED" ? "#1e783c" : "#be1e1e";
      out_ += div(std::string("font-size:19px;font-weight:bold;color:") + color, mark);
    }
    std::string no = pStr(&q_, "no");
    if (no.empty()) no = pStr(&q_, "id");
    std::pair<const char*, std::string> facts[] = {
        {"Quote #", no},
        {"Date", pdftext::pDate(pStr(&q_, "created"), false)},
        {"Valid until", quoteClosed(q_) ? "" : pdftext::qDay(pStr(&q_, "validUntil"))},
        {"Work order #", pStr(&q_, "orderNo")},
        {"Prepared by", preparedBy(q_)},
    };
    out_ +=
        "<table role=\"presentation\" align=\"right\" cellpadding=\"0\" cellspacing=\"0\" "
        "style=\"border-collapse:collapse;margin-left:auto\">";
    for (const auto& [label, value] : facts) {
      if (value.empty()) continue;
      out_ +=
          "<tr><td style=\"font-size:12px;color:#6e6e6e;text-align:right;white-space:nowrap;padding:1px 8px 1px "
          "0\">" +
          esc(label) +
          "</td><td style=\"font-size:13px;font-weight:bold;color:#1e1e1e;text-align:right;white-space:nowrap;"
          "padding:1px 0\">" +
          esc(value) + "</td></tr>";
    }
    out_ += "</table></td></tr></table>";
  }

  static std::string block(const QdParty& p) {
    std::string s;
    if (!p.label.empty()) s += caption(p.label);
    std::string name = "<span style=\"font-weight:bold\">" + esc(p.name) + "</span>";
    if (!p.site.empty()) name += " - " + esc(p.site);
    s += div("font-size:16px;color:#141414;line-height:1.35", name);
    for (const std::string& line : p.lines) s += div(kBody, esc(line));
    return s;
  }

  void parties() {
    QdParties ps = quoteDocParties(q_, system_);
    std::string name = trim(pStr(&q_, "name"));
    std::string title = trim(pStr(&q_, "title"));
    std::string heading =
        name.empty() ? "" : div("font-size:17px;font-weight:bold;color:#13233a;line-height:1.35;text-align:left", escLines(name));
    std::string scope = title.empty() ? "" : caption("SCOPE OF WORK") + div(kBody, escLines(title));
    std::string left = block(ps.blocks[0]), right;
    if (ps.thirdParty) {
      right = block(ps.blocks[1]);
    } else {
      right = heading + (!heading.empty() && !scope.empty() ? "<div style=\"height:10px\"></div>" : "") + scope;
    }
    auto cell = [](std::string_view side, const std::string& inner) {
      return "<td valign=\"top\" width=\"50%\" style=\"width:50%;vertical-align:top;padding-" + std::string(side) +
             ":14px\">" + inner + "</td>";
    };
    out_ +=
        "<table role=\"presentation\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" "
        "style=\"width:100%;border-collapse:collapse\"><tr>" +
        cell("right", left) + cell("left", right) + "</tr></table>";
    if (ps.thirdParty) {
      if (!heading.empty()) out_ += div("margin-top:14px", heading);
      if (!scope.empty()) out_ += div("margin-top:16px", scope);
    }
  }

  void lines() {
    constexpr const char* kHead = "background:#13233a;color:#ffffff;font-size:12px;font-weight:bold;padding:7px 8px;";
    constexpr const char* kCell = "vertical-align:top;font-size:13px;color:#1e1e1e;padding:6px 8px;border-bottom:1px solid #dcdcdc;";
    out_ +=
        "<table role=\"presentation\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" "
        "style=\"width:100%;border-collapse:collapse;margin-top:16px\"><tr>";
    out_ += std::string("<th align=\"left\" style=\"") + kHead + "text-align:left\">Description</th>";
    for (const char* h : {"Qty", "Price", "Amount"})
      out_ += std::string("<th align=\"right\" style=\"") + kHead + "text-align:right\">" + h + "</th>";
    out_ += "</tr>";
    auto rows = quoteDocLines(q_);
    for (const json::Value* line : rows) {
      out_ += std::string("<tr><td valign=\"top\" style=\"") + kCell + "text-align:left\">" +
              escLines(lineDescription(*line)) + "</td>";
      for (const std::string& v : {pdftext::pQty(pdftext::pNum(line, "qty")), pdftext::pMoney(pdftext::pNum(line, "price")),
                                   pdftext::pMoney(pdftext::pNum(line, "amount"))})
        out_ += std::string("<td valign=\"top\" align=\"right\" style=\"") + kCell +
                "text-align:right;white-space:nowrap\">" + esc(v) + "</td>";
      out_ += "</tr>";
    }
    if (rows.empty()) {
      out_ +=
          "<tr><td colspan=\"4\" style=\"padding:8px;font-size:13px;font-style:italic;color:#6e6e6e\">No line items "
          "yet.</td></tr>";
    }
    out_ += "</table>";
  }

  void totals() {
    out_ +=
        "<table role=\"presentation\" align=\"right\" cellpadding=\"0\" cellspacing=\"0\" "
        "style=\"border-collapse:collapse;margin-top:10px;float:right\">";
    auto row = [&](std::string_view label, double cents, bool total) {
      std::string look = total ? "font-size:16px;font-weight:bold;border-top:2px solid #13233a;" : "font-size:13px;";
      out_ += "<tr><td style=\"" + look + "padding:4px 10px 4px 0;text-align:right;white-space:nowrap;color:#1e1e1e\">" +
              esc(label) + "</td><td style=\"" + look +
              "padding:4px 8px 4px 0;width:110px;text-align:right;white-space:nowrap;color:#1e1e1e\">" +
              esc(pdftext::pMoney(cents)) + "</td></tr>";
    };
    row("Subtotal", pdftext::pNum(&q_, "subtotal"), false);
    row(quoteDocTaxLabel(q_), pdftext::pNum(&q_, "tax"), false);
    row("Quote total", pdftext::pNum(&q_, "total"), true);
    out_ += "</table><div style=\"clear:both\"></div>";
  }

  void closing() {
    std::string closed = closedSentence(q_);
    if (!closed.empty()) {
      out_ += div("margin-top:20px;font-size:14px;font-weight:bold;color:#be1e1e", esc(closed));
      return;
    }
    if (pStr(&q_, "status") != "accepted")
      out_ += div("margin-top:20px;font-size:12px;color:#3c3c3c;line-height:1.45", esc(quoteTerms(q_, false)));
    std::string sig = caption("ACCEPTED BY THE CUSTOMER");
    const json::Value& s = q_.get("signature");
    std::string image = s.isObject() ? pStr(&s, "image") : "";
    std::string at = s.isObject() ? pStr(&s, "at") : "";
    std::string signer = pStr(&s, "name");
    std::string signedLine = div("font-size:12px;color:#282828", esc((signer.empty() ? "Customer" : signer) + "  -  signed " +
                                                                     pdftext::pDate(at, true)));
    if (image.starts_with("data:image/png;base64,")) {
      sig += "<img src=\"" + esc(image) +
             "\" alt=\"Customer signature\" style=\"display:block;width:320px;max-width:100%;height:auto;border:0\">" +
             signedLine;
    } else if (!at.empty()) {
      sig += signedLine;
    } else {
      constexpr const char* kLine = "border-top:1px solid #787878;padding-top:3px;font-size:11px;color:#6e6e6e;vertical-align:top";
      sig += std::string(
                 "<table role=\"presentation\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" "
                 "style=\"width:100%;border-collapse:collapse;margin-top:34px\"><tr><td width=\"52%\" style=\"width:52%;") +
             kLine + "\">Signature / printed name</td><td width=\"5%\" style=\"width:5%\"></td><td style=\"" + kLine +
             "\">Date</td></tr></table>";
    }
    out_ += div("margin-top:18px", sig);
  }

  const json::Value& profile_;
  const json::Value& q_;
  const json::Value* system_;
  std::string out_;
};

}  // namespace

std::pair<int, int> quoteDocLogoPx(std::string_view jpeg) {
  if (jpeg.empty()) return {0, 0};
  auto [w, h] = company::pdfLogoSize(jpeg);
  auto px = [](double mm) { return static_cast<int>(std::lround(mm / 25.4 * 96)); };
  return {px(w), px(h)};
}

std::pair<int, int> quoteMailLogoPx(std::string_view jpeg) {
  auto [w, h] = quoteDocLogoPx(jpeg);
  if (w == 0 && h > 0) {
    auto size = company::pictureSize(jpeg);
    if (size && size->second > 0) w = static_cast<int>(double(h) * size->first / size->second + 0.5);
  }
  return {w, h};
}

std::string quoteDocHTML(const json::Value& profile, const json::Value& quote, const json::Value* system,
                         std::string_view logoSrc, int logoW, int logoH) {
  return Html(profile, quote, system).build(logoSrc, logoW, logoH);
}

}  // namespace tessary::quotedoc
