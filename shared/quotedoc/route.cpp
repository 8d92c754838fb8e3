#include "shared/quotedoc/route.h"

#include <optional>
#include <vector>

#include "shared/company/company.h"
#include "shared/mailtext/senders.h"
#include "shared/pdftext/pdftext.h"
#include "shared/quotedoc/pdf.h"
#include "shared/quotes/quote.h"

namespace tessary::quotedoc {

Result<std::string> drawStoredQuote(const std::string& dir, const json::Value& quote, const std::string& sender,
                                    QuoteLayout layout) {
  // Members beginning with "_" are put on in-memory copies only; one found in the stored record
  // (a sender, an answer link) is not the quote's and is not drawn.
  json::Value stored = quote;
  std::vector<std::string> inMemory;
  for (const auto& [k, v] : stored.object())
    if (k.starts_with("_")) inMemory.push_back(k);
  for (const std::string& k : inMemory) stored.erase(k);
  json::Value doc = mailtext::docFrom(stored, sender);
  std::optional<json::Value> system = quotes::quoteSystem(dir, pdftext::pStr(&quote, "systemId"));
  const json::Value* sys = system ? &*system : nullptr;
  json::Value profile = company::companyInfo(dir);
  std::string logo = company::companyPrintLogo(dir);
  return layout == QuoteLayout::KeyShop ? buildKeyShopQuotePDF(profile, doc, sys, logo)
                                        : buildQuotePDF(profile, doc, sys, logo);
}

QuotePDFDrawer quotePDFDrawer(std::function<std::string(const web::Request&)> sender, QuoteLayout layout) {
  return [sender = std::move(sender), layout](const web::Request& r, const std::string& dir, const json::Value& quote) {
    return drawStoredQuote(dir, quote, sender(r), layout);
  };
}

}  // namespace tessary::quotedoc
