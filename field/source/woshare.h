#pragma once
// Work orders moved between technicians from their phones: the pool of orders the office saved
// without a technician (taken by one with the claimWOs switch), and offers of one's own open
// orders to another technician (tradeWOs), accepted, declined, taken back or lapsed after a day.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "field/source/feed.h"
#include "shared/core/clock.h"
#include "shared/json/json.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

// No technician, open, not a key order, and not with the key shop.
bool poolable(const json::Value& order);
// The order's offer while it is open (made by its current technician within 24 hours, the order
// not started, done or cancelled, and not assigned or unassigned since); none otherwise.
std::optional<json::Value> offerOf(const json::Value& order);

// An order that may be in someone's pool or offered to someone: no technician, open and not a
// key order, or carrying an offer.
bool poolCandidate(const OrdInfo& info);

struct Pool {
  std::vector<OrdRef> unassigned;  // the pool as the technician sees it
  std::vector<OrdRef> offers;      // open offers made to the technician
  std::string revs;                // "u:<id>":"<rev>" and "x:<id>":"<rev>" members, comma-separated
  std::optional<TimePoint> lapse;  // when the first of those offers lapses
};
Pool poolFor(const std::string& dataDir, std::string_view tech);
// The same from the pool candidates of the folder's list, as poolCandidates gave them.
Pool poolFor(const std::string& dataDir, std::string_view tech, const OrderList& candidates);

// The office's technicians (as the office spells them) who use the phone program, but the asker.
std::vector<std::string> tradeTargets(const std::string& dataDir, std::string_view tech);

void handleWorkOrderShare(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::field
