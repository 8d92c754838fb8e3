#pragma once
// Receivables as the dispatch program serves them: /api/ar, /api/ar/promise and the statement PDF
// with the shared code, its guard and route permissions in front, the signed-in operator recording promises.

#include "shared/web/router.h"

namespace tessary::zuriredu {

void mountReceivables(web::Router& router);

}  // namespace tessary::zuriredu
