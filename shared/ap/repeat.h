#pragma once
// Repeating bills, automatic drafts and the aged bill list. There is no background loop: each
// read of the list first makes the due bills of every series, pays the automatic drafts that are
// due and applies the payments the accounting software reported.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shared/ap/bill.h"
#include "shared/web/sealed.h"

namespace tessary::ap {

// The next day of a repeating bill; none for an unknown repeat.
std::optional<std::chrono::sys_days> apNext(std::chrono::sys_days day, std::string_view repeat, unsigned anchor);
// The series' day of the month: that of its earliest bill date (1 when that isn't a day).
unsigned apSeriesAnchor(const std::vector<ApBill>& bills, const std::string& key);
// Makes the bills of every series that have come due (each id created once, across programs too).
// The number of bills it set out to make (0: none had come due).
int apMakeRepeats(const std::string& dataDir);
// Marks paid the automatic drafts due today or earlier; the number it set out to mark.
int apAutoDrafts(const std::string& dataDir);

struct ApRows {
  std::vector<web::Segment> rows;  // the rows joined by ',', the list without its brackets
  std::shared_ptr<const ApAll> all;  // the bills it was made from, and those that can't be read
  std::string asOf;
  // Nothing was left to make, pay or apply (nothing was written): while the bills, the exchange
  // folder and the day stay as they are, bringing them up to date again would do nothing.
  bool settled = false;
  // The list as JSON text.
  std::string rowsJSON() const;
};
// Brings the bills up to date, then the rows sorted by date and id; ErrApRead when the bills
// can't be listed. A row is made again only when its bill was read again or its posting state
// moved, and every row when the day did; the others are the bytes made before.
Result<ApRows> apRows(const std::string& dataDir);

}  // namespace tessary::ap
