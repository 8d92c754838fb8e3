/*
 * Turns the content of a moved marker into its fields and back, and builds from it the sentence
 * shown for a folder whose shop has moved. The sentence is made even from unreadable content, just
 * without server and date.
 */
#include "shared/store/moved.h"

#include "shared/core/timefmt.h"
#include "shared/json/json.h"
#include "shared/store/mount.h"

namespace tessary::store {

MovedMarker ReadMovedMarker(std::string_view content) {
  MovedMarker m;
  auto v = json::parse(content);
  // Returns the fields still empty, which movedText takes as nothing to add.
  if (!v || !v->isObject()) return m;
  m.server = v->get("server").str();
  m.shop = v->get("shop").str();
  m.at = v->get("at").str();
  return m;
}

std::string EncodeMovedMarker(const MovedMarker& m) {
  json::Value v = json::Value::newObject();
  v.set("server", m.server);
  v.set("shop", m.shop);
  if (!m.at.empty()) v.set("at", m.at);
  json::EncodeOptions opts;
  opts.indent = 2;
  return json::encode(v, opts);
}

std::string movedText(std::string_view markerContent) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  MovedMarker m = ReadMovedMarker(markerContent);
  std::string note = "This shop's data moved to the shop's database";
  if (!m.server.empty()) note += " on " + m.server;
  // The date as written in the moment's own zone: the text's leading YYYY-MM-DD.
  if (m.at.size() >= 10 && timefmt::parseRfc3339(m.at) && !m.at.starts_with("0001-01-01")) {
    // The zero date and text that doesn't parse never get here, so the pieces passed to stoi are
    // digits. From "2024-03-05T10:00:00Z" come 2024, 3 and 5, written as " (Mar 5, 2024)".
    int year = std::stoi(m.at.substr(0, 4));
    int month = std::stoi(m.at.substr(5, 2));
    int day = std::stoi(m.at.substr(8, 2));
    if (month >= 1 && month <= 12) {
      note += " (" + std::string(kMonths[month - 1]) + " " + std::to_string(day) + ", " + std::to_string(year) + ")";
    }
  }
  note +=
      ". This computer is still set to the old data folder, which is no longer kept up to date - run Tessary Setup "
      "on this computer and choose \"User computer\" to use the database.";
  return note;
}

}  // namespace tessary::store
