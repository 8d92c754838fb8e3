/*
 * Checks the phone's line items and turns them into the stored invoice, with the money worked out
 * in whole numbers. buildInvoice stops at the first thing it refuses, so a result is returned only
 * when everything has passed. Each accepted line feeds three results in one pass: the stored
 * lines, the typed descriptions and the pieces of the summary. Tax and total come after the loop,
 * from the finished subtotal, and the summary last, because it quotes them.
 */
#include "field/source/invoice.h"

#include <cstdlib>

#include "field/source/records.h"
#include "shared/core/base64.h"
#include "shared/core/text.h"
#include "shared/core/utf8.h"
#include "shared/pdftext/pdftext.h"
#include "shared/quotes/quote.h"

namespace tessary::field {
namespace {

// The phone's line and signature members are read ignoring letter case.
constexpr auto kAnyCase = json::Value::NameCase::Ignore;

constexpr size_t kMaxLines = 100;
constexpr size_t kTextMax = 200;
constexpr size_t kPartNoMax = 60;
constexpr size_t kSignerMax = 80;
// Counted on the whole data URL text, prefix included, not on the decoded picture.
constexpr size_t kSignatureMax = 600000;
constexpr std::string_view kPngPrefix = "data:image/png;base64,";

Error refusal(std::string text) { return Error::msg(std::move(text)); }

// Halves away from zero, for a value that is a whole number of hundredths over 100.
int64_t divRound(int64_t n, int64_t d) {
  // C++ division cuts toward zero and r takes n's sign, hence llabs and the step away from zero.
  // 49750 / 100 gives q 497 and r 50; 50 * 2 reaches 100, so the result is 498.
  int64_t q = n / d, r = n % d;
  if (std::llabs(r) * 2 >= d) q += n < 0 ? -1 : 1;
  return q;
}

// A number member's value in hundredths, rounded from its decimal text (so 0.29 is 29 and 1.005
// is 101); with the value itself for the bounds. None when it isn't a number.
struct Hundredths {
  double value = 0;
  int64_t h = 0;
};
// An absent price is thus a free line, while an absent quantity fails the caller's more-than-zero
// test.
std::optional<Hundredths> hundredths(const json::Value& line, std::string_view key) {
  const json::Value* v = json::findCI(line, key);
  if (v == nullptr) return Hundredths{};  // absent reads as 0
  if (!v->isNumber()) return std::nullopt;
  auto d = v->asDouble();
  auto h = v->asHundredths();
  if (!d || !h) return std::nullopt;
  return Hundredths{*d, *h};
}

// Hundredths as the shortest decimal number text: 250 -> 2.5, 4 -> 0.04, 300 -> 3.
json::Value quantityValue(int64_t h) {
  std::string t = std::to_string(h / 100);
  if (int64_t frac = h % 100; frac != 0) {
    t += '.';
    t += static_cast<char>('0' + frac / 10);
    if (frac % 10 != 0) t += static_cast<char>('0' + frac % 10);
  }
  return json::Value::number(t).value();
}

std::string joined(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}

// The length tests come first: the cap spares decoding an oversized text, and the 8-byte minimum
// keeps substr(1, 3) inside the data.
bool signatureOK(const std::string& image) {
  if (!image.starts_with(kPngPrefix) || image.size() > kSignatureMax) return false;
  auto png = codec::base64Decode(std::string_view(image).substr(kPngPrefix.size()));
  return png && png->size() >= 8 && png->substr(1, 3) == "PNG";
}

}  // namespace

const char* catName(std::string_view cat) {
  if (cat == "part") return "Parts";
  if (cat == "key") return "Keys";
  if (cat == "service") return "Service call";
  return "Labor";
}

// The sign is set apart first, as -5 / 100 is 0 and would lose it: -5 gives "-$0.05".
std::string dollarText(int64_t cents) {
  std::string sign = cents < 0 ? "-" : "";
  int64_t abs = std::llabs(cents);
  std::string c = std::to_string(abs % 100);
  return sign + "$" + std::to_string(abs / 100) + "." + (c.size() < 2 ? "0" + c : c);
}

Result<BuiltInvoice> buildInvoice(const json::Value* body, const std::string& no, const std::string& tech,
                                  bool taxExempt) {
  const json::Value* lines = body != nullptr && body->isObject() ? json::findCI(*body, "lines") : nullptr;
  if (lines == nullptr || !lines->isArray() || lines->size() == 0)
    return fail(refusal("Add at least one line item for what was done."));
  if (lines->size() > kMaxLines) return fail(refusal("Too many line items (100 at most)."));

  BuiltInvoice out;
  json::Value stored = json::Value::newArray();
  std::map<std::string, std::vector<std::string>> pieces;
  int64_t subtotal = 0;
  int n = 0;
  for (const auto& line : lines->array()) {
    ++n;
    // A line that isn't an object gets an empty description and is refused here, so the reads
    // below have an object to work on.
    std::string desc = line.isObject() ? quotes::trimCut(line.memberText("text", kAnyCase), kTextMax) : "";
    if (desc.empty()) return fail(refusal("Line " + std::to_string(n) + " has no description."));
    auto qty = hundredths(line, "qty");
    // The bounds look at the number as typed, not at its hundredths: 10000.001 is refused although
    // it would round to 10000.
    if (!qty || !(qty->value > 0 && qty->value <= 10000))
      return fail(refusal("Check the quantity on \"" + desc + "\"."));
    auto price = hundredths(line, "price");
    if (!price || !(price->value >= 0 && price->value <= 1000000))
      return fail(refusal("Check the price on \"" + desc + "\"."));
    std::string cat = line.memberText("cat", kAnyCase);
    // Member names ignore case but these values don't: "Part" is unknown and becomes labor.
    if (cat != "labor" && cat != "part" && cat != "key" && cat != "service") cat = "labor";
    // Hundredths of a dollar times hundredths of a unit, so one factor of 100 comes out: 199 * 250
    // is 49750, stored as 498 cents. The bounds above keep the product to 10^14 at most, well
    // inside int64_t.
    int64_t amount = divRound(price->h * qty->h, 100);
    std::string partNo = quotes::trimCut(line.memberText("no", kAnyCase), kPartNoMax);

    json::Value l = json::Value::newObject();
    l.set("text", desc);
    l.set("qty", quantityValue(qty->h));
    l.set("price", price->h);
    l.set("amount", amount);
    l.set("cat", cat);
    if (!partNo.empty()) l.set("no", partNo);
    stored.push(std::move(l));
    out.typed[cat].push_back(desc);
    pieces[cat].push_back(qty->h == 100 ? desc : desc + " x " + pdftext::pQty(static_cast<double>(qty->h) / 100));
    subtotal += amount;
  }

  const json::Value* taxFlag = json::findCI(*body, "tax");
  bool taxable = !taxExempt && taxFlag != nullptr && taxFlag->asBool();
  // 825 / 10000 is 8.25 percent, the rate also stored as taxRate, so the two must change together.
  // Tax is rounded once on the subtotal, not per line: 498 * 825 is 410850, which gives 41.
  int64_t tax = taxable ? divRound(subtotal * 825, 10000) : 0;
  int64_t total = subtotal + tax;

  std::optional<json::Value> signature;
  if (const json::Value* sig = json::findCI(*body, "signature"); sig != nullptr && sig->isObject()) {
    std::string image = sig->memberText("image", kAnyCase);
    // An empty image counts as unsigned, and a name sent with it is dropped.
    if (!image.empty()) {
      if (!signatureOK(image)) return fail(refusal("The signature didn't come through - have the customer sign again."));
      json::Value s = json::Value::newObject();
      s.set("image", image);
      s.set("name", quotes::trimCut(sig->memberText("name", kAnyCase), kSignerMax));
      s.set("at", nowISO());
      signature = std::move(s);
    }
  }

  json::Value inv = json::Value::newObject();
  inv.set("no", no);
  inv.set("date", nowISO());
  inv.set("tech", tech);
  inv.set("lines", std::move(stored));
  inv.set("taxable", taxable);
  inv.set("taxRate", quotes::kTaxRate);
  inv.set("subtotal", subtotal);
  inv.set("tax", tax);
  inv.set("total", total);
  inv.set("note", "Amounts in cents");
  inv.set("taxExempt", taxExempt);
  if (signature) inv.set("signature", *signature);

  std::string summary;
  // The order comes from kTaskCats; walking the map would go alphabetically and put keys before
  // labor.
  for (const char* cat : kTaskCats) {
    auto it = pieces.find(cat);
    if (it == pieces.end()) continue;
    if (!summary.empty()) summary += "; ";
    summary += std::string(catName(cat)) + ": " + joined(it->second, ", ");
  }
  summary += " - invoice " + no + " " + dollarText(total);
  if (taxable) {
    summary += " (incl. tax " + dollarText(tax) + ")";
  } else if (taxExempt) {
    summary += " (tax exempt)";
  }
  if (signature) {
    std::string name = (*signature)["name"].str();
    summary += name.empty() ? " - signed by the customer" : " - signed by " + name;
  }
  out.invoice = std::move(inv);
  out.summary = std::move(summary);
  return out;
}

}  // namespace tessary::field
