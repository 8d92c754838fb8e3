#pragma once
// A data folder for the customer routes: key systems A (Main St), B expanding A at another street,
// C expanding B at B's street written differently, and an account listing A; helpers to write
// orders and call a route in process with the account's session.

#include <string>

#include "portal/source/session.h"
#include "shared/json/json.h"
#include "shared/store/records.h"
#include "shared/web/recorder.h"
#include "shared/web/request.h"

namespace tessary::portal::testing {

inline void writeSystem(const std::string& dir, const std::string& id, const std::string& extra) {
  (void)store::Write(dir, store::Systems, id, R"({"id":")" + id + R"(")" + extra + "}");
}

inline void writeABC(const std::string& dir) {
  writeSystem(dir, "sysA", R"(,"customer":"Ann's Deli","terms":"net30","sigCard":{"contact":{"addr1":"1 Main Street","zip":"78701"}})");
  writeSystem(dir, "sysB", R"(,"customer":"Ann's Deli","site":"Warehouse","expands":{"id":"sysA"},"sigCard":{"contact":{"addr1":"12 Oak Avenue","zip":"78702"}})");
  writeSystem(dir, "sysC", R"(,"customer":"Ann's Deli","site":"Dock","expands":{"id":"sysB"},"sigCard":{"contact":{"addr1":"12 oak ave.","zip":"78702-1234"}})");
}

inline Session sessionFor(std::vector<std::string> systems, std::string device = "dev001") {
  Session s;
  s.account.id = "acc1";
  s.account.name = "Ann's Deli";
  s.account.systemIds = std::move(systems);
  s.device.id = std::move(device);
  s.device.account = "acc1";
  s.device.name = "Ann";
  s.device.phone = "312-555-0100";
  return s;
}

using RouteFn = void (*)(web::ResponseWriter&, web::Request&, const std::string&, const Session&);

inline web::Recorder callRoute(RouteFn fn, const std::string& dir, const Session& s, const std::string& method,
                               const std::string& target, const std::string& body = "") {
  web::Request r = web::Request::make(method, target, body);
  return web::serveInProcess([&](web::ResponseWriter& w, web::Request& req) { fn(w, req, dir, s); }, r);
}

inline json::Value answerOf(const web::Recorder& rec) { return json::parse(rec.body()).value_or(json::Value()); }

}  // namespace tessary::portal::testing
