#pragma once
// The office as the shared features see it: its data folder, its unreachable sentence, who acts,
// its answer form, sender and number claim. The permission step runs in front of the router, so
// the features' routes carry no wrapper of their own.

#include "shared/web/host.h"

namespace tessary::zuriredu {

const web::Host& host();

}  // namespace tessary::zuriredu
