/*
 * Describes this program to the shared platform code, both as a system service and as a
 * start-at-sign-in entry, and remembers whether this process runs as the service; serviceSetup has
 * to come first, since runningAsService answers false until then.
 */
#include "zuriredu/source/service.h"

#include "shared/store/pg/managed.h"
#include "zuriredu/source/appstate.h"

namespace tessary::zuriredu {
namespace {

// Written only by serviceSetup and without a lock, so it must be set before other threads read it.
bool gAsService = false;

}  // namespace

bool runningAsService() { return gAsService; }

const platform::RunSpec& runSpec() {
  // Built on the first call and kept until the process ends, so callers may hold the reference.
  static const platform::RunSpec spec{
      .name = "TessaryZuriredu",
      .oldName = "VezodevUzizavud",
      .arg = "--background",
      .zipRefusal =
          "Zuriredu is running from inside the .zip file. Unzip the folder first (right-click > Extract "
          "All), then run TessaryZuriredu from there.",
  };
  return spec;
}

const platform::ServiceSpec& serviceSpec() {
  static const platform::ServiceSpec spec{
      .name = kServiceName,
      .display = "Tessary Zuriredu (phone access)",
      .desc = "Lets phones, iPads and Macs open Zuriredu through the shop's server, with nobody signed in.",
      .exeName = "TessaryZuriredu",
      .folders = {{"TessaryZuriredu", "VezodevUzizavud"},
                  {"TessaryOfficeCertificate", "RerererIrizozAzudizodudi"}},
      .kill = {"TessaryZuriredu", "VezodevUzizavud"},
      // The desktop copy must no longer start at sign-in beside the service.
      .before = [] { (void)platform::setAutostart(runSpec(), false); },
      .managed = [] { return store::pg::ManagedDataDir().second; },
  };
  return spec;
}

void serviceSetup(const std::vector<std::string>& args) { gAsService = platform::serviceSetup(args); }

}  // namespace tessary::zuriredu
