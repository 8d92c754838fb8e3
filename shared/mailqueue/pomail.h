#pragma once
// The purchase order e-mail as the office and the phones send it: the fill-ins of the shop's text
// of kind "po", the subject on one line and the job file's layout.

#include <string>
#include <string_view>

#include "shared/json/json.h"
#include "shared/mailout/mailout.h"
#include "shared/mailtext/mailtext.h"
#include "shared/purchasing/porecord.h"

namespace tessary::mailqueue {

// The parts of a purchase order in one phrase: each line with text, "<qty> × <text>" when its
// quantity is above 0; three at most, then " and <n> more".
std::string poPartsText(const json::Value& po);

// A needed-by day "2026-03-06" as "Fri, Mar 6", from the calendar date itself (no time zone can
// move it to the day before); "" when it is no such date.
std::string poNeededByText(std::string_view day);

// The fill-ins of kind "po"; vendor may be null (every vendor value empty).
mailtext::Values poMailValues(const json::Value& po, const purchasing::Vendor* vendor, std::string_view company,
                              std::string_view signature);

// Line feeds and carriage returns as blanks, trimmed, at most 250 characters.
std::string oneLineSubject(std::string s);

// The purchase order job in the member order the office writes it.
std::string poJobText(const mailout::Job& j);

}  // namespace tessary::mailqueue
