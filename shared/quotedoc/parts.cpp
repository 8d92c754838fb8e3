/*
 * Turns the stored quote and the customer on file into the texts and the order that the drawings
 * share. The functions keep no state between calls and work from their arguments alone. The party
 * blocks are put together from small helpers that trim each value and drop blank ones. The status
 * texts hang together: quoteClosed follows from statusMark, while closedSentence covers two of the
 * three closed statuses.
 */
#include "shared/quotedoc/parts.h"

#include <algorithm>
#include <array>

#include "shared/core/utf8.h"
#include "shared/pdftext/pdftext.h"

namespace tessary::quotedoc {
namespace {

using pdftext::pStr;

std::string trim(std::string_view s) { return std::string(text::trimSpace(s)); }

// The city line: city and state joined by ", " without commas or blanks at either end, then the zip.
std::string cityLine(const json::Value& o) {
  // "Austin" without a state gives "Austin, ", cut to "Austin"; with both missing just ", " is
  // left, nothing is found and the result is "".
  std::string cs = pStr(&o, "city") + ", " + pStr(&o, "state");
  std::size_t a = cs.find_first_not_of(", "), b = cs.find_last_not_of(", ");
  cs = a == std::string::npos ? "" : cs.substr(a, b - a + 1);
  // The trim takes away the blank that stays when either the zip or the city part is missing.
  return trim(cs + " " + pStr(&o, "zip"));
}

// The phone, else the first number of the phones list that isn't blank.
std::string phoneOf(const json::Value& o) {
  std::string phone = trim(pStr(&o, "phone"));
  if (!phone.empty()) return phone;
  for (const json::Value& p : o.get("phones").array()) {
    std::string num = trim(pStr(&p, "num"));
    if (!num.empty()) return num;
  }
  return "";
}

std::vector<std::string> blockLines(const json::Value& o, std::string_view extra) {
  std::vector<std::string> out;
  // This order is the printed order: address, city line, contact, phone. Blank entries are
  // dropped, so a block shows no gaps.
  for (const std::string& s : {pStr(&o, "addr1"), pStr(&o, "addr2"), cityLine(o), std::string(extra), phoneOf(o)}) {
    std::string t = trim(s);
    if (!t.empty()) out.push_back(std::move(t));
  }
  return out;
}

// "Attn: Ann" / "Contact: Ann"; nothing for a blank name.
std::string extraLine(std::string_view caption, std::string_view name) {
  std::string n = trim(name);
  return n.empty() ? "" : std::string(caption) + n;
}

std::string status(const json::Value& q) { return pStr(&q, "status"); }

}  // namespace

QdParties quoteDocParties(const json::Value& quote, const json::Value* system) {
  // Static, because cust and billTo below are references that may be bound to it.
  static const json::Value kNone = json::Value::newObject();
  const json::Value* custp = quote.find("cust");
  const json::Value& cust = custp != nullptr && custp->isObject() ? *custp : kNone;
  std::string name, site;
  json::Value contact = json::Value::newObject();
  if (system != nullptr) {
    name = pStr(system, "customer");
    site = pStr(system, "site");
    // With a customer on file the address comes from the signature card alone. The typed address
    // is not mixed in, so without a contact object the block has no lines.
    const json::Value& c = system->get("sigCard").get("contact");
    if (c.isObject()) contact = c;
  } else {
    name = pStr(&cust, "name");
    site = pStr(&cust, "site");
    contact.set("name", pStr(&cust, "contact"));
    for (const char* k : {"addr1", "addr2", "city", "state", "zip", "phone"}) contact.set(k, pStr(&cust, k));
  }
  // Just the name falls back to the typed customer, and before the site is compared, so that the
  // comparison uses the name that will be shown.
  if (name.empty()) name = pStr(&cust, "name");
  std::string shown = trim(site);
  if (shown == trim(name)) shown.clear();

  QdParties out;
  const json::Value& billTo = system != nullptr ? system->get("billTo") : kNone;
  // The flag alone is not enough: without a bill-to name the second block would have no heading,
  // so the single block is used.
  out.thirdParty = system != nullptr && system->get("thirdParty").asBool() && !trim(pStr(&billTo, "name")).empty();
  if (out.thirdParty) {
    out.blocks.push_back(
        {"JOB SITE", name, blockLines(contact, extraLine("Contact: ", pStr(&contact, "name"))), shown});
    out.blocks.push_back(
        {"BILL TO", pStr(&billTo, "name"), blockLines(billTo, extraLine("Attn: ", pStr(&billTo, "attn"))), ""});
  } else {
    out.blocks.push_back({"", name, blockLines(contact, extraLine("Attn: ", pStr(&contact, "name"))), shown});
  }
  return out;
}

std::vector<const json::Value*> quoteDocLines(const json::Value& quote) {
  static constexpr std::array<std::string_view, 4> kCats{"labor", "part", "key", "service"};
  auto rank = [](const json::Value& line) {
    const std::string& cat = line.get("cat").str();
    auto it = std::find(kCats.begin(), kCats.end(), cat);
    // An unknown or missing category gets 0, the rank of labor. The match is exact, so "Labour" is
    // unknown too.
    return it == kCats.end() ? 0 : static_cast<int>(it - kCats.begin());
  };
  std::vector<const json::Value*> out;
  for (const json::Value& line : quote.get("lines").array())
    if (line.isObject()) out.push_back(&line);
  // Must stay a stable sort: equal ranks keep their stored order. The pointers hold as long as the
  // quote lives and its lines are not changed.
  std::stable_sort(out.begin(), out.end(), [&](const json::Value* a, const json::Value* b) { return rank(*a) < rank(*b); });
  return out;
}

std::string quoteDocTaxLabel(const json::Value& quote) {
  // The rate is stored as a fraction: 0.0825 * 100 prints as 8.25. A taxable quote shows its rate
  // even when taxExempt is also set.
  if (quote.get("taxable").asBool()) return "Sales tax " + pdftext::pQty(pdftext::pNum(&quote, "taxRate") * 100) + "%";
  if (quote.get("taxExempt").asBool()) return "Sales tax (tax exempt)";
  return "Sales tax";
}

std::string preparedBy(const json::Value& quote) {
  std::string by = pStr(&quote, "tech");
  if (by.empty()) by = pStr(&quote, "createdBy");
  constexpr std::string_view kSuffix = " (dispatch)";
  // The suffix is cut from either source: "Ann Lee (dispatch)" has 18 characters, less 11 leaves
  // "Ann Lee".
  if (by.ends_with(kSuffix)) by.resize(by.size() - kSuffix.size());
  return by;
}

std::string statusMark(const json::Value& quote) {
  std::string s = status(quote);
  if (s == "accepted") return "ACCEPTED";
  if (s == "declined") return "DECLINED";
  if (s == "cancel") return "CANCELLED";
  return "";
}

// Built on statusMark, so a status given a mark there counts as closed here as well.
bool quoteClosed(const json::Value& quote) { return !statusMark(quote).empty(); }

// An accepted quote is closed but gets "" here, which lets the PDF go on to its acceptance
// section.
std::string closedSentence(const json::Value& quote) {
  std::string s = status(quote);
  if (s == "cancel") return "This quote was cancelled.";
  if (s == "declined") return "This quote was declined.";
  return "";
}

std::string lineDescription(const json::Value& line) {
  std::string text = pStr(&line, "text");
  std::string no = pStr(&line, "no");
  return no.empty() ? text : text + "  (#" + no + ")";
}

std::string quoteTerms(const json::Value& quote, bool answerLink) {
  return "This quote is good until " + pdftext::qDay(pStr(&quote, "validUntil")) +
         ". Prices are for the work and parts listed; anything more is quoted separately. To go ahead, " +
         (answerLink ? "click Accept quote below, " : "") + "sign below and return it, or call us.";
}

}  // namespace tessary::quotedoc
