#pragma once
// The task and price lists the phones pick invoice lines from (built-in names, the office's price
// list, names typed earlier by any technician), and the remembering of new names typed on a phone
// invoice in rovarin/tasks.json.

#include <string>

#include "field/source/invoice.h"

namespace tessary::field {

// The remembered names of the four categories (each empty when the file is missing or odd).
TypedTasks readCustomTasks(const std::string& dataDir);

// Names typed on an invoice that no list knows yet (built-in, price list, remembered; letter case
// ignored) are added through the shared locked writer. A failed write is logged, never reported:
// the invoice is stored either way.
void addCustomTasks(const std::string& dataDir, const TypedTasks& typed);

// The phones' task lists as JSON: common, custom, the price list's lists, svChoices.
std::string tasksForPhone(const std::string& dataDir);

}  // namespace tessary::field
