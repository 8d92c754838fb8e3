#pragma once
// What the phones work from: one snapshot of the office data that concerns the signed-in
// technician (/api/data), and the small set of stamps they poll to see that it changed
// (/api/revs). The work-order summaries behind both are cached per data folder and re-read only
// when an order's revision changes.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/core/clock.h"
#include "shared/core/counted.h"
#include "shared/core/keptrev.h"
#include "shared/core/smalltext.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

inline constexpr const char* kOfficeUnreachable =
    "The office data folder can't be reached right now. Check that the office PC is on and can open "
    "the shared folder.";
inline constexpr const char* kRevsUnreachable = "data folder not reachable";

// What the feeds compare of a work order: its technicians, status and type. An office's orders
// share a few technicians and statuses, so the summaries that have the same share one.
struct OrdFields : Counted<OrdFields> {
  std::string tech;
  std::vector<std::string> more;  // moreTechs
  std::string by;                 // fromField.tech
  std::string status;
  std::string typ;
  bool offer = false;  // an offer member that is there and not null
  // tech, more and by as compared (trimmed and case-folded), worked out once.
  std::string techKey, byKey;
  std::vector<std::string> moreKeys;
};

// The summary of one work order: one is kept per order of the folder, so it is kept small (56
// bytes: one 64-byte heap block).
struct OrdInfo : Counted<OrdInfo> {
  SmallText<16> id;
  KeptRev rev;  // of the text summarized
  CountedPtr<const OrdFields> fields;

  // The record's JSON text, sent to phones unchanged, kept only for the orders the pools show
  // (poolCandidate takes them): the others' is read from the file when an answer needs it.
  const std::string& poolRaw() const { return rare_ ? rare_->poolRaw : kNone; }
  // fromField.rid: the phone's request that made the order, if any.
  const std::string& rid() const { return rare_ ? rare_->rid : kNone; }
  void setPoolRaw(std::string raw) { rareOnes().poolRaw = std::move(raw); }
  void setRid(std::string rid) { rareOnes().rid = std::move(rid); }

  const std::string& tech() const { return fields->tech; }
  const std::vector<std::string>& more() const { return fields->more; }
  const std::string& by() const { return fields->by; }
  const std::string& status() const { return fields->status; }
  const std::string& typ() const { return fields->typ; }
  bool offer() const { return fields->offer; }

  // tech is the order's technician, or one of the further technicians of an order that has one.
  bool onTeam(std::string_view name) const;
  // The same for a name already trimmed and case-folded (nameKey), without folding again.
  bool onTeamKey(const std::string& key) const;
  // The order is the technician's (key trimmed and case-folded): on the team, or made by them in
  // the field.
  bool mine(const std::string& key) const;

 private:
  // What few orders have, apart: null while neither is there.
  struct Rare {
    std::string poolRaw, rid;
  };
  Rare& rareOnes() {
    if (!rare_) rare_ = std::make_unique<Rare>();
    return *rare_;
  }
  static inline const std::string kNone;
  std::unique_ptr<Rare> rare_;
};
using OrdRef = CountedPtr<const OrdInfo>;
// A name as the work-order summaries compare it: trimmed and case-folded.
std::string nameKey(std::string_view name);
// Work orders by id, ascending.
using OrderList = std::vector<OrdRef>;

// Every readable work order of the folder; an order that can't be read or isn't JSON is left out
// and not cached, so it is tried again next time.
// The text of the order id of dir at the revision its summary has; none when the file is no
// longer at it or can't be read.
std::optional<std::string> textAt(const std::string& dir, std::string_view id, std::string_view rev);
std::shared_ptr<const OrderList> allOrders(const std::string& dir);
// The orders of allOrders that poolCandidate takes, by id.
std::shared_ptr<const OrderList> poolCandidates(const std::string& dir);
// The technician's orders (team or made by them in the field), any status, by id.
OrderList myOrders(const std::string& dir, std::string_view tech);

// The technician and sales lists of the office settings (trimmed, blanks dropped).
std::vector<std::string> zurireduTechs(const std::string& dir);
std::vector<std::string> zurireduSales(const std::string& dir);
// "<id>.json:<rev>;" for every survey by id.
std::string surveysRev(const std::string& dir);
// The revisions of the phones' task and price lists, joined by "|".
std::string tasksRev(const std::string& dir);

// The two documents (no reachability test).
// offerLapse, when given, is set to the time the first offer the answer shows lapses.
// readAll is none when an order's text can't be had.
std::optional<std::string> readAll(const std::string& dir, const std::string& tech,
                                   std::optional<TimePoint>* offerLapse = nullptr);
std::string revsFeed(const std::string& dir, const std::string& tech, const web::Request& r,
                     std::optional<TimePoint>* offerLapse = nullptr);

void handleData(web::ResponseWriter& w, web::Request& r);
void handleRevs(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::field
