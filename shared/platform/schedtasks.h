#pragma once
// The system's task scheduler. The suite makes daily tasks with Windows' schtasks; here a
// file-backed task table beside the service table records them (one file per task, replaced
// whole), and every change goes to the service table's journal. Nothing runs them by itself:
// the machine's own scheduler (cron, a systemd timer) is pointed at the recorded command.

#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"

namespace tessary::platform {

struct DailyTask {
  std::string name;     // "Tessary nightly backup"
  std::string at;       // "02:15"
  std::string account;  // "SYSTEM"
  bool highest = false;  // with the highest privileges
  std::string command;  // the command line as the scheduler runs it
};

// The task table's folder: "tasks" beside the service table.
std::string taskTableDir();

// Makes the task, replacing one of the same name.
Status createDailyTask(const DailyTask& t);
// Deletes the task; a missing one is an error ("the task doesn't exist").
Status deleteTask(std::string_view name);
// The tasks, in name order.
std::vector<DailyTask> listTasks();

}  // namespace tessary::platform
