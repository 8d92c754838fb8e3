#pragma once
// The change log: who changed what, and when. One JSON file per entry, one folder per calendar
// month under "changelog" in the data folder, written and read through the store so the log
// lives wherever the data folder lives (plain disk or the shop database). Diff compares two
// versions of a JSON document field by field, masking secrets and ignoring bookkeeping fields.
//
// The package keeps no state and takes no lock; serialising the reads around one change is the
// caller's business.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"
#include "shared/json/json.h"

namespace tessary::changelog {

// An instant together with the zone offset it is shown in. Entries are stored with the offset,
// and the month folder follows the wall-clock date in that offset.
struct Moment {
  std::chrono::sys_time<std::chrono::nanoseconds> time{};
  int offsetSeconds = 0;  // east of UTC

  // The zero moment (the Unix epoch) stands for "not set".
  bool zero() const { return time.time_since_epoch().count() == 0; }
  friend bool operator==(const Moment&, const Moment&) = default;
};

// The instant t in this computer's local zone (the TZ setting).
Moment localMoment(std::chrono::sys_time<std::chrono::nanoseconds> t);

// RFC 3339 with the zone offset ("Z" for UTC) and up to nine fractional digits, trailing zeros
// dropped: 2024-05-31T23:30:00.5-05:00.
std::string formatMoment(const Moment& m);
Result<Moment> parseMoment(std::string_view text);

// One field change. An empty from or to is left out of the stored entry.
struct Change {
  std::string field;
  std::string from;
  std::string to;
  friend bool operator==(const Change&, const Change&) = default;
};

// One logged change.
struct Entry {
  std::string id;        // set by Write: Unix ns of at, "-", 8 hex digits; also the file name
  Moment at;             // zero: Write uses the present moment in the local zone
  std::string who;       // the operator's display name; empty when nobody was signed in
  std::string user;      // the operator's sign-in name
  std::string program;   // "Tessary Zuriredu" for the dispatch program
  std::string computer;  // empty: Write fills in this computer's host name
  std::string area;
  std::string action;
  std::string target;
  std::vector<Change> changes;  // at most kMaxChanges are stored
  int64_t more = 0;             // further changes found and not kept
};

inline constexpr std::size_t kMaxChanges = 80;

// The entry as stored: indented JSON, one blank per level, members in the fixed order.
std::string encodeEntry(const Entry& e);
// The same members written into a larger document (the change-log view's answer).
void writeEntry(json::Writer& w, const Entry& e);
// A stored entry; fails on text that is not an entry (bad JSON, wrong member types, bad "at").
Result<Entry> decodeEntry(std::string_view bytes);

// Saves a copy of the entry under dataDir/changelog/YYYY-MM/<id>.json with the store's atomic
// write. The acting names (who, user) are the caller's, taken from the session. Fails with
// "no data folder" for an empty dataDir; folder and save failures come back unchanged.
Status Write(const std::string& dataDir, const Entry& entry);

// The month folder names (YYYY-MM), newest first. A missing or unreadable log gives none.
std::vector<std::string> Months(const std::string& dataDir);

// The entries of one month, newest first (same moment: larger id first). An empty month means
// the newest month. Only the last element of month is used, so it can't leave the log folder.
// A missing month gives an empty list; damaged entry files are skipped.
Result<std::vector<Entry>> List(const std::string& dataDir, std::string_view month);

// The field changes between two versions of a JSON document (either may be empty: a missing
// file), sorted by field. An unparsable side gives the single change {"(file)", "", "changed"}.
// Never fails.
std::vector<Change> Diff(std::string_view before, std::string_view after);

}  // namespace tessary::changelog
