#pragma once
// The program frame of Tessary_Accounting_Sync: its name and port, the home folder with the
// settings file and the log, the wake of the sync loop, start with Windows, and the small web
// helpers every form of its page shares.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "shared/core/clock.h"
#include "shared/web/response.h"

namespace tessary::acctsync {

inline constexpr const char* kName = "Tessary_Accounting_Sync";
inline constexpr const char* kVersion = "3.1.3";

// The program's one port (47390 moved by TESSARY_PORT_OFFSET).
int port();
// http://localhost:<port><path>: the page's address for the browser and the Web Connector.
std::string pageURL(std::string_view path = "/");

// The folder of the running executable; "." when it can't be found.
std::string exeDir();
// True when folder lies inside one of the Program Files folders (the variables ProgramFiles,
// ProgramFiles(x86) and ProgramW6432, and on this platform the suite's install folder
// TESSARY_INSTALL_DIR), compared without regard to case.
bool inProgramFiles(const std::string& folder);
// True when a uniquely named ".write-test-" file can be made (and is removed) in folder.
bool writable(const std::string& folder);
// The folder that holds the settings file and the log, chosen once per process.
std::string homeDir();
// For tests: forgets the choice, so the next homeDir() chooses again.
void resetHomeForTest();

// Appends one line to the log (local time, two blanks, the text, CR LF); the log moves to ".old"
// past 2 MiB. Never fails.
void logf(std::string_view text);
std::string logPath();

// The sync loop's wake: one slot holding yes (a pass now) or no (see whether one is due).
// Offering never waits; a wake offered while the slot is full is dropped.
bool passWake(bool now);
// Takes the waiting wake, waiting at most limit; nullopt when none came.
std::optional<bool> takeWake(std::chrono::milliseconds limit);

// Start with Windows (the Run value "Tessary_Accounting_Sync"); each change first removes the
// earlier program's value "WendlesBookLink".
Status setAutostart(bool on);
bool autostartOn();

// The fields of a URL-encoded form body; the first value of a name counts.
using Form = std::map<std::string, std::string>;
Form parseForm(std::string_view body);

// The page guard: refuses a peer that isn't this computer, a relayed request, and a POST from
// another origin.
web::Handler localOnly(web::Handler next);
// True for a POST, whose form is then in form; other methods get 405 "method not allowed".
bool postOnly(web::ResponseWriter& w, web::Request& r, Form& form);
// 303 to "/?msg=" + urlq(message).
void back(web::ResponseWriter& w, std::string_view message);
// The message for a query value: letters, digits and -._~ as they are, a blank as "+", every
// other byte percent-encoded.
std::string urlq(std::string_view text);

// "never", "just now", "<n> min ago" (under 90 minutes) or the local "Mar 4, 3:06 PM".
std::string ageText(std::string_view rfc3339);
// Local time texts: "Mar 4, 3:06 PM" (comma true) or "Mar 4 3:06 PM", "Mar 4, 2025", "3:06 PM".
std::string whenText(TimePoint t, bool comma);
std::string dateText(TimePoint t);
std::string clockText(TimePoint t);

}  // namespace tessary::acctsync
