#include "shared/store/pg/managed.h"

#include <filesystem>
#include <memory>
#include <mutex>

#include "shared/platform/folders.h"
#include "shared/store/mount.h"
#include "shared/store/pg/config.h"
#include "shared/store/pg/db.h"
#include "shared/store/pg/moved.h"
#include "shared/store/pg/pool.h"

namespace tessary::store::pg {

namespace {

const Stmt kInfoValue{"wdl_info_value", "SELECT value FROM wdl_info WHERE key = $1::text"};

struct Managed {
  std::mutex mu;  // the set-up runs once; later callers wait for it
  bool decided = false;
  std::string dir;
  std::shared_ptr<MovedGate> gate;
};

Managed& managed() {
  static Managed* m = new Managed;  // lives for the process: the mount's guard holds its gate
  return *m;
}

std::string dataDirIn(const std::string& configDir) {
  return (std::filesystem::path(configDir) / "data").string();
}

// With mu held: the once-per-process decision.
void decide(Managed& m) {
  std::string configDir = ConfigDir();
  auto cfg = LoadConfig();
  std::optional<Error> failure;
  if (!cfg) {
    if (cfg.error().is(ErrNotFound)) return;  // no settings: the programs use their own folder
    failure = cfg.error();
  } else if (auto db = Open(cfg->DSN(), cfg->office); !db) {
    failure = db.error();
  } else {
    m.dir = dataDirIn(configDir);
    (void)platform::makeOwnerDirs(m.dir);  // only the mount point (owner-only); a failure is harmless
    m.gate = std::make_shared<MovedGate>((*db)->pool());
    Mount(m.dir, Guard(*db, [gate = m.gate] { return gate->check(); }));
    return;
  }
  // Settings that can't be used still claim the folder, so nothing falls back to a stale copy.
  m.dir = dataDirIn(configDir);
  Mount(m.dir, Broken(*failure));
}

}  // namespace

std::pair<std::string, bool> ManagedDataDir() {
  Managed& m = managed();
  std::lock_guard lock(m.mu);
  if (!m.decided) {
    decide(m);
    m.decided = true;
  }
  return {m.dir, !m.dir.empty()};
}

std::string ManagedNote() {
  auto cfg = LoadConfig();
  if (!cfg) return "";
  if (cfg->role == "server") {
    return "This computer is the shop's database server. Use Tessary Setup to add or remove computers.";
  }
  return "This computer uses the shop's database on " + cfg->server + " (set up with Tessary Setup).";
}

Result<std::map<std::string, std::string>> InfoValues(const std::vector<std::string>& keys) {
  auto cfg = LoadConfig();
  if (!cfg) return std::unexpected(cfg.error());
  auto pool = Pool::make(cfg->DSN(), PoolOptions{.maxOpen = 1, .maxIdle = 1});
  if (!pool) return std::unexpected(pool.error());
  auto conn = (*pool)->acquire();
  if (!conn) return std::unexpected(conn.error());
  std::map<std::string, std::string> out;
  for (const std::string& key : keys) {
    Params p;
    p.text(key);
    auto r = conn->exec(kInfoValue, p);
    if (!r) return std::unexpected(r.error());
    if (!r->empty()) out[key] = r->text(0, 0);
  }
  return out;
}

void resetManagedForTest() {
  Managed& m = managed();
  std::lock_guard lock(m.mu);
  m.decided = false;
  m.dir.clear();
  m.gate.reset();
}

}  // namespace tessary::store::pg
