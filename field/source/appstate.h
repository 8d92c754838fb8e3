#pragma once
// Process-wide values of the field program, fixed during start-up.

#include <mutex>
#include <string>

#include "shared/web/baseports.h"

namespace tessary::field {

inline constexpr const char* kVersion = "3.50.27";
inline constexpr int kDefaultPort = web::baseport::kField;
inline constexpr const char* kServiceName = "TessaryRovarin";
// The store's writer tag for everything this program writes.
inline constexpr const char* kWriterTag = "field";

// The HTTP port: 47340, or the settings file's port when it is above 0, plus TESSARY_PORT_OFFSET.
int port();
// Fixes the port from the settings file's value (before serving; read-only afterwards).
void setPortFromSettings(int configured);

// The setup page's address: http://127.0.0.1:<port>/admin/.
std::string adminURL();

// True when the process runs as the system service (decided first thing at start).
bool runningAsService();
void setRunningAsService(bool on);

// The one write lock held around every change of a shared record (functions named ...Locked
// expect the caller to hold it).
std::mutex& writeMu();

}  // namespace tessary::field
