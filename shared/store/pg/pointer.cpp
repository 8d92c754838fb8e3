#include "shared/store/pg/pointer.h"

#include <libpq-fe.h>

#include <algorithm>

#include "shared/core/utf8.h"
#include "shared/json/json.h"
#include "shared/store/mount.h"
#include "shared/store/pg/config.h"
#include "shared/store/pg/db.h"

namespace tessary::store::pg {

namespace {

// Nothing but white space and control characters (any Unicode ones) names no database.
bool blank(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    text::Rune r = text::decodeRune(s, i);
    bool control = r.cp < 0x20 || (r.cp >= 0x7F && r.cp <= 0x9F);
    if (!r.ok || (!control && !text::isSpace(r.cp))) return false;
    i += r.len;
  }
  return true;
}

}  // namespace

Result<std::vector<std::pair<std::string, std::string>>> parseDSN(const std::string& dsn) {
  char* err = nullptr;
  PQconninfoOption* opts = PQconninfoParse(dsn.c_str(), &err);
  if (opts == nullptr) {
    std::string msg = err != nullptr ? std::string(err) : "out of memory";
    if (err != nullptr) PQfreemem(err);
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
    return failMsg("the connection string can't be read: " + msg);
  }
  std::vector<std::pair<std::string, std::string>> out;
  for (PQconninfoOption* o = opts; o->keyword != nullptr; ++o) {
    if (o->val != nullptr) out.emplace_back(o->keyword, o->val);
  }
  PQconninfoFree(opts);
  return out;
}

Status checkPointerDSN(const std::string& dsn) {
  auto settings = parseDSN(dsn);
  if (!settings) return std::unexpected(Error::wrap("tessary-database.json", settings.error()));
  for (const auto& [key, value] : *settings) {
    if (std::find(std::begin(kPointerSettings), std::end(kPointerSettings), key) ==
        std::end(kPointerSettings)) {
      std::string allowed;
      for (std::string_view k : kPointerSettings) allowed += (allowed.empty() ? "" : ", ") + std::string(k);
      return failMsg("tessary-database.json: the connection setting \"" + key +
                     "\" is not allowed in a pointer file (allowed: " + allowed + ")");
    }
  }
  return ok();
}

Result<Pointer> ReadPointer(std::string_view bytes) {
  auto v = json::parse(bytes);
  if (!v) return failMsg("tessary-database.json can't be read: " + v.error().message());
  if (!v->isObject()) return failMsg("tessary-database.json can't be read: the file is not a JSON object");
  Pointer p;
  auto database = json::optString(*v, "database");
  auto office = json::optString(*v, "office");
  if (!database) return failMsg("tessary-database.json can't be read: " + database.error().message());
  if (!office) return failMsg("tessary-database.json can't be read: " + office.error().message());
  if (*database) p.database = **database;
  if (*office) p.office = **office;
  if (blank(p.database)) return failMsg("tessary-database.json doesn't name a database");
  if (p.office.empty()) p.office = "main";
  if (auto s = checkPointerDSN(p.database); !s) return std::unexpected(s.error());
  return p;
}

Result<std::string> withoutPassword(const std::string& dsn) {
  auto settings = parseDSN(dsn);
  if (!settings) return std::unexpected(settings.error());
  std::string out;
  for (const auto& [key, value] : *settings) {
    if (key == "password") continue;
    if (!out.empty()) out += ' ';
    out += kv(key, value);
  }
  return out;
}

Result<std::string> encodePointer(const Pointer& p) {
  auto database = withoutPassword(p.database);
  if (!database) return std::unexpected(database.error());
  json::Writer w(json::EncodeOptions{.indent = 2, .escapeHtml = false});
  w.beginObject().member("database", *database);
  if (!p.office.empty()) w.member("office", p.office);
  w.endObject();
  return w.take();
}

Result<std::shared_ptr<FS>> openPointer(const std::string& /*folder*/, std::string_view bytes) {
  auto p = ReadPointer(bytes);
  if (!p) return std::unexpected(p.error());
  auto db = Open(p->database, p->office);
  if (!db) return std::unexpected(db.error());
  return std::shared_ptr<FS>(*db);
}

void RegisterOpener() { DiscoverWith(openPointer); }

}  // namespace tessary::store::pg
