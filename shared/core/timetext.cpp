/*
 * Formats moments in the machine's local zone by way of timefmt, so the same moment can give
 * different text on machines set to different zones.
 */
#include "shared/core/timetext.h"

#include <fmt/format.h>

#include "shared/core/timefmt.h"

namespace tessary::timefmt {

std::string rfc3339Local(std::chrono::system_clock::time_point t) {
  return timefmt::formatRfc3339(t, timefmt::Zone::local());
}

std::string compactLocal(std::chrono::system_clock::time_point t) {
  auto c = timefmt::civil(t, timefmt::Zone::local());
  return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", c.year, c.month, c.day, c.hour, c.minute, c.second);
}

std::string yearTwoDigits(std::chrono::system_clock::time_point t) {
  // Padding keeps two digits: 2005 gives "05".
  return fmt::format("{:02}", timefmt::civil(t, timefmt::Zone::local()).year % 100);
}

}  // namespace tessary::timefmt
