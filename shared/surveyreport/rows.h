#pragma once
// The texts of the customer's door-and-lock survey report: values as text, the hardware rows of
// an opening (installed now and recommended), the door line, the condition and work rows, the
// priced hardware and labor items, the two switches that leave recommendations or labor out of a
// report, the work summary and the download name. All but the customer block and the photo file
// are pure functions of the survey record as stored.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/json/json.h"

namespace tessary::surveyreport {

// One row of a row block: label and value.
struct SvRow {
  std::string k;
  std::string v;
  bool operator==(const SvRow&) const = default;
};

// The customer block printed on the report.
struct SvCustomer {
  std::string name, site, addr1, addr2, city, state, zip, contact, phone, email;
};

// A member as text: a text trimmed, a number as its written digits; everything else (true, false,
// null, objects, lists, a missing member or object) gives "".
std::string svS(const json::Value* obj, std::string_view key);
// The texts trimmed, the empty ones dropped, joined by sep.
std::string svJoin(std::string_view sep, const std::vector<std::string>& parts);

// Whether an id has the form of survey, opening, photo and plan ids (6 to 40 of a-z and 0-9).
bool svFieldID(std::string_view id);

// The customer block: from the linked key system when it can be read, else the survey's own.
SvCustomer svCustomer(const std::string& dataDir, const json::Value& survey);
// The picture printed for a photo or picture plan: its thumbnail, else the photo itself; empty
// when the id is not a photo id or neither file can be read or has bytes.
std::string svPhotoFile(const std::string& dataDir, std::string_view surveyId, std::string_view photoId);

// The stile width to print: only for aluminum storefront doors (or doors of no material).
std::string svStile(const json::Value& opening);
// "36 wide x 84 tall", either side alone, or "".
std::string svDoorSize(const json::Value& opening);
// The door facts on one line: kind, material and thickness, ratings, frame, hand, stile, size.
std::string svDoorLine(const json::Value& opening);
// The hardware rows; prefix "" for what is installed now, "rec" for the recommended hardware.
std::vector<SvRow> svHwRows(const json::Value& opening, std::string_view prefix);
// Condition, work, code, code notes, new hardware and notes.
std::vector<SvRow> svWorkRows(const json::Value& opening);

// One priced line of a hardware or labor table, as printed.
struct SvItem {
  std::string text;
  std::string no;
  std::string qty;  // "1", "2.5"
  bool priced = false;
  std::string each;    // "$12.50" when priced
  std::string amount;  // "$31.25" when priced
  int64_t cents = 0;   // the rounded amount when priced
};

struct SvItems {
  std::vector<SvItem> items;
  int64_t total = 0;    // the rounded amounts of the priced items added
  bool priced = false;  // at least one item has a price
};

// The objects of a list of lines (an opening's addParts or labor) as table rows and their total.
SvItems svItems(const json::Value& list);
// An opening's hardware needed, and its labor needed (none while labor is left out).
SvItems svHardware(const json::Value& opening);
SvItems svLabor(const json::Value& survey, const json::Value& opening);

// Whether the report prints the recommended hardware, and the labor.
bool svRecOn(const json::Value& survey);
bool svLaborOn(const json::Value& survey);

// The recommended work of the survey with how many doors need it, in the order first met.
std::vector<std::pair<std::string, int64_t>> svWorkSummary(const json::Value& survey);

// The report's download name: "Door and lock survey - <customer>.pdf".
std::string svPDFName(const SvCustomer& customer);

}  // namespace tessary::surveyreport
