#pragma once
// Repeating bills, automatic drafts and the aged bill list. There is no background loop: each
// read of the list first makes the due bills of every series, pays the automatic drafts that are
// due and applies the payments the accounting software reported.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shared/ap/bill.h"

namespace tessary::ap {

// The next day of a repeating bill; none for an unknown repeat.
std::optional<std::chrono::sys_days> apNext(std::chrono::sys_days day, std::string_view repeat, unsigned anchor);
// The series' day of the month: that of its earliest bill date (1 when that isn't a day).
unsigned apSeriesAnchor(const std::vector<ApBill>& bills, const std::string& key);
// Makes the bills of every series that have come due (each id created once, across programs too).
void apMakeRepeats(const std::string& dataDir);
// Marks paid the automatic drafts due today or earlier.
void apAutoDrafts(const std::string& dataDir);

struct ApRows {
  std::string rowsJSON;  // the list, as JSON text
  std::shared_ptr<const ApAll> all;  // the bills it was made from, and those that can't be read
  std::string asOf;
};
// Brings the bills up to date, then the rows sorted by date and id; ErrApRead when the bills
// can't be listed. The rows' text is made again only when the bills, the day or the posting
// states moved since the last list.
Result<ApRows> apRows(const std::string& dataDir);

}  // namespace tessary::ap
