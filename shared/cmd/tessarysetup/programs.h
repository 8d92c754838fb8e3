#pragma once
// The suite's programs as the setup program knows them: the program table, the install record
// `installed.json`, putting a file in place while the old one may be running, and finding and
// running a program of the suite (its service flags).

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "shared/core/error.h"
#include "shared/json/json.h"

namespace tessary::setup {

// One program of the suite. Office programs are picked per computer; the others run only on the
// shop's server. Extra files go with the program when the package holds them.
struct ProgDef {
  std::string key;
  std::string name;  // shown to people and the shortcut's name
  std::string exe;
  std::string desc;
  bool office = false;
  std::vector<std::string> extra;
};

// The table, in its fixed order.
const std::vector<ProgDef>& progDefs();
const ProgDef* progDef(std::string_view key);

// The files every install puts in place besides the picked programs.
const std::vector<std::string>& toolFiles();

// The setup program's own file in the install folder.
inline constexpr const char* kSetupExe = "TessarySetup";

// installed.json: what this computer has of the suite.
struct Installed {
  std::string suite;
  std::map<std::string, std::string> programs;  // key -> version ("" when the package had none)
  std::vector<std::string> office;              // the picked office programs
  std::string at;                               // RFC 3339, when the last install finished
};

// The path of installed.json in the install folder.
std::string installedFile();
// The record; an empty one when the file is missing or can't be read.
Installed loadInstalled();
// Writes the record (two-blank JSON, mode 0644) through a temporary file. A file already there that
// doesn't read is kept as installed.json.bad-<time> first; nothing is written when that fails.
Status saveInstalled(const Installed& in);

// The local time as 14 digits, YYYYMMDDhhmmss (names of files kept aside).
std::string localStamp14();

// Writes a small file that holds no secret and every user may read (mode 0644) through a temporary
// file. A file already there that doesn't read or decode (decodes false) is kept as
// "<path>.bad-<stamp>" first; nothing is written when that fails.
Status writeReadableFile(const std::string& path, const std::string& text,
                         const std::function<bool(std::string_view)>& decodes);

// Puts bytes in place at dest through "<dest>.new" (0755). When renaming over dest fails, dest is
// moved aside as "<dest>.old-YYYYMMDDhhmmss" first and restored when the second rename fails.
// Then cleanOld on dest's folder.
Status replaceFile(const std::string& dest, std::string_view bytes);
// The files running processes were started from. Windows keeps such a file from being renamed
// over or deleted; here they stand for the files that are in use.
std::set<std::string> runningPrograms();

// Removes the "*.old-*" files of the folder but those a running process was started from;
// failures are ignored.
void cleanOld(const std::string& folder);

// Test seam: the rename replaceFile uses (returns 0 or -1 with errno). Returns the previous one.
using RenameFn = std::function<int(const std::string& from, const std::string& to)>;
RenameFn setRenameForTest(RenameFn fn);
// rename(2) through that seam (replaceFile and the backup's day folder).
int renamePath(const std::string& from, const std::string& to);

// True for an existing file that is not a folder.
bool fileExists(const std::string& path);

// The full path of a program: the install folder's, else the one beside the setup program, else "".
std::string findProgram(const std::string& exe);

// Runs the program with one argument and a time limit. The message is its output and error
// output, trimmed, without a leading "error: "; when it failed and printed nothing, the failure's
// text. The status is the failure (a non-zero exit, a start failure or a time-out).
std::pair<std::string, Status> runProgram(const std::string& path, const std::string& arg);
// The time limit runProgram gives a child (tests shorten it). Returns the previous one.
std::chrono::milliseconds setProgramTimeLimit(std::chrono::milliseconds limit);

}  // namespace tessary::setup
