#pragma once
// What a bill needs, picked out of a read invoice: amount, bill date, due date, terms, invoice
// and PO numbers and the vendor, each taken beside or below a weighted label, and a category guess.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/ap/rows.h"
#include "shared/json/json.h"

namespace tessary::ap {

struct ApFields {
  std::string vendor, vendorId, billNo, date, due, terms, termsTxt;
  int64_t amount = 0;
  std::string po, category;
  // Names of the fields filled in, in the order found; those only guessed; the row texts (<= 400).
  std::vector<std::string> found, guessed, lines;
  // The `fields` object: empty members left out.
  json::Value toJson() const;
};

struct ApVend {
  std::string ID, Name;
};

// Days to terms key: 0 "due", 10, 15, 30, 45 "netNN"; other days have none.
std::optional<std::string> scTermsKeys(int days);
// The candidate, unchanged, when it holds a "Net NN" or an "on receipt" form.
std::optional<std::string> scTakeTerms(std::string_view s);

ApFields apParse(const std::vector<OcrPage>& pages, const std::vector<ApVend>& vendors, const std::string& today);
// The vendors file's names first, then those of saved bills; each name once (case ignored).
std::vector<ApVend> apKnownVendors(const std::string& dataDir);
// Vendor words: "&" as "and", lower case, runs of [a-z0-9], without the stop words.
std::vector<std::string> scWordsOf(std::string_view s);
// The best-scoring known vendor printed on the rows (a score above 6), or none.
std::optional<ApVend> scVendor(const std::vector<ScRow>& rows, const std::vector<ApVend>& vendors);
// The category of the vendor's last bill, else the category whose words the text names most.
std::string apGuessCategory(const std::string& dataDir, const ApFields& f);
// Today in the shop's zone as "YYYY-MM-DD".
std::string apTodayStr();
// The day moved by n days; the argument unchanged when it is not a day.
std::string scAddDays(const std::string& day, int n);
// Days from a to b, or -999 when either is not a day.
int scDaysBetween(const std::string& a, const std::string& b);

struct CatWords {
  std::string category;
  std::string pattern;
};
const std::vector<CatWords>& apCatWords();

}  // namespace tessary::ap
