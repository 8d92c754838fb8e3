#include "field/source/phonereq.h"

#include <cctype>

#include "field/source/datadir.h"
#include "field/source/feed.h"
#include "field/source/requestguard.h"
#include "field/source/signin.h"
#include "shared/core/text.h"
#include "shared/web/jsonio.h"

namespace tessary::field {

void refuse(web::ResponseWriter& w, int status, std::string_view why) {
  json::Value e = json::Value::newObject();
  e.set("error", why);
  jsonOut(w, status, e);
}

bool ridOK(std::string_view rid) {
  return text::idOK(rid, 6, 40);
}

void answerOrderWritten(web::ResponseWriter& w, const Result<store::Written>& done) {
  if (!done) {
    std::string why = done.error().message();
    return refuse(w, why.find("isn't on file") != std::string::npos ? 404 : 400, why);
  }
  json::Writer out;
  out.beginObject().key("order").raw(done->data).endObject();
  jsonOutText(w, 200, out.str());
}

std::optional<PhoneRequest> readPhoneRequest(web::ResponseWriter& w, web::Request& r, size_t cap, bool withID) {
  if (!postOnly(w, r)) return std::nullopt;
  PhoneRequest out{.dir = dataDir()};
  if (!reachable(out.dir)) {
    refuse(w, 503, kOfficeUnreachable);
    return std::nullopt;
  }
  if (withID) {
    out.id = r.query("id");
    if (!text::recordIDOK(out.id)) {
      refuse(w, 400, "bad order id");
      return std::nullopt;
    }
  }
  auto body = web::readBody(r, cap);
  auto parsed = body ? json::parse(*body) : Result<json::Value>(std::unexpected(body.error()));
  if (!parsed || !parsed->isObject()) {
    refuse(w, 400, "bad request");
    return std::nullopt;
  }
  out.body = std::move(*parsed);
  return out;
}

}  // namespace tessary::field
