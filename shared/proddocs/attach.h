#pragma once
// A quote's or survey's list of library documents: reading the record it is on and setting the
// list (at most 40 distinct documents that are in the library). A quote is changed under the quote
// lock of this process; a survey through the program's locked survey change.

#include <functional>
#include <string>
#include <vector>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/proddocs/proddocs.h"
#include "shared/survey/routes.h"

namespace tessary::proddocs {

// The program's locked change of one stored survey: the stored bytes written, or the refusal.
using SurveyPatch = std::function<Result<std::string>(const std::string& id, const survey::SurveyChange& change)>;

// The quote or survey of kind ("quote" or "survey") and id; "not found" when it can't be had.
Result<json::Value> prodOn(const std::string& base, const std::string& kind, const std::string& id);
// Sets the record's list from ids and gives the documents now on it.
Result<std::vector<ProdDoc>> prodSetOn(const std::string& base, const std::string& kind, const std::string& id,
                                       const std::vector<std::string>& ids, const SurveyPatch& patch);

inline constexpr std::size_t kMaxOnRecord = 40;
// A quote changed by someone else between the read and the write of its list.
inline constexpr std::string_view kQuoteChanged =
    "This quote was just changed on another computer - nothing was attached. Open it again and try once more.";

}  // namespace tessary::proddocs
