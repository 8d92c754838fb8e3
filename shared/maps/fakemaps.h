#pragma once
// A stand-in for every outside map service, for tests: one HTTP (or HTTPS) server on 127.0.0.1 that
// answers Google's Geocoding, Routes matrix and directions, Places autocomplete and details, the
// Census geocoder, Nominatim, OSRM's table and route and Photon, from scripted answers, and logs
// every request with the moment it started.

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shared/web/headers.h"

namespace tessary::web {
class Server;
}

namespace tessary::maps::testing {

// Service names: "geocode", "matrix", "directions", "census", "nominatim", "osrm-table", "osrm-route",
// "places-suggest", "places-place", "photon".
struct Hit {
  std::string service;
  std::string path;
  std::string query;  // raw
  std::string body;
  web::Headers headers;
  std::chrono::steady_clock::time_point start;
};

struct Reply {
  int status = 200;
  std::string body;
  std::chrono::milliseconds delay{0};
};

using Responder = std::function<Reply(const Hit&)>;

class FakeMaps {
 public:
  // Plain HTTP; with a folder, HTTPS with a certificate of the test CA kept there (maps-ca.pem,
  // made when missing), which programs trust through TESSARY_TEST_CA.
  explicit FakeMaps(const std::filesystem::path& caDir = {});
  ~FakeMaps();

  std::string base() const;
  std::string caFile() const { return caFile_.string(); }
  // Points WDL_GGEO_URL, WDL_GROUTES_URL, WDL_CENSUS_URL, WDL_NOMINATIM_URL, WDL_OSRM_URL,
  // WDL_PLACES_URL and WDL_PHOTON_URL here.
  void pointEnv() const;

  // The next request of the service gets this answer (queued answers go first, in order).
  void queue(const std::string& service, Responder r);
  void queue(const std::string& service, Reply r);
  // The answer when nothing is queued (404 {} until set).
  void setDefault(const std::string& service, Responder r);
  void setDefault(const std::string& service, Reply r);

  std::vector<Hit> hits(const std::string& service = "") const;
  void clearHits();

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::deque<Responder>> queued_;
  std::map<std::string, Responder> defaults_;
  std::vector<Hit> hits_;
  std::unique_ptr<web::Server> server_;
  int port_ = 0;
  bool tls_ = false;
  std::filesystem::path caFile_;
};

// A JSON array of matrix elements for a request body: every origin to every destination, seconds
// and metres from f(origin row in the request, destination index).
Reply matrixAnswer(const std::string& requestBody,
                   const std::function<std::pair<double, double>(int, int)>& f = nullptr);

}  // namespace tessary::maps::testing
