/*
 * Finds, fetches, checks and installs PostgreSQL for the shop server, then handles its firewall
 * rules and restarts. A download goes from the signed list to one plain file name, through a check
 * of the bytes, to a file in downloadDir and a signature check; a failure on the way ends it with
 * an error. installPostgres builds the cluster in pgDataDir and registers kPgService, the name
 * restartPostgres looks up later. Firewall commands are recorded in the journal and not run.
 */
#include "shared/cmd/tessarysetup/pgdownload.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <vector>

#include "shared/cmd/tessarysetup/handoff.h"
#include "shared/cmd/tessarysetup/util.h"
#include "shared/core/text.h"
#include "shared/dbserver/server.h"
#include "shared/platform/process.h"
#include "shared/platform/services.h"
#include "shared/store/pg/config.h"

namespace tessary::setup {
namespace fs = std::filesystem;
namespace {

// The fixed parts have 11 and 16 characters, so the size test asks for at least one more between
// them. Without it "postgresql-windows-x64.exe" (26 characters) would pass, both parts sharing one
// dash.
bool installerName(const std::string& n) {
  return n.size() > 11 + 16 && n.starts_with("postgresql-") && n.ends_with("-windows-x64.exe");
}

std::string lower(std::string s) {
  std::ranges::transform(s, s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

Result<std::string> readWhole(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return fail(errnoError("open", p.string(), errno));
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A hidden Windows tool: recorded in the service table's journal in the order it would run.
void hiddenTool(const std::vector<std::string>& argv) { platform::recordTool(argv); }

}  // namespace

std::string installerPath(const fs::path& dir) {
  // The first folder with a match wins, even when the second holds a later version. A folder that
  // doesn't exist sets ec and gives an empty iteration, so the search moves on.
  for (const fs::path& where : {dir, dir / "postgresql"}) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(where, ec)) {
      std::string n = e.path().filename().string();
      if (installerName(n) && e.is_regular_file(ec)) found.push_back(n);
    }
    if (!found.empty()) return (where / *std::ranges::max_element(found)).string();
  }
  return "";
}

std::string installerPath() { return installerPath(fs::path(selfPath()).parent_path()); }

std::string downloadDir() { return (fs::path(store::pg::ConfigDir()) / "downloads").string(); }

DownloadSource builtInSource() {
  return {std::string(updates::DefaultServer()), std::string(updates::BuiltInKey()), {}};
}

Result<std::string> downloadPostgres() { return downloadPostgres(builtInSource()); }

Result<std::string> downloadPostgres(const DownloadSource& src) {
  if (src.base.empty() || src.key.empty())
    return failMsg("this copy of Tessary Setup can't download PostgreSQL");
  auto list = updates::Get(src.base, "postgresql/release.json", src.get);
  if (!list) {
    return failMsg("the PostgreSQL installer can't be found at " + src.base + " (" + list.error().message() +
                   ")");
  }
  auto rel = updates::Verify(src.key, *list);
  if (!rel) return fail(rel.error());
  if (rel->files.size() != 1) return failMsg("the PostgreSQL installer's list is wrong");
  const updates::File& file = rel->files[0];
  // Only a bare name: a name with a folder would write outside the download folder.
  if (file.name.empty() || file.name == "." || file.name == ".." ||
      fs::path(file.name).filename() != file.name || file.name.find('\\') != std::string::npos) {
    return failMsg("the PostgreSQL installer's name is wrong");
  }
  fs::path local = fs::path(downloadDir()) / file.name;
  // A missing or damaged copy fails here and is fetched anew. A match saves the download, but its
  // signature check still runs.
  if (auto cached = readWhole(local); cached && file.Check(*cached)) {
    if (auto st = osSignedByEDB(local.string()); !st) return fail(st.error());
    return local.string();
  }
  logLine("downloading " + file.name);
  auto bytes = updates::Get(src.base, "postgresql/" + file.name, src.get);
  if (!bytes) return fail(Error::wrap("downloading PostgreSQL", bytes.error()));
  if (auto st = file.Check(*bytes); !st) {
    return failMsg("the downloaded PostgreSQL installer isn't the one Tessary published - it wasn't run (" +
                   st.error().message() + ")");
  }
  std::error_code ec;
  fs::create_directories(downloadDir(), ec);
  if (ec) return fail(errnoError("mkdir", downloadDir(), ec.value()));
  ::chmod(downloadDir().c_str(), 0755);
  {
    std::ofstream out(local, std::ios::binary | std::ios::trunc);
    out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    // Closing first flushes the buffer, so a full disk shows up in the test below and not after
    // the installer is reported as ready.
    out.close();
    if (!out) return fail(errnoError("write", local.string(), errno));
  }
  ::chmod(local.c_str(), 0755);
  // The signature tool reads a file, so this check can only follow the write. Removing a refused
  // file keeps the next call from finding it as a cached copy.
  if (auto st = osSignedByEDB(local.string()); !st) {
    fs::remove(local, ec);
    return fail(st.error());
  }
  return local.string();
}

// The path travels in an environment variable, so quotes or spaces in it can't change the command.
// The script prints the status and the signer's subject, joined by a bar.
Status osSignedByEDB(const std::string& path) {
  std::vector<std::string> argv{
      "powershell", "-NoProfile", "-Command",
      "$s = Get-AuthenticodeSignature -LiteralPath $env:TY_PG_INSTALLER; [string]$s.Status "
      "+ '|' + $s.SignerCertificate.Subject"};
  auto ps = platform::findOnPath("powershell");
  if (ps.empty()) {
    // No Windows signature store here: the signed list's size and digest are the check.
    hiddenTool(argv);
    return {};
  }
  argv[0] = ps.string();
  auto run = platform::run(argv, {.env = {"TY_PG_INSTALLER=" + path}});
  std::string out = run ? std::string(text::trimAscii(run->out + run->err)) : "";
  if (out.starts_with("Valid|")) {
    // Skips the six characters of "Valid|". "Valid|CN=ENTERPRISEDB CORPORATION, O=X" leaves
    // "cn=enterprisedb corporation, o=x", which the first search matches.
    std::string subject = lower(out.substr(6));
    if (subject.find("enterprisedb") != std::string::npos || subject.find("cn=edb") != std::string::npos ||
        subject.find("o=edb") != std::string::npos) {
      return {};
    }
  }
  return failMsg("the PostgreSQL installer isn't signed by EnterpriseDB - it wasn't run (" + out + ")");
}

namespace {

constexpr const char* kPgBin = "/usr/lib/postgresql/15/bin";

// As root the server's files belong to the postgres user, and its programs run as that user.
std::vector<std::string> asPostgres(std::vector<std::string> argv) {
  // PostgreSQL's server programs refuse to run as root. For root the command gets runuser in
  // front, and "--" keeps runuser from reading options such as -D as its own.
  if (::geteuid() != 0) return argv;
  argv.insert(argv.begin(), {"/usr/sbin/runuser", "-u", "postgres", "--"});
  return argv;
}

void givePostgres(const fs::path& p) {
  if (::geteuid() != 0) return;
  if (passwd* pw = ::getpwnam("postgres"); pw != nullptr) (void)!::chown(p.c_str(), pw->pw_uid, pw->pw_gid);
}

}  // namespace

fs::path pgDataDir() { return platform::tessaryProgramData() / "postgresql" / "data"; }

// The order is fixed: create the cluster, append its settings, register the service, start it,
// wait for an answer. Success means that the server takes connections on the port.
Status installPostgres(const std::string& password, int port) {
  std::string bin = kPgBin;
  if (::access((bin + "/initdb").c_str(), X_OK) != 0) {
    return failMsg(
        "the PostgreSQL installer isn't with Tessary Setup - put postgresql-<version>-windows-x64.exe (from "
        "https://www.enterprisedb.com/downloads/postgres-postgresql-downloads) next to TessarySetup, or "
        "install "
        "PostgreSQL first");
  }
  fs::path root = pgDataDir().parent_path();
  std::error_code ec;
  // initdb writes PG_VERSION, so its presence marks a cluster that must not be overwritten.
  if (fs::exists(pgDataDir() / "PG_VERSION", ec)) {
    return failMsg("PostgreSQL is already installed in " + pgDataDir().string());
  }
  fs::create_directories(root, ec);
  if (ec) return fail(errnoError("mkdir", root.string(), ec.value()));
  ::chmod(root.c_str(), 0755);
  givePostgres(root);

  // The superuser password reaches initdb only through a file only its owner can read, removed
  // right after; never on a command line or in the log.
  fs::path pwdir = root / ".pw";
  // A run that was cut short may have left the folder, and the mkdir below fails on one that
  // exists.
  fs::remove_all(pwdir, ec);
  if (::mkdir(pwdir.c_str(), 0700) != 0) return fail(errnoError("mkdir", pwdir.string(), errno));
  givePostgres(pwdir);
  fs::path pwfile = pwdir / "pwfile";
  {
    // O_EXCL refuses a file that is already there, and mode 0600 holds from its creation, so there
    // is no moment with wider access.
    int fd = ::open(pwfile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return fail(errnoError("open", pwfile.string(), errno));
    std::string line = password + "\n";
    bool wrote = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    // When Setup is root, initdb runs as postgres and could not read a root-owned file with mode
    // 0600.
    givePostgres(pwfile);
    if (!wrote) {
      fs::remove_all(pwdir, ec);
      return failMsg("the PostgreSQL password file can't be written");
    }
  }
  auto run = platform::run(asPostgres({bin + "/initdb", "-D", pgDataDir().string(), "-U", "postgres",
                                       "--pwfile=" + pwfile.string(), "--auth=scram-sha-256",
                                       "--encoding=UTF8", "--locale=C.UTF-8"}),
                           {.timeout = std::chrono::minutes(10)});
  // Comes before the result is looked at, so the password file is removed whether initdb succeeded
  // or failed.
  fs::remove_all(pwdir, ec);
  if (!run || !run->success()) {
    std::string why = run ? "exit status " + std::to_string(run->exitCode) : run.error().message();
    return failMsg(why + " " + std::string(text::trimAscii(run ? run->out + run->err : "")));
  }
  {
    // PostgreSQL takes the last value given for a setting, so appended lines win over those initdb
    // wrote.
    std::ofstream conf(pgDataDir() / "postgresql.conf", std::ios::app);
    conf << "\nport = " << port << "\nlisten_addresses = 'localhost'\nunix_socket_directories = '"
         << root.string() << "'\n";
    if (!conf) return failMsg("PostgreSQL's settings can't be written");
  }
  auto mgr = platform::ServiceManager::connect();
  if (!mgr) return fail(mgr.error());
  platform::ServiceConfig svc;
  svc.name = kPgService;
  svc.display = "PostgreSQL (Tessary)";
  svc.description = "The shop database server";
  svc.command = asPostgres({bin + "/postgres", "-D", pgDataDir().string()});
  if (auto st = mgr->exists(kPgService) ? mgr->update(svc) : mgr->create(svc); !st) return st;
  if (auto st = mgr->start(kPgService); !st) return st;
  // Taking connections, not just holding the port: while it starts up the server refuses them.
  std::string ping = "host=127.0.0.1 port=" + std::to_string(port) + " dbname=postgres connect_timeout=3";
  // The pauses add up to 30 seconds (300 times 100 ms); time spent inside the pings comes on top.
  for (int i = 0; i < 300; ++i) {
    if (PQping(ping.c_str()) == PQPING_OK) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return failMsg("PostgreSQL was installed but doesn't answer on port " + std::to_string(port));
}

Status openFirewall(int port, bool local, bool tailscale) {
  std::string nets = std::string(dbserver::kTailscaleNets[0]) + "," + dbserver::kTailscaleNets[1];
  struct Rule {
    const char* name;
    std::string remote;
    bool present;
  } rules[] = {
      {"Wendle's shop database (PostgreSQL)", "", false},
      {"Wendle's shop database over Tailscale (PostgreSQL)", "", false},
      {"Tessary database (PostgreSQL)", "localsubnet", local},
      {"Tessary database over Tailscale (PostgreSQL)", nets, tailscale},
  };
  // Each name is deleted first because netsh would add a second rule beside an existing one of
  // that name. The first two entries are only cleared away, never added. With local true and
  // tailscale false this records four deletes and one add.
  for (const auto& r : rules) {
    hiddenTool({"netsh", "advfirewall", "firewall", "delete", "rule", std::string("name=") + r.name});
    if (!r.present) continue;
    hiddenTool({"netsh", "advfirewall", "firewall", "add", "rule", std::string("name=") + r.name, "dir=in",
                "action=allow", "protocol=TCP", "localport=" + std::to_string(port), "remoteip=" + r.remote,
                "profile=any"});
  }
  return {};
}

Status restartPostgres() {
  // The service table stands in for Windows' services: restart the PostgreSQL service there.
  auto mgr = platform::ServiceManager::connect();
  if (!mgr) return fail(mgr.error());
  // With no such service there is nothing to restart, and the caller gets success.
  if (!mgr->exists(kPgService)) return {};
  // The result of stop isn't looked at, so a service that was already stopped is still started.
  // The function doesn't wait for the server to answer.
  mgr->stop(kPgService);
  if (auto st = mgr->start(kPgService); !st)
    return failMsg(st.error().message() + " PostgreSQL didn't start again");
  return {};
}

}  // namespace tessary::setup
