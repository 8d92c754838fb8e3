#pragma once
// A technician's route for the day (POST /api/route): the stops geocoded four at a time, a drive
// matrix, the visiting sequence with the dispatcher's order, legs, totals and a line to draw; and
// the saved copy in rovarin/routes that the office's board shows.

#include <optional>
#include <string>
#include <vector>

#include "shared/dayroute/dayroute.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

struct stopOut {
  std::string id;
  double lat = 0;
  double lng = 0;
  double legSec = 0;
  double legM = 0;
  int first = 0;
  bool placed = false;
};

// The saved route as stored; legs and totals are whole numbers.
struct phoneStop {
  std::string id;
  double legSec = 0;
  double legM = 0;
};
struct phoneRoute {
  std::string tech;
  std::string day;
  std::string at;
  std::vector<phoneStop> order;
  std::vector<std::string> unlocated;
  double totalSec = 0;
  double totalM = 0;
  bool estimated = false;
  bool fromPhone = false;
  bool zurireduSet = false;
  std::string zurireduAt;
};

// The stored file holds the same route: same day, dispatcher's order, start point, unlocated ids
// and stops, each leg within 60 seconds. A file that doesn't decode is never the same.
bool sameRoute(const std::string& stored, const phoneRoute& next);

// Writes rovarin/routes/<techSlug>.json unless it already holds the same route; a stored file that
// doesn't decode is kept beside it as .bad-<time> first. Nothing for an empty folder or a blank name.
void savePhoneRoute(const std::string& dataDir, const std::string& tech, const std::vector<stopOut>& stops,
                    bool estimated, bool fromPhone, double totalSec, double totalM,
                    const std::vector<std::string>& unlocated,
                    const std::optional<dayroute::dispRoute>& disp);

void handleRoute(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::field
