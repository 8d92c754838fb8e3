#include "shared/web/jsonio.h"

namespace tessary::web {

void writeJson(ResponseWriter& w, int status, const json::Value& v, bool escapeHtml) {
  std::string out = json::encode(v, json::EncodeOptions{.escapeHtml = escapeHtml});
  out.push_back('\n');
  w.header().set("Content-Type", "application/json");
  w.writeHeader(status);
  (void)w.write(out);
}

void jsonError(ResponseWriter& w, int status, std::string_view text) {
  std::string out = "{\"error\":";
  json::appendQuoted(out, text, false);
  out += "}\n";
  w.header().set("Content-Type", "application/json");
  w.writeHeader(status);
  (void)w.write(out);
}

Result<json::Value> readJson(Request& r, json::ParseOptions opts) {
  auto body = r.readAll();
  if (!body) return std::unexpected(body.error());
  return json::parse(*body, opts);
}

}  // namespace tessary::web
