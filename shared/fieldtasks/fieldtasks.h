#pragma once
// The names typed in on jobs that are not on the price list (rovarin/tasks.json): one reader and
// one locked writer for every program that keeps them (the office, the key shop and the phones).
//
// File: {"custom": {category: [names]}, "updated": "<UTC moment with milliseconds>", ...}. An
// older form holds "custom" as a plain list of names, all of them labor names; the first write
// turns it into the object form. Other members are carried along by every write.

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"

namespace tessary::fieldtasks {

// The categories in the order the writers handle them.
inline constexpr std::array<std::string_view, 4> kCategories{"labor", "part", "key", "service"};
// Names one category may hold, and code points one name may have.
inline constexpr std::size_t kMaxNames = 1000;
inline constexpr std::size_t kMaxNameRunes = 200;

// rovarin/tasks.json of the data folder.
std::string tasksFile(const std::string& dataDir);

// Category to its names as the file holds them. Categories other than the four are kept, so that
// a rewrite carries them along.
using Lists = std::map<std::string, std::vector<std::string>, std::less<>>;

// A typed name as kept: trimmed and cut to its first 200 code points.
std::string cleanName(std::string_view name);
// The form names are compared in: trimmed and lower-cased.
std::string nameKey(std::string_view name);
// Sorts by the lower-case form (byte order); names equal but for case keep their order.
void sortNames(std::vector<std::string>& names);

// The lists of a file's text; an error when it is no JSON object or "custom" is neither a list
// of names nor an object of such lists (null lists count as missing).
Result<Lists> decodeTasks(std::string_view bytes);
// The lists of the file; a missing, unreadable or odd file gives none (readers never fail).
Lists readTasks(const std::string& dataDir);

struct AddRules {
  // Lower-case names that count as present besides the list's own (built-in names, the price
  // list's names).
  const std::set<std::string, std::less<>>* known = nullptr;
  // Every new name is taken and the sorted list is then cut to its first 1000 names. Otherwise a
  // name is taken only while the list holds fewer than 1000.
  bool cutAfterSort = false;
};
// Appends the sent names to a category: each cleaned, skipped when empty or already present
// (without regard to case, also among the names added before it); then sorts the list. Answers
// how many were added. The list is sorted even when nothing was added.
std::size_t addNames(Lists& lists, std::string_view category, const std::vector<std::string>& names,
                     const AddRules& rules = {});
// Drops the category's names whose lower-case form is key; answers how many went.
std::size_t removeName(Lists& lists, std::string_view category, std::string_view key);

struct ChangeOptions {
  // Writer tag of the temporary file ("" for the computer's name).
  std::string tag;
  // Keep the day's backup copy of the file before it is replaced (30 days kept).
  bool backup = false;
};
// A change of the lists under the file's store lock (the one lock of every program that writes
// it): reads the file (missing: no lists), runs change, and when change answers true writes the
// file with "custom" in the object form, "updated" now and every other member as it was, indented
// by two blanks with members in key order. Answers whether it wrote. A file that is there but
// can't be read or decoded is never replaced: ErrUnreadable, and change doesn't run. ErrBusy when
// the lock couldn't be had; a missing data folder is not made again.
Result<bool> changeTasks(const std::string& dataDir, const std::function<bool(Lists&)>& change,
                         const ChangeOptions& opts = {});

}  // namespace tessary::fieldtasks
