#pragma once
// The key shop as the shared features see it: its data folder, its unreachable sentence, who
// acts, its answer form, sender and number claim. The desk's gate and its route table apply the
// sign-in and the permissions in front of the router, so the features' routes carry no wrapper.

#include "shared/web/host.h"

namespace tessary::masterkey {

const web::Host& host();

}  // namespace tessary::masterkey
