#pragma once
// One save of a survey made into a change of the stored record: the three-way merge of the
// stored record, the saved survey and the base its editor loaded (only what that editor changed
// is taken, so office and phone edits of one survey both stand), and the application of the
// merged survey onto the stored record with every value rule, the photos of removed openings
// kept aside and brought back, and the change stamps.

#include <string>
#include <string_view>

#include "shared/core/error.h"
#include "shared/json/json.h"

namespace tessary::survey {

// Whether two values count as unchanged. Lists compare by their compact JSON, where any two
// texts of at most 4 bytes count as equal ("null", "[]", "[{}]": the phones send these for an
// untouched list); objects by the customer fields; everything else by the text form.
bool fsvSame(const json::Value& a, const json::Value& b);

// The merged survey of a save; the incoming survey itself when there is no base or no stored
// record (a null or non-object value). Pure.
json::Value fsvMerge(const json::Value& stored, const json::Value& incoming, const json::Value& base);

// Applies the merged survey onto the stored one (changed in place) as actor at the time stamp
// now. The only failure is the openings limit; the stored object may then be partly changed and
// must not be written.
Status fsvApply(json::Value& stored, const json::Value& merged, std::string_view actor, std::string_view now);

}  // namespace tessary::survey
