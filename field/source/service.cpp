/*
 * Describes the program to the platform layer through two specs, one for starting at sign-in and
 * one for the system service. Each is a function-local static, built on the first call and then
 * handed out by reference, so callers share one copy for the life of the process.
 */
#include "field/source/service.h"

#include "field/source/appstate.h"
#include "shared/store/pg/managed.h"

namespace tessary::field {

const platform::RunSpec& runSpec() {
  static const platform::RunSpec spec{
      .name = "TessaryRovarin",
      .oldName = "WendlesRovarin",
      .arg = "--background",
      .zipRefusal =
          "This copy is running from inside the .zip file (Windows put it in a temporary folder). Close it "
          "with "
          "\"Stop field access\", right-click the zip > Extract All, then run TessaryRovarin from the "
          "extracted "
          "folder and turn this on again.",
  };
  return spec;
}

const platform::ServiceSpec& serviceSpec() {
  // The two lambdas run when the platform code calls them, not when the spec is built; before
  // drops the result of setAutostart, so a failure there isn't reported.
  static const platform::ServiceSpec spec{
      .name = kServiceName,
      .display = "Tessary Rovarin",
      .desc = "The technicians' phone app: work orders, surveys, photos and invoices from the field.",
      .exeName = "TessaryRovarin",
      .folders = {{"TessaryRovarin", "WendlesRovarin"},
                  {"TessaryOfficeCertificate", "RerererIrizozAzudizodudi"}},
      .kill = {"TessaryRovarin", "WendlesRovarin"},
      // A copy started at sign-in must not run beside the service.
      .before = [] { (void)platform::setAutostart(runSpec(), false); },
      .managed = [] { return store::pg::ManagedDataDir().second; },
  };
  return spec;
}

}  // namespace tessary::field
