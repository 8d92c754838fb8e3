// tessarydb: moves a shop's data folder into the shop database and back from a command prompt.
//   tessarydb import|verify|switch|export|status|put -data <data folder> [-db ...] [-office main]
// Exit status 0 on success, 1 on a failure, 2 on a usage error.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "shared/cmd/tessarydb/text.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/dbserver/bulk.h"
#include "shared/dbserver/folder.h"
#include "shared/dbserver/server.h"
#include "shared/store/disk.h"
#include "shared/store/pg/config.h"
#include "shared/store/pg/db.h"
#include "shared/store/pg/passfile.h"
#include "shared/store/pg/paths.h"
#include "shared/store/pg/pointer.h"

namespace tessary::tessarydb {
namespace {

namespace fs = std::filesystem;
using dbserver::quote;

constexpr const char* kUsageLine =
    "tessarydb import|verify|switch|export|status|put -data <data folder> [-db postgres://...] [-office "
    "main]";

struct FlagDef {
  const char* name;
  bool isBool;
  const char* help;
};

const FlagDef kFlags[] = {
    {"data", false, "the data folder"},
    {"db", false, "the database (postgres://user:password@server:5432/tessary?sslmode=require)"},
    {"file", false, "put: the file to save"},
    {"key", false, "put: the file's path in the data folder (zuriredu/settings.json)"},
    {"office", false, "which office's data in the database (default main)"},
    {"q", true, "less output"},
    {"replace", true, "import: replace what the database already has for this office"},
    {"to", false, "export: an empty folder to copy into"},
};

struct Flags {
  std::string data, db, office, to, key, file;
  bool replace = false;
  bool quiet = false;
};

// Thrown nowhere: every way out of the tool goes through these two.
[[noreturn]] void fail(const std::string& message) {
  std::cerr << "tessarydb: " << message << "\n";
  std::exit(1);
}

[[noreturn]] void usage() {
  std::cerr << kUsageLine << "\n";
  std::exit(2);
}

void printFlags() {
  std::cerr << "Usage of tessarydb:\n";
  for (const FlagDef& f : kFlags) {
    std::cerr << "  -" << f.name;
    if (!f.isBool) std::cerr << " string";
    // A one-letter switch keeps its help on the same line; the others on the next.
    bool sameLine = f.isBool && std::string_view(f.name).size() == 1;
    std::cerr << (sameLine ? "\t" : "\n    \t") << f.help << "\n";
  }
}

[[noreturn]] void badFlags(const std::string& complaint) {
  std::cerr << complaint << "\n";
  printFlags();
  std::exit(2);
}

// Flags after the command: "-name value", "-name=value" (one or two dashes); parsing stops at
// the first argument that isn't a flag or at "--".
Flags parseFlags(int argc, char** argv) {
  Flags f;
  std::map<std::string, std::string*> texts{{"data", &f.data}, {"db", &f.db},   {"office", &f.office},
                                            {"to", &f.to},     {"key", &f.key}, {"file", &f.file}};
  std::map<std::string, bool*> flags{{"replace", &f.replace}, {"q", &f.quiet}};
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.size() < 2 || arg[0] != '-') break;
    if (arg == "--") break;
    std::string name = arg.substr(arg[1] == '-' ? 2 : 1);
    if (name.empty() || name[0] == '-' || name[0] == '=') badFlags("bad flag syntax: " + arg);
    std::optional<std::string> value;
    if (size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    if (name == "h" || name == "help") {
      printFlags();
      std::exit(0);
    }
    if (auto it = flags.find(name); it != flags.end()) {
      if (!value) {
        *it->second = true;
      } else if (*value == "1" || *value == "t" || *value == "T" || *value == "true" || *value == "TRUE" ||
                 *value == "True") {
        *it->second = true;
      } else if (*value == "0" || *value == "f" || *value == "F" || *value == "false" || *value == "FALSE" ||
                 *value == "False") {
        *it->second = false;
      } else {
        badFlags("invalid boolean value " + quote(*value) + " for -" + name + ": parse error");
      }
      continue;
    }
    auto it = texts.find(name);
    if (it == texts.end()) badFlags("flag provided but not defined: -" + name);
    if (!value) {
      if (i + 1 >= argc) badFlags("flag needs an argument: -" + name);
      value = argv[++i];
    }
    *it->second = *value;
  }
  return f;
}

bool isPointed(const std::string& folder) {
  struct stat st {};
  return ::stat((fs::path(folder) / "tessary-database.json").c_str(), &st) == 0;
}

Result<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return tessary::fail(errnoError("open", path, errno));
  std::string data((std::istreambuf_iterator<char>(in)), {});
  if (in.bad()) return tessary::fail(errnoError("read", path, errno));
  return data;
}

// Compares the office with the folder; prints each difference (with quiet only the first 20).
int verify(store::pg::DB& db, const std::string& folder, bool quiet) {
  int count = 0;
  auto diff = [&](const std::string& line) {
    ++count;
    if (!quiet || count <= 20) std::cout << "  " << line << "\n";
  };
  std::unordered_map<std::string, dbserver::Entry> rows;
  if (auto s = dbserver::Walk(db,
                              [&](const dbserver::Entry& e) {
                                rows.emplace(store::pg::lowerPath(e.Path), e);
                                return ok();
                              });
      !s) {
    fail(s.error().message());
  }
  std::unordered_set<std::string> seen;
  (void)dbserver::walkFolder(folder, [&](const dbserver::FolderEntry& e, const Error* err) -> Status {
    if (err != nullptr) {
      diff("can't read " + e.full + ": " + err->message());
      return ok();
    }
    if (e.rel.empty() || e.isLink || dbserver::Skip(e.rel, e.isDir)) return ok();
    // Pipes and devices never travel; reading one could wait for ever.
    if (!e.isDir && !e.isRegular) return ok();
    std::string lower = store::pg::lowerPath(e.rel);
    seen.insert(lower);
    auto it = rows.find(lower);
    if (it == rows.end()) {
      diff("missing from the database: " + e.rel);
      return ok();
    }
    if (it->second.IsDir != e.isDir) {
      diff("file/folder mismatch: " + e.rel);
      return ok();
    }
    if (e.isDir) return ok();
    auto local = readFile(e.full);
    if (!local) {
      diff("can't read " + e.full + ": " + local.error().message());
      return ok();
    }
    auto stored = db.ReadFile(it->second.Path);
    if (!stored || *stored != *local) diff("different: " + e.rel);
    return ok();
  });
  for (const auto& [lower, row] : rows) {
    if (!seen.contains(lower)) diff("only in the database: " + row.Path);
  }
  return count;
}

// The pointer carries no password: whoever follows it needs one of their own.
constexpr const char* kOthersNeedThePassword =
    "Every other computer that opens this folder needs the same entry in the PostgreSQL password file of "
    "the account that runs the programs (or pairing through Tessary Setup).";

std::string noteText(const std::string& place) {
  auto t = timefmt::civil(now(), timefmt::Zone::local());
  char when[32];
  std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
  return "On " + std::string(when) + " the data in this folder was moved into a database (" + place +
         ").\r\n" +
         "The Tessary programs now read and save it there; the other files in this folder are the old copy "
         "and "
         "are no longer\r\n"
         "kept up to date. Don't use an older version of the programs with this folder.\r\n"
         "To go back: tessarydb export -data <this folder> -to <an empty folder>, then point the programs at "
         "that "
         "folder.\r\n" +
         kOthersNeedThePassword + "\r\n";
}

int run(int argc, char** argv) {
  if (argc < 2) usage();
  std::string cmd = argv[1];
  Flags f = parseFlags(argc, argv);
  static const std::unordered_set<std::string> kCommands{"import", "verify", "switch",
                                                         "export", "status", "put"};
  if (!kCommands.contains(cmd)) usage();

  if ((cmd == "import" || cmd == "verify" || cmd == "switch") && f.data.empty()) {
    fail("-data (the data folder) is needed");
  }
  if (!f.data.empty()) {
    std::error_code ec;
    fs::path abs = fs::absolute(f.data, ec);
    if (ec) fail(ec.message());
    f.data = abs.lexically_normal().string();
    while (f.data.size() > 1 && f.data.back() == '/') f.data.pop_back();
  }

  std::string dsn = f.db;
  std::string office = f.office;
  if (!f.data.empty() && (dsn.empty() || office.empty())) {
    if (auto bytes = readFile((fs::path(f.data) / "tessary-database.json").string())) {
      auto p = store::pg::ReadPointer(*bytes);
      if (!p) fail(p.error().message());
      if (dsn.empty()) dsn = p->database;
      if (office.empty()) office = p->office;
    }
  }
  if (dsn.empty()) {
    if (auto c = store::pg::LoadConfig()) {
      dsn = c->ownerPassword.empty() ? c->DSN() : dbserver::OwnerDSN(*c);
      if (office.empty()) office = c->office;
    }
  }
  if (office.empty()) office = "main";
  if (dsn.empty()) {
    fail(
        "-db (the database) is needed: this folder hasn't been switched to one, and this computer hasn't "
        "been "
        "set up with Tessary Setup");
  }
  // The client library's complaint about a string it can't read may quote the string, password
  // and all.
  if (!store::pg::withoutPassword(dsn)) {
    fail("the database connection string can't be read (it isn't shown here, as it may hold a password)");
  }
  std::string place = dbserver::Describe(dsn) + ", office " + quote(office);

  auto opened = store::pg::Open(dsn, office);
  if (!opened) fail("can't open the database (" + dbserver::Describe(dsn) + "): " + opened.error().message());
  store::pg::DB& db = **opened;
  if (auto s = db.Ready(); !s)
    fail("can't open the database (" + dbserver::Describe(dsn) + "): " + s.error().message());

  if (cmd == "put") {
    if (f.key.empty() || f.file.empty()) fail("-key and -file are needed");
    auto data = readFile(f.file);
    if (!data) fail(data.error().message());
    std::string key = f.key;
    for (char& c : key) {
      if (c == '\\') c = '/';
    }
    size_t a = key.find_first_not_of('/');
    key = a == std::string::npos ? "" : key.substr(a, key.find_last_not_of('/') - a + 1);
    if (auto s = dbserver::Put(db, key, false, *data, store::fromUnixNanos(store::unixNanos(now()))); !s) {
      fail(s.error().message());
    }
    return 0;
  }
  if (cmd == "status") {
    auto n = dbserver::Count(db);
    if (!n) fail(n.error().message());
    if (f.data.empty()) {
      std::cout << "this computer's connection (Tessary Setup)\n";
    } else if (isPointed(f.data)) {
      std::cout << "switched - the programs use the database\n";
    } else {
      std::cout << "NOT switched - the programs still use the folder\n";
    }
    std::cout << place << ": " << n->files << " files, " << n->folders << " folders, " << megabytes(n->bytes)
              << "\n";
    return 0;
  }
  if (cmd == "switch") {
    if (isPointed(f.data)) fail("this data folder already uses a database");
    if (int d = verify(db, f.data, f.quiet); d > 0) {
      fail(std::to_string(d) +
           " differences between the folder and the database - import again (-replace) first");
    }
    // The pointer never carries the password: a computer that follows it takes its own from its
    // password file, this one's included. Kept before the pointer is written, so a folder is never
    // switched to a database that nobody here can open.
    auto passfile = store::pg::rememberPassword(dsn);
    if (!passfile) {
      fail("the password can't be kept in this account's PostgreSQL password file: " +
           passfile.error().message());
    }
    auto pointer = store::pg::encodePointer(store::pg::Pointer{dsn, office});
    if (!pointer) fail(pointer.error().message());
    if (auto s = store::diskWriteAtomic((fs::path(f.data) / "tessary-database.json").string(), *pointer,
                                        "tessarydb");
        !s) {
      fail(s.error().message());
    }
    (void)store::diskWriteAtomic((fs::path(f.data) / "MOVED TO DATABASE - read me.txt").string(),
                                 noteText(place), "tessarydb");
    std::cout << "Switched: the programs use " << place << " from their next start.\n";
    if (!passfile->empty())
      std::cout << "The password is in this account's PostgreSQL password file (" << *passfile << ").\n";
    std::cout << kOthersNeedThePassword << "\n";
    return 0;
  }
  if (cmd == "verify") {
    if (int d = verify(db, f.data, f.quiet); d > 0) fail(std::to_string(d) + " differences");
    std::cout << "The database matches the folder.\n";
    return 0;
  }
  if (cmd == "export") {
    if (f.to.empty()) fail("-to (an empty folder) is needed");
    std::error_code ec;
    std::string to = fs::absolute(f.to, ec).lexically_normal().string();
    while (to.size() > 1 && to.back() == '/') to.pop_back();
    fs::directory_iterator it(to, ec);
    if (!ec && it != fs::directory_iterator()) fail(to + " isn't empty");
    auto [counts, st] = dbserver::ExportTo(db, to);
    if (!st) fail("export failed: " + st.error().message());
    std::cout << "Exported " << counts.files << " files (" << megabytes(counts.bytes) << ") to " << to
              << ".\n";
    return 0;
  }
  // import
  if (isPointed(f.data)) fail("this data folder already uses a database - nothing to import");
  auto start = std::chrono::steady_clock::now();
  int64_t seen = 0;
  auto progress = [&](const std::string&) {
    ++seen;
    if (!f.quiet && seen % 500 == 0) std::cout << "  " << seen << "..." << std::endl;
  };
  auto [counts, st] =
      f.replace ? dbserver::ReplaceDir(db, f.data, progress) : dbserver::ImportDir(db, f.data, progress);
  if (!st) fail("import failed (nothing was saved): " + st.error().message());
  std::cout << "Imported " << counts.files << " files and " << counts.folders << " folders ("
            << megabytes(counts.bytes) << ") into " << place << " in "
            << duration(std::chrono::steady_clock::now() - start) << ".\n";
  if (int d = verify(db, f.data, f.quiet); d > 0) fail(std::to_string(d) + " differences after importing");
  std::cout << "Checked: the database matches the folder. Run 'tessarydb switch' to start using it.\n";
  return 0;
}

}  // namespace
}  // namespace tessary::tessarydb

int main(int argc, char** argv) { return tessary::tessarydb::run(argc, argv); }
