/*
 * Runs a local web server that plays the outside map services for tests. The request path gives a
 * service name, and the request is logged and answered by the oldest queued reply for that name,
 * else its default, else a 404. Queues, defaults and log are shared between the server's handler
 * and the test under mu_. The server is already serving when the constructor returns, so base and
 * pointEnv can be used at once.
 */
#include "shared/maps/fakemaps.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include "shared/json/json.h"
#include "shared/mail/testsupport.h"
#include "shared/web/cert_store.h"
#include "shared/web/server.h"

namespace tessary::maps::testing {
namespace {

// OSRM paths carry the coordinates and place paths end in more text, so these match by prefix. An
// unknown path gives "", which is still logged.
std::string serviceOf(const std::string& path) {
  if (path == "/maps/api/geocode/json") return "geocode";
  if (path == "/distanceMatrix/v2:computeRouteMatrix") return "matrix";
  if (path == "/directions/v2:computeRoutes") return "directions";
  if (path == "/geocoder/locations/onelineaddress") return "census";
  if (path == "/search") return "nominatim";
  if (path.starts_with("/table/v1/driving/")) return "osrm-table";
  if (path.starts_with("/route/v1/driving/")) return "osrm-route";
  if (path == "/places:autocomplete") return "places-suggest";
  if (path.starts_with("/places/")) return "places-place";
  if (path == "/api/" || path == "/api") return "photon";
  return "";
}

std::string fileText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

FakeMaps::FakeMaps(const std::filesystem::path& caDir) {
  server_ = std::make_unique<web::Server>([this](web::ResponseWriter& w, web::Request& r) {
    // The time is taken before the body is read and before any delay, so it marks the arrival.
    Hit h{serviceOf(r.path), r.path, r.rawQuery, "", r.headers, std::chrono::steady_clock::now()};
    if (auto b = r.readAll()) h.body = *b;
    Responder resp;
    {
      std::lock_guard lock(mu_);
      hits_.push_back(h);
      auto& q = queued_[h.service];
      if (!q.empty()) {
        // Taken out under the lock, so two requests at once can't get the same queued reply.
        resp = std::move(q.front());
        q.pop_front();
      } else if (auto it = defaults_.find(h.service); it != defaults_.end()) {
        resp = it->second;
      }
    }
    // Runs after the lock is released: a responder may call queue or hits itself, and a delayed
    // reply doesn't hold up other requests.
    Reply rep = resp ? resp(h) : Reply{404, "{}"};
    if (rep.delay.count() > 0) std::this_thread::sleep_for(rep.delay);
    w.header().set("Content-Type", "application/json");
    w.writeHeader(rep.status);
    (void)w.write(rep.body);
  });
  // Only a starting value; one of the two branches below replaces it.
  Result<web::Server::ListenerId> id = failMsg("not listening");
  if (caDir.empty()) {
    id = server_->listen("127.0.0.1:0");
  } else {
    // One CA per folder, so that fakes of one process share it (the client reads TESSARY_TEST_CA once).
    caFile_ = caDir / "maps-ca.pem";
    web::CertKey leaf;
    // A CA file already in the folder means its server certificate and key are there too, under
    // these names.
    if (std::filesystem::exists(caFile_)) {
      leaf.certPem = fileText(caDir / "maps-server.pem");
      leaf.keyPem = fileText(caDir / "maps-server.key");
    } else {
      auto ca = mail::testing::makeTestCA(caDir, "maps-");
      leaf.certPem = ca.certPem;
      leaf.keyPem = ca.keyPem;
    }
    auto certs = std::make_shared<web::CertStore>();
    // The constructor returns no error, so a fake that can't start ends the test program.
    if (!certs->set({leaf})) std::abort();
    id = server_->listenTls("127.0.0.1:0", certs);
    tls_ = true;
  }
  if (!id) std::abort();
  // Port 0 lets the system choose, so the real number is known only after listening.
  port_ = server_->port(*id);
  if (!server_->serve(*id)) std::abort();
}

// Closes the server while the lock, queues and log that its handler uses still exist.
FakeMaps::~FakeMaps() { server_->close(); }

std::string FakeMaps::base() const {
  return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
}

// Replaces existing values for the whole process, so a fake pointed at later takes over from an
// earlier one.
void FakeMaps::pointEnv() const {
  for (const char* name :
       {"WDL_GGEO_URL", "WDL_GROUTES_URL", "WDL_CENSUS_URL", "WDL_NOMINATIM_URL", "WDL_OSRM_URL",
        "WDL_PLACES_URL", "WDL_PHOTON_URL"})
    ::setenv(name, base().c_str(), 1);
}

void FakeMaps::queue(const std::string& service, Responder r) {
  std::lock_guard lock(mu_);
  queued_[service].push_back(std::move(r));
}
void FakeMaps::queue(const std::string& service, Reply r) {
  // A fixed reply becomes a responder that ignores the request.
  queue(service, Responder([r](const Hit&) { return r; }));
}
void FakeMaps::setDefault(const std::string& service, Responder r) {
  std::lock_guard lock(mu_);
  defaults_[service] = std::move(r);
}
void FakeMaps::setDefault(const std::string& service, Reply r) {
  setDefault(service, Responder([r](const Hit&) { return r; }));
}

std::vector<Hit> FakeMaps::hits(const std::string& service) const {
  std::lock_guard lock(mu_);
  std::vector<Hit> out;
  for (const auto& h : hits_)
    if (service.empty() || h.service == service) out.push_back(h);
  return out;
}

// Queued replies and defaults stay in place.
void FakeMaps::clearHits() {
  std::lock_guard lock(mu_);
  hits_.clear();
}

Reply matrixAnswer(const std::string& requestBody,
                   const std::function<std::pair<double, double>(int, int)>& f) {
  // A body that can't be parsed counts as having no origins, which gives an empty array.
  auto req = json::parse(requestBody);
  int no = req ? static_cast<int>((*req)["origins"].size()) : 0;
  int nd = req ? static_cast<int>((*req)["destinations"].size()) : 0;
  json::Value out = json::Value::newArray();
  for (int o = 0; o < no; o++)
    for (int d = 0; d < nd; d++) {
      // Without f only the destination matters: index 1 gives 101 seconds and 1001 metres from any
      // origin.
      auto [s, m] = f ? f(o, d) : std::pair<double, double>{100.0 + d, 1000.0 + d};
      json::Value el;
      el.set("originIndex", o);
      el.set("destinationIndex", d);
      // Durations are text with an "s", such as "101s"; fractions of a second are cut off.
      el.set("duration", std::to_string(static_cast<long long>(s)) + "s");
      el.set("distanceMeters", m);
      el.set("condition", "ROUTE_EXISTS");
      el.set("status", json::Value::newObject());
      out.push(std::move(el));
    }
  return {200, json::encode(out)};
}

}  // namespace tessary::maps::testing
