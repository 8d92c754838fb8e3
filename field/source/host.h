#pragma once
// The phones' program as the shared features see it: its data folder, its unreachable sentence,
// the signed-in technician, its answer form, sign-in and the steps behind the features'
// permission keys, sender and number claim.

#include "shared/web/host.h"

namespace tessary::field {

const web::Host& host();

}  // namespace tessary::field
