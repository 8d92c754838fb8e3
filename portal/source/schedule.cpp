/*
 * Turns an account's work orders into two JSON lists, open and past. handleSchedule makes one pass
 * over accountOrders, drops orders closed too long ago, words each status through statusText and
 * files the rest in one of the lists. Each list is sorted by its own rule and then moved into the
 * answer. Nothing is kept here between requests.
 */
#include "portal/source/schedule.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "portal/source/appstate.h"
#include "portal/source/invoices.h"
#include "portal/source/requests.h"
#include "portal/source/sites.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"

namespace tessary::portal {
namespace {

// The sort keys sit beside the JSON, so sorting never has to look inside v.
struct Entry {
  json::Value v;
  std::string due, created, updated;
};

}  // namespace

std::string statusText(std::string_view status) {
  static const std::pair<const char*, const char*> words[] = {
      {"new", "Received - not scheduled yet"}, {"scheduled", "Scheduled"},
      {"dispatched", "Scheduled"},             {"enroute", "Technician on the way"},
      {"onsite", "Technician on site"},        {"hold", "Needs a follow-up visit"},
      {"sent", "In the key shop"},             {"progress", "In the key shop"},
      {"ready", "Ready for pickup / delivery"}, {"done", "Completed"},
      {"cancel", "Cancelled"}};
  for (const auto& [k, v] : words) {
    if (status == k) return v;
  }
  // A status the table doesn't hold, an empty one included, still gets a wording.
  return "In progress";
}

void handleSchedule(web::ResponseWriter& w, web::Request&, const std::string& dir, const Session& s) {
  auto labels = siteLabels(dir, s.account);
  std::string cut = timefmt::formatUtc(tessary::now() - std::chrono::days(60));
  std::vector<Entry> open, past;
  for (const auto& o : accountOrders(dir, s.account)) {
    std::string status = o.memberTextOrWhole("status");
    bool closed = status == "done" || status == "cancel";
    std::string created = o.memberTextOrWhole("created");
    std::string updated = o.memberTextOrWhole("updated");
    if (updated.empty()) updated = created;
    // The stamps compare as text, which works only while both sides share one sortable form. A
    // closed order with neither updated nor created is below any cut and is dropped; an open order
    // stays however old it is.
    if (closed && updated < cut) continue;
    // The day and window of an order on hold are blanked too, even if the order still carries them
    // from an earlier visit.
    bool unscheduled = status == "new" || status == "hold";
    std::string type = o.memberTextOrWhole("type");
    if (type.size() >= 9 && type.starts_with("Key order")) type = "Key order";
    std::string sys = o.memberTextOrWhole("systemId");
    const json::Value* from = o.find("fromPortal");
    Entry e{.v = json::Value::newObject(),
            .due = unscheduled ? "" : o.memberTextOrWhole("due"),
            .created = created,
            .updated = updated};
    e.v.set("id", o.memberTextOrWhole("id"));
    e.v.set("no", o.memberTextOrWhole("no"));
    e.v.set("type", type);
    e.v.set("status", status);
    e.v.set("statusText", statusText(status));
    // The contains check comes first because labels[sys] alone would insert an entry for an
    // unknown id.
    e.v.set("site", labels.contains(sys) ? labels[sys] : "");
    e.v.set("due", e.due);
    e.v.set("window", unscheduled ? "" : o.memberTextOrWhole("window"));
    e.v.set("created", created);
    e.v.set("updated", updated);
    e.v.set("work", clip(custText(o), 1200));
    e.v.set("fromApp", from != nullptr && !from->isNull());
    (closed ? past : open).push_back(std::move(e));
  }
  // Dated orders come before undated ones, the soonest day first; on the same day the newest
  // created leads.
  std::sort(open.begin(), open.end(), [](const Entry& a, const Entry& b) {
    if (a.due.empty() != b.due.empty()) return !a.due.empty();
    if (a.due != b.due) return a.due < b.due;
    return a.created > b.created;
  });
  std::sort(past.begin(), past.end(), [](const Entry& a, const Entry& b) { return a.updated > b.updated; });
  auto answer = json::Value::newObject();
  for (auto [name, list] : {std::pair{"open", &open}, {"past", &past}}) {
    auto arr = json::Value::newArray();
    for (auto& e : *list) arr.push(std::move(e.v));
    answer.set(name, std::move(arr));
  }
  jsonOut(w, 200, answer);
}

}  // namespace tessary::portal
