#pragma once
// Local time texts written into shared files (history entries, deleted copies, document numbers).

#include <chrono>
#include <string>

namespace tessary::timefmt {

// RFC 3339 in local time with seconds and the numeric zone offset ("Z" for UTC):
// 2025-03-04T09:05:00-06:00.
std::string rfc3339Local(std::chrono::system_clock::time_point t);

// Local time as YYYYMMDD-hhmmss (the suffix of a second deleted copy).
std::string compactLocal(std::chrono::system_clock::time_point t);

// The last two digits of the local calendar year.
std::string yearTwoDigits(std::chrono::system_clock::time_point t);

}  // namespace tessary::timefmt
