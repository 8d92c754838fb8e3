#include "zuriredu/source/settings.h"

#include "shared/deskframe/settingsfile.h"
#include "shared/json/json.h"
#include "zuriredu/source/appstate.h"

namespace tessary::zuriredu {
namespace {

// The text decodes whole as the settings: an object whose members have their types.
bool decodesWhole(const std::string& text) {
  auto v = json::parse(text);
  if (!v || !v->isObject()) return false;
  return json::optString(*v, "dataDir").has_value() && json::optBool(*v, "remote").has_value();
}

}  // namespace

LocalSettings loadSettings() {
  LocalSettings s;
  auto v = deskframe::readSettingsFile();
  if (!v) return s;
  // Each member on its own, so one of the wrong type doesn't lose the other.
  if (auto d = json::optString(*v, "dataDir"); d && *d) s.dataDir = **d;
  if (auto r = json::optBool(*v, "remote"); r && *r) s.remote = **r;
  return s;
}

Status saveSettings(const LocalSettings& s) {
  json::Writer out({.indent = 2});
  out.beginObject().member("dataDir", s.dataDir);
  if (s.remote) out.member("remote", true);
  out.endObject();
  // A file that is there but can't be read or doesn't decode whole is kept aside, never lost.
  return deskframe::writeSettingsFile(out.str(), decodesWhole);
}

}  // namespace tessary::zuriredu
