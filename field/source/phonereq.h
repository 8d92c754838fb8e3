#pragma once
// The first steps every phone request that changes an order shares: the method, the office data
// folder, the order id and the JSON body, each refused with the phone's sentence; and the request
// id the offline queue sends.

#include <optional>
#include <string>
#include <string_view>

#include "shared/json/json.h"
#include "shared/store/records.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

// {"error": why} with the status.
void refuse(web::ResponseWriter& w, int status, std::string_view why);

// ^[A-Za-z0-9_-]{6,40}$: a request id the phone's queue sends; anything else is no id.
bool ridOK(std::string_view rid);

struct PhoneRequest {
  std::string dir;
  std::string id;  // the query's order id (withID only)
  json::Value body;
};
// The answer of an invoice change on an order: {order} as written; a refusal with its sentence,
// 404 when the order isn't on file, else 400.
void answerOrderWritten(web::ResponseWriter& w, const Result<store::Written>& done);

// A POST whose data folder is reachable, whose body (at most cap bytes) is a JSON object and, with
// withID, whose query id passes the record-id rule; none once the refusal is answered.
std::optional<PhoneRequest> readPhoneRequest(web::ResponseWriter& w, web::Request& r, size_t cap, bool withID);

}  // namespace tessary::field
