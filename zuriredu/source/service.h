#pragma once
// The dispatch program as the system service (for phones while nobody is signed in) and its
// start-at-sign-in value.

#include <string>
#include <vector>

#include "shared/platform/runvalue.h"
#include "shared/platform/svcinstall.h"

namespace tessary::zuriredu {

inline constexpr const char* kServiceName = "TessaryZuriredu";

const platform::ServiceSpec& serviceSpec();
const platform::RunSpec& runSpec();

// First of all at start: with the service word, the application-data folders move to the
// service profile and runningAsService becomes true.
void serviceSetup(const std::vector<std::string>& args);

}  // namespace tessary::zuriredu
