#pragma once
// The paid-invoice routes that the field, dispatch and key shop programs serve with this same code:
// /api/invoice/paidall, /api/invoice/paid, /api/invoice/paid/undo and /api/invoice/checkphoto. Each
// program mounts them with its host.

#include <functional>
#include <string>
#include <string_view>

#include "shared/paid/paid.h"
#include "shared/web/host.h"
#include "shared/web/jsonio.h"
#include "shared/web/request.h"
#include "shared/web/response.h"
#include "shared/web/router.h"

namespace tessary::paid {

// Behind the permission key "paid". The phones mark paid only; the office and the key shop take a
// payment off too; the office names its accounting records in its own way.
void invPaidRoutes(web::Router& router, const web::Host& host);

}  // namespace tessary::paid
