#include "field/source/quotemount.h"

#include "field/source/auth.h"
#include "field/source/datadir.h"
#include "field/source/front.h"
#include "field/source/signin.h"
#include "shared/quotes/routes.h"

namespace tessary::field {

void mountQuotes(web::Router& router) {
  quotes::quoteRoutes(
      router, {.wrap = [](web::Handler h) { return requireAuth(std::move(h)); },
               .dirOf = [](web::Request&) { return dataDir(); },
               .who = [](web::Request& r, std::string_view) { return sessionTech(r); },
               .from = "field",
               .jsonOut = [](web::ResponseWriter& w, int status,
                             std::string_view doc) { jsonOutText(w, status, doc); },
               // Quote numbers come from the data folder's shared document sequence, which this
               // program joins with its quote screens; until then it makes no new quote.
               .claim = [](const std::string&,
                           const std::function<bool(const std::string&)>&) -> Result<std::string> {
                 return fail(Error::msg("Quote numbers can't be given out by the field program yet."));
               }});
}

}  // namespace tessary::field
