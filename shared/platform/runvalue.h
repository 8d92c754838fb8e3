#pragma once
// The start-at-sign-in value of a program: one text naming the program file and its argument,
// kept as written under the program's value name (an autostart entry on this platform, which
// also carries the matching Exec line). The dispatch, field and portal programs each describe
// their value with a RunSpec and share the rest.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shared/core/error.h"

namespace tessary::platform {

struct RunSpec {
  std::string name;                // the value name ("TessaryZuriredu")
  std::string oldName;             // an earlier program's value, taken over once; "" for none
  std::string arg;                 // the argument after the program path ("--background")
  bool quoted = true;              // the program path is written in double quotes
  bool enabledByContains = false;  // on when the value merely contains this program's path
  std::string zipRefusal;          // the sentence that refuses a copy running from a zip folder
};

// The running program file, symbolic links resolved where possible, absolute. The environment
// variable TESSARY_EXE_PATH stands in for it when set (tests of copies elsewhere).
Result<std::string> exePath();

// True for a program unpacked into a temporary folder from inside a zip file.
bool runningFromZip(std::string_view path);

// The program path inside a value's text.
std::string valueExe(std::string_view text);

// The text written for this program file.
std::string runValueText(const RunSpec& spec, const std::string& exe);

// The value's text; nothing when there is none (or it is empty or unreadable).
std::optional<std::string> readRunValue(std::string_view name);
// Writes the value's text whole (and the Exec line it means).
Status writeRunValue(std::string_view name, std::string_view text);
// Removes the value; a missing one is fine.
Status deleteRunValue(std::string_view name);

// Whether the value names this program file.
bool autostartEnabled(const RunSpec& spec);
// Writes (on) or removes (off) the value, then reads it back.
Status setAutostart(const RunSpec& spec, bool on);
// Rewrites a value that names another program file (not from a zip folder); outcome ignored.
void refreshAutostart(const RunSpec& spec);
// Replaces the earlier program's value by this one, once; outcome ignored.
void takeOverOldAutostart(const RunSpec& spec);

}  // namespace tessary::platform
