#pragma once
// The field program as the system service and its start-with-the-computer value.

#include <string>
#include <vector>

#include "shared/platform/runvalue.h"
#include "shared/platform/svcinstall.h"

namespace tessary::field {

const platform::ServiceSpec& serviceSpec();
const platform::RunSpec& runSpec();

}  // namespace tessary::field
