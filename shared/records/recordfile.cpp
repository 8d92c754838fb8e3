#include "shared/records/recordfile.h"

#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/store/files.h"
#include "shared/store/records.h"

namespace tessary::records {
namespace {

// The file form: the JSON encoder's stored-records form, two blanks of indent, HTML escaped.
constexpr json::EncodeOptions kFileForm{.indent = 2, .escapeHtml = true, .shortestNumbers = true};

}  // namespace

std::string qNow() { return timefmt::formatUtcMillis(tessary::now()); }

std::string qEncode(const json::Value& v) { return json::encode(v, kFileForm); }

// Spliced raw text is copied as written here; qEncode lays it out in the file form.
json::Writer qWriter() { return json::Writer({.indent = kFileForm.indent, .escapeHtml = true}); }

Status qPut(const std::string& dataDir, const store::Coll& c, const std::string& id, const json::Value& v) {
  auto r = store::Put(dataDir, c, id, qEncode(v), store::AnyRev, "");
  if (!r) return fail(r.error());
  return ok();
}

Result<std::string> qPutIf(const std::string& dataDir, const store::Coll& c, const std::string& id,
                           const json::Value& v, std::string_view ifRev) {
  return store::Put(dataDir, c, id, qEncode(v), ifRev, "");
}

Status qWrite(const std::string& path, const json::Value& v) {
  return store::WriteAtomic(path, qEncode(v), "");
}

}  // namespace tessary::records
