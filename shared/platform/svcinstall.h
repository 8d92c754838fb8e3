#pragma once
// Installing and removing a program as the system service, shared by the programs that offer
// it: the command words, the program copy and the service profile, the service's settings, its
// recovery actions and firewall rule, and running as the service (stop control = SIGTERM).

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "shared/core/error.h"

namespace tessary::platform {

struct ServiceSpec {
  std::string name;     // "TessaryZuriredu"
  std::string display;  // "Tessary Zuriredu (phone access)"
  std::string desc;
  std::string exeName;                                       // the program copy's file name
  std::vector<std::pair<std::string, std::string>> folders;  // (name, earlier name) in the app data folder
  std::vector<std::string> kill;  // program names whose other running copies are ended
  std::function<void()> before;   // run before the service is made; may be empty
  // Whether this computer keeps its data in the shop's database; installing is refused otherwise.
  std::function<bool()> managed;
};

// Whether an argument after the program name equals word once its leading '-' and '/' are gone.
bool svcHasFlag(const std::vector<std::string>& args, std::string_view word);

// With "service" among the arguments: makes the service profile's Roaming and Local folders,
// points the application-data folders of this process at them, and answers true.
bool serviceSetup(const std::vector<std::string>& args);

// Handles "install-service" and "remove-service": prints the outcome line and answers true; on
// failure prints "error: ..." and ends the process with status 1. False for neither word.
// userAppData is the installing user's application-data folder, the source of the copies.
bool serviceCommand(const std::vector<std::string>& args, const ServiceSpec& spec,
                    const std::string& userAppData);

Status installService(const ServiceSpec& spec, const std::string& userAppData);
Status removeService(const ServiceSpec& spec);
bool serviceInstalled(std::string_view name);

// Replaces the firewall rule "<display> (Tessary service)" (on), or only removes it (off).
void serviceFirewall(const std::string& display, const std::string& program, bool on);

// Copies a file through "<target>.new" and a rename, leaving the copy with the given mode.
Status svcCopyFile(const std::string& source, const std::string& target, unsigned mode = 0600);
// Copies a folder tree (folders 0700, files 0600); with onlyMissing, files already at the
// target stay. Links are not followed. Failures of single entries are skipped.
void svcCopyDirMissing(const std::string& source, const std::string& target, bool onlyMissing);

// When the service table started this process as the service name: reports it running and
// turns SIGTERM into the stop control (report STOP_PENDING, end with status 0).
void startService(const std::string& name);
// True when the service table started this process as the service name.
bool startedAsService(const std::string& name);

}  // namespace tessary::platform
