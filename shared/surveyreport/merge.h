#pragma once
// The survey report as every program hands it out: the survey's PDF with the PDFs of its live
// quotes merged in behind it (its own list, then the quotes made from it; cancelled and declined
// ones left out). One merge for the dispatch, key shop and field programs, so the report is the
// same file from each.

#include <functional>
#include <string>
#include <vector>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/quotedoc/route.h"

namespace tessary::surveyreport {

// A quote's PDF for the report, with fromEmail as the sender on its company block; an error or
// empty bytes leave that quote out.
using DrawQuote =
    std::function<Result<std::string>(const std::string& dir, const json::Value& quote, const std::string& fromEmail)>;

// The program's own quote drawing (the key shop's layout there, the office's elsewhere).
DrawQuote quoteDrawer(quotedoc::QuoteLayout layout);

// The quotes a report carries: the survey's own list, then the quotes made from the survey in
// file-name order, each once.
std::vector<std::string> svQuoteIDs(const std::string& dir, const json::Value& survey);

// pdf (the survey's own) with the live quotes' pages behind it, each page on Letter. A quote that
// can't be read is logged and left out; when the pages can't be merged the survey PDF goes alone
// and that is logged too.
std::string svWithQuotes(const std::string& dir, const json::Value& survey, std::string pdf,
                         const std::string& fromEmail, const DrawQuote& drawQuote);

}  // namespace tessary::surveyreport
