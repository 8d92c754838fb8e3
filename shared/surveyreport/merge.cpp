/*
 * Gathers the ids of a survey's quotes, has each live one drawn through the callback the caller
 * passes in, and joins the drawn PDFs behind the survey's own. svQuoteIDs settles which quotes and
 * in what order; svWithQuotes reads, filters and draws them. A quote that can't be read or drawn,
 * or a merge that fails, costs pages but gives the caller no error.
 */
#include "shared/surveyreport/merge.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "shared/invoicepdf/atts.h"
#include "shared/quotes/quote.h"
#include "shared/store/coll.h"
#include "shared/store/records.h"

namespace tessary::surveyreport {
namespace {

void logLine(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

}  // namespace

// The layout is captured by value, so the returned function stays usable after this call ends.
DrawQuote quoteDrawer(quotedoc::QuoteLayout layout) {
  return [layout](const std::string& dir, const json::Value& quote, const std::string& from) {
    return quotedoc::drawStoredQuote(dir, quote, from, layout);
  };
}

std::vector<std::string> svQuoteIDs(const std::string& dir, const json::Value& survey) {
  std::vector<std::string> ids;
  std::set<std::string, std::less<>> seen;
  const json::Value& own = survey.get("quotes");
  if (own.isArray())
    for (const json::Value& q : own.array())
      if (q.isString() && quotes::quoteID(q.str()) && seen.insert(q.str()).second) ids.push_back(q.str());
  std::string sid = survey.memberText("id");
  // Without an id the scan must not run: an empty sid would equal the empty fromSurvey text of
  // unrelated quotes.
  if (sid.empty()) return ids;
  auto all = store::List(dir, store::Quotes);
  if (!all) return ids;
  std::sort(all->begin(), all->end(), [](const store::Rec& a, const store::Rec& b) { return a.ID < b.ID; });
  for (const store::Rec& rec : *all) {
    // Tested before the parse, so a quote already on the survey's own list isn't parsed again.
    if (seen.contains(rec.ID) || !quotes::quoteID(rec.ID)) continue;
    auto q = json::parse(rec.Data);
    if (q && q->isObject() && q->memberText("fromSurvey") == sid && seen.insert(rec.ID).second)
      ids.push_back(rec.ID);
  }
  return ids;
}

std::string svWithQuotes(const std::string& dir, const json::Value& survey, std::string pdf,
                         const std::string& fromEmail, const DrawQuote& drawQuote) {
  std::vector<std::string> parts{pdf};
  std::string sid = survey.memberText("id");
  for (const std::string& qid : svQuoteIDs(dir, survey)) {
    auto quote = store::GetMap(dir, store::Quotes, qid);
    if (!quote) {
      logLine("survey " + sid + ": linked quote " + qid + " isn't in the quotes folder");
      continue;
    }
    std::string status = quote->memberText("status");
    if (status == "cancel" || status == "declined" || !drawQuote) continue;
    if (auto drawn = drawQuote(dir, *quote, fromEmail); drawn && !drawn->empty()) parts.push_back(std::move(*drawn));
  }
  // parts starts with the survey PDF, so one part means no quote was drawn, and the bytes go back
  // unchanged.
  if (parts.size() == 1) return pdf;
  auto merged = invoicepdf::mergeLetterPDFs(parts, "Door and lock survey");
  if (!merged || merged->empty()) {
    logLine("survey " + sid + ": the quote pages couldn't be added to the PDF: " +
            (merged ? std::string("empty file") : merged.error().message()));
    return pdf;
  }
  return std::move(*merged);
}

}  // namespace tessary::surveyreport
