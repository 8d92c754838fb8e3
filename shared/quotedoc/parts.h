#pragma once
// The pieces every drawing of a quote shares (the HTML document, the PDF and its key shop
// variant): who the quote is for, the order of its lines, the tax caption, the facts that depend
// on the status. Values are read leniently: a missing or mistyped member reads as "" or 0.

#include <string>
#include <vector>

#include "shared/json/json.h"

namespace tessary::quotedoc {

// One customer block: a caption ("JOB SITE", "BILL TO", or "" for the single block), the name,
// the lines under it and a site shown beside the name ("" for none).
struct QdParty {
  std::string label;
  std::string name;
  std::vector<std::string> lines;
  std::string site;
  bool operator==(const QdParty&) const = default;
};

struct QdParties {
  bool thirdParty = false;  // the bills go to another party: two blocks, job site then bill-to
  std::vector<QdParty> blocks;
};

// The customer blocks from the quote and the customer on file (null when none).
QdParties quoteDocParties(const json::Value& quote, const json::Value* system);
// The quote's line objects in category order labor, part, key, service; any other category goes
// with labor, and the stored order is kept within a category. Pointers into quote.
std::vector<const json::Value*> quoteDocLines(const json::Value& quote);
// "Sales tax 8.25%", "Sales tax (tax exempt)" or "Sales tax".
std::string quoteDocTaxLabel(const json::Value& quote);

// The "Prepared by" fact: tech, else createdBy, without a trailing " (dispatch)".
std::string preparedBy(const json::Value& quote);
// The status mark under "QUOTE": "ACCEPTED", "DECLINED", "CANCELLED" or "".
std::string statusMark(const json::Value& quote);
// Accepted, declined and cancelled quotes are no longer open: no "Valid until", no terms.
bool quoteClosed(const json::Value& quote);
// "This quote was cancelled." or "This quote was declined."; "" for every other status.
std::string closedSentence(const json::Value& quote);
// A description line: the text, then "  (#" no ")" when the line has a part number.
std::string lineDescription(const json::Value& line);

// The terms of an open quote, with the long date of validUntil; an answer link adds the step
// of clicking Accept.
std::string quoteTerms(const json::Value& quote, bool answerLink);

inline constexpr const char* kThanks = "Thank you for the opportunity.";

}  // namespace tessary::quotedoc
