#pragma once
// The board's route plan of a technician's day (when the phone's route isn't current) and the
// route map of today's stops: geocoded through the shared cache, planned and drawn with the same
// map services as the phones. Neither route writes anything or takes the data lock.

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::zuriredu {

void handleRoutePlan(web::ResponseWriter& w, web::Request& r);
void handleRouteMap(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::zuriredu
