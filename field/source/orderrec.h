#pragma once
// The work-order record as the field program reads and changes it: status labels, key-order
// types, the history list, who an order belongs to, notes left on it by other features, and the
// numbering and first save of a new order.

#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"
#include "shared/json/json.h"

namespace tessary::field {

// The label of a status ("enroute" -> "On the way"); a value outside the table unchanged.
std::string statusName(std::string_view status);
// One of the two work types that make an order a key order (compared exactly).
bool isKeyType(std::string_view type);

// A history entry {at, by, status, note} of any record (orders, quotes, purchase orders).
json::Value histEntry(std::string_view at, std::string_view by, std::string_view status, std::string_view note);
// Appends the entry to the record's history (a missing or non-list history becomes a new list).
void histAppend(json::Value& rec, json::Value entry);

// Appends {at, by, status, note} to history (a missing or non-list history becomes a new list)
// and sets the order's status.
void histPush(json::Value& order, std::string_view by, std::string_view status, std::string_view note);
// The same entry with the order's current status; the status stays.
void histNote(json::Value& order, std::string_view by, std::string_view note);

// Marks the order's invoice sent {at, by, how, to (only with addresses)}; nothing when the order has
// no invoice object or its invoice is void. A manual mark keeps a sent mark already there.
// at: the moment of the change the caller stamps elsewhere too; empty for now.
void invSetSent(json::Value& order, std::string_view who, std::string_view how, const std::vector<std::string>& to,
                std::string_view at = {});

// The order's team: its technician (lead), and the further technicians (more) only while lead
// is set. Names match ignoring case and blanks at either end; a blank name is on no team.
bool onTeam(std::string_view lead, const std::vector<std::string>& more, std::string_view name);
// A non-blank text entry of moreTechs is tech, on an order whose tech is set.
bool onMoreTechs(const json::Value& order, std::string_view tech);
// tech is on the order's team or made it in the field (fromField.tech).
bool ordersByMe(const json::Value& order, std::string_view tech);

// The document number as text, whether stored as a number or a text ("" when neither).
std::string orderNo(const json::Value& order);

// Adds a history note by who to the order, only when it is tech's; never fails its caller (a bad
// id, a missing order, another's order or a failed write leave nothing behind). The caller holds
// writeMu.
void noteOnOrder(const std::string& dataDir, const std::string& id, std::string_view tech,
                 std::string_view who, std::string_view note);

struct NewOrderID {
  std::string id;  // "o" + no
  std::string no;  // 26-1042
};
// Claims the next work-order number, skipping one whose order already exists.
Result<NewOrderID> nextOrderID(const std::string& dataDir);

struct NewOrderSaved {
  std::string data;  // the bytes stored
  int status = 200;  // 200, 409 or 500
  std::string error;
};
// Stores a new order under id; never replaces an order already saved under it (409).
NewOrderSaved writeNewOrder(const std::string& dataDir, const std::string& id, const json::Value& order);

inline constexpr const char* kOrderClash = "Another computer is saving an order right now. Tap Send again.";

}  // namespace tessary::field
