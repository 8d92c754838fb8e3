#pragma once
// The system's service table and its supervisor. The suite installs its server programs as
// Windows services; here a file-backed table under the machine-wide data folder plays the
// service control manager: each service has a settings file, a supervisor process starts its
// program, restarts it by the recovery actions when it dies, and stops it with SIGTERM.
// Every change, and every hidden system tool the programs run (firewall rules, ending other
// copies), is written to the table's journal in order, one line each.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"

namespace tessary::platform {

// ProgramData's "Tessary" folder, its service profile and the service's program copies.
std::filesystem::path tessaryProgramData();
std::filesystem::path serviceProfileDir();
std::filesystem::path serviceProgramsDir();

// The folder of the service table ($TESSARY_SERVICES, else "services" in the machine-wide folder).
std::filesystem::path serviceTableDir();

struct ServiceConfig {
  std::string name;
  std::string display;
  std::string description;
  std::vector<std::string> command;  // the program and its arguments
  bool autoStart = true;
  bool delayedStart = false;
  int errorControl = 0;
};

struct Recovery {
  std::vector<std::chrono::seconds> restartAfter;  // one delay per failure; the last repeats
  std::chrono::seconds resetAfter{86400};          // the failure count starts over after this
};

enum class ServiceState { Stopped, Running };

// The environment variable the supervisor gives a service's program: the service's name.
inline constexpr const char* kServiceEnv = "TESSARY_SERVICE";

class ServiceManager {
 public:
  // Fails when the table can't be changed by this user (the administrator refusal).
  static Result<ServiceManager> connect();

  bool exists(std::string_view name) const;
  Result<ServiceConfig> config(std::string_view name) const;
  Status create(const ServiceConfig& cfg);
  Status update(const ServiceConfig& cfg);
  Status setRecovery(std::string_view name, const Recovery& r);
  Result<Recovery> recovery(std::string_view name) const;
  Status remove(std::string_view name);

  // Starts the supervisor, which starts the program; fails when it already runs.
  Status start(std::string_view name);
  // SIGTERM to the supervisor, which passes it on and ends when the program has ended; waits at
  // most about 20 s. Nothing is reported.
  void stop(std::string_view name);
  ServiceState state(std::string_view name) const;
  // The program's process while it runs.
  std::optional<pid_t> programPid(std::string_view name) const;
  // The exit status of the program's last run: its code, or 128 + the signal; none before.
  std::optional<int> lastExit(std::string_view name) const;

 private:
  explicit ServiceManager(std::filesystem::path dir) : dir_(std::move(dir)) {}
  std::filesystem::path dir_;
};

// Appends one line to the journal: the words separated by tabs.
void journal(const std::vector<std::string>& words);
// The journal's lines, each split into its words.
std::vector<std::vector<std::string>> readJournal();

// A hidden system tool: recorded in the journal, not run ("netsh ...", "taskkill ...").
void recordTool(const std::vector<std::string>& argv);

// Inside a service's program: reports a state change to the table ("STOP_PENDING").
void reportServiceState(std::string_view name, std::string_view state);

}  // namespace tessary::platform
