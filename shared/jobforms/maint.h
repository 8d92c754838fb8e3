#pragma once
// The maintenance report of a work order (one per order: each lock's make, place, class, problems
// and the maintenance done) and the technicians' GSA numbers, as both the field and the dispatch
// program keep them.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/web/host.h"
#include "shared/web/router.h"

namespace tessary::jobforms {

inline constexpr std::size_t kMaxItems = 100;

struct MaintItem {
  std::string mfr, type, serial, location, kind, cls, problems, maint;
};

struct MaintReport {
  std::string id, orderNo, systemId, customer, invoiceNo, invoiceDate;
  std::vector<MaintItem> items;
  std::string tech, gsa, org, notes, created, createdBy, updated, by;
  json::Value emailed = json::Value::newArray();
};

// Carriage returns removed, blanks at both ends trimmed, then the first n code points.
std::string maintClip(std::string_view s, std::size_t n);
// "o" and 1 to 48 of A-Z a-z 0-9 _ -.
bool maintID(std::string_view id);
// The item as sent, cleaned: texts clipped, kind only "container" or "door", class only a digit
// 1-6 on a container.
MaintItem cleanItem(const json::Value& v);
// The cleaned items that hold anything but a class, the first kMaxItems of them.
std::vector<MaintItem> cleanItems(const json::Value& items);

json::Value maintJSON(const MaintReport& r);
// The record's file form: indented by two blanks, keys in the record's order.
std::string maintEncode(const MaintReport& r);
MaintReport maintDecode(const json::Value& v);

// The stored report as a read finds it: none when missing, an error when it is there but can't
// be read or decoded.
Result<std::optional<MaintReport>> maintFind(const std::string& dataDir, const std::string& id);
// The stored report, or none when missing or unreadable.
std::optional<MaintReport> maintLoad(const std::string& dataDir, const std::string& id);
// The last save wins (no revision test).
Status maintSave(const std::string& dataDir, const MaintReport& r);

using GsaList = std::map<std::string, std::pair<std::string, std::string>>;  // key -> name, gsa
// The file "zuriredu/gsa.json"; an error when it is there but not a JSON object.
Result<GsaList> gsaFind(const std::string& dataDir);
GsaList gsaAll(const std::string& dataDir);
std::string gsaOf(const std::string& dataDir, std::string_view tech);
// Sets (or, with a blank number, removes) the technician's number under the file's lock.
Status gsaSet(const std::string& dataDir, std::string_view tech, std::string_view gsa);
json::Value gsaJSON(const GsaList& list);

struct MaintOrder {
  json::Value order;
  std::optional<json::Value> system;
  json::Value info;
};
Result<MaintOrder> maintOrder(const std::string& dataDir, const std::string& id);

// Adds an e-mailed entry under the report's lock; false when nothing was written.
Status maintEmailed(const std::string& dataDir, const std::string& id, const std::vector<std::string>& to,
                    const std::string& by);

// /api/maint (GET, POST), /api/gsa, each behind the host's steps for their keys.
void maintRoutes(web::Router& router, const web::Host& host);

}  // namespace tessary::jobforms
