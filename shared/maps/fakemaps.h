#pragma once
// A stand-in for every outside map service, for tests: one HTTP server on 127.0.0.1 that answers
// Google's Geocoding, Routes matrix and directions, the Census geocoder, Nominatim and OSRM's
// table and route, from scripted answers, and logs every request with the moment it started.

#include <chrono>
#include <deque>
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

// Service names: "geocode", "matrix", "directions", "census", "nominatim", "osrm-table", "osrm-route".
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
  FakeMaps();
  ~FakeMaps();

  std::string base() const;
  // Points WDL_GGEO_URL, WDL_GROUTES_URL, WDL_CENSUS_URL, WDL_NOMINATIM_URL and WDL_OSRM_URL here.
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
};

// A JSON array of matrix elements for a request body: every origin to every destination, seconds
// and metres from f(origin row in the request, destination index).
Reply matrixAnswer(const std::string& requestBody,
                   const std::function<std::pair<double, double>(int, int)>& f = nullptr);

}  // namespace tessary::maps::testing
