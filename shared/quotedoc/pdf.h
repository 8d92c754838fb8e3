#pragma once
// The quote as a Letter PDF with the shop's letterhead: facts, who it is for, the priced lines,
// totals, notes, terms (with Accept and Decline buttons when it carries an answer link), the
// customer's acceptance and a footer on every page. The key shop draws its own variant.

#include <string>
#include <string_view>

#include "shared/core/error.h"
#include "shared/json/json.h"

namespace tessary::quotedoc {

// The quote PDF for the company profile, the customer on file (null when none) and the print logo
// (JPEG bytes, empty for none). The quote may carry `_fromEmail` (the sender shown in the company
// block) and `_respondLink` (the customer's answer address, drawn as two buttons). A picture that
// can't be read is left out; only the writer's failure to write the document is an error.
Result<std::string> buildQuotePDF(const json::Value& profile, const json::Value& quote, const json::Value* system,
                                  std::string_view logo);

// The key shop's variant: every party block labelled ("PREPARED FOR" across the page), the
// quote's name and scope below under their own labels, no keep-together checks of its own and
// never an answer box.
Result<std::string> buildKeyShopQuotePDF(const json::Value& profile, const json::Value& quote,
                                         const json::Value* system, std::string_view logo);

}  // namespace tessary::quotedoc
