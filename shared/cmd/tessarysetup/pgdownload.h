#pragma once
// PostgreSQL for the shop server: the installer beside Setup or fetched through the signed list,
// the check of a fetched installer, the firewall rules for its port and restarting it.

#include <filesystem>
#include <string>

#include "shared/core/error.h"
#include "shared/updates/updates.h"

namespace tessary::setup {

// "postgresql-*-windows-x64.exe" in dir, else in dir/postgresql; the last match in name order.
std::string installerPath(const std::filesystem::path& dir);
// Setup's own folder.
std::string installerPath();

// "downloads" in the shop's settings folder.
std::string downloadDir();

// Where the installer list comes from: the built-in server and key unless a test gives others.
struct DownloadSource {
  std::string base;
  std::string key;
  updates::GetOptions get;
};
DownloadSource builtInSource();

// The installer from the signed list, reusing a cached copy that still matches it.
Result<std::string> downloadPostgres(const DownloadSource& src);
Result<std::string> downloadPostgres();

// The publisher's signature on an installer: Windows' verdict through PowerShell.
Status osSignedByEDB(const std::string& path);

// "postgresql-tessary": the service the installed PostgreSQL runs as.
inline constexpr const char* kPgService = "postgresql-tessary";

// Installs PostgreSQL with the superuser password on the port and starts its service. Here the
// Debian PostgreSQL 15 binaries take the Windows installer's place.
Status installPostgres(const std::string& password, int port);
// The data folder installPostgres makes.
std::filesystem::path pgDataDir();

// Deletes the four rules and adds back the ones wanted, in order.
Status openFirewall(int port, bool local, bool tailscale);

Status restartPostgres();

}  // namespace tessary::setup
